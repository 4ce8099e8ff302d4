#pragma once

#include "core/rect.h"

namespace KV50
{

// Where the window shows the game's picture, and where a window point falls on the back buffer.
//
// The picture is a part of the back buffer (all of it, or the requested size inside a back buffer that
// took the desktop's shape), scaled to fit the window's drawable area keeping its shape and centred;
// black bars fill the rest. Window points, as the mouse reports them, may count other units than
// drawable pixels (high-density displays). A point is taken at its centre, so a window the picture's
// size maps each point onto its own pixel, and a point on a bar maps outside the picture.
class TPresentMapping
{
public:
    TPresentMapping() = default;
    // The picture in back-buffer pixels, the window's size in points and its drawable size in pixels.
    TPresentMapping(const TRect& picture, int windowWidth, int windowHeight, int drawableWidth,
                    int drawableHeight);

    // False when nothing can be shown: an empty picture or window (a minimized one). Points then map
    // unchanged.
    bool IsValid() const { return mValid; }
    const TRect& GetPicture() const { return mPicture; }
    // Where the picture goes in the drawable area, from its top left.
    const TRect& GetTarget() const { return mTarget; }
    int GetDrawableWidth() const { return mDrawableWidth; }
    int GetDrawableHeight() const { return mDrawableHeight; }

    void WindowToBackBuffer(int& x, int& y) const;
    void BackBufferToWindow(int& x, int& y) const;

    // The largest rectangle of the picture's shape inside the area, centred; a pixel at least each way.
    static TRect Fit(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

private:
    TRect mPicture;
    TRect mTarget;
    int mWindowWidth = 0;
    int mWindowHeight = 0;
    int mDrawableWidth = 0;
    int mDrawableHeight = 0;
    bool mValid = false;
};

} // namespace KV50
