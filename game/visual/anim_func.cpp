/*
 * Implements the eleven easing curves and the registry that hands them out by name. Each EaseIn,
 * EaseOut and EaseInOut first turns t into a fraction of d through U, H or UMinusOne. It then
 * evaluates its polynomial, trigonometric or exponential form in long double and rounds through R,
 * while Sin, Cos, Sqrt and Pow2 round both their argument and their result. The registry keeps two
 * maps filled separately: its constructor fills the mode names, and RegisterEasingFunctions adds
 * the creators, which must happen before Create can find any name. Create returns the
 * function-local static from animfunc::Instance, so every call for a name gives the same pointer.
 */
#include "game/visual/anim_func.h"

#include <cmath>

using namespace KV50;

// Built with -ffp-contract=off: a fused multiply-add would round differently from the fixed
// rounding points below.

namespace animfunc
{
namespace
{

// Intermediates are extended precision; R rounds to single precision where the equations do.
using L = long double;

// The conversion narrows to single precision. Rounding happens only where R is called or where a
// value is stored in a float, so each long double expression between those points keeps full
// precision.
inline float R(L value)
{
    return static_cast<float>(value);
}

// sin, cos, sqrt and 2^x take a single-precision argument and give a rounded result.
inline float Sin(float x)
{
    return R(std::sin(L(x)));
}
inline float Cos(float x)
{
    return R(std::cos(L(x)));
}
inline float Sqrt(float x)
{
    return R(std::sqrt(L(x)));
}
inline float Pow2(float x)
{
    return R(std::exp2(L(x)));
}

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
// 1.70158 x 1.525 in single precision, and that plus one.
constexpr float kBackInOut = 2.5949094f;
constexpr float kBackInOutPlusOne = 3.5949094f;
constexpr float kElasticPeriod = 0.3f;
// 0.3 x 1.5 in single precision (not the single nearest to 0.45).
constexpr float kElasticInOutPeriod = 0.45000002f;

// Bounce breakpoints in single precision; 2.5 / 2.75 alone is compared in double precision.
constexpr float kBounce1 = float(1.0 / 2.75);
constexpr float kBounce2 = float(2.0 / 2.75);
constexpr double kBounce25 = 2.5 / 2.75;
constexpr float kBounce15 = float(1.5 / 2.75);
constexpr float kBounce225 = float(2.25 / 2.75);
constexpr float kBounce2625 = float(2.625 / 2.75);

// u = t / d and h = t / (d / 2), rounded; v is always rounded where the equations name it.
inline float U(float t, float d)
{
    // Divides in long double and rounds once, so t = 1, d = 3 gives the float nearest one third.
    return R(L(t) / d);
}
inline float H(float t, float d)
{
    // Halving d in long double is exact, so t = 3, d = 4 gives exactly 1.5; every in-out form
    // branches on h < 1 for its first half.
    return R(L(t) / (L(d) * 0.5L));
}
inline float UMinusOne(float t, float d)
{
    // Subtracts before the single rounding: t = 1, d = 4 gives -0.75.
    return R(L(t) / d - 1);
}

// Left unrounded, so c / 2 enters each product at full precision.
inline L Half(float c)
{
    return L(c) * 0.5L;
}

} // namespace

// ---- Linear -----------------------------------------------------------------------------------

float Linear::EaseIn(float t, float b, float c, float d) const
{
    // Multiplies c by t before dividing by d. Both steps are exact in long double when t equals d,
    // so t = d returns the rounded b + c.
    return R(L(c) * t / d + b);
}

float Linear::EaseOut(float t, float b, float c, float d) const
{
    return EaseIn(t, b, c, d);
}

float Linear::EaseInOut(float t, float b, float c, float d) const
{
    return EaseIn(t, b, c, d);
}

// ---- Powers -----------------------------------------------------------------------------------

float Quad::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    return R(L(c) * u * u + b);
}

float Quad::EaseOut(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    return R(b - L(c) * u * (u - 2));
}

float Quad::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(b + Half(c) * h * h);
    }
    // Example t = 3, d = 4: h = 1.5 skips the first branch, v = 0.5, v (v - 2) - 1 = -1.75, and
    // the result is b + 0.875 c.
    const L v = R(h - 1);
    return R(b - Half(c) * (v * (v - 2) - 1));
}

float Cubic::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    return R(L(c) * u * u * u + b);
}

