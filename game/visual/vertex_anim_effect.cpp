/*
 * Each vertex of the mesh keeps the position it is drawn at and a rest position, and offsets are
 * applied against the rest position. Draw expands the index list into a flat triangle list for the
 * renderer's default effect. The effect owns one mesh, turns off its owner's own drawing in Init
 * and in Clone, and draws the mesh after the owner.
 */
#include "game/visual/vertex_anim_effect.h"

#include "game/visual/visual_object.h"
#include "render/effect.h"
#include "render/renderer.h"

using namespace KV50;

void GVertexAnimData::SetTexture(TTexturePtr texture)
{
    mTexture = std::move(texture);
    // A null texture is stored as null, while the previous width and height stay and go on shaping
    // the texture coordinates of vertices added later.
    if (mTexture)
    {
        mTextureWidth = mTexture->GetWidth();
        mTextureHeight = mTexture->GetHeight();
    }
}

int32_t GVertexAnimData::AddVertex(int32_t x, int32_t y)
{
    GVAnimVertex added;
    added.vertex.x = float(x);
    added.vertex.y = float(y);
    added.vertex.z = 0.0f;
    added.vertex.colour = TColor32::FromColor(mColour);
    // Example: with a texture 256 pixels wide, x 128 gives u 0.5. The colour is read from mColour
    // here, so SetColour affects only vertices added later.
    added.vertex.u = mTextureWidth != 0 ? float(x) / float(mTextureWidth) : 0.0f;
    added.vertex.v = mTextureHeight != 0 ? float(y) / float(mTextureHeight) : 0.0f;
    added.baseX = float(x);
    added.baseY = float(y);
    mVertices.push_back(added);
    return static_cast<int32_t>(mVertices.size() - 1);
}

bool GVertexAnimData::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    const size_t count = mVertices.size();
    // The indices are checked here, so Draw can look up every stored index in mVertices without a
    // check of its own.
    if (a >= count || b >= count || c >= count)
    {
        return false;
    }
    mIndices.insert(mIndices.end(), {a, b, c});
    return true;
}

bool GVertexAnimData::CopyVertex(uint32_t a, uint32_t b)
{
    if (a >= mVertices.size() || b >= mVertices.size())
    {
        return false;
    }
    // The rest position is copied too, so later offsets on vertex a are measured from b's rest
    // position.
    mVertices[a] = mVertices[b];
    return true;
}

void GVertexAnimData::Translate(float dx, float dy)
{
    for (GVAnimVertex& v : mVertices)
    {
        v.vertex.x += dx;
        v.vertex.y += dy;
        v.baseX += dx;
        v.baseY += dy;
    }
}

void GVertexAnimData::SetVertexOffset(uint32_t index, float dx, float dy)
{
    if (index < mVertices.size())
    {
        GVAnimVertex& v = mVertices[index];
        v.vertex.x = v.baseX + dx;
        v.vertex.y = v.baseY + dy;
    }
}

void GVertexAnimData::Clear()
{
    mVertices.clear();
    mIndices.clear();
}

void GVertexAnimData::CopyTo(GVertexAnimData& target) const
{
    target.mVertices = mVertices;
    target.mIndices = mIndices;
    target.mColour = mColour;
    target.mTextureWidth = mTextureWidth;
    target.mTextureHeight = mTextureHeight;
    target.mTexture = mTexture;
}

void GVertexAnimData::Draw()
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (mIndices.empty() || renderer == nullptr)
    {
        return;
    }
    // The three vertices of each triangle are written out in index order. mExpanded keeps its
    // capacity between draws, so resize reallocates only when the index list grows past it.
    mExpanded.resize(mIndices.size());
    for (size_t i = 0; i < mIndices.size(); ++i)
    {
        mExpanded[i] = mVertices[mIndices[i]].vertex;
    }
    const std::shared_ptr<TBasicEffect> effect = renderer->GetDefaultEffect();
    effect->SetTexture(mTexture);
    effect->SetAddressModes(1, 1);
    TVertexArray array;
    array.InitFormat2(mExpanded.data(), static_cast<int32_t>(mExpanded.size()));
    renderer->DrawVertices(kPrimTriangleList, &array);
}

KV_DEFINE_TYPE_INFO(GVertexAnimEffect, GDefEffect, GIVEffect)

bool GVertexAnimEffect::Init(GIVFactory&, GVObject& owner, const GIFileNode&)
{
    SetOwner(&owner);
    SetName("GVertexAnimEffect");
    // The owner's own draw is turned off so that only the mesh is seen.
    owner.SetDrawEnabled(false);
    return true;
}

std::unique_ptr<GIVEffect> GVertexAnimEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GVertexAnimEffect>();
    CopyBaseTo(*clone, newOwner);
    mMesh.CopyTo(clone->mMesh);
    // Clone does not go through Init, so the draw of the new owner is turned off here as well.
    newOwner.SetDrawEnabled(false);
    return clone;
}
