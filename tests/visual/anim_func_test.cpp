/*
 * Checks the easing functions that RegisterEasingFunctions adds to GAnimFuncRegistry, and the
 * registry itself. Each test looks a function up by exact name through the fixture's Function
 * helper. It then evaluates the function either through animfunc::Ease(function, mode, t, b, c, d)
 * or by calling EaseIn, EaseOut or EaseInOut directly. Results are compared with a precomputed
 * table within one float step, at the ends of the time range, and at points where a curve changes
 * shape. The last test covers name lookup, re-registration and conversion between mode names and
 * numbers.
 */
#include "game/visual/anim_func.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace KV50;

// How many floats lie between the two (0 for equal values).
int64_t UlpDistance(float a, float b)
{
    // Maps a float's bit pattern onto a line of integers on which neighbouring floats differ by
    // exactly 1, so a subtraction counts the floats between two values.
    auto ordered = [](float value)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Negative floats have the sign bit set and so read as negative int32 values; INT32_MIN -
        // bits mirrors them below zero. For example, -0.0f (bits INT32_MIN) maps to 0, like +0.0f,
        // and the smallest negative float maps to -1. The 64-bit result keeps the later
        // subtraction from overflowing.
        return bits < 0 ? int64_t(INT32_MIN) - bits : int64_t(bits);
    };
    // For 1.0f and the next float above it the distance is 1.
    return std::llabs(ordered(a) - ordered(b));
}

class EasingTest : public testing::Test
{
protected:
    // Registration runs before every test, so each test finds the named functions in the registry.
    void SetUp() override { RegisterEasingFunctions(); }

    // Create returns the same pointer on every call for a name, as the registry test asserts, so
    // the returned reference stays usable across calls.
    static const animfunc::BaseFunction& Function(const char* name)
    {
        const animfunc::BaseFunction* function = GAnimFuncRegistry::Instance().Create(name);
        EXPECT_NE(function, nullptr) << name;
        return *function;
    }
};

// The eleven registered names, walked by the endpoint test in every mode.
constexpr const char* kNames[] = {"Linear", "Back", "Bounce", "Circ",  "Cubic", "Elastic",
                                  "Expo",   "Quad", "Quart",  "Quint", "Sine"};

