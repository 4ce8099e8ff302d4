/*
 * Implements the four draw effects over two helpers. BuildQuad fills four coloured vertices for a
 * rectangle and two UV corners, and DrawTexturedFan sends them through the renderer's default
 * effect. The glow only moves an alpha and asks the renderer to redraw its owner. The other three
 * build quads of their own in DrawAfter or SetRect from textures taken at Init, Clone, Start or
 * draw time. Each textured draw checks the texture's size first.
 */
#include "game/visual/draw_effects.h"

#include "core/matrix.h"
#include "game/visual/anim_func.h"
#include "game/visual/custom_font.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"
#include "render/effect.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstdint>

using namespace KV50;

namespace
{

const TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A quad at the origin with corners (0, 0), (w, 0), (w, h), (0, h).
void BuildQuad(TColourVertex quad[4], TVec2 origin, float width, float height, TVec2 topLeftUV,
               TVec2 bottomRightUV, float alpha)
{
    // The corners go in order around the rectangle, so the fan's two triangles, (0,1,2) and
    // (0,2,3), cover it; the identity matrix leaves them unturned.
    TVec2 corners[4] = {{0.0f, 0.0f}, {width, 0.0f}, {width, height}, {0.0f, height}};
    // These are the top-left and bottom-right UV corners; values above 1 repeat the texture under
    // wrapping addressing.
    const TVec2 texCoords[2] = {topLeftUV, bottomRightUV};
    BuildQuadVertices(origin, quad, corners, texCoords, kIdentityMat3, alpha, kWhite);
}

// The texture of the object's image at that index, or empty.
TTexturePtr ImageTexture(const GVObject& object, int index)
{
    // A missing image and an image without an engine texture both give an empty pointer, which
    // callers test before drawing.
    const GITexture* image = object.GetImages().Get(index);
    return image != nullptr ? image->GetEngineTexture() : nullptr;
}

} // namespace

void DrawTexturedFan(const TTexturePtr& texture, const TColourVertex quad[4])
{
    // Without a renderer, nothing draws.
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer == nullptr)
    {
        return;
    }
    const std::shared_ptr<TBasicEffect> effect = renderer->GetDefaultEffect();
    effect->SetTexture(texture);
    // Mode 1 on both axes is the wrapping that the double draw's and the fill's UVs above 1 rely
    // on.
    effect->SetAddressModes(1, 1);
    TVertexArray array;
    array.InitFormat2(quad, 4);
    renderer->DrawVertices(kPrimTriangleFan, &array);
}

// ---- The glow ---------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GHighlightGlow, GDefEffect, GIVEffect)

bool GHighlightGlow::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    // The attribute is clamped before scaling: 128 gives about 0.502, 300 gives 1.0, and -5 gives
    // 0.
    mMaxAlpha = float(std::clamp(node.GetInt("max_alpha", 0), 0, 255)) / 255.0f;
    mTransition = node.GetString("transition", str());
    mTime = node.GetInt("time", 0);
    if (mTime > 0)
    {
        // Only a positive time looks up an easing. A null from Create, like a time of 0, makes
        // Update return at once and keeps the alpha steady.
        mEasing = GAnimFuncRegistry::Instance().Create(mTransition);
    }
    // The alpha starts at the maximum, so a glow drawn before Start shows fully lit.
    mAlpha = mMaxAlpha;
    mFalling = false;
    return true;
}

void GHighlightGlow::Save(GIFileNode& node) const
{
    if (std::unique_ptr<GIFileNode> element = SaveElement(node))
    {
        // This brings the alpha back to the 0..255 scale it was read in.
        element->SetInt("max_alpha", SaturateFloatToInt(mMaxAlpha * 255.0f));
        element->SetString("transition", mTransition);
        element->SetInt("time", mTime);
    }
}

std::unique_ptr<GIVEffect> GHighlightGlow::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GHighlightGlow>();
    CopyBaseTo(*clone, newOwner);
    clone->mMaxAlpha = mMaxAlpha;
    clone->mTransition = mTransition;
    // The clone gets the same easing function, not a copy. The timer, alpha and direction are not
    // copied, so a clone starts dark and rising.
    clone->mEasing = mEasing;
    clone->mTime = mTime;
    return clone;
}

bool GHighlightGlow::Start()
{
    // Neither the timer nor the direction is reset here.
    mAlpha = mEasing != nullptr ? 0.0f : mMaxAlpha;
    return GDefEffect::Start();
}

bool GHighlightGlow::Update(int32_t elapsed)
{
    if (mEasing == nullptr)
    {
        return true;
    }
    const int32_t half = mTime / 2;
    const float duration = float(mTime) * 0.5f;
    mTimer += elapsed;
    if (mTimer < half)
    {
        // When falling, the alpha eases from the maximum by minus the maximum, reaching 0 at the
        // end of the half.
        mAlpha = mFalling ? mEasing->EaseIn(float(mTimer), mMaxAlpha, -mMaxAlpha, duration)
                          : mEasing->EaseIn(float(mTimer), 0.0f, mMaxAlpha, duration);
        return true;
    }
    // This is the end of a half-period. For example, with a time of 1000, a timer at 480 and 40 ms
    // elapsed, the timer reaches 520: the alpha becomes the end value, the direction flips and the
    // timer restarts at 0, so the 20 ms overshoot is dropped.
    mAlpha = mFalling ? 0.0f : mMaxAlpha;
    mFalling = !mFalling;
    mTimer = 0;
    return true;
}

