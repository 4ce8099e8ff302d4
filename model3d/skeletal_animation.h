#pragma once

#include "core/str.h"
#include "core/vector.h"
#include "model3d/quat.h"
#include "render/animation.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace KV50
{

// The keys of one animated bone. Entry i of each list belongs to key i; the rotations set the
// key count.
struct TAnimationChannel
{
    str name; // the node id of the bone the channel drives
    std::vector<TQuat> rotations;
    std::vector<TVec3> translations;
    std::vector<TVec3> scales;
};

// Base of the 3D animations that skeletons sample per bone.
class T3dAnimation : public TAnimation
{
public:
    explicit T3dAnimation(const str& name) : TAnimation(name) {}

    static const void* ClassId();

    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // The pose of the channel of that name at the time. False, with the outputs untouched, when
    // the animation has no usable channel of that name.
    virtual bool Sample(const str& channelName, float time, TQuat& rotation, TVec3& translation,
                        TVec3& scale) const = 0;
    // Keys per second.
    virtual float GetKeyRate() const = 0;
};

// Channels of keys spread evenly over a duration: key k stands at k × duration / keyCount, so
// the last key is held for the final 1 / keyCount of it. Complete from construction and never
// changed afterwards, so any thread may sample it.
class TSkeletalAnimation : public T3dAnimation
{
public:
    // Each channel's translations and scales are completed to its rotation count, missing
    // translations with (0, 0, 0) and missing scales with (1, 1, 1).
    TSkeletalAnimation(const str& name, std::vector<TAnimationChannel> channels, float duration);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    bool Load() override;

    float GetDuration() const override { return mDuration; }
    // The time is clamped to [0, duration]. The first channel of the name answers; one without
    // keys answers false. Between two keys the rotation is slerped and translation and scale are
    // mixed linearly.
    bool Sample(const str& channelName, float time, TQuat& rotation, TVec3& translation,
                TVec3& scale) const override;
    // Key count over duration; 0 when the duration is not a positive finite number.
    float GetKeyRate() const override;

    // The rotation count of the first channel with at least two keys, else 0. It spaces the keys
    // of every channel alike.
    uint32_t GetKeyCount() const;

    const std::vector<TAnimationChannel>& GetChannels() const { return mChannels; }

private:
    const TAnimationChannel* FindChannel(const str& name) const;

    std::vector<TAnimationChannel> mChannels;
    float mDuration;
    float mKeyRate;
    // First channel of each name, keyed by the bytes of the channels' own names: skeletons ask
    // once per bone and frame.
    std::unordered_map<std::string_view, size_t> mChannelIndex;
};

} // namespace KV50
