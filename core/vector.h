/*
 * Defines 2-, 3- and 4-component float vectors with component-wise arithmetic. Compound operators
 * change the vector in place and return it; each binary operator applies the compound form to a
 * by-value copy of its vector operand and returns that copy. TVec3 and TVec4 add dot products,
 * lengths and normalization. TVec3 has the usual cross product and TVec4 a three-argument one.
 * FromVec2 and FromVec3 go up a size by adding a component, and XYZ goes down by dropping w.
 */
#pragma once

#include <cmath>
#include <limits>

namespace KV50
{

// Small float vectors, copied by value everywhere; none of them allocates.

struct TVec2
{
    float x = 0.0f;
    float y = 0.0f;

    // Default construction gives the zero vector through the member initializers.
    constexpr TVec2() = default;
    constexpr TVec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr void Set(float x_, float y_)
    {
        x = x_;
        y = y_;
    }

    constexpr TVec2& operator+=(const TVec2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr TVec2& operator-=(const TVec2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr TVec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    // The left operand is a copy, so a + b leaves the caller's a unchanged.
    friend constexpr TVec2 operator+(TVec2 a, const TVec2& b) { return a += b; }
    friend constexpr TVec2 operator-(TVec2 a, const TVec2& b) { return a -= b; }
    friend constexpr TVec2 operator*(TVec2 v, float s) { return v *= s; }
    friend constexpr TVec2 operator*(float s, TVec2 v) { return v *= s; }
    friend constexpr TVec2 operator-(const TVec2& v) { return TVec2(-v.x, -v.y); }
    // The comparison is exact per component. As with any float comparison, -0.0f equals 0.0f and a
    // NaN component never compares equal.
    friend constexpr bool operator==(const TVec2&, const TVec2&) = default;
};

struct TVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr TVec3() = default;
    constexpr TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr TVec3 FromVec2(const TVec2& v, float z) { return TVec3(v.x, v.y, z); }

    constexpr void Set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    constexpr TVec3& operator+=(const TVec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr TVec3& operator-=(const TVec3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr TVec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr TVec3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr TVec3 operator+(TVec3 a, const TVec3& b) { return a += b; }
    friend constexpr TVec3 operator-(TVec3 a, const TVec3& b) { return a -= b; }
    friend constexpr TVec3 operator*(TVec3 v, float s) { return v *= s; }
    friend constexpr TVec3 operator*(float s, TVec3 v) { return v *= s; }
    friend constexpr TVec3 operator/(TVec3 v, float s) { return v /= s; }
    friend constexpr TVec3 operator-(const TVec3& v) { return TVec3(-v.x, -v.y, -v.z); }
    // Exact comparison of every component: callers use it to detect any change at all.
    friend constexpr bool operator==(const TVec3&, const TVec3&) = default;

    // a - b and s * v under the names the 3D code calls them by.
    static constexpr TVec3 Minus(const TVec3& a, const TVec3& b) { return a - b; }
    // The scalar comes first, the reverse of the operator* order it forwards to.
    static constexpr TVec3 ScaledBy(float s, const TVec3& v) { return v * s; }

    constexpr float Dot(const TVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr TVec3 Cross(const TVec3& o) const
    {
        // Right-handed. For example, (1,0,0) crossed with (0,1,0) gives (0*0-0*1, 0*0-1*0,
        // 1*1-0*0) = (0,0,1).
        return TVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    // Useful for comparing lengths without a square root.
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return std::sqrt(LengthSquared()); }
    // A zero vector has no direction and stays as it is.
    TVec3& Normalize()
    {
        float len = Length();
        // Only an exact zero is skipped; a very short vector is still divided by its length.
        if (len != 0.0f) *this /= len;
        return *this;
    }
};

struct TVec4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr TVec4() = default;
    constexpr TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr TVec4 FromVec3(const TVec3& v, float w) { return TVec4(v.x, v.y, v.z, w); }

    constexpr void Set(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    // Drops w without dividing by it.
    constexpr TVec3 XYZ() const { return TVec3(x, y, z); }

    constexpr TVec4& operator+=(const TVec4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr TVec4& operator-=(const TVec4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr TVec4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr TVec4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    friend constexpr TVec4 operator+(TVec4 a, const TVec4& b) { return a += b; }
    friend constexpr TVec4 operator-(TVec4 a, const TVec4& b) { return a -= b; }
    friend constexpr TVec4 operator*(TVec4 v, float s) { return v *= s; }
    friend constexpr TVec4 operator*(float s, TVec4 v) { return v *= s; }
    friend constexpr TVec4 operator/(TVec4 v, float s) { return v /= s; }
    friend constexpr TVec4 operator-(const TVec4& v) { return TVec4(-v.x, -v.y, -v.z, -v.w); }
    friend constexpr bool operator==(const TVec4&, const TVec4&) = default;

    static constexpr TVec4 ScaledBy(float s, const TVec4& v) { return v * s; }

    constexpr float Dot(const TVec4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    // The vector orthogonal to a, b and c: the cofactors of the missing row of the 4x4
    // determinant whose other rows are a, b and c.
    static constexpr TVec4 Cross3(const TVec4& a, const TVec4& b, const TVec4& c)
    {
        // 2x2 minors of b and c, named by the two columns they span.
        float xy = b.x * c.y - b.y * c.x;
        float xz = b.x * c.z - b.z * c.x;
        float xw = b.x * c.w - b.w * c.x;
        float yz = b.y * c.z - b.z * c.y;
        float yw = b.y * c.w - b.w * c.y;
        float zw = b.z * c.w - b.w * c.z;
        // For example, a=(1,0,0,0), b=(0,1,0,0) and c=(0,0,1,0) leave only yz=1 nonzero. The
        // result is (0,0,0,-1), which is orthogonal to all three.
        return TVec4(a.y * zw - a.z * yw + a.w * yz, -(a.x * zw - a.z * xw + a.w * xz),
                     a.x * yw - a.y * xw + a.w * xy, -(a.x * yz - a.y * xz + a.z * xy));
    }

    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return std::sqrt(LengthSquared()); }
    // As in TVec3, a zero vector is left as it is rather than divided by zero.
    TVec4& Normalize()
    {
        float len = Length();
        if (len != 0.0f) *this /= len;
        return *this;
    }
};

inline constexpr TVec2 kZeroVec2{};
inline constexpr TVec3 kZeroVec3{};
inline constexpr TVec4 kZeroVec4{};
// The unit vector along w.
inline constexpr TVec4 kUnitWVec4{0.0f, 0.0f, 0.0f, 1.0f};
// Start value of component-wise maximum searches (bounds of bones and skeletons).
inline constexpr TVec4 kLowestVec4{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                                   std::numeric_limits<float>::lowest(),
                                   std::numeric_limits<float>::lowest()};

} // namespace KV50
