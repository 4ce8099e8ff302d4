/*
 * Checks the routines that convert 0xAARRGGBB values to and from a device format in a locked
 * rectangle. The tests cover a one-pixel round trip per format, the byte placement in memory,
 * alpha forced on when alpha is off, edge repetition when the source is smaller, and refusal of
 * formats without a layout. Each test wraps its own buffer in a TDevLockedRect given as pitch and
 * bits, then calls DevWritePixels, DevExtractPixels, or both on it.
 */
#include "render/device/pixel_layout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV50;

namespace
{

// One format, the value written into it, and the value expected back, so a loss of precision shows
// as a difference between the two.
struct TRoundTrip
{
    TDevFormat format;
    uint32_t source;    // 0xAARRGGBB written with alpha
    uint32_t extracted; // read back with alpha
};

// Narrow channels come back in the top bits of their byte.
const TRoundTrip kRoundTrips[] = {
    {FMT_A8R8G8B8, 0x80123456u, 0x80123456u},    {FMT_X8R8G8B8, 0x80123456u, 0xFF123456u},
    {FMT_R8G8B8, 0x80123456u, 0xFF123456u},      {FMT_A8B8G8R8, 0x80123456u, 0x80123456u},
    {FMT_X8B8G8R8, 0x80123456u, 0xFF123456u},    {FMT_A4R4G4B4, 0x9ABCDEF1u, 0x90B0D0F0u},
    {FMT_X4R4G4B4, 0x9ABCDEF1u, 0xFFB0D0F0u},    {FMT_A1R5G5B5, 0x80FF0008u, 0x80F80008u},
    {FMT_X1R5G5B5, 0x00FF0008u, 0xFFF80008u},    {FMT_R5G6B5, 0xFF0CFF00u, 0xFF08FC00u},
    {FMT_A2R10G10B10, 0xC0FF8001u, 0xC0FF8001u}, {FMT_A2B10G10R10, 0x40017F80u, 0x40017F80u},
};

// In the 4-bit case, 0x9ABCDEF1 keeps only the top nibble of each channel (9A to 90, BC to B0, and
// so on). In R5G6B5, red 0C keeps its top 5 bits as 08 and green FF keeps its top 6 as FC.
TEST(PixelLayout, EveryLayoutRoundTrips)
{
    for (const TRoundTrip& c : kRoundTrips)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        // A format with no layout gives 0 here, and the assertion stops before a zero-sized buffer
        // is used.
        uint32_t bytes = DevPixelLayout(c.format).bitsPerPixel / 8;
        ASSERT_NE(0u, bytes);
        std::vector<uint8_t> memory(bytes, 0);
        // The pitch is one pixel's byte count, so the buffer holds exactly a single-pixel row.
        TDevLockedRect locked{int32_t(bytes), memory.data()};
        // The destination and source are both 1 x 1, and true writes the source's alpha instead of
        // forcing it.
        ASSERT_TRUE(DevWritePixels(locked, c.format, 1, 1, 1, 1, true, &c.source));
        uint32_t out = 0;
        ASSERT_TRUE(DevExtractPixels(locked, c.format, 1, 1, true, &out));
        EXPECT_EQ(c.extracted, out) << std::hex << out;
    }
}

TEST(PixelLayout, ChannelPlacementInMemory)
{
    // A8B8G8R8 stores red in the lowest byte; A2R10G10B10 widens 8 bits to the top of 10.
    uint32_t pixel = 0xFF102030u;
    uint8_t bytes[4] = {};
    TDevLockedRect locked{4, bytes};
    DevWritePixels(locked, FMT_A8B8G8R8, 1, 1, 1, 1, true, &pixel);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}), std::vector<uint8_t>(bytes, bytes + 4));
    uint32_t white = 0xFFFFFFFFu;
    DevWritePixels(locked, FMT_A2R10G10B10, 1, 1, 1, 1, true, &white);
    // The bytes are put together little-endian, so the check does not depend on the host's byte
    // order.
    uint32_t stored = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    // White gives alpha bits 11 and three channels of 0x3FC, which is FF shifted up two with the
    // low bits zero; these pack to 0xFFCFF3FC.
    EXPECT_EQ(0xFFCFF3FCu, stored);
}

TEST(PixelLayout, WithoutAlphaEveryAlphaBitIsSet)
{
    uint32_t transparent = 0x00FFFFFFu;
    uint16_t stored = 0;
    TDevLockedRect locked{2, &stored};
    DevWritePixels(locked, FMT_A4R4G4B4, 1, 1, 1, 1, false, &transparent);
    // The source alpha is 00, but with alpha off the stored alpha nibble is still F.
    EXPECT_EQ(0xFFFFu, stored);
    // Reading without alpha answers 255 whatever is stored.
    stored = 0x0FFF;
    uint32_t out = 0;
    DevExtractPixels(locked, FMT_A4R4G4B4, 1, 1, false, &out);
    EXPECT_EQ(0xFFF0F0F0u, out);
}

TEST(PixelLayout, SmallerSourceRepeatsItsLastColumnAndRowOnce)
{
    // A 2 × 2 image into a 4 × 4 surface: column 2 and row 2 repeat the edge, the rest stays.
    const uint32_t source[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    // The fill value marks every pixel the write must leave alone.
    std::vector<uint32_t> surface(16, 0xDEADBEEFu);
    // A pitch of 16 bytes is one 4-pixel row of 4-byte pixels.
    TDevLockedRect locked{16, surface.data()};
    ASSERT_TRUE(DevWritePixels(locked, FMT_A8R8G8B8, 4, 4, 2, 2, true, source));
    const std::vector<uint32_t> expected = {
        0xFF000001u, 0xFF000002u, 0xFF000002u, 0xDEADBEEFu, //
        0xFF000003u, 0xFF000004u, 0xFF000004u, 0xDEADBEEFu, //
        0xFF000003u, 0xFF000004u, 0xFF000004u, 0xDEADBEEFu, //
        0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu,
    };
    EXPECT_EQ(expected, surface);
}

// A8R3G3B2 and L8 have no layout: writing into one and reading from the other both fail, the
// memory keeps its value, and the layout reports 0 bits.
TEST(PixelLayout, FormatsWithoutLayoutAreRefused)
{
    uint32_t pixel = 0xFFFFFFFFu;
    uint32_t memory = 0x12345678u;
    TDevLockedRect locked{4, &memory};
    EXPECT_FALSE(DevWritePixels(locked, FMT_A8R3G3B2, 1, 1, 1, 1, true, &pixel));
    EXPECT_FALSE(DevExtractPixels(locked, FMT_L8, 1, 1, true, &pixel));
    EXPECT_EQ(0x12345678u, memory);
    EXPECT_EQ(0u, DevPixelLayout(FMT_A8R3G3B2).bitsPerPixel);
}

} // namespace