// b = 10, c = -40, d = 1000 at these times; from tests/visual/easing_reference.py, which evaluates
// the equations on its own at 64-bit precision and rounds to single precision at the same points.
constexpr float kTimes[] = {0, 1, 250, 363, 364, 500, 727, 728, 909, 910, 999, 1000};
// One row gives a function in one mode, 1 in, 2 out or 3 in-out as GetModeName names them, with
// values[i] expected at kTimes[i].
struct TReference
{
    const char* name;
    int mode;
    float values[12];
};
// Linear's rows are the same in every mode. At t = 250 it gives 10 + (-40 × 250 / 1000) = 0, and
// at t = 1 it gives 10 - 0.04 = 9.96.
const TReference kReference[] = {
    {"Linear",
     1,
     {10, 9.96000004, 0, -4.51999998, -4.55999994, -10, -19.0799999, -19.1200008, -26.3600006, -26.3999996,
      -29.9599991, -30}},
    {"Linear",
     2,
     {10, 9.96000004, 0, -4.51999998, -4.55999994, -10, -19.0799999, -19.1200008, -26.3600006, -26.3999996,
      -29.9599991, -30}},
    {"Linear",
     3,
     {10, 9.96000004, 0, -4.51999998, -4.55999994, -10, -19.0799999, -19.1200008, -26.3600006, -26.3999996,
      -29.9599991, -30}},
    {"Back",
     1,
     {10, 10.0000677, 12.5654621, 13.7997255, 13.8063707, 13.5079002, 4.45110846, 4.37856197, -14.9257956,
      -15.0701618, -29.8121948, -30}},
    {"Back",
     2,
     {10, 9.81219482, -22.6963882, -29.6863155, -29.7310143, -33.5079002, -32.8739853, -32.8609619,
      -30.4821987, -30.4725342, -30.0000687, -30}},
    {"Back",
     3,
     {10, 10.0002069, 13.9872732, 9.84193134, 9.76485062, -10, -33.7687149, -33.7837105, -31.2856331,
      -31.2621899, -30.0002079, -30}},
    {"Bounce",
     1,
     {10, 9.97280502, 8.90625, 2.53512192, 2.48003769, 0.625, -7.45497704, -7.61983681, -27.494997,
      -27.5497494, -29.9996967, -30}},
    {"Bounce",
     2,
     {10, 9.99969769, -8.90625, -29.8601246, -29.960043, -20.625, -29.9700203, -29.9601612, -29.9950008,
      -29.9752483, -29.9728031, -30}},
    {"Bounce",
     3,
     {10, 9.97310638, 5.3125, 1.35524368, 1.1900816, -10, -26.2650452, -26.2103195, -28.7500057, -28.7504997,
      -29.9731064, -30}},
    {"Circ",
     1,
     {10, 9.99997902, 8.72983456, 7.27156639, 7.25595713, 4.64101553, -2.53450155, -2.57691383, -13.3281536,
      -13.4156713, -28.2116051, -30}},
    {"Circ",
     2,
     {10, 8.21160412, -16.4575119, -20.8345509, -20.8675613, -24.641016, -28.4805603, -28.49189, -29.8340378,
      -29.8376694, -29.999979, -30}},
    {"Circ",
     3,
     {10, 9.99995995, 7.320508, 3.75389338, 3.71154308, -10, -26.755703, -26.7817039, -29.6659698,
      -29.6733322, -29.9999599, -30}},
    {"Cubic",
     1,
     {10, 10, 9.375, 8.08671379, 8.070858, 5, -5.36962318, -5.43313313, -20.0435753, -20.1428432, -29.8801212,
      -30}},
    {"Cubic",
     2,
     {10, 9.88012123, -13.125, -19.661005, -19.7096233, -25, -29.1861439, -29.1950531, -29.9698563,
      -29.9708405, -30, -30}},
    {"Cubic",
     3,
     {10, 10, 7.5, 2.34685612, 2.28343344, -10, -26.7445736, -26.7802162, -29.8794289, -29.8833599, -30,
      -30}},
    {"Elastic",
     1,
     {10, 10.0189495, 10.2209711, 9.6544714, 9.64500904, 10.624999, 4.90951395, 4.94335604, 17.0007286,
      16.6239147, -29.7149944, -30}},
    {"Elastic",
     2,
     {10, 9.71498585, -26.4644642, -29.1965122, -29.2673225, -30.625, -30.2296715, -30.2305317, -29.9279003,
      -29.9286995, -30.0189495, -30}},
    {"Elastic",
     3,
     {10, 9.99601746, 9.52122211, 12.3199501, 12.4049845, -10, -29.1416264, -29.1550961, -29.9715118,
      -29.9701862, -29.9960175, -30}},
    {"Expo",
     1,
     {10, 9.9606657, 9.77902889, 9.51638603, 9.51302242, 8.75, 3.97096109, 3.92902565, -11.2874031,
      -11.4354706, -29.7236996, -30}},
    {"Expo",
     2,
     {10, 9.72369957, -22.9289322, -26.7691193, -26.7914352, -28.75, -29.7408371, -29.7426281, -29.9265995,
      -29.9271069, -29.9606667, -30}},
    {"Expo",
     3,
     {10, 9.980196, 9.375, 7.00630283, 6.9645133, -10, -29.1402855, -29.1521225, -29.9310379, -29.9319878,
      -29.980196, -30}},
    {"Quad",
     1,
     {10, 9.99995995, 7.5, 4.72923994, 4.70016003, 0, -11.14116, -11.1993589, -23.051239, -23.1240025,
      -29.9200401, -30}},
    {"Quad",
     2,
     {10, 9.92004013, -7.5, -13.7692404, -13.8201599, -20, -27.0188408, -27.0406399, -29.6687603, -29.6760006,
      -29.9999599, -30}},
    {"Quad",
     3,
     {10, 9.99991989, 5, -0.541520298, -0.599679589, -10, -24.0376797, -24.0812798, -29.3375206, -29.3520012,
      -29.9999199, -30}},
    {"Quart",
     1,
     {10, 10, 9.84375, 9.30547714, 9.29779243, 7.5, -1.17371607, -1.23532069, -17.3096085, -17.429987,
      -29.8402424, -30}},
    {"Quart",
     2,
     {10, 9.84024143, -17.34375, -23.4140606, -23.4553204, -27.5, -29.7778168, -29.7810555, -29.9972572,
      -29.9973755, -30, -30}},
    {"Quart",
     3,
     {10, 10, 8.75, 4.44381762, 4.38233948, -10, -28.2225361, -28.2484379, -29.978056, -29.9790039, -30,
      -30}},
    {"Quint",
     1,
     {10, 10, 9.9609375, 9.74788857, 9.74439621, 8.75, 1.87670851, 1.8206867, -14.8244343, -14.9612894,
      -29.8004017, -30}},
    {"Quint",
     2,
     {10, 9.80040264, -20.5078125, -25.8047562, -25.8375835, -28.75, -29.9393444, -29.9404469, -29.9997501,
      -29.9997635, -30, -30}},
    {"Quint",
     3,
     {10, 10, 9.375, 5.96621132, 5.91034317, -10, -29.0295048, -29.0471497, -29.996006, -29.9962215, -30,
      -30}},
    {"Sine",
     1,
     {10, 9.99995041, 6.95518017, 3.67174149, 3.63778353, -1.71572924, -13.367815, -13.4249792, -24.3017559,
      -24.3639507, -29.9371681, -30.0000019}},
    {"Sine",
     2,
     {10, 9.93716812, -5.30733824, -11.5919857, -11.6448517, -18.2842712, -26.3781586, -26.4042397,
      -29.5920448, -29.6009464, -29.9999504, -30}},
    {"Sine",
     3,
     {10, 9.99990082, 4.14213562, -1.65534616, -1.71248972, -10.000001, -23.0842609, -23.1317177, -29.1882496,
      -29.2058735, -29.9999008, -30}},
};

