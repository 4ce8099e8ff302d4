#pragma once

// The texture as the device layer sees it. The texture kinds (surface, proxy, animated) implement
// these operations; the device layer needs nothing else of them.

#include "core/color.h"
#include "render/device/device_resource.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TTexture
{
public:
    virtual ~TTexture() = default;

    // Access to the pixels (32-bit, bytes blue, green, red, alpha; pitch in pixels). Mode 0 read
    // and write, 1 read only, 2 write only.
    virtual bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) = 0;
    virtual void Unlock() = 0;
    // Size of the image in pixels (not of the device texture).
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual bool IsRenderTarget() = 0;

    // Whether the loader has still to fill it, and waiting for that.
    virtual bool IsPending() { return false; }
    virtual void WaitUntilLoaded() {}

    // A surface texture's device texture (its texture data's), else null.
    virtual TDeviceTexturePtr GetDeviceTexture() { return nullptr; }
    // Size of the device texture (at least the image size); 0 without one.
    virtual int32_t GetDeviceWidth() { return 0; }
    virtual int32_t GetDeviceHeight() { return 0; }
    // A region of another texture (atlas page): the texture it currently shows, else null.
    virtual bool IsProxy() { return false; }
    virtual std::shared_ptr<TTexture> GetShownTexture() { return nullptr; }
};

using TTexturePtr = std::shared_ptr<TTexture>;

} // namespace KV50
