/*
 * Unit tests for the 4×4 and 3×3 float matrices and the 2D point rotation helper, fixing the
 * conventions the rest of the code relies on. Construction and storage go row by row. Points are
 * row vectors multiplied on the left, so a product A * B applies A first and translations sit in
 * the bottom row. The three ExpectNear overloads compare with a tolerance wherever trigonometry,
 * division or inversion can round, and exact EXPECT_EQ is kept for results that come out exact in
 * float. Projection and view matrices are checked as left-handed, with depth running from 0 to 1.
 */
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <numbers>

namespace KV50
{
namespace
{

constexpr float kPi = std::numbers::pi_v<float>;

// Compares all sixteen elements against an absolute tolerance and tags each failure with its row
// and column, so one bad element stands out in the output.
void ExpectNear(const TMat4& want, const TMat4& got, float eps = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(want(r, c), got(r, c), eps) << "element " << r << "," << c;
}

void ExpectNear(const TVec3& want, const TVec3& got, float eps = 1e-5f)
{
    EXPECT_NEAR(want.x, got.x, eps);
    EXPECT_NEAR(want.y, got.y, eps);
    EXPECT_NEAR(want.z, got.z, eps);
}

void ExpectNear(const TVec2& want, const TVec2& got, float eps = 1e-5f)
{
    EXPECT_NEAR(want.x, got.x, eps);
    EXPECT_NEAR(want.y, got.y, eps);
}

TEST(Mat4Test, ConstructionIsRowByRow)
{
    // Arguments fill row 0 first, so m(1, 2) is the seventh value, 6, found at flat index 1 * 4 +
    // 2 = 6 of the row-major storage.
    TMat4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(6.0f, m(1, 2));
    EXPECT_EQ(6.0f, m.Data()[6]);
    EXPECT_EQ(TVec4(12, 13, 14, 15), m.Row(3));
    EXPECT_EQ(m, TMat4(m.Row(0), m.Row(1), m.Row(2), m.Row(3)));
    // A default-constructed matrix is the identity, not all zeros.
    EXPECT_EQ(kIdentityMat4, TMat4());
    EXPECT_EQ(TMat4(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), m.Transpose());
}

TEST(Mat4Test, ProductAppliesLeftOperandFirst)
{
    TMat4 translate = TMat4::Translation(1, 2, 3);
    TMat4 scale = TMat4::Scaling(2, 3, 4);
    // With p as a row vector, (1,1,1) + (1,2,3) = (2,3,4), and scaling that by (2,3,4) gives
    // (4,9,16); the other order scales to (2,3,4) and then adds (1,2,3), giving (3,5,7).
    TVec3 p(1, 1, 1);
    // Translate, then scale.
    EXPECT_EQ(TVec3(4, 9, 16), TMat4::TransformPoint(p, translate * scale));
    // Scale, then translate.
    EXPECT_EQ(TVec3(3, 5, 7), TMat4::TransformPoint(p, scale * translate));
    TMat4 acc = translate;
    acc *= scale;
    EXPECT_EQ(translate * scale, acc);

    TMat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Row 0 of a, (1,2,3,4), becomes (4,1,2,3): the last column wraps round to the first.
    TMat4 b(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0);
    // b moves column c of a to column c + 1.
    EXPECT_EQ(TMat4(4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15), a * b);
}

TEST(Mat4Test, TransformsPointsAndVectors)
{
    TMat4 t = TMat4::Translation(2, 3, 4);
    EXPECT_EQ(TVec3(3, 3, 4), TMat4::TransformPoint(TVec3(1, 0, 0), t));
    // The column form reads the translation from the last column.
    EXPECT_EQ(TVec3(1, 0, 0), TMat4::TransformPointColumn(t, TVec3(1, 0, 0)));
    // The last column of t is (0,0,0,1), so the column form adds nothing; transposing moves the
    // offsets into that column and gives (3,3,4) again.
    EXPECT_EQ(TVec3(3, 3, 4), TMat4::TransformPointColumn(t.Transpose(), TVec3(1, 0, 0)));
    EXPECT_EQ(TVec3(3, 3, 4), t.Transpose().TransformPointColumn(TVec3(1, 0, 0)));
    // A direction (w = 0) is not moved; w itself comes out of the fourth column.
    EXPECT_EQ(TVec4(1, 0, 0, 0), TMat4::TransformVec4(TVec4(1, 0, 0, 0), t));
    EXPECT_EQ(TVec4(3, 3, 4, 1), TMat4::TransformVec4(TVec4(1, 0, 0, 1), t));
    TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // v * m sums the rows weighted by v: 1*(1,2,3,4) + 2*(5,6,7,8) + 3*(9,10,11,12) +
    // 4*(13,14,15,16) = (90,100,110,120).
    EXPECT_EQ(TVec4(90, 100, 110, 120), TMat4::TransformVec4(TVec4(1, 2, 3, 4), m));
    // No division by w.
    EXPECT_EQ(TVec3(51, 58, 65), TMat4::TransformPoint(TVec3(1, 2, 3), m));
    EXPECT_EQ(TVec3(18, 46, 74), TMat4::TransformPointColumn(m, TVec3(1, 2, 3)));
}

TEST(Mat4Test, Determinant)
{
    EXPECT_EQ(24.0f, TMat4::Scaling(2, 3, 4).Determinant());
    // Only the bottom row is off the diagonal, so m is lower triangular and its determinant is 2 *
    // 3 * 4 * 5 = 120.
    TMat4 m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 5);
    EXPECT_EQ(120.0f, m.Determinant());
    // Swapping two rows flips the sign.
    TMat4 swapped(m.Row(1), m.Row(0), m.Row(2), m.Row(3));
    EXPECT_EQ(-120.0f, swapped.Determinant());
    TMat4 general(1, 2, 0, 1, 0, 1, 3, 2, 4, 0, 1, 0, 2, 1, 0, 3);
    EXPECT_FLOAT_EQ(67.0f, general.Determinant());
}

TEST(Mat4Test, Inverse)
{
    ExpectNear(TMat4::Translation(-2, -3, -4), TMat4::Translation(2, 3, 4).Inverse());
    ExpectNear(TMat4::Scaling(0.5f, 0.25f, 2), TMat4::Scaling(2, 4, 0.5f).Inverse());

    TMat4 general(1, 2, 0, 1, 0, 1, 3, 2, 4, 0, 1, 0, 2, 1, 0, 3);
    ExpectNear(TMat4(), general * general.Inverse());
    ExpectNear(TMat4(), general.Inverse() * general);
    TMat4 rigid = TMat4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) * TMat4::Translation(5, -6, 7);
    ExpectNear(TMat4(), rigid * rigid.Inverse());

