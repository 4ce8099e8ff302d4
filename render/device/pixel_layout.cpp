/*
 * Converts between packed 0xAARRGGBB pixels and device-format memory, driven only by per-format
 * channel masks. DevPixelLayout supplies the masks. PackChannel and UnpackChannel rescale an 8-bit
 * channel to and from a mask's width by shifting, and Store and Load move the packed value in
 * little-endian byte order. DevWritePixels goes row by row through WriteRow, which copies matching
 * 32-bit layouts whole and encodes others per channel; DevExtractPixels reverses this per pixel.
 * Both return false before touching memory when the format has no masks or a pointer is null.
 */
#include "render/device/pixel_layout.h"

#include <bit>
#include <cstring>

namespace KV50
{

TDevPixelLayout DevPixelLayout(TDevFormat format)
{
    switch (format)
    {
    case FMT_R8G8B8:
        return {24, 0, 0xFF0000, 0xFF00, 0xFF};
    case FMT_A8R8G8B8:
        return {32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF};
    case FMT_X8R8G8B8:
        return {32, 0, 0xFF0000, 0xFF00, 0xFF};
    case FMT_R5G6B5:
        return {16, 0, 0xF800, 0x07E0, 0x001F};
    case FMT_X1R5G5B5:
        return {16, 0, 0x7C00, 0x03E0, 0x001F};
    case FMT_A1R5G5B5:
        return {16, 0x8000, 0x7C00, 0x03E0, 0x001F};
    case FMT_A4R4G4B4:
        return {16, 0xF000, 0x0F00, 0x00F0, 0x000F};
    case FMT_X4R4G4B4:
        return {16, 0, 0x0F00, 0x00F0, 0x000F};
    case FMT_A2B10G10R10:
        // Red sits in the low bits here, the reverse of A2R10G10B10 below.
        return {32, 0xC0000000, 0x3FF, 0xFFC00, 0x3FF00000};
    case FMT_A8B8G8R8:
        return {32, 0xFF000000, 0xFF, 0xFF00, 0xFF0000};
    case FMT_X8B8G8R8:
        return {32, 0, 0xFF, 0xFF00, 0xFF0000};
    case FMT_A2R10G10B10:
        return {32, 0xC0000000, 0x3FF00000, 0xFFC00, 0x3FF};
    default:
        // bitsPerPixel 0 is what both conversions test to refuse a format.
        return {};
    }
}

namespace
{

uint32_t PackChannel(uint32_t byte, uint32_t mask)
{
    if (mask == 0)
    {
        return 0;
    }
    int bits = std::popcount(mask);
    // Narrower channels keep the byte's top bits; wider ones shift up and leave the new low bits
    // zero. 0xFF into 0x7C00 gives 0x1F, shifted by 10 to 0x7C00, but 0xFF into 0x3FF gives 0x3FC.
    uint32_t value = bits < 8 ? byte >> (8 - bits) : byte << (bits - 8);
    return (value << std::countr_zero(mask)) & mask;
}

uint32_t UnpackChannel(uint32_t pixel, uint32_t mask)
{
    // The shift lines the channel's top bit up with bit 7. For 0xF800 it is 11+5-8 = 8, giving
    // 0xF8. For 0x3FF it is 2, keeping the top eight bits of ten. For 0x001F it is -3, a left
    // shift.
    int shift = std::countr_zero(mask) + std::popcount(mask) - 8;
    uint32_t value = pixel & mask;
    return (shift >= 0 ? value >> shift : value << -shift) & 0xFFu;
}

uint32_t Encode(const TDevPixelLayout& layout, uint32_t argb, bool alpha)
{
    // Without source alpha the whole alpha mask is set, so A1R5G5B5 stores opaque; for X formats
    // the mask is 0 and nothing is set.
    uint32_t a = alpha ? PackChannel(argb >> 24, layout.alphaMask) : layout.alphaMask;
    return a | PackChannel((argb >> 16) & 0xFF, layout.redMask) |
           PackChannel((argb >> 8) & 0xFF, layout.greenMask) | PackChannel(argb & 0xFF, layout.blueMask);
}

void Store(uint8_t* at, uint32_t value, uint32_t bytes)
{
    // Little-endian: the low byte first, as the device formats are laid out.
    for (uint32_t i = 0; i < bytes; ++i)
    {
        at[i] = uint8_t(value >> (8 * i));
    }
}

uint32_t Load(const uint8_t* at, uint32_t bytes)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
    {
        value |= uint32_t(at[i]) << (8 * i);
    }
    return value;
}

void WriteRow(uint8_t* row, const TDevPixelLayout& layout, const uint32_t* source, uint32_t w,
              bool repeatEdge, bool alpha)
{
    uint32_t bytes = layout.bitsPerPixel / 8;
    // Only A8R8G8B8- or X8R8G8B8-shaped layouts on a little-endian host take this path, where a
    // uint32's bytes already are the format's bytes.
    if (bytes == 4 && layout.redMask == 0xFF0000 && layout.greenMask == 0xFF00 && layout.blueMask == 0xFF &&
        (layout.alphaMask == 0 || layout.alphaMask == 0xFF000000) &&
        std::endian::native == std::endian::little)
    {
        // The source's own layout: each pixel is its colour bits and the alpha bits, copied whole.
        const uint32_t keep = alpha ? layout.alphaMask | 0xFFFFFF : 0xFFFFFF;
        // X8R8G8B8 has alphaMask 0, so its fourth byte is always written 0. A8R8G8B8 without
        // source alpha gets 0xFF000000 forced on.
        const uint32_t set = alpha ? 0 : layout.alphaMask;
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t value = (source[x] & keep) | set;
            std::memcpy(row + size_t(x) * 4, &value, 4);
        }
    }
    else
    {
        for (uint32_t x = 0; x < w; ++x)
        {
            Store(row + size_t(x) * bytes, Encode(layout, source[x], alpha), bytes);
        }
    }
    // The repeated pixel goes at index w, one past the copied span, so the row must have room for
    // w+1 pixels. The caller asks for it only when w is below the surface width.
    if (repeatEdge && w > 0)
    {
        Store(row + size_t(w) * bytes, Encode(layout, source[w - 1], alpha), bytes);
    }
}

} // namespace

