/*
 * Maps mouse points between window and back buffer for a picture that is scaled to fit the
 * drawable area, keeping its shape. The constructor computes the target rectangle with Fit, and
 * only when picture, window and drawable are all non-empty. Both conversions scale between window
 * points and drawable pixels, then between the target rectangle and the picture. An invalid
 * mapping leaves points unchanged.
 */
#include "render/device/gl/present_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KV50
{

namespace
{

// Far outside any window, yet far from overflowing what callers add to it.
constexpr double kCoordinateLimit = 1 << 28;

// Floors rather than truncates, so a point at -0.3 becomes -1, outside the picture, not 0. The
// clamp keeps the cast to int defined for far values.
int ToCoordinate(double value)
{
    return static_cast<int>(std::clamp(std::floor(value), -kCoordinateLimit, kCoordinateLimit));
}

} // namespace

TPresentMapping::TPresentMapping(const TRect& picture, int windowWidth, int windowHeight, int drawableWidth,
                                 int drawableHeight)
    : mPicture(picture), mWindowWidth(windowWidth), mWindowHeight(windowHeight),
      mDrawableWidth(drawableWidth), mDrawableHeight(drawableHeight)
{
    mValid =
        !picture.IsEmpty() && windowWidth > 0 && windowHeight > 0 && drawableWidth > 0 && drawableHeight > 0;
    // Fit sees only the picture's size, so mTarget counts from the drawable's top left. The
    // picture's offset in the back buffer is added back during conversion.
    if (mValid) mTarget = Fit(int(picture.Width()), int(picture.Height()), drawableWidth, drawableHeight);
}

TRect TPresentMapping::Fit(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight)
{
    TRect rect(0, 0, areaWidth, areaHeight);
    // Degenerate sizes give the whole area, unscaled.
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return rect;
    // Compare the shapes in 64 bits: widths times heights of large windows pass 2^31.
    const int64_t wide = int64_t(areaWidth) * pictureHeight;
    const int64_t tall = int64_t(areaHeight) * pictureWidth;
    // Area 1920x1080, picture 640x480: wide 921600 > tall 691200, so width 691200/480 = 1440, left
    // (1920-1440)/2 = 240, with bars of 240 at each side.
    if (wide > tall)
    {
        const int width = std::max(1, static_cast<int>(tall / pictureHeight));
        rect.left = (areaWidth - width) / 2;
        rect.right = rect.left + width;
    }
    else if (tall > wide)
    {
        // Area 800x800, picture 640x480: tall 512000 > wide 384000, so height 384000/640 = 600,
        // top 100. Equal shapes keep the whole area.
        const int height = std::max(1, static_cast<int>(wide / pictureWidth));
        rect.top = (areaHeight - height) / 2;
        rect.bottom = rect.top + height;
    }
    return rect;
}

void TPresentMapping::WindowToBackBuffer(int& x, int& y) const
{
    if (!mValid) return;
    const double px = (x + 0.5) * mDrawableWidth / mWindowWidth;
    const double py = (y + 0.5) * mDrawableHeight / mWindowHeight;
    // With target left 240 and width 1440 over a 640-wide picture, px 100 gives (100-240)*640/1440
    // = -62.2, which floors to -63: a bar point falls outside the picture.
    x = ToCoordinate(mPicture.left +
                     (px - mTarget.left) * double(mPicture.Width()) / double(mTarget.Width()));
    y = ToCoordinate(mPicture.top +
                     (py - mTarget.top) * double(mPicture.Height()) / double(mTarget.Height()));
}

void TPresentMapping::BackBufferToWindow(int& x, int& y) const
{
    if (!mValid) return;
    const double px =
        mTarget.left + (x + 0.5 - mPicture.left) * double(mTarget.Width()) / double(mPicture.Width());
    const double py =
        mTarget.top + (y + 0.5 - mPicture.top) * double(mTarget.Height()) / double(mPicture.Height());
    x = ToCoordinate(px * mWindowWidth / mDrawableWidth);
    y = ToCoordinate(py * mWindowHeight / mDrawableHeight);
}

} // namespace KV50
