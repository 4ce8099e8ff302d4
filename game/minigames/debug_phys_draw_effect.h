#pragma once

// The effect that draws the monkey-box world's shapes over its owner, for a screen whose description
// asks for it (an effect "debug" on an object "debug_draw"): the world calls it back with its shapes
// in metres, and it draws them in screen pixels (128 a metre) as outlines and half-transparent fills,
// with no texture, at depth 1. It draws nothing until a world is attached, and a clone comes without
// one. Main thread only.

#include "game/minigames/phys_world.h"
#include "game/visual/def_effect.h"

class MonkeyBoxPhys;

class GDebugPhysDrawEffect final : public GDefEffect, public GIPhysDebugDraw
{
public:
    // Steps of the circles' vertices.
    static constexpr int32_t kCircleSegments = 16;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GDebugPhysDrawEffect"; }

    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    // The attached world's shapes.
    void DrawAfter() override;
    bool ReplacesOwnDraw() override { return true; }

    // An outline through the vertices and back to the first (a line strip).
    void DrawPolygon(const KV50::TVec2* vertices, int32_t count, const KV50::TColor& colour) override;
    // A half-transparent fan, then the outline.
    void DrawSolidPolygon(const KV50::TVec2* vertices, int32_t count, const KV50::TColor& colour) override;
    // Seventeen vertices round the circle, the last on the first.
    void DrawCircle(KV50::TVec2 centre, float radius, const KV50::TColor& colour) override;
    // A fan of sixteen vertices at half the colour, the outline, and the radius along the axis.
    void DrawSolidCircle(KV50::TVec2 centre, float radius, KV50::TVec2 axis,
                         const KV50::TColor& colour) override;
    void DrawSegment(KV50::TVec2 from, KV50::TVec2 to, const KV50::TColor& colour) override;
    // The frame's axes, 0.4 long: the first red, the second green.
    void DrawXForm(KV50::TVec2 position, KV50::TVec2 column1, KV50::TVec2 column2) override;

    void SetPhysics(MonkeyBoxPhys* physics) { mPhysics = physics; }
    MonkeyBoxPhys* GetPhysics() const { return mPhysics; }
    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }

private:
    float mScale = 1.0f;
    MonkeyBoxPhys* mPhysics = nullptr;
};
