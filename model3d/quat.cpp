/*
 * Converts between quaternions and rotation matrices, and interpolates between quaternions.
 * ToMatrix and FromMatrix share one layout, m.m[row][column] with the rotation in the upper 3x3,
 * so a unit quaternion survives the round trip up to sign.
 */
#include "model3d/quat.h"

#include <algorithm>
#include <cmath>

namespace KV50
{

TMat4 TQuat::ToMatrix(const TQuat& q)
{
    const float xx = 2.0f * q.x * q.x, yy = 2.0f * q.y * q.y, zz = 2.0f * q.z * q.z;
    const float xy = 2.0f * q.x * q.y, xz = 2.0f * q.x * q.z, yz = 2.0f * q.y * q.z;
    const float wx = 2.0f * q.w * q.x, wy = 2.0f * q.w * q.y, wz = 2.0f * q.w * q.z;
    return TMat4(TVec4(1.0f - yy - zz, xy + wz, xz - wy, 0.0f), TVec4(xy - wz, 1.0f - xx - zz, yz + wx, 0.0f),
                 TVec4(xz + wy, yz - wx, 1.0f - xx - yy, 0.0f), TVec4(0.0f, 0.0f, 0.0f, 1.0f));
}

TQuat TQuat::FromMatrix(const TMat4& matrix)
{
    TMat4 m = matrix;
    // With column 3 cleared to (0, 0, 0, m[3][3]), the determinant below is the 3x3 part's
    // determinant times m[3][3], so no translation enters it.
    m.m[0][3] = 0.0f;
    m.m[1][3] = 0.0f;
    m.m[2][3] = 0.0f;

    // A scaled rotation would give a quaternion of the wrong length and angle.
    if (std::fabs(m.Determinant() - 1.0f) > 0.01f)
    {
        // r0 keeps the direction of row 0, r2 is normal to rows 0 and 1, and r1 = r2 x r0 is
        // already unit length; a uniform scale of 2 (determinant 8) just brings each row back to
        // length 1.
        TVec3 r0 = m.Row(0).XYZ();
        r0.Normalize();
        TVec3 r2 = r0.Cross(m.Row(1).XYZ());
        r2.Normalize();
        TVec3 r1 = r2.Cross(r0);
        const TVec3 rows[3] = {r0, r1, r2};
        for (int r = 0; r < 3; ++r)
        {
            m.m[r][0] = rows[r].x;
            m.m[r][1] = rows[r].y;
            m.m[r][2] = rows[r].z;
        }
    }

    const float m0 = m.m[0][0], m1 = m.m[0][1], m2 = m.m[0][2];
    const float m4 = m.m[1][0], m5 = m.m[1][1], m6 = m.m[1][2];
    const float m8 = m.m[2][0], m9 = m.m[2][1], m10 = m.m[2][2];
    const float trace = m0 + m5 + m10;
    TQuat q;
    // Each branch takes s from a component that its case makes large. Identity: trace 3, s = 4, w
    // = 1. A half turn about x has diagonal (1, -1, -1) and trace -1, so it takes the next branch:
    // s = 4, x = 1.
    if (trace > 0.0f)
    {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.w = s / 4.0f;
        q.x = (m6 - m9) / s;
        q.y = (m8 - m2) / s;
        q.z = (m1 - m4) / s;
    }
    else if (m0 > m5 && m0 > m10)
    {
        const float s = 2.0f * std::sqrt(1.0f + m0 - m5 - m10);
        q.x = s / 4.0f;
        q.w = (m6 - m9) / s;
        q.y = (m4 + m1) / s;
        q.z = (m8 + m2) / s;
    }
    else if (m5 > m10)
    {
        const float s = 2.0f * std::sqrt(1.0f + m5 - m0 - m10);
        q.y = s / 4.0f;
        q.w = (m8 - m2) / s;
        q.x = (m4 + m1) / s;
        q.z = (m9 + m6) / s;
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + m10 - m0 - m5);
        q.z = s / 4.0f;
        q.w = (m1 - m4) / s;
        q.x = (m8 + m2) / s;
        q.y = (m9 + m6) / s;
    }
    return q;
}

TQuat QuatSlerp(const TQuat& a, const TQuat& b, float t)
{
    // Clamping keeps acos in its domain when rounding lifts the dot product past 1. A negative dot
    // product negates b's weight, because q and -q give the same rotation, so the path goes the
    // shorter way.
    const float c = std::clamp(a.Dot(b), -1.0f, 1.0f);
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float m = std::fabs(c);
    if (m < 0.99f)
    {
        const float theta = std::acos(m);
        const float sinTheta = std::sin(theta);
        return TQuat(a * (std::sin((1.0f - t) * theta) / sinTheta) +
                     b * (sign * std::sin(t * theta) / sinTheta));
    }
    // Close to parallel the sine quotient loses its precision: mix linearly instead.
    TVec4 mixed = a * (1.0f - t) + b * (t * sign);
    return TQuat(mixed.Normalize());
}

} // namespace KV50