TEST_F(EasingTest, EveryFunctionAndModeMatchesTheReferenceTable)
{
    for (const TReference& row : kReference)
    {
        const animfunc::BaseFunction& function = Function(row.name);
        for (size_t i = 0; i < std::size(kTimes); ++i)
        {
            // The arguments are b = 10, c = -40 and d = 1000, so each curve runs from 10 to -30
            // over 1000 time units.
            const float value = animfunc::Ease(function, row.mode, kTimes[i], 10, -40, 1000);
            // One float step of slack allows for a different rounding at one point of the
            // single-precision evaluation.
            EXPECT_LE(UlpDistance(value, row.values[i]), 1)
                << row.name << " mode " << row.mode << " t=" << kTimes[i] << ": " << value << " wanted "
                << row.values[i];
        }
    }
}

TEST_F(EasingTest, EveryFunctionStartsAtBAndEndsAtBPlusC)
{
    // The durations include a short 16 and a long 2500, so the checks do not depend on one ratio
    // of t to d.
    const float durations[] = {16, 300, 1000, 2500};
    for (const char* name : kNames)
    {
        // The loop visits every mode from kIn through kInOut.
        for (int mode = animfunc::kIn; mode <= animfunc::kInOut; ++mode)
        {
            for (float d : durations)
            {
                SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode) + " d=" + std::to_string(d));
                // At t = 0 every curve should give b = 3, within two float steps.
                EXPECT_LE(UlpDistance(animfunc::Ease(Function(name), mode, 0, 3, 7, d), 3), 2);
                // At t = d every curve should give b + c = 10.
                EXPECT_LE(UlpDistance(animfunc::Ease(Function(name), mode, d, 3, 7, d), 10), 2);
            }
        }
    }
    // The ends Expo and Elastic test for are exact.
    const float b = 0.1f;
    const float c = 0.7f;
    // The sum is formed in float, so EXPECT_EQ compares against the exact value the functions
    // should return.
    const float end = 0.1f + 0.7f;
    EXPECT_EQ(Function("Expo").EaseIn(0, b, c, 300), b);
    EXPECT_EQ(Function("Expo").EaseOut(300, b, c, 300), end);
    EXPECT_EQ(Function("Expo").EaseInOut(0, b, c, 300), b);
    EXPECT_EQ(Function("Expo").EaseInOut(300, b, c, 300), end);
    // Member-function pointers run the same two exact checks through Elastic's in, out and in-out
    // forms.
    for (auto ease : {&animfunc::BaseFunction::EaseIn, &animfunc::BaseFunction::EaseOut,
                      &animfunc::BaseFunction::EaseInOut})
    {
        EXPECT_EQ((Function("Elastic").*ease)(0, b, c, 300), b);
        EXPECT_EQ((Function("Elastic").*ease)(300, b, c, 300), end);
    }
}

