// Quaternions: the rotation matrix and back, spherical interpolation with its linear fallback,
// scaling and summing.

#include "model3d/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace KV50
{
namespace
{

const float kHalfRoot2 = std::sqrt(0.5f);

void ExpectQuatNear(const TQuat& expected, const TQuat& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

TQuat Normalised(TQuat q)
{
    q.Normalize();
    return q;
}

TEST(QuatTest, ToMatrixWritesTheRowsElementByElement)
{
    // Not normalised on purpose: the formula takes the components as they are.
    const TQuat q(0.5f, -1.0f, 2.0f, 3.0f);
    const TMat4 m = TQuat::ToMatrix(q);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const TMat4 expected(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0,
                         2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x, 0,
                         2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0, 0, 0, 0,
                         1);
    EXPECT_EQ(expected, m);
}

TEST(QuatTest, ToMatrixOfZeroIsTheIdentityAndTurnsAsStored)
{
    EXPECT_EQ(TMat4(), TQuat::ToMatrix(TQuat(0, 0, 0, 0)));
    // A quarter turn about z takes x to -y for column vectors: the stored rotations rely on it.
    const TVec3 p = TQuat::ToMatrix(TQuat(0, 0, kHalfRoot2, kHalfRoot2)).TransformPointColumn(TVec3(1, 0, 0));
    EXPECT_NEAR(0.0f, p.x, 1e-6f);
    EXPECT_NEAR(-1.0f, p.y, 1e-6f);
    EXPECT_NEAR(0.0f, p.z, 1e-6f);
}

TEST(QuatTest, FromMatrixInvertsToMatrixOnEachBranch)
{
    struct Case
    {
        std::string name;
        TQuat q;
    };
    const float s = std::sin(1.4f), c = std::cos(1.4f); // a turn of 160 degrees
    const Case cases[] = {
        {"identity", TQuat(0, 0, 0, 1)},
        {"positive trace", TQuat(0, 0, kHalfRoot2, kHalfRoot2)},
        {"half turn about x", TQuat(1, 0, 0, 0)},
        {"half turn about y", TQuat(0, 1, 0, 0)},
        {"half turn about z", TQuat(0, 0, 1, 0)},
        {"large turn near x", Normalised(TQuat(0.9f * s, 0.3f * s, 0.2f * s, c))},
        {"large turn near y", Normalised(TQuat(0.2f * s, 0.9f * s, -0.3f * s, c))},
        {"large turn near z", Normalised(TQuat(-0.3f * s, 0.2f * s, 0.9f * s, c))},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ExpectQuatNear(test.q, TQuat::FromMatrix(TQuat::ToMatrix(test.q)), 2e-6f);
    }
}

TEST(QuatTest, FromMatrixIgnoresTranslationAndScale)
{
    const TQuat q = Normalised(TQuat(0.1f, 0.7f, -0.2f, 0.6f));
    TMat4 m = TQuat::ToMatrix(q);
    m.m[0][3] = 5.0f;
    m.m[1][3] = -7.0f;
    m.m[2][3] = 9.0f;
    ExpectQuatNear(q, TQuat::FromMatrix(m), 2e-6f);

    // Scaled by 2 the determinant is 8: the rows are made orthonormal before reading.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.m[r][col] *= 2.0f;
    ExpectQuatNear(q, TQuat::FromMatrix(m), 2e-6f);
}

TEST(QuatTest, SlerpFollowsTheArcAndTakesTheShorterWay)
{
    const TQuat a(0, 0, 0, 1);
    const TQuat b(0, 0, kHalfRoot2, kHalfRoot2); // a quarter turn about z
    const float eighth = float(M_PI) / 8.0f;
    struct Case
    {
        std::string name;
        TQuat from, to;
        float t;
        TQuat expected;
    };
    const Case cases[] = {
        {"t = 0 gives a", a, b, 0.0f, a},
        {"t = 1 gives b", a, b, 1.0f, b},
        {"halfway is an eighth turn", a, b, 0.5f, TQuat(0, 0, std::sin(eighth), std::cos(eighth))},
        {"b on the far side is turned over", a, -b, 1.0f, b},
        {"far side halfway", a, -b, 0.5f, TQuat(0, 0, std::sin(eighth), std::cos(eighth))},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ExpectQuatNear(test.expected, QuatSlerp(test.from, test.to, test.t));
    }
}

TEST(QuatTest, SlerpMixesNearlyParallelQuaternionsLinearly)
{
    // q and -q are parallel: every t gives q normalised, whatever the length of q.
    const TQuat q(0, 0, 0, 2);
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        SCOPED_TRACE(t);
        ExpectQuatNear(TQuat(0, 0, 0, 1), QuatSlerp(q, -q, t));
    }

    // A dot product of 0.995: the mix is normalised, not taken along the arc.
    const TQuat a(0, 0, 0, 1);
    const TQuat b = Normalised(TQuat(0, 0, 0.1f, 0.995f));
    ASSERT_GE(a.Dot(b), 0.99f);
    const TQuat mixed = QuatSlerp(a, b, 0.25f);
    ExpectQuatNear(Normalised(TQuat(a * 0.75f + b * 0.25f)), mixed);
    EXPECT_NEAR(1.0f, mixed.Length(), 1e-6f);
}

TEST(QuatTest, ScaledAndSummed)
{
    TQuat sum = QuatScaled(0.25f, TQuat(4, 8, -4, 2));
    EXPECT_EQ(TQuat(1, 2, -1, 0.5f), sum);
    sum += TQuat(1, 1, 1, 1);
    EXPECT_EQ(TQuat(2, 3, 0, 1.5f), sum);
}

} // namespace
} // namespace KV50
