#pragma once

// The draw effects of descriptions: a pulsing highlight drawn over the object (GHighlightGlow), and
// three that draw the object themselves instead of its image: twice side by side (GDoubleDraw),
// glyph by glyph in its bitmap font (GDirectFontDraw) and as its texture repeated over an area
// (GFillTexture). The three clear the owner's draw-enabled flag when attached, so the owner's own
// image never shows; they draw textured quads through the renderer's default effect with wrapping
// addressing, which stays set for what the same 2D block draws afterwards. A texture without size
// (one that failed to load) draws nothing.

#include "core/rect.h"
#include "game/visual/def_effect.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <cstdint>

namespace animfunc
{
class BaseFunction;
}

// "max_alpha" (0..255), "transition" (an easing function's name) and "time" (the pulse period in ms;
// 0 or less, or an unknown transition, is a steady glow at the maximum alpha). The glow draws the
// owner once more after it, with additive blending.
class GHighlightGlow final : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GHighlightGlow"; }

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // Starts dark, or at the maximum without a transition; the pulse goes on where it stopped.
    bool Start() override;
    // Rises for half the period with the transition's "in" curve, then falls for the other half.
    bool Update(int32_t elapsed) override;
    void DrawBefore() override {}
    void DrawAfter() override;

    float GetMaxAlpha() const { return mMaxAlpha; }
    float GetAlpha() const { return mAlpha; }
    bool IsFalling() const { return mFalling; }

private:
    float mMaxAlpha = 1.0f;
    float mAlpha = 0.0f;
    bool mFalling = false;
    int32_t mTime = 0;
    int32_t mTimer = 0;
    const animfunc::BaseFunction* mEasing = nullptr;
    KV50::str mTransition;
};

// Draws the owner's current image twice side by side over twice the width of its bounding box.
class GDoubleDraw final : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GDoubleDraw"; }

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // Takes the texture of the current frame's image (loading a load-manual image first).
    bool Start() override;
    void DrawBefore() override {}
    void DrawAfter() override;
    bool ReplacesOwnDraw() override { return true; }

    const KV50::TTexturePtr& GetTexture() const { return mTexture; }

private:
    KV50::TColourVertex mQuad[4] = {};
    KV50::TTexturePtr mTexture;
};

// Draws an image text's text glyph by glyph from its bitmap font at the owner's box, in the style
// of the current frame.
class GDirectFontDraw final : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GDirectFontDraw"; }

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    void DrawAfter() override;
    bool ReplacesOwnDraw() override { return true; }

private:
    // Takes over the owner's drawing.
    static void Adopt(GVObject& owner);

    KV50::TColourVertex mQuad[4] = {};
};

// "x", "y", "w" (1), "h" (1): the area filled with the owner's first image, repeated a whole
// number of times across it (an area narrower than the image stretches its first column).
class GFillTexture final : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GFillTexture"; }

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    void DrawAfter() override;
    bool ReplacesOwnDraw() override { return true; }

    // The filled area, and its quad once the texture has a size.
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height);
    const KV50::TRect& GetArea() const { return mArea; }
    // The quad's vertices; valid once IsBuilt.
    const KV50::TColourVertex* GetQuad() const { return mQuad; }
    bool IsBuilt() const { return mBuilt; }
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }

private:
    KV50::TColourVertex mQuad[4] = {};
    KV50::TRect mArea;
    KV50::TTexturePtr mTexture;
    bool mBuilt = false;
    // The owner's alpha the vertex colours were last packed with.
    float mLastAlpha = -1.0f;
};

// Draws a quad of four format-2 vertices as a triangle fan with the texture, addressing modes 1.
void DrawTexturedFan(const KV50::TTexturePtr& texture, const KV50::TColourVertex quad[4]);
