/*
 * Tests conversion between the float colour TColor and the packed 32-bit TColor32. Packing
 * multiplies each channel by 255 and truncates without clamping, placing alpha, red, green and
 * blue from the high byte down. Unpacking divides each byte by 255, and every byte value survives
 * the round trip. The byte setters keep only the low byte of their argument and leave the other
 * bytes alone. The remaining cases check HSL conversion at the primary and secondary hues and
 * TColor's use in vector arithmetic.
 */
#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace KV50
{
namespace
{

TEST(ColorTest, PackTruncatesWithoutClamping)
{
    struct Case
    {
        TColor in;
        uint32_t want;
    } cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFF7F00u}, // 127.5 truncates to 127
        {{0, 0, 0, 0}, 0x00000000u},
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC336699u},
        {{0.999f, 0, 0, 0}, 0x00FE0000u},
        // Out of range channels spill into the neighbouring bytes.
        {{1.5f, 0, 0, 0}, 0x017E0000u},  // red 382 = 0x17E sets the low alpha bit
        {{0, 0, 2, 0}, 0x000001FEu},     // blue 510 reaches into green
        {{0, 0, -1, 0}, 0xFFFFFF01u},    // -255 sets every higher bit
        {{0, 0, NAN, 0}, 0x80000000u},   // no number: the x86 "indefinite" integer
        {{0, 0, 0, 1e20f}, 0x00000000u}, // beyond 32 bits: shifted out of alpha
    };
    // Worked example: {0.2, 0.4, 0.6, 0.8} becomes 51, 102, 153, 204, that is 0x33, 0x66, 0x99,
    // 0xCC, and with alpha on top the packed value is 0xCC336699.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.want, TColor32::FromColor(c.in).value)
            << c.in.r << " " << c.in.g << " " << c.in.b << " " << c.in.a;
        // The static PackColor must agree with FromColor's value for every case.
        EXPECT_EQ(c.want, TColor32::PackColor(c.in));
    }
}

TEST(ColorTest, UnpackDividesBytesBy255)
{
    TColor c = TColor::FromColor32(TColor32(255, 0, 0, 128));
    // Alpha 128 unpacks to 128/255, not to one half.
    EXPECT_EQ(TColor(1, 0, 0, 128.0f / 255.0f), c);
    TColor d;
    d.Set(51, 102, 153, 204);
    EXPECT_EQ(TColor(0.2f, 0.4f, 0.6f, 0.8f), d);
    EXPECT_EQ(d, TColor::FromColor32(TColor32(0xCC336699u)));
    // Every byte survives a trip through the float form.
    for (int v = 0; v < 256; ++v)
    {
        // Red, green and blue take different values across the loop, so a swapped channel would
        // show.
        TColor32 packed(v, 255 - v, v / 2, 255);
        EXPECT_EQ(packed, TColor32::FromColor(TColor::FromColor32(packed))) << v;
    }
}

TEST(ColorTest, ByteAccessKeepsTheOtherBytes)
{
    TColor32 c(0x11, 0x22, 0x33, 0x44);
    // The four-value constructor takes red, green, blue, alpha, and GetValue reads them back as
    // 0xAARRGGBB.
    EXPECT_EQ(0x44112233u, c.GetValue());
    EXPECT_EQ(0x44, c.GetAlpha());
    EXPECT_EQ(0x11, c.GetRed());
    EXPECT_EQ(0x22, c.GetGreen());
    EXPECT_EQ(0x33, c.GetBlue());
    // In memory: blue, green, red, alpha.
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(0x33, bytes[0]);
    EXPECT_EQ(0x22, bytes[1]);
    EXPECT_EQ(0x11, bytes[2]);
    EXPECT_EQ(0x44, bytes[3]);

    struct Case
    {
        void (TColor32::*set)(int);
        uint32_t want;
    } cases[] = {
        {&TColor32::SetAlpha, 0xFF112233u},
        {&TColor32::SetRed, 0x44FF2233u},
        {&TColor32::SetGreen, 0x4411FF33u},
        {&TColor32::SetBlue, 0x441122FFu},
    };
    for (const Case& k : cases)
    {
        TColor32 x = c;
        (x.*k.set)(0x1FF);
        EXPECT_EQ(k.want, x.GetValue());
        (x.*k.set)(-1);
        EXPECT_EQ(k.want, x.GetValue());
    }

    // The four-value constructor keeps the low byte of each.
    EXPECT_EQ(0x8001FF34u, TColor32(0x101, -1, 0x1234, 0x180).GetValue());
    TColor32 v;
    // SetValue replaces the whole word, so 0xDEADBEEF gives alpha 0xDE and blue 0xEF.
    v.SetValue(0xDEADBEEFu);
    EXPECT_EQ(0xDE, v.GetAlpha());
    EXPECT_EQ(0xEF, v.GetBlue());
}

