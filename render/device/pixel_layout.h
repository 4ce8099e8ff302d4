#pragma once

// Channel layouts of the device formats that 32-bit pixels convert to and from, and the two
// conversions. Source and destination pixels are packed 0xAARRGGBB values (in memory the bytes
// blue, green, red, alpha).

#include "render/device/device_types.h"

namespace KV50
{

struct TDevPixelLayout
{
    uint32_t bitsPerPixel = 0; // 0: the format has no layout here
    uint32_t alphaMask = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};

// The layout of R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4,
// A2B10G10R10, A8B8G8R8, X8B8G8R8 and A2R10G10B10; bitsPerPixel 0 for every other format.
TDevPixelLayout DevPixelLayout(TDevFormat format);

// Writes w × h source pixels (rows packed) into locked memory of `format` and the given surface
// size: each channel scaled to its mask width; alpha from the source when `alpha`, all alpha bits
// set otherwise. When w is less than the surface width the last pixel of each row is repeated
// once into the next column; when h is less than the surface height the last row is repeated once
// into row h. False (nothing written) for a format without layout.
bool DevWritePixels(const TDevLockedRect& locked, TDevFormat format, uint32_t surfaceWidth,
                    uint32_t surfaceHeight, uint32_t w, uint32_t h, bool alpha, const uint32_t* pixels);

// Reads w × h pixels of `format` from locked memory into `out` (rows packed). A channel narrower
// than 8 bits fills the top of its byte. Alpha comes from the alpha mask when `alpha` and the
// format has one, else 255. False for a format without layout.
bool DevExtractPixels(const TDevLockedRect& locked, TDevFormat format, uint32_t w, uint32_t h, bool alpha,
                      uint32_t* out);

} // namespace KV50