TEST_F(EasingTest, ShapesAtTheirTurningPoints)
{
    // Back dips below b on the way in and overshoots b + c on the way out.
    EXPECT_NEAR(Function("Back").EaseIn(500, 0, 1, 1000), -0.0876975f, 1e-6f);
    // The Back out curve passes 1 halfway, so it rises above b + c before settling.
    EXPECT_GT(Function("Back").EaseOut(500, 0, 1, 1000), 1.0f);
    // At h exactly 1 Quad's in-out takes its second branch, which meets the first at b + c/2.
    EXPECT_EQ(Function("Quad").EaseInOut(500, 4, 10, 1000), 9.0f);
    // Bounce's first arc runs up to just below 1/2.75, and the last one ends at b + c.
    const float firstArcEnd = std::nextafter(float(1.0 / 2.75), 0.0f);
    // u is the largest float below 1/2.75, the last time still on Bounce's first arc.
    const float u = firstArcEnd;
    // With d = 1, t/d is u itself. The first arc is 7.5625 u², and at u = 1/2.75 this is 7.5625 /
    // 7.5625 = 1. The product is formed in long double and then rounded to float.
    EXPECT_EQ(Function("Bounce").EaseOut(u, 0, 1, 1), float(7.5625L * u * u));
    EXPECT_NEAR(Function("Bounce").EaseOut(1, 0, 1, 1), 1.0f, 1e-6f);
    // Bounce's in and in-out are built from its out.
    EXPECT_EQ(Function("Bounce").EaseIn(250, 0, 1, 1000), 1.0f - Function("Bounce").EaseOut(750, 0, 1, 1000));
    // Linear ignores the mode.
    EXPECT_EQ(Function("Linear").EaseOut(25, 0, 8, 100), 2.0f);
    // Through Ease with kNoMode, Linear returns b = 5 rather than the 5 + 2 that a direct EaseOut
    // would give.
    EXPECT_EQ(animfunc::Ease(Function("Linear"), animfunc::kNoMode, 25, 5, 8, 100), 5.0f);
}

TEST_F(EasingTest, TheRegistryFindsExactNamesAndNamesItsModes)
{
    GAnimFuncRegistry& registry = GAnimFuncRegistry::Instance();
    // Lookup is case-sensitive, so "quad" finds nothing.
    EXPECT_EQ(registry.Create("quad"), nullptr);
    EXPECT_EQ(registry.Create(""), nullptr);
    EXPECT_NE(registry.Create("Quad"), nullptr);
    // Creating a name twice yields the same instance.
    EXPECT_EQ(registry.Create("Quad"), registry.Create("Quad"));
    EXPECT_NE(registry.Create("Quad"), registry.Create("Quart"));

    // The first creator of a name stays.
    const animfunc::BaseFunction* linear = registry.Create("Linear");
    // Register reports success for a name that already exists, yet the next line shows Create
    // still returns the first instance.
    EXPECT_TRUE(registry.Register("Linear", animfunc::Instance<animfunc::Sine>));
    EXPECT_EQ(registry.Create("Linear"), linear);

    struct Case
    {
        const char* name;
        int mode;
    };
    // Only the lower-case "in", "out" and "in-out" map to modes 1 to 3. Other capitalisations, a
    // missing hyphen and the empty string all give 0.
    for (const Case& c :
         {Case{"in", 1}, Case{"out", 2}, Case{"in-out", 3}, Case{"In", 0}, Case{"inout", 0}, Case{"", 0}})
    {
        EXPECT_EQ(registry.GetModeByName(c.name), c.mode) << c.name;
    }
    EXPECT_STREQ(registry.GetModeName(2).CStr(), "out");
    EXPECT_STREQ(registry.GetModeName(3).CStr(), "in-out");
    // Mode numbers outside 1 to 3, here 4 and 0, are named "ERROR".
    EXPECT_STREQ(registry.GetModeName(4).CStr(), "ERROR");
    EXPECT_STREQ(registry.GetModeName(0).CStr(), "ERROR");
}

} // namespace
