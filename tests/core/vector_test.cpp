/*
 * Checks the small float vectors TVec2, TVec3 and TVec4 and the integer TRect: the order of
 * operands in arithmetic, exact equality, cross and dot products, normalization, the shared
 * constants, and rectangle union, intersection and size. EXPECT_EQ is used where the inputs give
 * exactly representable results, and near or float-equal checks where rounding enters.
 */
#include "core/rect.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <limits>

namespace KV50
{
namespace
{

// Compares each component within eps, for results that rounding can move by a few units in the
// last place.
void ExpectNear(const TVec3& want, const TVec3& got, float eps = 1e-6f)
{
    EXPECT_NEAR(want.x, got.x, eps);
    EXPECT_NEAR(want.y, got.y, eps);
    EXPECT_NEAR(want.z, got.z, eps);
}

TEST(VectorTest, ArithmeticKeepsOperandRoles)
{
    TVec3 a(1, 2, 3), b(4, 6, 8);
    // Minus(b, a) is b minus a: (4-1, 6-2, 8-3) = (3, 4, 5).
    EXPECT_EQ(TVec3(3, 4, 5), TVec3::Minus(b, a));
    EXPECT_EQ(TVec3(3, 4, 5), b - a);
    EXPECT_EQ(TVec3(2, 4, 6), TVec3::ScaledBy(2, a));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(TVec3(2, 3, 4), b / 2.0f);
    EXPECT_EQ(TVec3(-1, -2, -3), -a);
    TVec3 c = a;
    c += b;
    c /= 5.0f;
    // (1,2,3) + (4,6,8) = (5,8,11), and divided by 5 this gives (1, 1.6, 2.2).
    EXPECT_EQ(TVec3(1, 1.6f, 2.2f), c);
    c.Set(7, 8, 9);
    EXPECT_EQ(TVec3(7, 8, 9), c);

    EXPECT_EQ(TVec3(1, 2, 5), TVec3::FromVec2(TVec2(1, 2), 5));
    EXPECT_EQ(TVec4(1, 2, 3, 1), TVec4::FromVec3(a, 1));
    EXPECT_EQ(TVec4(2, 4, 6, 2), TVec4::ScaledBy(2, TVec4(1, 2, 3, 1)));
    EXPECT_EQ(TVec4(5, 7, 9, 2), TVec4(1, 2, 3, 1) + TVec4(4, 5, 6, 1));
    EXPECT_EQ(TVec2(3, 5), TVec2(1, 2) + 2.0f * TVec2(1, 1.5f));
}

TEST(VectorTest, EqualityIsExact)
{
    TVec3 a(0.1f, 0.2f, 0.3f);
    TVec3 b = a;
    EXPECT_TRUE(a == b);
    // One step to the next float is enough to make the vectors unequal.
    b.z = std::nextafter(b.z, 1.0f);
    EXPECT_TRUE(a != b);
    // Negative zero equals zero under float comparison.
    EXPECT_TRUE(TVec3(0.0f, 0, 0) == TVec3(-0.0f, 0, 0));
}

TEST(VectorTest, CrossProductIsRightHanded)
{
    struct Case
    {
        TVec3 a, b, want;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}}, {{2, 4, 6}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // For (1,2,3) x (4,5,6): (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3); parallel inputs give
        // zero, and the result is always perpendicular to a.
        EXPECT_EQ(c.want, c.a.Cross(c.b));
        EXPECT_EQ(0.0f, c.a.Cross(c.b).Dot(c.a));
    }
    // 4+10+18 = 32, and 5+12+21+32 = 70.
    EXPECT_EQ(32.0f, TVec3(1, 2, 3).Dot(TVec3(4, 5, 6)));
    EXPECT_EQ(70.0f, TVec4(1, 2, 3, 4).Dot(TVec4(5, 6, 7, 8)));
}

TEST(VectorTest, Cross3IsOrthogonalToAllThree)
{
    TVec4 a(1, 2, 3, 4), b(-2, 0, 1, 5), c(3, 1, -1, 2);
    TVec4 n = TVec4::Cross3(a, b, c);
    EXPECT_FLOAT_EQ(0.0f, n.Dot(a));
    EXPECT_FLOAT_EQ(0.0f, n.Dot(b));
    EXPECT_FLOAT_EQ(0.0f, n.Dot(c));
    // Of the three unit axes y, z, w it is the x axis: (det[y z w], ...) with the identity minor.
    EXPECT_EQ(TVec4(1, 0, 0, 0), TVec4::Cross3(TVec4(0, 1, 0, 0), TVec4(0, 0, 1, 0), TVec4(0, 0, 0, 1)));
    // Leaving out a different axis alternates the sign of the axis that results.
    EXPECT_EQ(TVec4(0, -1, 0, 0), TVec4::Cross3(TVec4(1, 0, 0, 0), TVec4(0, 0, 1, 0), TVec4(0, 0, 0, 1)));
    EXPECT_EQ(TVec4(0, 0, 1, 0), TVec4::Cross3(TVec4(1, 0, 0, 0), TVec4(0, 1, 0, 0), TVec4(0, 0, 0, 1)));
    EXPECT_EQ(TVec4(0, 0, 0, -1), TVec4::Cross3(TVec4(1, 0, 0, 0), TVec4(0, 1, 0, 0), TVec4(0, 0, 1, 0)));
}

TEST(VectorTest, NormalizeLeavesZeroAlone)
{
    TVec3 zero;
    // A zero vector stays zero instead of being divided by its zero length.
    zero.Normalize();
    EXPECT_EQ(kZeroVec3, zero);
    TVec4 zero4;
    zero4.Normalize();
    EXPECT_EQ(kZeroVec4, zero4);

    TVec3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(5.0f, v.Length());
    EXPECT_FLOAT_EQ(25.0f, v.LengthSquared());
    ExpectNear(TVec3(0.6f, 0, 0.8f), v.Normalize());
    TVec4 w(1, 1, 1, 1);
    // sqrt(1+1+1+1) = 2, so each component becomes 0.5.
    EXPECT_FLOAT_EQ(2.0f, w.Length());
    w.Normalize();
    EXPECT_FLOAT_EQ(0.5f, w.x);
    EXPECT_FLOAT_EQ(1.0f, w.Length());
}

TEST(VectorTest, SharedConstants)
{
    EXPECT_EQ(TVec2(0, 0), kZeroVec2);
    EXPECT_EQ(TVec4(0, 0, 0, 1), kUnitWVec4);
    // The lowest float, written as a decimal literal.
    EXPECT_EQ(-3.4028235e38f, kLowestVec4.x);
    EXPECT_EQ(std::numeric_limits<float>::lowest(), kLowestVec4.w);
    // The sizes show the components packed with no padding.
    static_assert(sizeof(TVec4) == 16 && sizeof(TVec3) == 12 && sizeof(TVec2) == 8);
}

TEST(RectTest, UnionAndIntersect)
{
    struct Case
    {
        TRect a, b, uni, inter;
        bool interEmpty;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {0, 0, 15, 15}, {5, 5, 10, 10}, false},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}, false},
        // Apart: the intersection is inverted, which reads as empty.
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, {20, 20, 10, 10}, true},
        // Touching edges share no pixel.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, {10, 0, 10, 10}, true},
        {{-5, -5, 0, 0}, {-10, -2, -3, 8}, {-10, -5, 0, 8}, {-5, -2, -3, 0}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.uni, TRect::Union(c.a, c.b));
        EXPECT_EQ(c.uni, TRect::Union(c.b, c.a));
        EXPECT_EQ(c.inter, TRect::Intersect(c.a, c.b));
        EXPECT_EQ(c.inter, TRect::Intersect(c.b, c.a));
        EXPECT_EQ(c.interEmpty, TRect::Intersect(c.a, c.b).IsEmpty());
    }
}

TEST(RectTest, KeepsValuesAsGiven)
{
    TRect r(10, 20, 5, 8);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(5, r.right);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(-5, r.Width());
    r.Assign(1, 2, 3, 4);
    EXPECT_EQ(TRect(1, 2, 3, 4), r);
    EXPECT_EQ(2, r.Height());
    EXPECT_TRUE(r.Contains(1, 2));
    // The right edge is exclusive: x = 3 lies outside a rect whose right is 3.
    EXPECT_FALSE(r.Contains(3, 2));
    TRect wide(INT32_MIN, 0, INT32_MAX, 1);
    // INT32_MAX - INT32_MIN = 4294967295 does not fit in 32 bits, yet Width answers it exactly.
    EXPECT_EQ(int64_t(UINT32_MAX), wide.Width());
}

} // namespace
} // namespace KV50