    // Singular matrices answer the identity.
    const TMat4 singular[] = {
        TMat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        TMat4::Scaling(1, 0, 1),
        TMat4(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1),
        TMat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16),
    };
    // These are four ways to lose rank: all zeros, a zero y scale, two equal rows, and rows that
    // step by (4,4,4,4). The determinant must come out exactly 0 for each, with no rounding
    // residue.
    for (const TMat4& s : singular)
    {
        EXPECT_EQ(0.0f, s.Determinant());
        EXPECT_EQ(TMat4(), s.Inverse());
    }
}

TEST(Mat4Test, DivisionByScalar)
{
    // Division scales all sixteen elements, the corner 1 included, so the corner ends at 0.5 and
    // dividing by 0.5 later brings it back to 1.
    TMat4 m = TMat4::Scaling(2, 4, 6) / 2.0f;
    EXPECT_EQ(TMat4(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5f), m);
    m /= 0.5f;
    EXPECT_EQ(TVec4(0, 0, 0, 1), m.Row(3));
}

TEST(Mat4Test, OrthoOffCenterIsLeftHanded)
{
    // x from 0 to 800 maps to -1..1 and y from 0 to 600 maps to 1..-1, so screen y, growing
    // downward, comes out growing upward; the bottom row holds the offsets -1 and 1.
    TMat4 o = TMat4::OrthoOffCenter(0, 800, 600, 0, 0, 1);
    EXPECT_EQ(TMat4(2.0f / 800, 0, 0, 0, 0, -2.0f / 600, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1), o);

    struct Case
    {
        TVec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {-1, 1, 0}},
        {{800, 600, 0}, {1, -1, 0}},
        {{400, 300, 0}, {0, 0, 0}},
        {{0, 600, 1}, {-1, -1, 1}},
    };
    for (const Case& c : cases)
        ExpectNear(c.out, TMat4::TransformPoint(c.in, o));

    // Depth from near to far goes 0 to 1, growing away from the viewer.
    TMat4 deep = TMat4::OrthoOffCenter(-1, 1, -1, 1, 10, 20);
    // With near 10 and far 20, z is scaled by 1/10 and shifted by -1, so 10 gives 0, 15 gives 0.5
    // and 20 gives 1.
    ExpectNear(TVec3(0, 0, 0), TMat4::TransformPoint(TVec3(0, 0, 10), deep));
    ExpectNear(TVec3(0, 0, 0.5f), TMat4::TransformPoint(TVec3(0, 0, 15), deep));
    ExpectNear(TVec3(1, 1, 1), TMat4::TransformPoint(TVec3(1, 1, 20), deep));

    // Half-pixel offsets put pixel centres on whole coordinates.
    TMat4 px = TMat4::OrthoOffCenter(0.5f, 800.5f, 600.5f, 0.5f, 0, 1);
    ExpectNear(TVec3(-1, 1, 0), TMat4::TransformPoint(TVec3(0.5f, 0.5f, 0), px));
}

