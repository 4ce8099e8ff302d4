/*
 * Maps device pixel formats to the GL formats and pixel types used to create and upload textures,
 * using a fixed table searched in order. Depth formats are kept out of that table and get their GL
 * internal format from a separate switch. An entry with its expand flag set is not uploaded with
 * its own pixelFormat and pixelType; its CPU pixels go through ExpandToRgba first. In the table
 * only FMT_A8R3G3B2 sets that flag.
 */
#include "render/device/gl/gl_format.h"

#include <cstring>

namespace KV50
{

namespace
{

// Byte orders are those of the device formats on a little-endian machine: A8R8G8B8 is bytes B, G, R, A,
// which GL reads as BGRA with UNSIGNED_INT_8_8_8_8_REV (or UNSIGNED_BYTE).
const TGlFormat kFormats[] = {
    {FMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, true},
    {FMT_X8R8G8B8, 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false, true},
    {FMT_A8B8G8R8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true},
    {FMT_X8B8G8R8, 4, GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, false, true},
    {FMT_R8G8B8, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false, true},
    {FMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, true},
    {FMT_X1R5G5B5, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, true},
    {FMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, true},
    {FMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, true},
    {FMT_X4R4G4B4, 2, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, true},
    {FMT_R3G3B2, 1, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, false, false},
    {FMT_A8R3G3B2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true, false},
    {FMT_A2R10G10B10, 4, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, false, true},
    {FMT_A2B10G10R10, 4, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false, true},
    {FMT_A16B16G16R16, 8, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, false, true},
    {FMT_A8, 1, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, false, false},
    {FMT_L8, 1, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, false},
    {FMT_A8L8, 2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false, false},
};

} // namespace

// The first entry with a matching format wins. The returned pointer points into the static table,
// so it stays valid for the whole program. Depth formats, and any format not listed, give null.
const TGlFormat* TGlFormat::Find(TDevFormat format)
{
    for (const TGlFormat& entry : kFormats)
        if (entry.format == format) return &entry;
    return nullptr;
}

// D24S8 and D15S1 both become the packed 24-bit depth, 8-bit stencil format. A format that is not
// a depth format returns 0, so callers test for 0 rather than for a valid enum.
GLenum TGlFormat::DepthInternalFormat(TDevFormat format, bool* hasStencil)
{
    bool stencil = false;
    GLenum internal = 0;
    switch (format)
    {
    case FMT_D16:
    case FMT_D16_LOCKABLE:
        internal = GL_DEPTH_COMPONENT16;
        break;
    case FMT_D24X8:
        internal = GL_DEPTH_COMPONENT24;
        break;
    case FMT_D32:
        internal = GL_DEPTH_COMPONENT32;
        break;
    case FMT_D24S8:
    case FMT_D15S1:
        internal = GL_DEPTH24_STENCIL8;
        stencil = true;
        break;
    default:
        break;
    }
    // The flag is written on every path, including false for non-depth formats, so the caller's
    // variable never keeps a value from before the call. A null pointer is allowed.
    if (hasStencil) *hasStencil = stencil;
    return internal;
}

void TGlFormat::ExpandToRgba(const uint8_t* source, uint8_t* rgba, uint32_t count) const
{
    switch (format)
    {
    case FMT_A8R3G3B2:
        for (uint32_t i = 0; i < count; ++i)
        {
            uint16_t v;
            // memcpy reads the 16-bit pixel without an unaligned access. It uses host byte order,
            // which is the little-endian layout the table assumes.
            std::memcpy(&v, source + i * 2, 2);
            // The low byte holds red in bits 7..5, green in bits 4..2 and blue in bits 1..0; the
            // high byte is alpha. For example, v = 0x80E3 gives r = 7, g = 0, b = 3 and alpha
            // 0x80.
            uint32_t r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
            // Scaling by 255/max maps the ends exactly: 0 becomes 0 and 7 becomes 255. A middle
            // value such as 3 becomes 765/7 = 109.
            rgba[i * 4 + 0] = static_cast<uint8_t>(r * 255 / 7);
            rgba[i * 4 + 1] = static_cast<uint8_t>(g * 255 / 7);
            rgba[i * 4 + 2] = static_cast<uint8_t>(b * 255 / 3);
            rgba[i * 4 + 3] = static_cast<uint8_t>(v >> 8);
        }
        break;
    default:
        // Formats without an expansion produce all-zero pixels. The size is computed in size_t so
        // that count * 4 cannot wrap.
        std::memset(rgba, 0, static_cast<size_t>(count) * 4);
        break;
    }
}

} // namespace KV50
