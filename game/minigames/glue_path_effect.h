#pragma once

// The glue line the plate puzzle traces along a crack: every point of the path (screen pixels) is a
// 10 x 10 textured quad centred on it, and the whole line one triangle strip drawn with the default
// effect after its owner. It sets only the default effect's texture and leaves the rest of its state
// (blending, addressing) as the frame has it. Without points, or with no renderer, it draws nothing.

#include "core/vector.h"
#include "game/visual/def_effect.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <vector>

class MGluePathEffect final : public GDefEffect
{
public:
    // Half the side of a point's quad.
    static constexpr float kHalfSize = 5.0f;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override;

    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    void DrawAfter() override;

    void AddPoint(int32_t x, int32_t y) { mPoints.push_back(TPoint2{x, y}); }
    void ClearPaths();
    void SetTexture(const KV50::TTexturePtr& texture) { mTexture = texture; }
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }
    size_t PointCount() const { return mPoints.size(); }

    struct TPoint2
    {
        int32_t x;
        int32_t y;
    };
    const std::vector<TPoint2>& GetPoints() const { return mPoints; }

private:
    std::vector<TPoint2> mPoints;
    // Rebuilt from the points at every draw; kept to reuse its storage.
    std::vector<KV50::TColourVertex> mVertices;
    KV50::TTexturePtr mTexture;
};