float Cubic::EaseOut(float t, float b, float c, float d) const
{
    const L v = UMinusOne(t, d);
    return R(L(c) * (v * v * v + 1) + b);
}

float Cubic::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(b + Half(c) * h * h * h);
    }
    // v runs from -1 to 0 over the second half. For t = 3, d = 4: v = -0.5, v^3 + 2 = 1.875, and
    // the result is b + 0.9375 c.
    const L v = R(h - 2);
    return R(b + Half(c) * (v * v * v + 2));
}

float Quart::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    return R(L(c) * u * u * u * u + b);
}

float Quart::EaseOut(float t, float b, float c, float d) const
{
    const L v = UMinusOne(t, d);
    // With v = u - 1 in -1..0, v^4 - 1 goes from 0 to -1, so subtracting c times it climbs from b
    // to b + c.
    return R(b - L(c) * (v * v * v * v - 1));
}

float Quart::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(b + Half(c) * h * h * h * h);
    }
    // Over the second half, v^4 - 2 goes from -1 at h = 1 to -2 at h = 2, which gives b + c / 2
    // and then b + c.
    const L v = R(h - 2);
    return R(b - Half(c) * (v * v * v * v - 2));
}

float Quint::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    return R(L(c) * u * u * u * u * u + b);
}

float Quint::EaseOut(float t, float b, float c, float d) const
{
    const L v = UMinusOne(t, d);
    return R(L(c) * (v * v * v * v * v + 1) + b);
}

float Quint::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(b + Half(c) * h * h * h * h * h);
    }
    const L v = R(h - 2);
    return R(b + Half(c) * (v * v * v * v * v + 2));
}

// ---- Sine, Expo, Circ -------------------------------------------------------------------------

float Sine::EaseIn(float t, float b, float c, float d) const
{
    // The angle is rounded before Cos, so at t = d the cosine of the float nearest pi / 2 is near,
    // but not exactly, zero.
    const float x = R(L(t) / d * kHalfPi);
    return R(L(c) - L(c) * Cos(x) + b);
}

float Sine::EaseOut(float t, float b, float c, float d) const
{
    const float x = R(L(t) / d * kHalfPi);
    return R(L(c) * Sin(x) + b);
}

float Sine::EaseInOut(float t, float b, float c, float d) const
{
    const float x = R(L(t) * kPi / d);
    // One half-period of cosine: t = 0 gives cos 0 = 1 and returns b, and t = d gives cos pi = -1
    // and returns b + c.
    return R(b - Half(c) * (L(Cos(x)) - 1));
}

float Expo::EaseIn(float t, float b, float c, float d) const
{
    // 2^(10 (u - 1)) is 2^-10 at u = 0, so without this case t = 0 would return b + c / 1024.
    if (t == 0)
    {
        return b;
    }
    const float x = R(10 * (L(t) / d - 1));
    return R(L(c) * Pow2(x) + b);
}

float Expo::EaseOut(float t, float b, float c, float d) const
{
    // Without this case, 1 - 2^-10 at u = 1 would fall short of b + c by c / 1024.
    if (t == d)
    {
        return R(L(b) + c);
    }
    const float x = R(-10 * L(t) / d);
    return R(L(c) * (1 - L(Pow2(x))) + b);
}

float Expo::EaseInOut(float t, float b, float c, float d) const
{
    if (t == 0)
    {
        return b;
    }
    if (t == d)
    {
        return R(L(b) + c);
    }
    const float h = H(t, d);
    if (h < 1)
    {
        // The first half rises from c / 2048 at h = 0 toward c / 2 at h = 1; the t == 0 case
        // covers the exact start.
        const float x = R(10 * (L(h) - 1));
        return R(Half(c) * Pow2(x) + b);
    }
    // v runs 0..1 over the second half, so 2 - 2^(-10 v) goes from 1 to nearly 2; the t == d case
    // supplies the exact end.
    const float v = R(L(h) - 1);
    const float x = R(-10 * L(v));
    return R(Half(c) * (2 - L(Pow2(x))) + b);
}

float Circ::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    // Sqrt receives 1 - u^2 already rounded to float. u = 0 gives sqrt 1 - 1 = 0 and returns b,
    // while u = 1 gives b + c.
    return R(b - L(c) * (L(Sqrt(R(1 - u * u))) - 1));
}

