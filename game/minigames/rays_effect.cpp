/*
 * Draws the prism puzzle's beam from a list of segments that callers append with AddSegment,
 * rebuilding the vertex strip from that list on every DrawAfter.
 */
#include "game/minigames/rays_effect.h"

#include "game/minigames/minigame_classes.h"
#include "game/visual/visual_object.h"
#include "render/effect.h"
#include "render/renderer.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(MRaysEffect, GDefEffect, GIVEffect)

const char* MRaysEffect::GetClassName() const
{
    return kRaysEffectName;
}

std::unique_ptr<GIVEffect> MRaysEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<MRaysEffect>();
    CopyBaseTo(*clone, newOwner);
    // The new owner stops drawing its own image, and the clone starts with no segments.
    newOwner.SetDrawEnabled(false);
    return clone;
}

void MRaysEffect::AddSegment(TVec2 start, TVec2 end, bool vertical)
{
    mSegments.push_back(RaySegment{vertical, start.x, start.y, end.x, end.y});
}

TVec2 MRaysEffect::LastEnd() const
{
    if (mSegments.empty()) return TVec2(0.0f, 0.0f);
    return TVec2(mSegments.back().endX, mSegments.back().endY);
}

void MRaysEffect::TrimToFirst()
{
    if (mSegments.size() > 1) mSegments.resize(1);
}

void MRaysEffect::DrawAfter()
{
    // Cleared rather than freed, so its capacity carries over to the next frame.
    mVertices.clear();
    const TColor32 white(255, 255, 255, 255);
    const float w = kHalfWidth;
    auto add = [&](float x, float y, float u, float v) {
        mVertices.push_back(TColourVertex{x, y, 0.0f, white, u, v});
    };
    for (const RaySegment& s : mSegments)
    {
        if (s.vertical)
        {
            // Each vertical segment adds two vertices on either side of x, so the strip zigzags
            // across the band; u is 0 at the start and 1 at the end.
            add(s.startX - w, s.startY, 0.0f, 0.0f);
            add(s.endX - w, s.endY, 1.0f, 0.0f);
            add(s.startX + w, s.startY, 0.0f, 1.0f);
            add(s.endX + w, s.endY, 1.0f, 1.0f);
        }
        else
        {
            add(s.startX, s.startY - w, 0.0f, 1.0f);
            add(s.startX, s.startY + w, 0.0f, 0.0f);
            add(s.endX, s.endY - w, 1.0f, 1.0f);
            add(s.endX, s.endY + w, 1.0f, 0.0f);
        }
    }
    // Vertices come in fours, so this returns only when there are no segments.
    if (mVertices.size() < 2) return;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    // The texture is set again on every draw, because the default effect is shared.
    renderer->GetDefaultEffect()->SetTexture(mTexture);
    TVertexArray array;
    array.InitFormat2(mVertices.data(), int32_t(mVertices.size()));
    renderer->DrawVertices(kPrimTriangleStrip, &array);
}
