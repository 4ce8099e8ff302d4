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

// One state offset of an object's state set.
class GVStateProperty final : public GIBaseFloatProperty
{
public:
    using TGetter = float (GVStates::*)() const;
    using TSetter = void (GVStates::*)(float);

    GVStateProperty(GVStates* target, TGetter getter, TSetter setter)
        : mTarget(target), mGetter(getter), mSetter(setter)
    {
    }

    void Reset() override;
    float GetValue() const override;
    void SetValue(float value) override;
    std::unique_ptr<GIBaseFloatProperty> CloneFor(GVObject& object) const override;

private:
    GVStates* mTarget;
    TGetter mGetter;
    TSetter mSetter;
};

// One value of an object's own (local) transform, set through the tree operations so that the
// subtree follows.
class GVObjectDataProperty final : public GIBaseFloatProperty
{
public:
    using TGetter = float (*)(const GVObject& object);
    using TSetter = void (*)(GVObject& object, float value);

    GVObjectDataProperty(GVObject* target, TGetter getter, TSetter setter)
        : mTarget(target), mGetter(getter), mSetter(setter)
    {
    }

    void Reset() override;
    float GetValue() const override;
    void SetValue(float value) override;
    std::unique_ptr<GIBaseFloatProperty> CloneFor(GVObject& object) const override;

private:
    GVObject* mTarget;
    TGetter mGetter;
    TSetter mSetter;
};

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
    // The attribute the keys came from.
    KV50::str name;

    // The keys, flag and name, with the property bound to another object.
    std::unique_ptr<GVAnimTrack> CloneFor(GVObject& object) const;
};

using GVAnimTrackList = std::vector<std::unique_ptr<GVAnimTrack>>;