TEST(Mat4Test, PerspectiveAndLookAtAreLeftHanded)
{
    // A quarter-turn field of view: at distance d the view spans -d..d vertically.
    const TMat4 p = TMat4::PerspectiveFov(std::numbers::pi_v<float> / 2, 2.0f, 1, 11);
    // TransformVec4 does no perspective divide, so the lambda divides x, y and z by w itself.
    const auto project = [&](const TVec3& v)
    {
        const TVec4 clip = TMat4::TransformVec4(TVec4::FromVec3(v, 1), p);
        return TVec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
    };
    ExpectNear(TVec3(0, 0, 0), project(TVec3(0, 0, 1)));
    ExpectNear(TVec3(0, 0, 1), project(TVec3(0, 0, 11)));
    // A quarter-turn field of view makes the y scale 1, and aspect 2 halves the x scale, so at
    // depth 11 both y 11 and x 22 land on the edge, 1.
    ExpectNear(TVec3(1, 1, 1), project(TVec3(22, 11, 11)));

    // The eye at -z looking at the origin sees x to the right, y up and the origin 5 ahead.
    const TMat4 view = TMat4::LookAt(TVec3(0, 0, -5), TVec3(0, 0, 0), TVec3(0, 1, 0));
    ExpectNear(TVec3(0, 0, 5), TMat4::TransformPoint(TVec3(0, 0, 0), view));
    ExpectNear(TVec3(1, 2, 5), TMat4::TransformPoint(TVec3(1, 2, 0), view));
    // From +x, the origin's +z side is on the right.
    const TMat4 side = TMat4::LookAt(TVec3(5, 0, 0), TVec3(0, 0, 0), TVec3(0, 1, 0));
    // Looking along -x with y up, view-space right is world +z, so (0,0,-1) lands at x = -1, 5
    // ahead of the eye.
    ExpectNear(TVec3(-1, 0, 5), TMat4::TransformPoint(TVec3(0, 0, -1), side));
}

