#pragma once

// The window manager's root window as the renderer needs it. Until a window manager registers
// itself, the root window is taken to cover the renderer's screen.

#include "core/rect.h"

namespace KV50
{

class TRootWindowLink
{
public:
    virtual ~TRootWindowLink() = default;

    // The root window's rectangle in screen pixels.
    virtual TRect GetRootRect() = 0;
};

// Registers the root window (null: none). The link must outlive its registration.
void SetRootWindowLink(TRootWindowLink* link);
// The registered root window, or null.
TRootWindowLink* GetRootWindowLink();

} // namespace KV50
