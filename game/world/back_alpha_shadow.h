#pragma once

// A darkening behind (or over) a screen: the texture "ascr_back/black_fade" stretched over a fixed
// rectangle in one colour, its alpha going from a start to an end value over a time. Close-ups use it
// to dim the location behind them.

#include "core/color.h"
#include "game/visual/def_effect.h"
#include "render/texture.h"

#include <cstdint>

class GBackAlphaShadow final : public GDefEffect
{
public:
    static constexpr const char* kDefaultTexture = "ascr_back/black_fade";

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GBackAlphaShadow"; }

    // "alpha" (start, or start and end), "time", "color", "dx1", "dy1", "dx2", "dy2", "post_draw".
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // False when it runs already or the texture cannot be had.
    bool Start() override;
    bool Stop() override;
    bool Update(int32_t elapsed) override;
    // Drawn before the owner, or after it with "post_draw".
    void DrawBefore() override;
    void DrawAfter() override;

    float GetStartAlpha() const { return mStartAlpha; }
    float GetEndAlpha() const { return mEndAlpha; }
    int32_t GetTime() const { return mTime; }
    float GetAlpha() const { return mAlpha; }
    const KV50::TColor& GetColour() const { return mColour; }
    bool IsPostDraw() const { return mPostDraw; }

private:
    void Draw();

    float mStartAlpha = 0.0f;
    float mEndAlpha = 0.0f;
    int32_t mTime = 0;
    float mX1 = 0.0f;
    float mY1 = 0.0f;
    float mX2 = 0.0f;
    float mY2 = 0.0f;
    KV50::TColor mColour{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mElapsed = 0;
    float mAlpha = 0.0f;
    bool mPostDraw = false;
    KV50::TTexturePtr mTexture;
    KV50::str mTextureName = kDefaultTexture;
};
