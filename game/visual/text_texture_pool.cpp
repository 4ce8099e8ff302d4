/*
 * Builds a pool key from an object's place in its tree. Get either returns the key's existing
 * texture or makes and stores a new one, and Find inspects an entry without making anything.
 */
#include "game/visual/text_texture_pool.h"

#include "game/visual/visual_object.h"
#include "render/renderer.h"

using namespace KV50;

str GVTextTexturePool::KeyOf(const GVObject& object)
{
    const GVObject* parent = object.GetParent();
    // Only an object whose parent has a parent includes the parent's name. Example:
    // "ui/menu:panel:label" versus "ui/menu:label".
    if (parent != nullptr && parent->GetParent() != nullptr)
    {
        return object.GetDescriptionPath() + ":" + parent->GetName() + ":" + object.GetName();
    }
    return object.GetDescriptionPath() + ":" + object.GetName();
}

TTexturePtr GVTextTexturePool::Get(const str& key, int32_t width, int32_t height, bool outline)
{
    auto it = mEntries.find(key);
    if (it != mEntries.end() && it->second.outline == outline && it->second.width >= width &&
        it->second.height >= height)
    {
        return it->second.texture;
    }
    // The size check comes after the reuse check, so a zero-size request still returns a stored
    // texture.
    if (width < 1 || height < 1)
    {
        return nullptr;
    }
    TTexturePtr texture =
        TTexture::Create(width, height, true, outline ? TTexture::kBlankRenderTarget : TTexture::kBlankPlain);
    if (!texture)
    {
        return nullptr;
    }
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        // The texture is cleared only when a renderer exists.
        renderer->FillRect(TRect(0, 0, width, height), TColor(0.0f, 0.0f, 0.0f, 0.0f), texture);
    }
    // This replaces any older entry, so the pool drops its reference to that texture.
    mEntries[key] = TEntry{texture, width, height, outline};
    return texture;
}

const GVTextTexturePool::TEntry* GVTextTexturePool::Find(const str& key) const
{
    auto it = mEntries.find(key);
    return it != mEntries.end() ? &it->second : nullptr;
}
