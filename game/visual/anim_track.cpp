#include "game/visual/anim_track.h"

#include "game/visual/visual_object.h"

void GVStateProperty::Reset()
{
    mTarget = nullptr;
    mGetter = nullptr;
    mSetter = nullptr;
}

float GVStateProperty::GetValue() const
{
    return mTarget != nullptr && mGetter != nullptr ? (mTarget->*mGetter)() : 0.0f;
}

void GVStateProperty::SetValue(float value)
{
    if (mTarget != nullptr && mSetter != nullptr)
    {
        (mTarget->*mSetter)(value);
    }
}

std::unique_ptr<GIBaseFloatProperty> GVStateProperty::CloneFor(GVObject& object) const
{
    return std::make_unique<GVStateProperty>(&object.GetStates(), mGetter, mSetter);
}

void GVObjectDataProperty::Reset()
{
    mTarget = nullptr;
    mGetter = nullptr;
    mSetter = nullptr;
}

float GVObjectDataProperty::GetValue() const
{
    return mTarget != nullptr && mGetter != nullptr ? mGetter(*mTarget) : 0.0f;
}

void GVObjectDataProperty::SetValue(float value)
{
    if (mTarget != nullptr && mSetter != nullptr)
    {
        mSetter(*mTarget, value);
    }
}

std::unique_ptr<GIBaseFloatProperty> GVObjectDataProperty::CloneFor(GVObject& object) const
{
    return std::make_unique<GVObjectDataProperty>(&object, mGetter, mSetter);
}

std::unique_ptr<GVAnimTrack> GVAnimTrack::CloneFor(GVObject& object) const
{
    auto clone = std::make_unique<GVAnimTrack>();
    clone->property = property ? property->CloneFor(object) : nullptr;
    clone->keys = keys;
    clone->relative = relative;
    clone->name = name;
    return clone;
}
