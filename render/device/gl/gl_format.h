#pragma once

#include "render/device/device_types.h"
#include "render/device/gl/gl_functions.h"

#include <cstdint>

namespace KV50
{

// How a device format is held in GL. The CPU copy always keeps the device format's own layout (what
// LockRect hands out); most layouts upload as they are through packed GL types, the rest are expanded
// to 8-bit RGBA first.
struct TGlFormat
{
    TDevFormat format = FMT_UNKNOWN;
    uint32_t bytesPerPixel = 0;
    GLenum internalFormat = 0;
    GLenum pixelFormat = 0; // for glTexImage2D and glReadPixels
    GLenum pixelType = 0;
    bool expand = false;     // upload through ExpandToRgba
    bool renderable = false; // may be a render target

    // The entry for a colour format, or null when the device cannot hold it.
    static const TGlFormat* Find(TDevFormat format);
    // Internal format of a depth format (0 when it is not one) and whether it has stencil.
    static GLenum DepthInternalFormat(TDevFormat format, bool* hasStencil);

    // Expands `count` pixels of an `expand` format to bytes R, G, B, A.
    void ExpandToRgba(const uint8_t* source, uint8_t* rgba, uint32_t count) const;
};

} // namespace KV50