TEST(ColorTest, FromHslAtTheStandardHues)
{
    struct Case
    {
        float h, s, l;
        TColor want;
    } cases[] = {
        {0.0f, 1, 0.5f, {1, 0, 0, 1}},
        {1.0f / 6, 1, 0.5f, {1, 1, 0, 1}},
        {1.0f / 3, 1, 0.5f, {0, 1, 0, 1}},
        {0.5f, 1, 0.5f, {0, 1, 1, 1}},
        {2.0f / 3, 1, 0.5f, {0, 0, 1, 1}},
        {5.0f / 6, 1, 0.5f, {1, 0, 1, 1}},
        {1.0f, 1, 0.5f, {1, 0, 0, 1}},
        {1.0f / 12, 1, 0.5f, {1, 0.5f, 0, 1}},
        {0.0f, 1, 0.25f, {0.5f, 0, 0, 1}},
        {0.0f, 1, 0.75f, {1, 0.5f, 0.5f, 1}},
        {0.0f, 0.5f, 0.5f, {0.75f, 0.25f, 0.25f, 1}},
        {0.3f, 0, 0.4f, {0.4f, 0.4f, 0.4f, 1}},
        {0.9f, 0, 0.7f, {0.7f, 0.7f, 0.7f, 1}},
        {0.0f, 1, 0.0f, {0, 0, 0, 1}},
        {0.0f, 1, 1.0f, {1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " l=" << c.l);
        // Hue is a fraction of the circle: 1/6 is yellow and 1.0 wraps back to red. With
        // saturation 0 every channel equals the lightness.
        TColor got = TColor::FromHsl(c.h, c.s, c.l, 1);
        EXPECT_NEAR(c.want.r, got.r, 1e-5f);
        EXPECT_NEAR(c.want.g, got.g, 1e-5f);
        EXPECT_NEAR(c.want.b, got.b, 1e-5f);
        EXPECT_EQ(1.0f, got.a);
    }
    // The fourth argument is passed straight through as alpha.
    EXPECT_EQ(0.25f, TColor::FromHsl(0.5f, 1, 0.5f, 0.25f).a);
    // Exactly red and no green at hue 0.
    TColor red = TColor::FromHsl(0, 1, 0.5f, 1);
    EXPECT_EQ(1.0f, red.r);
    EXPECT_EQ(0.0f, red.g);
}

TEST(ColorTest, TakesPartInVectorArithmetic)
{
    TColor a(0.5f, 0.25f, 1, 1);
    EXPECT_EQ(TVec4(0.5f, 0.25f, 1, 1), a.ToVec4());
    EXPECT_EQ(a, TColor::FromVec4(a.ToVec4()));
    EXPECT_EQ(TColor(1, 0.5f, 2, 2), a * 2.0f);
    EXPECT_EQ(TColor(1, 0.5f, 2, 2), a + a);
    EXPECT_EQ(TColor(0, 0, 0, 0), a - a);
    // Modulate multiplies channel by channel: 0.5 × 0.5 = 0.25, 0.25 × 0.5 = 0.125, and alpha 1 ×
    // 1 = 1.
    EXPECT_EQ(TColor(0.25f, 0.125f, 0.5f, 1), Modulate(a, TColor(0.5f, 0.5f, 0.5f, 1)));
}

} // namespace
} // namespace KV50
