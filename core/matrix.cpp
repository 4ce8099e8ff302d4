/*
 * Builds and combines the row-vector matrices declared in matrix.h: 3D transforms, Direct3D-style
 * projections, products, point transforms and inversion by cofactors, plus in-place edits of the
 * 2D affine matrix. Each builder starts from the identity or a full element list and returns a new
 * matrix by value, so calls share no state. Products keep a's transform first: a point times a * b
 * equals the point times a, then times b.
 */
#include "core/matrix.h"

#include <cmath>

namespace KV50
{

TMat4 TMat4::Translation(float x, float y, float z)
{
    TMat4 r;
    // Row 3 is the row that a row vector's implied w of 1 multiplies, so it adds (x, y, z) to
    // every point.
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

TMat4 TMat4::Scaling(float sx, float sy, float sz)
{
    TMat4 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

TMat4 TMat4::PerspectiveFov(float fovY, float aspect, float zNear, float zFar)
{
    // ys is the cotangent of half the field of view. q maps z = near to depth 0 and z = far to
    // depth 1: with near 1 and far 101, q = 1.01, and z = 101 gives (101 * 1.01 - 1.01) / 101 = 1
    // after division by w = z.
    const float ys = 1.0f / std::tan(fovY / 2.0f);
    const float xs = ys / aspect;
    const float q = zFar / (zFar - zNear);
    return TMat4(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
}

TMat4 TMat4::LookAt(const TVec3& eye, const TVec3& at, const TVec3& up)
{
    // The forward axis z, the right axis x = up × z and the true up y = z × x fill the columns.
    // The last row holds minus each axis dotted with the eye, so the eye itself maps to the
    // origin.
    TVec3 z = at - eye;
    z.Normalize();
    TVec3 x = up.Cross(z);
    x.Normalize();
    const TVec3 y = z.Cross(x);
    return TMat4(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -x.Dot(eye), -y.Dot(eye), -z.Dot(eye),
                 1);
}

TMat4 TMat4::OrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar)
{
    TMat4 r(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    r.m[0][0] = 2.0f / (right - left);
    r.m[1][1] = 2.0f / (top - bottom);
    r.m[2][2] = 1.0f / (zFar - zNear);
    // With left 0 and right 800, m[0][0] is 1/400 and m[3][0] is -1, so x = 0 gives -1 and x = 800
    // gives 1.
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (top + bottom) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

TMat4 operator*(const TMat4& a, const TMat4& b)
{
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

TMat4 operator/(const TMat4& a, float s)
{
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][j] / s;
    return r;
}

bool operator==(const TMat4& a, const TMat4& b)
{
    // The comparison is exact: 0 equals -0, and any NaN entry makes two matrices unequal.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j]) return false;
    return true;
}

TVec4 TMat4::TransformVec4(const TVec4& v, const TMat4& M)
{
    const auto& m = M.m;
    return TVec4(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
                 v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
                 v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
                 v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3]);
}

TVec3 TMat4::TransformPoint(const TVec3& p, const TMat4& M)
{
    const auto& m = M.m;
    return TVec3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                 p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                 p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

TVec3 TMat4::TransformPointColumn(const TMat4& M, const TVec3& p)
{
    const auto& m = M.m;
    // Each row of M is dotted with (p, 1), so the translation comes from m[i][3], and row 3 is
    // never read.
    return TVec3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                 m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                 m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

TMat4 TMat4::Transpose() const
{
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

float TMat4::Determinant() const
{
    // Expands along row 0, dotting it with the same cofactors c0 that Inverse builds.
    return Row(0).Dot(TVec4::Cross3(Row(1), Row(2), Row(3)));
}

TMat4 TMat4::Inverse() const
{
    TVec4 r0 = Row(0), r1 = Row(1), r2 = Row(2), r3 = Row(3);
    // Cofactors of each row; the sign alternates with the number of row swaps that bring the
    // row to the top.
    TVec4 c0 = TVec4::Cross3(r1, r2, r3);
    float det = r0.Dot(c0);
    if (det == 0.0f) return TMat4();
    TVec4 cof[4] = {c0, -TVec4::Cross3(r0, r2, r3), TVec4::Cross3(r0, r1, r3), -TVec4::Cross3(r0, r1, r2)};
    // The adjugate is the transposed cofactor matrix: row i's cofactors form column i.
    TMat4 r;
    for (int i = 0; i < 4; ++i)
    {
        r.m[0][i] = cof[i].x / det;
        r.m[1][i] = cof[i].y / det;
        r.m[2][i] = cof[i].z / det;
        r.m[3][i] = cof[i].w / det;
    }
    return r;
}

TMat3 TMat3::Multiply(const TMat3& a, const TMat3& b)
{
    TMat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

bool operator==(const TMat3& a, const TMat3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.m[i][j] != b.m[i][j]) return false;
    return true;
}

void TMat3::Rotate(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Only rows 0 and 1 change. Each (a, b) becomes (a c - b s, a s + b c), so the row (1, 0)
    // turned by pi/2 becomes (0, 1).
    for (int r = 0; r < 2; ++r)
    {
        float a = m[r][0];
        float b = m[r][1];
        m[r][0] = a * c - b * s;
        m[r][1] = a * s + b * c;
    }
}

void RotatePointAround(TVec2& point, float angle, const TVec2& centre)
{
    if (angle == 0.0f)
    {
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    point.x = centre.x + dx * c - dy * s;
    point.y = centre.y + dx * s + dy * c;
}

void TMat3::Scale(float sx, float sy)
{
    // Column 0 takes sx and column 1 takes sy, so the row (2, 3) with sx 2 and sy 0.5 becomes (4,
    // 1.5).
    for (int r = 0; r < 2; ++r)
    {
        m[r][0] *= sx;
        m[r][1] *= sy;
    }
}

} // namespace KV50
