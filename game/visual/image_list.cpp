/*
 * Keeps an ordered list of owned texture records with a shared folder path, and copies or writes
 * them as a whole.
 */
#include "game/visual/image_list.h"

#include "game/visual/description_file.h"

using namespace KV50;

void GVImageList::Add(std::unique_ptr<GITexture> texture)
{
    if (!texture)
    {
        return;
    }
    // The path is filled in only at Add, so a later SetPath does not reach textures already in the
    // list.
    if (texture->GetPath().IsEmpty())
    {
        texture->SetPath(mPath);
    }
    mTextures.push_back(std::move(texture));
}

GITexture* GVImageList::Get(int index) const
{
    return index >= 0 && index < Count() ? mTextures[size_t(index)].get() : nullptr;
}

void GVImageList::CopyFrom(const GVImageList& source)
{
    // Without this guard, clearing would empty the source before anything was cloned from it.
    if (&source == this)
    {
        return;
    }
    mTextures.clear();
    mPath = source.mPath;
    for (const auto& texture : source.mTextures)
    {
        // Entries are never null, since Add drops null textures.
        mTextures.push_back(texture->Clone());
    }
}

void GVImageList::Save(GIFileNode& node, const str& tag) const
{
    std::unique_ptr<GIFileNode> section = node.AddChild(tag);
    if (!section)
    {
        return;
    }
    if (!mPath.IsEmpty())
    {
        section->SetString("path", mPath);
    }
    for (const auto& texture : mTextures)
    {
        texture->Save(*section);
    }
}
