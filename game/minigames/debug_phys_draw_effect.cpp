/*
 * Turns the physics world's debug callbacks into coloured vertex lists drawn through the renderer.
 * Each drawing method fetches the renderer itself and returns without drawing when there is none.
 * Points are scaled by mScale through Vertex at depth 1. The alpha is forced: outlines and
 * segments at 1, fills at 0.5. Solid shapes draw their fill first and then call the outline
 * methods, so the outline lies over the fill. DrawAfter starts the whole pass only while a world
 * is attached.
 */
#include "game/minigames/debug_phys_draw_effect.h"

#include "game/minigames/monkey_box_phys.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"

#include <cmath>
#include <vector>

using namespace KV50;

namespace
{

// Sixteen of these steps make a full turn (16 × 0.3926991 ≈ 6.2832 radians), matching
// kCircleSegments.
constexpr float kCircleStep = 0.3926991f;

TColourVertex Vertex(TVec2 point, float scale, const TColor& colour)
{
    TColourVertex vertex{};
    // Only x and y are scaled; z stays at 1 whatever the scale.
    vertex.x = point.x * scale;
    vertex.y = point.y * scale;
    vertex.z = 1.0f;
    vertex.colour = TColor32::FromColor(colour);
    return vertex;
}

TColor WithAlpha(const TColor& colour, float alpha)
{
    return TColor{colour.r, colour.g, colour.b, alpha};
}

void Draw(TRenderer& renderer, int32_t primitive, std::vector<TColourVertex>& vertices)
{
    TVertexArray array;
    array.InitFormat2(vertices.data(), int32_t(vertices.size()));
    renderer.DrawVertices(primitive, &array);
}

// The default effect draws the vertex colours alone.
void UseUntexturedDefault(TRenderer& renderer)
{
    renderer.GetDefaultEffect()->SetTexture(nullptr);
}

// Alpha blending on the effect the renderer draws with now.
void BlendCurrent(TRenderer& renderer)
{
    if (std::shared_ptr<TEffect> effect = renderer.GetEffect()) effect->SetBlendMode(0);
}

} // namespace

KV_DEFINE_TYPE_INFO(GDebugPhysDrawEffect, GDefEffect, GIVEffect)

std::unique_ptr<GIVEffect> GDebugPhysDrawEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GDebugPhysDrawEffect>();
    CopyBaseTo(*clone, newOwner);
    return clone;
}

void GDebugPhysDrawEffect::DrawAfter()
{
    if (mPhysics) mPhysics->GetWorld().DrawDebugData();
}

void GDebugPhysDrawEffect::DrawPolygon(const TVec2* vertices, int32_t count, const TColor& colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // A count of zero or less draws nothing, which also keeps i % count below from dividing by
    // zero.
    if (!renderer || count <= 0) return;
    std::vector<TColourVertex> strip;
    // Emits count + 1 vertices: for a triangle the indices are 0, 1, 2, 0, which closes the
    // outline.
    for (int32_t i = 0; i <= count; ++i)
        strip.push_back(Vertex(vertices[i % count], mScale, WithAlpha(colour, 1.0f)));
    UseUntexturedDefault(*renderer);
    Draw(*renderer, kPrimLineStrip, strip);
}

void GDebugPhysDrawEffect::DrawSolidPolygon(const TVec2* vertices, int32_t count, const TColor& colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer || count <= 0) return;
    std::vector<TColourVertex> fan;
    for (int32_t i = 0; i < count; ++i)
        fan.push_back(Vertex(vertices[i], mScale, WithAlpha(colour, 0.5f)));
    UseUntexturedDefault(*renderer);
    // Blending is switched on for the default effect so that the fill's 0.5 alpha takes effect.
    renderer->GetDefaultEffect()->SetBlendMode(0);
    Draw(*renderer, kPrimTriangleFan, fan);
    // The outline is drawn after the fill so it stays on top at full alpha.
    DrawPolygon(vertices, count, colour);
}

void GDebugPhysDrawEffect::DrawCircle(TVec2 centre, float radius, const TColor& colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    std::vector<TColourVertex> strip;
    for (int32_t i = 0; i <= kCircleSegments; ++i)
    {
        // i % kCircleSegments maps i = 16 back to angle 0, so the strip ends on its first vertex.
        const float angle = kCircleStep * float(i % kCircleSegments);
        strip.push_back(Vertex(centre + TVec2(std::cos(angle), std::sin(angle)) * radius, mScale,
                               WithAlpha(colour, 1.0f)));
    }
    Draw(*renderer, kPrimLineStrip, strip);
}

void GDebugPhysDrawEffect::DrawSolidCircle(TVec2 centre, float radius, TVec2 axis, const TColor& colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    // The colour is halved and the alpha fixed at 0.5: red (1, 0, 0, 1) fills as (0.5, 0, 0, 0.5).
    const TColor half{0.5f * colour.r, 0.5f * colour.g, 0.5f * colour.b, 0.5f};
    std::vector<TColourVertex> fan;
    for (int32_t i = 0; i < kCircleSegments; ++i)
    {
        const float angle = kCircleStep * float(i);
        fan.push_back(Vertex(centre + TVec2(std::cos(angle), std::sin(angle)) * radius, mScale, half));
    }
    BlendCurrent(*renderer);
    Draw(*renderer, kPrimTriangleFan, fan);
    DrawCircle(centre, radius, colour);
    // The axis is scaled by the radius, so a unit axis gives a line from the centre to the rim.
    DrawSegment(centre, centre + axis * radius, colour);
}

void GDebugPhysDrawEffect::DrawSegment(TVec2 from, TVec2 to, const TColor& colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    std::vector<TColourVertex> line{Vertex(from, mScale, WithAlpha(colour, 1.0f)),
                                    Vertex(to, mScale, WithAlpha(colour, 1.0f))};
    BlendCurrent(*renderer);
    Draw(*renderer, kPrimLineList, line);
}

void GDebugPhysDrawEffect::DrawXForm(TVec2 position, TVec2 column1, TVec2 column2)
{
    // The 0.4 length is scaled by mScale like every other point.
    DrawSegment(position, position + column1 * 0.4f, TColor{1.0f, 0.0f, 0.0f, 1.0f});
    DrawSegment(position, position + column2 * 0.4f, TColor{0.0f, 1.0f, 0.0f, 1.0f});
}
