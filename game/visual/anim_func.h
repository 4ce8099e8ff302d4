#pragma once

// Easing functions: Penner's equations turning the progress of a timed transition into a value
// between a start and an end. Eleven functions with an "in", an "out" and an "in-out" mode each,
// as shared stateless instances that animators and effects find by name in GAnimFuncRegistry.
//
// Every operation takes t (time since the start), b (start value), c (total change) and d
// (duration), t and d in the same unit, and answers b at t = 0 and b + c at t = d. They are
// computed in extended precision and rounded to single precision at fixed points, so that a
// transition gives the same floats on every build.

#include "core/str.h"

#include <map>

namespace animfunc
{

class BaseFunction
{
public:
    virtual ~BaseFunction() = default;
    virtual float EaseIn(float t, float b, float c, float d) const = 0;
    virtual float EaseOut(float t, float b, float c, float d) const = 0;
    virtual float EaseInOut(float t, float b, float c, float d) const = 0;
};

#define KV_EASING_FUNCTION(Name)                                                                             \
    class Name final : public BaseFunction                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        float EaseIn(float t, float b, float c, float d) const override;                                     \
        float EaseOut(float t, float b, float c, float d) const override;                                    \
        float EaseInOut(float t, float b, float c, float d) const override;                                  \
    };

KV_EASING_FUNCTION(Linear)
KV_EASING_FUNCTION(Back)
KV_EASING_FUNCTION(Bounce)
KV_EASING_FUNCTION(Circ)
KV_EASING_FUNCTION(Cubic)
KV_EASING_FUNCTION(Elastic)
KV_EASING_FUNCTION(Expo)
KV_EASING_FUNCTION(Quad)
KV_EASING_FUNCTION(Quart)
KV_EASING_FUNCTION(Quint)
KV_EASING_FUNCTION(Sine)

#undef KV_EASING_FUNCTION

// The one shared instance of a function class, made on first use.
template <class Function> BaseFunction* Instance()
{
    static Function instance;
    return &instance;
}

// Mode numbers as descriptions name them ("in", "out", "in-out"); 0 is no mode.
enum EMode : int
{
    kNoMode = 0,
    kIn = 1,
    kOut = 2,
    kInOut = 3,
};

// The operation the mode selects; b (no change) for a number that is no mode.
inline float Ease(const BaseFunction& function, int mode, float t, float b, float c, float d)
{
    switch (mode)
    {
    case kIn:
        return function.EaseIn(t, b, c, d);
    case kOut:
        return function.EaseOut(t, b, c, d);
    case kInOut:
        return function.EaseInOut(t, b, c, d);
    default:
        return b;
    }
}

} // namespace animfunc

// Function names to their shared instances, and mode names to mode numbers. The first creator
// registered under a name stays.
class GAnimFuncRegistry
{
public:
    using TCreator = animfunc::BaseFunction* (*)();

    static GAnimFuncRegistry& Instance();

    // True, also when the name was registered before (which keeps its first creator).
    bool Register(const KV50::str& name, TCreator creator);
    // The shared instance of the name (exact case), or null.
    animfunc::BaseFunction* Create(const KV50::str& name) const;
    // 1 "in", 2 "out", 3 "in-out" (exact case); 0 for any other text.
    int GetModeByName(const KV50::str& name) const;
    // The name of the mode, or "ERROR".
    KV50::str GetModeName(int mode) const;

private:
    GAnimFuncRegistry();

    std::map<KV50::str, TCreator> mFunctions;
    std::map<KV50::str, int> mModes;
};

// Registers the eleven functions under their class names.
void RegisterEasingFunctions();
