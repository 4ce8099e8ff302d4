#pragma once

// What an animator drives: a float property of an object, either one of the state offsets of its
// state set or a value of the object's own transform, with the key values of one track.

#include "core/str.h"

#include <memory>
#include <vector>

class GVObject;
class GVStates;

class GIBaseFloatProperty
{
public:
    virtual ~GIBaseFloatProperty() = default;
    // Forgets the target and the accessors.
    virtual void Reset() = 0;
    // 0 when unbound.
    virtual float GetValue() const = 0;
    // Nothing when unbound.
    virtual void SetValue(float value) = 0;
    // A copy of the property bound to that object.
    virtual std::unique_ptr<GIBaseFloatProperty> CloneFor(GVObject& object) const = 0;
};

// A float of a target reached from an object (its state set, or the object itself), read and
// written through two functions.
template <class Target> class GVBoundFloatProperty final : public GIBaseFloatProperty
{
public:
    using TGetter = float (*)(const Target& target);
    using TSetter = void (*)(Target& target, float value);

    GVBoundFloatProperty(Target* target, TGetter getter, TSetter setter)
        : mTarget(target), mGetter(getter), mSetter(setter)
    {
    }

    void Reset() override
    {
        mTarget = nullptr;
        mGetter = nullptr;
        mSetter = nullptr;
    }
    float GetValue() const override
    {
        return mTarget != nullptr && mGetter != nullptr ? mGetter(*mTarget) : 0.0f;
    }
    void SetValue(float value) override
    {
        if (mTarget != nullptr && mSetter != nullptr)
        {
            mSetter(*mTarget, value);
        }
    }
    std::unique_ptr<GIBaseFloatProperty> CloneFor(GVObject& object) const override
    {
        return std::make_unique<GVBoundFloatProperty>(TargetOf(object), mGetter, mSetter);
    }

private:
    static Target* TargetOf(GVObject& object);

    Target* mTarget;
    TGetter mGetter;
    TSetter mSetter;
};

// One state offset of an object's state set.
using GVStateProperty = GVBoundFloatProperty<GVStates>;
// One value of an object's own (local) transform, set through the tree operations so that the
// subtree follows.
using GVObjectDataProperty = GVBoundFloatProperty<GVObject>;

template <> GVStates* GVBoundFloatProperty<GVStates>::TargetOf(GVObject& object);
template <> GVObject* GVBoundFloatProperty<GVObject>::TargetOf(GVObject& object);

// One property driven by an animator, with its key values.
struct GVAnimTrack
{
    std::unique_ptr<GIBaseFloatProperty> property;
    std::vector<float> keys;
    // The keys are changes from the value at the start of each segment.
    bool relative = false;
    int keyCursor = 0;
    float startValue = 0.0f;
    bool cursorValid = false;
    // The key under the cursor, kept at hand while the cursor stays (every tick reads it).
    float key = 0.0f;
    // The attribute the keys came from.
    KV50::str name;

    // Moves the cursor to the key of that index; false (and the cursor not valid) past the last.
    bool SeekKey(int index)
    {
        keyCursor = index;
        cursorValid = index >= 0 && size_t(index) < keys.size();
        key = cursorValid ? keys[size_t(index)] : 0.0f;
        return cursorValid;
    }

    // The keys, flag and name, with the property bound to another object.
    GVAnimTrack CloneFor(GVObject& object) const;
};

// Held by value: an animator steps all its tracks every tick.
using GVAnimTrackList = std::vector<GVAnimTrack>;