void GHighlightGlow::DrawAfter()
{
    // The owner is drawn a second time at the pulsing alpha.
    GQWRenderer::Default().Redraw(GetOwner(), mAlpha);
}

// ---- Double draw ------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GDoubleDraw, GDefEffect, GIVEffect)

bool GDoubleDraw::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    owner.SetDrawEnabled(false);
    return true;
}

std::unique_ptr<GIVEffect> GDoubleDraw::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GDoubleDraw>();
    CopyBaseTo(*clone, newOwner);
    // The new owner is muted here, as Init mutes the first one.
    newOwner.SetDrawEnabled(false);
    return clone;
}

bool GDoubleDraw::Start()
{
    GDefEffect::Start();
    GVObject* owner = GetOwner();
    // Without an owner or a frame, the texture keeps whatever an earlier Start took.
    const GVFrame* frame = owner != nullptr ? owner->GetCurrentFrame() : nullptr;
    if (frame == nullptr)
    {
        return true;
    }
    GITexture* image = owner->GetImages().Get(frame->img);
    // A load-manual image has no engine texture until LoadManual runs.
    if (image != nullptr && !image->GetEngineTexture())
    {
        image->LoadManual();
    }
    // If loading still gave no texture, mTexture stays empty and DrawAfter draws nothing.
    mTexture = image != nullptr ? image->GetEngineTexture() : nullptr;
    return true;
}

void GDoubleDraw::DrawAfter()
{
    if (!mTexture)
    {
        return;
    }
    const int32_t textureWidth = mTexture->GetWidth();
    const int32_t textureHeight = mTexture->GetHeight();
    if (textureWidth <= 0 || textureHeight <= 0)
    {
        return;
    }
    // A texture is only taken when Start found an owner, so a set texture implies an owner.
    const GVObject& owner = *GetOwner();
    const GVBoundingBox& box = owner.GetBoundingBox();
    const float width = box.right - box.left;
    const float height = box.bottom - box.top;
    // For example, with a 64-wide box and a 64-wide texture, the quad is 128 wide with u from 0 to
    // 2, so wrapping shows the image twice. v is the box height over the texture height, so a
    // 32-high box on a 64-high texture shows its top half.
    BuildQuad(mQuad, TVec2(box.left, box.top), 2.0f * width, height, TVec2(0.0f, 0.0f),
              TVec2(2.0f * width / float(textureWidth), height / float(textureHeight)),
              owner.GetWorld().alpha);
    DrawTexturedFan(mTexture, mQuad);
}

// ---- Glyph by glyph ---------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GDirectFontDraw, GDefEffect, GIVEffect)

void GDirectFontDraw::Adopt(GVObject& owner)
{
    owner.SetDrawEnabled(false);
    if (auto* text = TypeCast<GVImageTextObject>(&owner))
    {
        text->SetDrawnByEffect(true);
    }
}

bool GDirectFontDraw::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    Adopt(owner);
    return true;
}

std::unique_ptr<GIVEffect> GDirectFontDraw::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GDirectFontDraw>();
    CopyBaseTo(*clone, newOwner);
    Adopt(newOwner);
    return clone;
}

void GDirectFontDraw::DrawAfter()
{
    auto* owner = TypeCast<GVImageTextObject>(GetOwner());
    if (owner == nullptr)
    {
        return;
    }
    // A missing style leaves font null, which ends the draw.
    const GVImageTextProperties* style = owner->GetStyle(owner->GetFrames().GetCurrentIndex());
    GIVFactory& factory = owner->GetFactory();
    GCustomFont* font = style != nullptr ? GFontManager::Instance().GetFont(style->font, factory) : nullptr;
    if (font == nullptr || owner->GetText().IsEmpty())
    {
        return;
    }
    // A key shows its text, as the owner's own rendering would.
    str text = owner->GetText();
    if (owner->GetTranslate())
    {
        factory.GetText(owner->GetText(), text);
    }
    const TTexturePtr glyphs =
        font->GetTexture() != nullptr ? font->GetTexture()->GetEngineTexture() : nullptr;
    const int32_t textureWidth = glyphs ? glyphs->GetWidth() : 0;
    const int32_t textureHeight = glyphs ? glyphs->GetHeight() : 0;
    if (textureWidth <= 0 || textureHeight <= 0)
    {
        return;
    }
    const GVBoundingBox& box = owner->GetBoundingBox();
    // Glyph widths and space widths are whole numbers, so snapping the box corner keeps every
    // glyph quad on integer coordinates.
    const float left = float(SaturateFloatToInt(box.left));
    const float top = float(SaturateFloatToInt(box.top));
    const float alpha = owner->GetWorld().alpha;
    const float tw = float(textureWidth);
    const float th = float(textureHeight);
    float pen = 0.0f;
    for (int i = 0; i < text.Length(); ++i)
    {
        const uint32_t code = text.CharAt(i);
        if (code == ' ')
        {
            // A space moves the pen by the font's space width, without the style's character
            // interval.
            pen += float(font->GetSpaceWidth());
            continue;
        }
        const GVRxmImage* glyph = font->GetGlyph(code);
        // A character without a glyph is skipped and does not move the pen.
        if (glyph == nullptr)
        {
            continue;
        }
        // For example, with a baseline of 20, a glyph whose py is 14 drops 6 pixels below the box
        // top; a py of 25 gives 0, since glyphs are never raised.
        const float drop = float(std::max(0, font->GetBaseline() - glyph->py));
        const float width = float(glyph->right - glyph->left);
        const float height = float(glyph->bottom - glyph->top);
        // UVs are the glyph's rectangle over the texture size. For example, left 32 and right 48
        // on a 256-wide texture give u from 0.125 to 0.1875.
        BuildQuad(mQuad, TVec2(left + pen, top + drop), width, height,
                  TVec2(float(glyph->left) / tw, float(glyph->top) / th),
                  TVec2(float(glyph->right) / tw, float(glyph->bottom) / th), alpha);
        DrawTexturedFan(glyphs, mQuad);
        pen += width + float(style->charInterval);
    }
}

