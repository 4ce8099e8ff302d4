/*
 * Each draw rebuilds the vertex list from the stored points, four corners per point, and draws it
 * as one strip with the effect's texture set on the default effect. AddPoint and ClearPaths only
 * change the point list, so a change appears at the next draw.
 */
#include "game/minigames/glue_path_effect.h"

#include "game/minigames/minigame_classes.h"
#include "render/effect.h"
#include "render/renderer.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(MGluePathEffect, GDefEffect, GIVEffect)

const char* MGluePathEffect::GetClassName() const
{
    return kGluePathEffectName;
}

std::unique_ptr<GIVEffect> MGluePathEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<MGluePathEffect>();
    CopyBaseTo(*clone, newOwner);
    return clone;
}

void MGluePathEffect::ClearPaths()
{
    mPoints.clear();
    mVertices.clear();
}

void MGluePathEffect::DrawAfter()
{
    mVertices.clear();
    const TColor32 white = TColor32::FromColor(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    for (const TPoint2& point : mPoints)
    {
        const float x = float(point.x);
        const float y = float(point.y);
        // Corners go in strip order with the texture's v flipped: a point at (100, 50) gives (95,
        // 45), (95, 55), (105, 45), (105, 55).
        mVertices.push_back({x - kHalfSize, y - kHalfSize, 0.0f, white, 0.0f, 1.0f});
        mVertices.push_back({x - kHalfSize, y + kHalfSize, 0.0f, white, 0.0f, 0.0f});
        mVertices.push_back({x + kHalfSize, y - kHalfSize, 0.0f, white, 1.0f, 1.0f});
        mVertices.push_back({x + kHalfSize, y + kHalfSize, 0.0f, white, 1.0f, 0.0f});
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // Vertices come four per point, so this returns only when there are no points or no renderer.
    if (mVertices.size() <= 1 || !renderer) return;
    renderer->GetDefaultEffect()->SetTexture(mTexture);
    TVertexArray array;
    array.InitFormat2(mVertices.data(), int32_t(mVertices.size()));
    renderer->DrawVertices(kPrimTriangleStrip, &array);
}