TEST(Mat3Test, SetMultiplyAndTransform)
{
    TMat3 m;
    EXPECT_EQ(TMat3::Identity(), m);
    m.Set(1, 2, 0, 3, 4, 0, 5, 6, 1);
    EXPECT_EQ(3.0f, m(1, 0));
    // Row-vector transform: 1 * row 0 + 2 * row 1 + row 2 = (1 + 6 + 5, 2 + 8 + 6) = (12, 16).
    EXPECT_EQ(TVec2(1 * 1 + 2 * 3 + 5, 1 * 2 + 2 * 4 + 6), TMat3::TransformPoint2(TVec2(1, 2), m));
    m.SetIdentity();
    EXPECT_EQ(kIdentityMat3, m);

    // Multiply(a, b): a acts first.
    TMat3 scale(2, 0, 0, 0, 2, 0, 0, 0, 1);
    TMat3 move;
    move.SetTranslation(10, 20);
    // Scaling first turns (1,1) into (2,2) and then (12,22); moving first gives (11,21) and then
    // (22,42).
    EXPECT_EQ(TVec2(12, 22), TMat3::TransformPoint2(TVec2(1, 1), TMat3::Multiply(scale, move)));
    EXPECT_EQ(TVec2(22, 42), TMat3::TransformPoint2(TVec2(1, 1), TMat3::Multiply(move, scale)));
    TMat3 acc = scale;
    acc *= move;
    EXPECT_EQ(TMat3::Multiply(scale, move), acc);
    TMat3 full(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(TMat3(30, 36, 42, 66, 81, 96, 102, 126, 150), full * full);
}

TEST(Mat3Test, RotateAndScaleKeepTheTranslation)
{
    // Each case starts from a matrix, applies one change and checks one mapped point. The loop
    // then requires the translation row to match the start exactly, for example (5,6) in the scale
    // cases.
    struct Case
    {
        const char* name;
        TMat3 start;
        void (*change)(TMat3&);
        TVec2 in, out;
    } cases[] = {
        {"quarter turn", TMat3(), [](TMat3& m) { m.Rotate(kPi / 2); }, {1, 0}, {0, 1}},
        {"quarter turn, moved",
         TMat3(1, 0, 0, 0, 1, 0, 10, 0, 1),
         [](TMat3& m) { m.Rotate(kPi / 2); },
         {1, 0},
         {10, 1}},
        {"half turn", TMat3(), [](TMat3& m) { m.Rotate(kPi); }, {1, 2}, {-1, -2}},
        {"two eighths",
         TMat3(),
         [](TMat3& m)
         {
             m.Rotate(kPi / 4);
             m.Rotate(kPi / 4);
         },
         {0, 1},
         {-1, 0}},
        {"negative angle", TMat3(), [](TMat3& m) { m.Rotate(-kPi / 2); }, {1, 0}, {0, -1}},
        // The old linear part acts first, then the rotation.
        {"scaled then turned",
         TMat3(2, 0, 0, 0, 1, 0, 0, 0, 1),
         [](TMat3& m) { m.Rotate(kPi / 2); },
         {1, 0},
         {0, 2}},
        {"turned then scaled",
         TMat3(),
         [](TMat3& m)
         {
             m.Rotate(kPi / 2);
             // Scale also acts after the current linear part: (0,1) turns to (-1,0), then x times
             // 3 gives (-3,0).
             m.Scale(3, 1);
         },
         {0, 1},
         {-3, 0}},
        {"scale", TMat3(1, 0, 0, 0, 1, 0, 5, 6, 1), [](TMat3& m) { m.Scale(2, 3); }, {1, 1}, {7, 9}},
        {"uniform scale",
         TMat3(1, 0, 0, 0, 1, 0, 5, 6, 1),
         [](TMat3& m) { m.ScaleUniform(4); },
         {1, 1},
         {9, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TMat3 m = c.start;
        c.change(m);
        ExpectNear(c.out, TMat3::TransformPoint2(c.in, m));
        EXPECT_EQ(c.start(2, 0), m(2, 0));
        EXPECT_EQ(c.start(2, 1), m(2, 1));
    }
}

TEST(RotatePointAroundTest, TurnsClockwiseOnScreenAndLeavesZeroAlone)
{
    TVec2 p(110.0f, 100.0f);
    // The offset (10,0) from the centre turns to (0,10); with screen y growing downward, that is a
    // clockwise turn.
    RotatePointAround(p, kPi / 2, TVec2(100.0f, 100.0f));
    EXPECT_NEAR(p.x, 100.0f, 1e-4f);
    EXPECT_NEAR(p.y, 110.0f, 1e-4f);

    // Exactly 0 is no rotation at all: not even the rounding of cos and sin.
    TVec2 q(0.1f, 1e7f);
    RotatePointAround(q, 0.0f, TVec2(3.3f, -7.7f));
    // This uses EXPECT_EQ, not a tolerance: near 1e7 one float step is 1, so the point must come
    // back bit for bit, not merely close.
    EXPECT_EQ(q, TVec2(0.1f, 1e7f));
}

} // namespace
} // namespace KV50
