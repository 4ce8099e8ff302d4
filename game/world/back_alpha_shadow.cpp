/*
 * Reads a darkening effect's alpha range, time, colour, rectangle and draw order from a
 * description node, writes them back the same way, and copies them into clones. Start puts the
 * alpha at its start value and fetches the texture by name if none is held yet. Update moves the
 * alpha in a straight line toward the end value as time adds up. Draw runs from DrawBefore or
 * DrawAfter, as "post_draw" picks. While the effect is active, it puts one textured quad over the
 * rectangle in the colour at the current alpha.
 */
#include "game/world/back_alpha_shadow.h"

#include "core/str_format.h"
#include "game/visual/description_file.h"
#include "game/visual/value_lists.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <vector>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GBackAlphaShadow, GDefEffect, GIVEffect)

bool GBackAlphaShadow::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    mStartAlpha = 0.0f;
    mEndAlpha = 0.0f;
    // "0.2,0.8" gives start 0.2 and end 0.8. "0.5" sets only the start, so the end stays 0. With
    // three or more values the first and last are used: "0,0.4,0.9" gives 0 and 0.9.
    const str alpha = node.GetString("alpha", str());
    if (!alpha.IsEmpty())
    {
        std::vector<float> values;
        ParseFloatList(values, alpha);
        if (!values.empty()) mStartAlpha = values.front();
        if (values.size() >= 2) mEndAlpha = values.back();
    }
    mTime = node.GetInt("time", 0);
    const str colour = node.GetString("color", str());
    // Without "color" the colour already held is kept, which is opaque black from construction.
    if (!colour.IsEmpty()) ParseColor(colour, mColour);
    mX1 = float(node.GetInt("dx1", 0));
    mY1 = float(node.GetInt("dy1", 0));
    mX2 = float(node.GetInt("dx2", 0));
    mY2 = float(node.GetInt("dy2", 0));
    mPostDraw = node.GetInt("post_draw", 0) != 0;
    return true;
}

void GBackAlphaShadow::Save(GIFileNode& node) const
{
    // With no element to write into, nothing is saved.
    std::unique_ptr<GIFileNode> element = SaveElement(node);
    if (!element) return;
    // Both alphas are always written, so a one-value description reads back with its end of 0
    // spelled out.
    element->SetString("alpha", str::Format("%g,%g", double(mStartAlpha), double(mEndAlpha)));
    element->SetInt("time", mTime);
    str colour;
    FormatColor(mColour, colour);
    element->SetString("color", colour);
    element->SetInt("dx1", int(mX1));
    element->SetInt("dy1", int(mY1));
    element->SetInt("dx2", int(mX2));
    element->SetInt("dy2", int(mY2));
    element->SetInt("post_draw", mPostDraw ? 1 : 0);
}

// The clone shares the texture held but starts its fade from the beginning, whatever progress the
// source had.
std::unique_ptr<GIVEffect> GBackAlphaShadow::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GBackAlphaShadow>();
    CopyBaseTo(*clone, newOwner);
    clone->mStartAlpha = mStartAlpha;
    clone->mEndAlpha = mEndAlpha;
    clone->mTime = mTime;
    clone->mX1 = mX1;
    clone->mY1 = mY1;
    clone->mX2 = mX2;
    clone->mY2 = mY2;
    clone->mColour = mColour;
    clone->mPostDraw = mPostDraw;
    clone->mTexture = mTexture;
    clone->mTextureName = mTextureName;
    clone->mElapsed = 0;
    clone->mAlpha = mStartAlpha;
    return clone;
}

bool GBackAlphaShadow::Start()
{
    if (IsActive()) return false;
    mAlpha = mStartAlpha;
    mElapsed = 0;
    // The texture is fetched only once and then kept, even over Stop.
    if (!mTexture) mTexture = TTexture::Get(mTextureName);
    if (!mTexture) return false;
    return GDefEffect::Start();
}

bool GBackAlphaShadow::Stop()
{
    GDefEffect::Stop();
    mAlpha = mStartAlpha;
    mElapsed = 0;
    return true;
}

bool GBackAlphaShadow::Update(int32_t elapsed)
{
    // A time of 0 or less returns here before any division, leaving the alpha at its start value.
    if (mElapsed >= mTime) return true;
    // The sum is taken in 64 bits and clamped to 0..time. With time 500, start 0 and end 0.6,
    // ticks of 300 and 300 give elapsed 300 (alpha 0.36) and then 500 (alpha 0.6).
    mElapsed = static_cast<int32_t>(std::clamp<int64_t>(int64_t(mElapsed) + elapsed, 0, mTime));
    mAlpha = mStartAlpha + (mEndAlpha - mStartAlpha) * float(mElapsed) / float(mTime);
    return true;
}

void GBackAlphaShadow::DrawBefore()
{
    if (!mPostDraw) Draw();
}

void GBackAlphaShadow::DrawAfter()
{
    if (mPostDraw) Draw();
}

void GBackAlphaShadow::Draw()
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!IsActive() || !mTexture || !renderer) return;
    // An alpha outside 0..1 from a description would spill into the colour bytes.
    const TColor32 colour =
        TColor32::FromColor(TColor(mColour.r, mColour.g, mColour.b, std::clamp(mAlpha, 0.0f, 1.0f)));
    // These are two triangles, (x1,y1)-(x1,y2)-(x2,y2) and (x1,y1)-(x2,y1)-(x2,y2). Their texture
    // coordinates 0..1 stretch the whole texture once over the rectangle.
    const TColourVertex quad[6] = {
        {mX1, mY1, 0.0f, colour, 0.0f, 0.0f}, {mX1, mY2, 0.0f, colour, 0.0f, 1.0f},
        {mX2, mY2, 0.0f, colour, 1.0f, 1.0f}, {mX1, mY1, 0.0f, colour, 0.0f, 0.0f},
        {mX2, mY1, 0.0f, colour, 1.0f, 0.0f}, {mX2, mY2, 0.0f, colour, 1.0f, 1.0f},
    };
    // The texture goes onto the renderer's default effect, which the following draw uses.
    renderer->GetDefaultEffect()->SetTexture(mTexture);
    TVertexArray array;
    array.InitFormat2(quad, 6);
    renderer->DrawVertices(kPrimTriangleList, &array);
}
