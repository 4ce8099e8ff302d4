#pragma once

#include <algorithm>
#include <cstdint>

namespace KV50
{

// A screen area in pixels. The four values are kept exactly as given, never reordered; a
// rectangle with right <= left or bottom <= top covers nothing.
struct TRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    constexpr void Assign(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    // 64-bit so that extreme coordinates cannot overflow.
    constexpr int64_t Width() const { return int64_t(right) - left; }
    constexpr int64_t Height() const { return int64_t(bottom) - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(int32_t x, int32_t y) const
    {
        return x >= left && x < right && y >= top && y < bottom;
    }

    static constexpr TRect Union(const TRect& a, const TRect& b)
    {
        return TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom));
    }
    // Rectangles that do not overlap give right < left or bottom < top, which reads as empty.
    static constexpr TRect Intersect(const TRect& a, const TRect& b)
    {
        return TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom));
    }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// A coordinate worked out in 64 bits, clamped to what a rectangle holds.
constexpr int32_t SaturateCoordinate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace KV50
