#pragma once

// The laser beam of the prism puzzle: a list of straight segments, which the puzzle rebuilds after
// every change, drawn every frame as one textured triangle strip in which each segment is a band 20
// pixels wide (u runs along the segment, v across it). The strip's joining triangles fill the corner
// where the beam turns. The effect hangs on the screen's object "rays" as "rays_effect"; a clone shows
// only the beam (its owner's own image is switched off). Only the default effect's texture is set: its
// blend mode and addressing stay as the window left them. Main thread only.

#include "core/vector.h"
#include "game/visual/def_effect.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <vector>

struct RaySegment
{
    // A vertical segment is widened along x, a horizontal one along y.
    bool vertical = false;
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
};

class MRaysEffect final : public GDefEffect
{
public:
    // Half the band's width in pixels.
    static constexpr float kHalfWidth = 10.0f;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override;

    // The same name for the new owner, without segments; the owner's own image no longer draws.
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    // Four vertices per segment in beam order, one strip; nothing without segments.
    void DrawAfter() override;
    bool ReplacesOwnDraw() override { return true; }

    void AddSegment(KV50::TVec2 start, KV50::TVec2 end, bool vertical);
    // The end of the last segment; the origin when there is none.
    KV50::TVec2 LastEnd() const;
    // Drops segments from the end until one is left.
    void TrimToFirst();
    // An empty texture draws the band untextured.
    void SetTexture(const KV50::TTexturePtr& texture) { mTexture = texture; }

    const std::vector<RaySegment>& GetSegments() const { return mSegments; }
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }

private:
    std::vector<RaySegment> mSegments;
    // Kept between draws and only cleared, so a steady beam allocates nothing per frame.
    std::vector<KV50::TColourVertex> mVertices;
    KV50::TTexturePtr mTexture;
};
