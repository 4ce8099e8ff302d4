/*
 * Opens, in Open, the hidden GL device, a null platform link on it, the texture creators, the
 * started renderer, the calibrated vector drawer and a pumped asset manager, each step needing the
 * ones before it. The destructor undoes them in reverse and does nothing when Open never reached
 * the platform link.
 */
#include "tools/support/headless_graphics.h"

#include "core/asset_manager.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "tools/support/hidden_gl.h"
#include "tools/support/renderer_start.h"

namespace KV50
{

THeadlessGraphics::THeadlessGraphics() = default;

THeadlessGraphics::~THeadlessGraphics()
{
    if (!mPlatform) return;
    mAssets.reset();
    TQwMiniVecDraw::DestroyInstance();
    // The renderer is destroyed before its link is cleared, and the link before the device it was
    // made on.
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    mPlatform.reset();
    mDevice.reset();
}

bool THeadlessGraphics::Open(const char* tool, int width, int height)
{
    mDevice = OpenHiddenGlDevice(mWindow, tool, width, height);
    if (!mDevice) return false;
    mPlatform = std::make_unique<TNullPlatformLink>(mDevice.get(), width, height);
    RegisterTextureCreators();
    StartRenderer(*mPlatform, width, height);
    // Calibrated outside any frame, as the platform does when it sets the display mode.
    TQwMiniVecDraw::Instance();
    mAssets = std::make_unique<TAssetManager>();
    mAssets->PumpLoader();
    return true;
}

} // namespace KV50