float Circ::EaseOut(float t, float b, float c, float d) const
{
    const L v = UMinusOne(t, d);
    // v runs -1..0, so sqrt(1 - v^2) rises from 0 to 1 along a quarter circle.
    return R(L(c) * Sqrt(R(1 - v * v)) + b);
}

float Circ::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(b - Half(c) * (L(Sqrt(R(1 - h * h))) - 1));
    }
    const L v = R(h - 2);
    return R(Half(c) * (L(Sqrt(R(1 - v * v))) + 1) + b);
}

// ---- Back -------------------------------------------------------------------------------------

float Back::EaseIn(float t, float b, float c, float d) const
{
    const L u = U(t, d);
    // The bracket is negative while u is below kBack / kBackPlusOne, so with c > 0 the value dips
    // below b before reaching b + c at u = 1.
    return R(L(c) * u * u * (kBackPlusOne * u - kBack) + b);
}

float Back::EaseOut(float t, float b, float c, float d) const
{
    const L v = UMinusOne(t, d);
    // For v just below 0 the bracket exceeds 1, so the value passes b + c before settling on it at
    // u = 1.
    return R(L(c) * (v * v * (kBackPlusOne * v + kBack) + 1) + b);
}

float Back::EaseInOut(float t, float b, float c, float d) const
{
    const L h = H(t, d);
    if (h < 1)
    {
        return R(Half(c) * h * h * (kBackInOutPlusOne * h - kBackInOut) + b);
    }
    const L v = R(h - 2);
    return R(Half(c) * (v * v * (kBackInOutPlusOne * v + kBackInOut) + 2) + b);
}

// ---- Elastic: the amplitude is always c ---------------------------------------------------------

namespace
{

// The phase of the sine: (v d - s) 2 pi / p with p = period x d and s = p / 4, rounded.
float ElasticPhase(float v, float d, float period)
{
    // Example with period 0.3 and d = 1000: p = 300 and s = 75, so v = 0 gives -75 x 2 pi / 300 =
    // -pi / 2, whose sine is -1; that is how v = 0 lands on b + c in EaseIn.
    const float p = R(L(period) * d);
    const float s = R(L(p) * 0.25L);
    return R((L(v) * d - s) * kTwoPi / p);
}

// c x 2^(10 v) with the power's argument, the power and the product rounded.
float ElasticScale(float c, float v)
{
    // For v in -1..0 the scale grows from c / 1024 to c.
    return R(L(c) * Pow2(R(10 * L(v))));
}

} // namespace

float Elastic::EaseIn(float t, float b, float c, float d) const
{
    if (t == 0)
    {
        return b;
    }
    const float u = U(t, d);
    // Compares the rounded u, so any t whose quotient rounds to 1 takes the exact end value
    // instead of the oscillation.
    if (u == 1)
    {
        return R(L(b) + c);
    }
    const float v = R(L(u) - 1);
    const float x = ElasticPhase(v, d, kElasticPeriod);
    return R(b - L(ElasticScale(c, v)) * Sin(x));
}

float Elastic::EaseOut(float t, float b, float c, float d) const
{
    if (t == 0)
    {
        return b;
    }
    const float u = U(t, d);
    if (u == 1)
    {
        return R(L(b) + c);
    }
    const float x = ElasticPhase(u, d, kElasticPeriod);
    // Uses u itself, so the envelope 2^(-10 u) shrinks from 1 to 2^-10. At u = 0 the sine of -pi /
    // 2 would give c x (-1) + c + b = b.
    return R(L(c) * Pow2(R(-10 * L(u))) * Sin(x) + c + b);
}

float Elastic::EaseInOut(float t, float b, float c, float d) const
{
    if (t == 0)
    {
        return b;
    }
    const float h = H(t, d);
    // h is rounded, so the end test compares h with 2 rather than t with d.
    if (h == 2)
    {
        return R(L(b) + c);
    }
    const float v = R(L(h) - 1);
    // Both halves share the phase of v = h - 1. The scale uses v below h = 1 and -v above it, so
    // the amplitude peaks at the midpoint, where sin(-pi / 2) gives b + c / 2.
    const float x = ElasticPhase(v, d, kElasticInOutPeriod);
    if (h < 1)
    {
        return R(b - L(ElasticScale(c, v)) * Sin(x) * 0.5L);
    }
    return R(L(ElasticScale(c, -v)) * Sin(x) * 0.5L + c + b);
}

