#pragma once

#include "core/vector.h"

namespace KV50
{

// Matrices use row vectors: a point multiplies the matrix from the left, translation sits in the
// last row, and in A * B the transform A applies first. The sixteen floats of a TMat4 are stored
// row by row, which is also the column-major layout GL takes as is.
struct TMat4
{
    float m[4][4];

    // The identity.
    constexpr TMat4() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }
    constexpr TMat4(const TVec4& r0, const TVec4& r1, const TVec4& r2, const TVec4& r3)
        : m{{r0.x, r0.y, r0.z, r0.w},
            {r1.x, r1.y, r1.z, r1.w},
            {r2.x, r2.y, r2.z, r2.w},
            {r3.x, r3.y, r3.z, r3.w}}
    {
    }

    static TMat4 Translation(float x, float y, float z);
    static TMat4 Scaling(float sx, float sy, float sz);
    // Direct3D's left-handed off-centre orthographic projection: x from left..right and y from
    // bottom..top onto -1..1, z from near..far onto 0..1.
    static TMat4 OrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);
    // Direct3D's left-handed perspective: fovY (radians) the vertical field of view, aspect the
    // width over the height; view-space z from near..far onto depth 0..1 (w = z).
    static TMat4 PerspectiveFov(float fovY, float aspect, float zNear, float zFar);
    // Direct3D's left-handed view matrix of an eye looking at a point, up giving the vertical.
    static TMat4 LookAt(const TVec3& eye, const TVec3& at, const TVec3& up);

    constexpr float& operator()(int r, int c) { return m[r][c]; }
    constexpr float operator()(int r, int c) const { return m[r][c]; }
    constexpr TVec4 Row(int r) const { return TVec4(m[r][0], m[r][1], m[r][2], m[r][3]); }
    constexpr void SetRow(int r, const TVec4& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
        m[r][3] = v.w;
    }
    const float* Data() const { return &m[0][0]; }

    friend TMat4 operator*(const TMat4& a, const TMat4& b);
    TMat4& operator*=(const TMat4& b) { return *this = *this * b; }
    friend TMat4 operator/(const TMat4& a, float s);
    TMat4& operator/=(float s) { return *this = *this / s; }
    friend bool operator==(const TMat4& a, const TMat4& b);

    // Row vector v times M.
    static TVec4 TransformVec4(const TVec4& v, const TMat4& M);
    // (p, 1) times M, without division by w.
    static TVec3 TransformPoint(const TVec3& p, const TMat4& M);
    // M times (p, 1) taken as a column: for bone matrices, which keep their translation in the
    // last column.
    static TVec3 TransformPointColumn(const TMat4& M, const TVec3& p);
    TVec3 TransformPointColumn(const TVec3& p) const { return TransformPointColumn(*this, p); }

    TMat4 Transpose() const;
    float Determinant() const;
    // The identity when the matrix is singular (determinant exactly 0).
    TMat4 Inverse() const;
};

// 2D affine transform: rows 0 and 1 are the linear part, row 2 the translation (x, y, 1).
struct TMat3
{
    float m[3][3];

    // The identity.
    constexpr TMat3() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    constexpr TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    static constexpr TMat3 Identity() { return TMat3(); }
    constexpr void SetIdentity() { *this = TMat3(); }
    constexpr void Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
    {
        *this = TMat3(m00, m01, m02, m10, m11, m12, m20, m21, m22);
    }
    // Row 2 := (x, y, 1).
    constexpr void SetTranslation(float x, float y)
    {
        m[2][0] = x;
        m[2][1] = y;
        m[2][2] = 1.0f;
    }

    constexpr float& operator()(int r, int c) { return m[r][c]; }
    constexpr float operator()(int r, int c) const { return m[r][c]; }

    static TMat3 Multiply(const TMat3& a, const TMat3& b);
    friend TMat3 operator*(const TMat3& a, const TMat3& b) { return Multiply(a, b); }
    TMat3& operator*=(const TMat3& b) { return *this = Multiply(*this, b); }
    friend bool operator==(const TMat3& a, const TMat3& b);

    static constexpr TVec2 TransformPoint2(const TVec2& p, const TMat3& M)
    {
        return TVec2(p.x * M.m[0][0] + p.y * M.m[1][0] + M.m[2][0],
                     p.x * M.m[0][1] + p.y * M.m[1][1] + M.m[2][1]);
    }

    // These three change only the linear part, after what it already does; the translation
    // row stays, so the result still moves points to the same place.
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void ScaleUniform(float s) { Scale(s, s); }
};

// Turns the point about the centre by the angle in radians: x' = cx + dx cos - dy sin,
// y' = cy + dx sin + dy cos. With y pointing down a positive angle turns clockwise on screen. An
// angle of exactly 0 leaves the point as it is.
void RotatePointAround(TVec2& point, float angle, const TVec2& centre);

inline constexpr TMat4 kIdentityMat4{};
inline constexpr TMat3 kIdentityMat3{};

} // namespace KV50