bool DevWritePixels(const TDevLockedRect& locked, TDevFormat format, uint32_t surfaceWidth,
                    uint32_t surfaceHeight, uint32_t w, uint32_t h, bool alpha, const uint32_t* pixels)
{
    TDevPixelLayout layout = DevPixelLayout(format);
    // A failed check writes nothing at all.
    if (layout.bitsPerPixel == 0 || locked.pBits == nullptr || pixels == nullptr)
    {
        return false;
    }
    auto base = static_cast<uint8_t*>(locked.pBits);
    bool repeatColumn = w < surfaceWidth;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Destination rows are locked.Pitch bytes apart; source rows are packed w pixels apart.
        WriteRow(base + size_t(y) * locked.Pitch, layout, pixels + size_t(y) * w, w, repeatColumn, alpha);
    }
    // Row h copies the last source row, repeated column included; h of 0 writes no extra row.
    if (h < surfaceHeight && h > 0)
    {
        WriteRow(base + size_t(h) * locked.Pitch, layout, pixels + size_t(h - 1) * w, w, repeatColumn, alpha);
    }
    return true;
}

bool DevExtractPixels(const TDevLockedRect& locked, TDevFormat format, uint32_t w, uint32_t h, bool alpha,
                      uint32_t* out)
{
    TDevPixelLayout layout = DevPixelLayout(format);
    if (layout.bitsPerPixel == 0 || locked.pBits == nullptr || out == nullptr)
    {
        return false;
    }
    uint32_t bytes = layout.bitsPerPixel / 8;
    auto base = static_cast<const uint8_t*>(locked.pBits);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint8_t* row = base + size_t(y) * locked.Pitch;
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t pixel = Load(row + size_t(x) * bytes, bytes);
            // Formats without alpha, or reads that skip alpha, come out opaque 255.
            uint32_t a = alpha && layout.alphaMask != 0 ? UnpackChannel(pixel, layout.alphaMask) : 0xFFu;
            // Each channel is unpacked to 8 bits and placed at its 0xAARRGGBB position. R5G6B5 red
            // 0x1F comes out as 0xF8, not 0xFF.
            out[size_t(y) * w + x] = (a << 24) | (UnpackChannel(pixel, layout.redMask) << 16) |
                                     (UnpackChannel(pixel, layout.greenMask) << 8) |
                                     UnpackChannel(pixel, layout.blueMask);
        }
    }
    return true;
}

} // namespace KV50
