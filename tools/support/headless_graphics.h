#pragma once

// What a tool that draws without a display opens first, and closes last: a hidden window with its GL
// device, the renderer started on it (screen of the given size), the vector drawer calibrated and an
// asset manager whose loader is pumped, as the program has them before its first frame. Pictures are
// read back from the device.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/platform_link.h"

#include <memory>

namespace KV50
{

class TAssetManager;

class THeadlessGraphics
{
public:
    THeadlessGraphics();
    // Everything it opened, in reverse order.
    ~THeadlessGraphics();
    THeadlessGraphics(const THeadlessGraphics&) = delete;
    THeadlessGraphics& operator=(const THeadlessGraphics&) = delete;

    // False, with a line on standard error that starts with the tool's name, when no window or
    // device could be made.
    bool Open(const char* tool, int width, int height);
    TGlDevice& Device() { return *mDevice; }

private:
    TGlWindow mWindow;
    std::shared_ptr<TGlDevice> mDevice;
    std::unique_ptr<TNullPlatformLink> mPlatform;
    std::unique_ptr<TAssetManager> mAssets;
};

} // namespace KV50