// ---- Bounce -----------------------------------------------------------------------------------

float Bounce::EaseOut(float t, float b, float c, float d) const
{
    const float u = U(t, d);
    // Example u = 0.5: it is not below 1 / 2.75 but is below 2 / 2.75, so offset 1.5 / 2.75 gives
    // v of about -0.0455, 7.5625 v^2 = 0.015625, and the result is b + 0.765625 c.
    if (u < kBounce1)
    {
        return R(7.5625L * u * u * c + b);
    }
    // The defaults belong to the last arc, for u at or past 2.5 / 2.75; the tests below switch to
    // an earlier arc for smaller u.
    float offset = kBounce2625;
    L lift = 0.984375L;
    if (u < kBounce2)
    {
        offset = kBounce15;
        lift = 0.75L;
    }
    else if (double(u) < kBounce25)
    {
        offset = kBounce225;
        lift = 0.9375L;
    }
    const L v = R(L(u) - offset);
    return R(L(c) * (7.5625L * v * v + lift) + b);
}

float Bounce::EaseIn(float t, float b, float c, float d) const
{
    // Reflects EaseOut in both time and value: t = 0 asks EaseOut for t = d, which is c, so the
    // result is b.
    return R(L(c) - EaseOut(R(L(d) - t), 0, c, d) + b);
}

float Bounce::EaseInOut(float t, float b, float c, float d) const
{
    // The first half runs EaseIn at twice the time over the full d and halves the result. At t = d
    // / 2 the second branch starts at EaseOut(0) = 0, giving b + c / 2.
    if (L(t) < L(d) * 0.5L)
    {
        return R(EaseIn(R(2 * L(t)), 0, c, d) * 0.5L + b);
    }
    return R(EaseOut(R(2 * L(t) - d), 0, c, d) * 0.5L + Half(c) + b);
}

} // namespace animfunc

// ---- The registry -----------------------------------------------------------------------------

GAnimFuncRegistry::GAnimFuncRegistry()
{
    // The three mode numbers are distinct, so the reverse lookup in GetModeName finds at most one
    // name.
    mModes.emplace("in", animfunc::kIn);
    mModes.emplace("out", animfunc::kOut);
    mModes.emplace("in-out", animfunc::kInOut);
}

GAnimFuncRegistry& GAnimFuncRegistry::Instance()
{
    // Built on the first call, so the mode table is filled before any lookup.
    static GAnimFuncRegistry registry;
    return registry;
}

bool GAnimFuncRegistry::Register(const str& name, TCreator creator)
{
    if (creator != nullptr)
    {
        // A null creator is not stored, so Create never calls through a null pointer.
        mFunctions.emplace(name, creator);
    }
    return true;
}

animfunc::BaseFunction* GAnimFuncRegistry::Create(const str& name) const
{
    auto it = mFunctions.find(name);
    // Calls the creator on every lookup; with Instance<T> creators this yields the same object
    // each time.
    return it != mFunctions.end() ? it->second() : nullptr;
}

int GAnimFuncRegistry::GetModeByName(const str& name) const
{
    auto it = mModes.find(name);
    return it != mModes.end() ? it->second : animfunc::kNoMode;
}

str GAnimFuncRegistry::GetModeName(int mode) const
{
    // A reverse lookup by linear scan in the map's key order.
    for (const auto& [name, number] : mModes)
    {
        if (number == mode)
        {
            return name;
        }
    }
    return "ERROR";
}

void RegisterEasingFunctions()
{
    using namespace animfunc;
    GAnimFuncRegistry& registry = GAnimFuncRegistry::Instance();
    // Running this again changes nothing, because emplace skips names that are already present.
    registry.Register("Linear", Instance<Linear>);
    registry.Register("Back", Instance<Back>);
    registry.Register("Bounce", Instance<Bounce>);
    registry.Register("Circ", Instance<Circ>);
    registry.Register("Cubic", Instance<Cubic>);
    registry.Register("Elastic", Instance<Elastic>);
    registry.Register("Expo", Instance<Expo>);
    registry.Register("Quad", Instance<Quad>);
    registry.Register("Quart", Instance<Quart>);
    registry.Register("Quint", Instance<Quint>);
    registry.Register("Sine", Instance<Sine>);
}