// ---- Fill -------------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GFillTexture, GDefEffect, GIVEffect)

bool GFillTexture::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    const int32_t x = node.GetInt("x", 0);
    const int32_t y = node.GetInt("y", 0);
    // The right and bottom edges are saturating sums, so a huge w or h cannot wrap around. For
    // example, x 10 and w 100 give a right edge of 110.
    mArea = TRect(x, y, SaturatingSum(x, node.GetInt("w", 1)), SaturatingSum(y, node.GetInt("h", 1)));
    if (!owner.IsPrototype())
    {
        mTexture = ImageTexture(owner, 0);
    }
    owner.SetDrawEnabled(false);
    return true;
}

void GFillTexture::Save(GIFileNode& node) const
{
    // The area too, so that a saved description fills what the loaded one did.
    if (std::unique_ptr<GIFileNode> element = SaveElement(node))
    {
        element->SetInt("x", mArea.left);
        element->SetInt("y", mArea.top);
        element->SetInt("w", ClampToInt32(mArea.Width()));
        element->SetInt("h", ClampToInt32(mArea.Height()));
    }
}

std::unique_ptr<GIVEffect> GFillTexture::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GFillTexture>();
    CopyBaseTo(*clone, newOwner);
    newOwner.SetDrawEnabled(false);
    clone->mTexture = ImageTexture(newOwner, 0);
    // This rebuilds the quad against the new owner's texture, or leaves it unbuilt until DrawAfter
    // retries.
    clone->SetRect(mArea.left, mArea.top, ClampToInt32(mArea.Width()), ClampToInt32(mArea.Height()));
    return clone;
}

void GFillTexture::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    mArea = TRect(left, top, SaturatingSum(left, width), SaturatingSum(top, height));
    // The flag is cleared first, so a texture without size leaves the quad unbuilt and DrawAfter
    // tries again.
    mBuilt = false;
    const int32_t textureWidth = mTexture ? mTexture->GetWidth() : 0;
    const int32_t textureHeight = mTexture ? mTexture->GetHeight() : 0;
    if (textureWidth <= 0 || textureHeight <= 0)
    {
        return;
    }
    // Whole repeats only, counted as unsigned.
    const float repeatX = float(uint32_t(width) / uint32_t(textureWidth));
    const float repeatY = float(uint32_t(height) / uint32_t(textureHeight));
    BuildQuad(mQuad, TVec2(float(left), float(top)), float(width), float(height), TVec2(0.0f, 0.0f),
              TVec2(repeatX, repeatY), 1.0f);
    mBuilt = true;
    // The vertex colours were just packed with alpha 1, so this record lets DrawAfter repack them
    // only when the owner's alpha differs.
    mLastAlpha = 1.0f;
}

void GFillTexture::DrawAfter()
{
    if (!mTexture)
    {
        return;
    }
    if (!mBuilt)
    {
        // The texture may have got its size since the area was set.
        SetRect(mArea.left, mArea.top, ClampToInt32(mArea.Width()), ClampToInt32(mArea.Height()));
        if (!mBuilt)
        {
            return;
        }
    }
    const float alpha = GetOwner()->GetWorld().alpha;
    // Repacking touches the four vertex colours only when the alpha changed. For example, 0.5
    // packs white at half alpha.
    if (alpha != mLastAlpha)
    {
        const TColor32 colour = TColor32::FromColor(TColor(1.0f, 1.0f, 1.0f, alpha));
        for (TColourVertex& vertex : mQuad)
        {
            vertex.colour = colour;
        }
        mLastAlpha = alpha;
    }
    DrawTexturedFan(mTexture, mQuad);
}
