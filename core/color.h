#pragma once

#include "core/vector.h"

#include <bit>
#include <cstdint>

namespace KV50
{

struct TColor32;

// A colour for computation and blending: channels nominally 0 to 1. Laid out like TVec4 so it
// takes part in the same arithmetic.
struct TColor
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr TColor() = default;
    constexpr TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Channels given as bytes 0 to 255.
    constexpr void Set(int r_, int g_, int b_, int a_)
    {
        r = float(r_) / 255.0f;
        g = float(g_) / 255.0f;
        b = float(b_) / 255.0f;
        a = float(a_) / 255.0f;
    }
    static TColor FromColor32(TColor32 packed);
    // Standard HSL conversion, all in 0 to 1; alpha is copied.
    static TColor FromHsl(float hue, float saturation, float lightness, float alpha);

    static constexpr TColor FromVec4(const TVec4& v) { return TColor(v.x, v.y, v.z, v.w); }
    constexpr TVec4 ToVec4() const { return TVec4(r, g, b, a); }

    constexpr TColor& operator+=(const TColor& o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    constexpr TColor& operator-=(const TColor& o)
    {
        r -= o.r;
        g -= o.g;
        b -= o.b;
        a -= o.a;
        return *this;
    }
    constexpr TColor& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    friend constexpr TColor operator+(TColor x, const TColor& y) { return x += y; }
    friend constexpr TColor operator-(TColor x, const TColor& y) { return x -= y; }
    friend constexpr TColor operator*(TColor c, float s) { return c *= s; }
    friend constexpr TColor operator*(float s, TColor c) { return c *= s; }
    // Channel by channel, as when a tint modulates a colour.
    friend constexpr TColor Modulate(const TColor& x, const TColor& y)
    {
        return TColor(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
    }
    friend constexpr bool operator==(const TColor&, const TColor&) = default;
};

// The packed colour of vertices and pixels: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
// In memory (little-endian) the bytes are blue, green, red, alpha.
struct TColor32
{
    uint32_t value = 0;

    constexpr TColor32() = default;
    constexpr explicit TColor32(uint32_t packed) : value(packed) {}
    // Only the low 8 bits of each value are kept.
    constexpr TColor32(int r, int g, int b, int a)
        : value((uint32_t(a) & 0xFFu) << 24 | (uint32_t(r) & 0xFFu) << 16 | (uint32_t(g) & 0xFFu) << 8 |
                (uint32_t(b) & 0xFFu))
    {
    }

    // Each channel times 255, truncated toward zero and not clamped: a channel outside 0 to 1
    // spills into the neighbouring bytes, as the packed form always did.
    static uint32_t PackColor(const TColor& c);
    static TColor32 FromColor(const TColor& c) { return TColor32(PackColor(c)); }

    constexpr void SetValue(uint32_t packed) { value = packed; }
    constexpr uint32_t GetValue() const { return value; }

    constexpr int GetAlpha() const { return int(value >> 24); }
    constexpr int GetRed() const { return int((value >> 16) & 0xFFu); }
    constexpr int GetGreen() const { return int((value >> 8) & 0xFFu); }
    constexpr int GetBlue() const { return int(value & 0xFFu); }

    constexpr void SetAlpha(int v) { SetByte(24, v); }
    constexpr void SetRed(int v) { SetByte(16, v); }
    constexpr void SetGreen(int v) { SetByte(8, v); }
    constexpr void SetBlue(int v) { SetByte(0, v); }

    friend constexpr bool operator==(const TColor32&, const TColor32&) = default;

private:
    constexpr void SetByte(int shift, int v)
    {
        value = (value & ~(0xFFu << shift)) | ((uint32_t(v) & 0xFFu) << shift);
    }
};

static_assert(sizeof(TColor) == sizeof(TVec4));
static_assert(sizeof(TColor32) == 4);
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes a little-endian machine");

inline TColor TColor::FromColor32(TColor32 packed)
{
    TColor c;
    c.Set(packed.GetRed(), packed.GetGreen(), packed.GetBlue(), packed.GetAlpha());
    return c;
}

} // namespace KV50
