/*
 * Converts float colours to the packed 32-bit form and HSL to RGB. PackColor scales each channel
 * by 255 and shifts it into its byte. FromHsl derives the two HSL bounds p and q, then evaluates
 * HslChannel at hue offsets +1/3, 0 and -1/3 for red, green and blue.
 */
#include "core/color.h"

#include <cmath>

namespace KV50
{

namespace
{

// Float to int32 truncating toward zero. Out of range or NaN gives INT32_MIN, the x86 answer,
// instead of undefined behaviour.
int32_t TruncateToInt32(float v)
{
    // Written as a negated range test so that NaN, for which every comparison is false, also gives
    // INT32_MIN.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return int32_t(v);
}

uint32_t ChannelBits(float c, int shift)
{
    // Example: 0.5 × 255 = 127.5 truncates to 127 (0x7F); a negative result keeps its bit pattern
    // and sets high bits.
    return uint32_t(TruncateToInt32(c * 255.0f)) << shift;
}

float HslChannel(float p, float q, float t)
{
    constexpr float kOneSixth = 1.0f / 6.0f;
    constexpr float kOneHalf = 0.5f;
    constexpr float kTwoThirds = 2.0f / 3.0f;
    // For hue in 0 to 1 the offsets span -1/3 to 4/3, so one wrap brings t back into 0 to 1.
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < kOneSixth) return p + (q - p) * 6.0f * t;
    if (t < kOneHalf) return q;
    if (t < kTwoThirds) return p + (q - p) * 6.0f * (kTwoThirds - t);
    return p;
}

} // namespace

uint32_t TColor32::PackColor(const TColor& c)
{
    return ChannelBits(c.a, 24) | ChannelBits(c.r, 16) | ChannelBits(c.g, 8) | ChannelBits(c.b, 0);
}

TColor TColor::FromHsl(float hue, float saturation, float lightness, float alpha)
{
    constexpr float kOneThird = 1.0f / 3.0f;
    float q =
        lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    float p = 2.0f * lightness - q;
    return TColor(HslChannel(p, q, hue + kOneThird), HslChannel(p, q, hue), HslChannel(p, q, hue - kOneThird),
                  alpha);
}

} // namespace KV50
