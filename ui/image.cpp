/*
 * Shows one texture in a window whose size follows the texture. Init builds the texture name from
 * style options, loads it, optionally derives a scale from the display size, and calls SetImage
 * before the base Init. SetImage, SetScale and SetRotated resize through SizeToTexture, and every
 * setter asks the manager to redraw. The opaque flag is cleared for the alpha option, for a
 * texture with an alpha channel, or for an alpha other than 1. Draw renders the texture from the
 * window's origin, turned a quarter when rotated.
 */
#include "ui/image.h"

#include "core/vector.h"
#include "render/renderer.h"
#include "ui/lua/window_style.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <cmath>

namespace KV50
{

namespace
{

// π/2 in radians.
constexpr float kQuarterTurn = 1.5707964f;

int32_t RoundHalfUp(float value)
{
    // Half values round upward: 2.5 gives 3 and -2.5 gives -2.
    return SaturateFloatToInt(std::floor(value + 0.5f));
}

void InvalidateScreen()
{
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

} // namespace

TImage::TImage(bool marker)
{
    if (marker) SetProtectedFlags(kWindowMarked, true);
    SetProtectedFlags(kWindowOpaque, true);
}

TImage::~TImage() = default;

TClassToken TImage::ClassId()
{
    // The address of this function is unique to the class, so it serves as the token that IsKindOf
    // compares before asking the base.
    return reinterpret_cast<TClassToken>(&TImage::ClassId);
}

TWindow* TImage::Create()
{
    return new TImage(true);
}

const char* TImage::GetClassName() const
{
    return "TImage";
}

bool TImage::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void TImage::Init(const TWindowStyle& style)
{
    const str image = style.GetString("image", str());
    const str mask = style.GetString("mask", str());
    float scale = float(style.GetNumber("scale", 1.0));
    const bool alpha = style.GetBool("alpha", false);
    const bool mipmap = style.GetBool("mipmap", false);
    if (style.GetBool("hflip", false)) mDrawFlags |= kFlipHorizontal;
    if (style.GetBool("vflip", false)) mDrawFlags |= kFlipVertical;
    mRotated = style.GetBool("rotate", false);

    str name = image;
    if (alpha)
    {
        // Options are appended as a query. Alpha alone gives "name?alpha,", mipmap alone gives
        // "name?mipmap,", and both give "name?alpha,mipmap,".
        name += "?alpha,";
        // Asking for alpha makes the window non-opaque whatever texture loads.
        SetFlags(GetFlags() & ~uint32_t(kWindowOpaque));
    }
    if (mipmap)
    {
        if (!alpha) name += "?";
        name += "mipmap,";
    }

    TTexturePtr texture;
    if (!image.IsEmpty() && !mask.IsEmpty())
    {
        // With a mask, only the alpha option clears the opaque flag.
        texture = TTexture::GetJoined(name, mask);
    }
    else if (!image.IsEmpty())
    {
        texture = TTexture::Get(name);
        if (texture && texture->HasAlpha()) SetFlags(GetFlags() & ~uint32_t(kWindowOpaque));
    }

    // Autoscale applies only when the scale is exactly 1. It uses the height ratio if that
    // enlarges, else the width ratio. Example: on a 1280×720 display, a 640×480 texture gives sy
    // 1.5, so the scale is 1.5; a 2048×1024 texture gives sy about 0.70, so sx 0.625 is used.
    if (texture && scale == 1.0f && style.GetBool("autoscale", false))
    {
        int displayWidth = 0;
        int displayHeight = 0;
        if (TWindowPlatformLink* platform = GetWindowPlatformLink())
            platform->GetDisplaySize(&displayWidth, &displayHeight);
        const int32_t width = texture->GetWidth();
        const int32_t height = texture->GetHeight();
        const float sx = width == 0 ? 1.0f : float(displayWidth) / float(width);
        const float sy = height == 0 ? 1.0f : float(displayHeight) / float(height);
        scale = sy > 1.0f ? sy : sx;
    }
    SetImage(texture, scale);
    // The base Init runs last, so placement from the style applies after the texture has sized the
    // window.
    TWindow::Init(style);
}

void TImage::Draw()
{
    if (!mTexture) return;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    // The scope is given true only when this call began 2D drawing itself.
    TBegin2dScope scope(!renderer->IsIn2d() && renderer->Begin2d());
    TDrawSpec spec(TVec2(), mAlpha, mScale, mDrawFlags | TDrawSpec::kUseOrigin);
    if (mRotated)
    {
        // A clockwise quarter turn swings the picture to the left of its anchor: anchor it at the
        // turned picture's width, so that it covers the window.
        spec.transform.Rotate(kQuarterTurn);
        spec.transform.SetTranslation(float(mTexture->GetHeight()) * mScale, 0.0f);
    }
    mTexture->Draw(&spec);
}

void TImage::SetImage(const TTexturePtr& texture, float scale)
{
    mTexture = texture;
    mScale = scale;
    SizeToTexture();
    InvalidateScreen();
}

void TImage::SetScale(float scale)
{
    SetImage(mTexture, scale);
}

void TImage::SetAlpha(float alpha)
{
    mAlpha = alpha;
    const bool opaque = alpha == 1.0f && mTexture && !mTexture->HasAlpha();
    SetFlags(opaque ? GetFlags() | kWindowOpaque : GetFlags() & ~uint32_t(kWindowOpaque));
    InvalidateScreen();
}

void TImage::SetRotated(bool rotated)
{
    // Only a change swaps width and height; the redraw is requested either way.
    if (rotated != mRotated)
    {
        mRotated = rotated;
        SizeToTexture();
    }
    InvalidateScreen();
}

void TImage::SetDrawFlags(int32_t flags)
{
    mDrawFlags = flags;
    InvalidateScreen();
}

void TImage::SizeToTexture()
{
    if (!mTexture) return;
    // Example: a 101×50 texture at scale 0.5 gives 50.5, rounded to 51, and 25; when turned, the
    // window becomes 25×51.
    const int32_t width = RoundHalfUp(float(mTexture->GetWidth()) * mScale);
    const int32_t height = RoundHalfUp(float(mTexture->GetHeight()) * mScale);
    if (mRotated)
        SetSize(height, width);
    else
        SetSize(width, height);
}

} // namespace KV50
