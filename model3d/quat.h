#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace KV50
{

// A quaternion (x, y, z, w), w the scalar part, held in a TVec4. Nothing keeps it normalised:
// animation layers sum weighted quaternions into one.
struct TQuat : public TVec4
{
    constexpr TQuat() = default;
    constexpr TQuat(float x_, float y_, float z_, float w_) : TVec4(x_, y_, z_, w_) {}
    constexpr TQuat(const TVec4& v) : TVec4(v) {}

    constexpr TQuat& operator+=(const TQuat& o)
    {
        TVec4::operator+=(o);
        return *this;
    }

    // The rotation matrix, translation elements (3, 7, 11) zero. The quaternion is used as it
    // is, so a zero quaternion gives the identity. Rotations are stored through this pair of
    // conversions: they must stay each other's inverse element for element.
    static TMat4 ToMatrix(const TQuat& q);
    // The rotation of a matrix laid out as ToMatrix writes it. Its translation is ignored, and a
    // matrix whose determinant is not 1 (a scaled one) has its rotation rows made orthonormal
    // first.
    static TQuat FromMatrix(const TMat4& matrix);
};

// Spherical interpolation from a (t = 0) to b (t = 1) the shorter way round; nearly parallel
// quaternions are mixed linearly and normalised instead.
TQuat QuatSlerp(const TQuat& a, const TQuat& b, float t);

// Every component times s.
constexpr TQuat QuatScaled(float s, const TQuat& q)
{
    return TQuat(q.x * s, q.y * s, q.z * s, q.w * s);
}

} // namespace KV50
