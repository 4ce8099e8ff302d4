#pragma once

#include "core/str.h"
#include "core/vector.h"
#include "model3d/quat.h"
#include "render/animation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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

    // Builds the animation a message describes and publishes it under "<container><<name>>". Each
    // channel takes as many keys as it has rotations; translations and scales past that count stay
    // zero and are never sampled.
    static std::shared_ptr<TAnimation> CreateFromProto(const str& containerName,
                                                       const KvProtoBuf::SkeletalAnimation& message);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    bool Load() override;

    float GetDuration() const override { return mDuration; }
    // Name, duration and, per channel, one rotation, translation and scale for each key.
    void ToProto(KvProtoBuf::SkeletalAnimation& message) const override;
    // The time is clamped to [0, duration]. The first channel of the name answers; one without
    // keys answers false. Between two keys the rotation is slerped and translation and scale are
    // mixed linearly.
    bool Sample(const str& channelName, float time, TQuat& rotation, TVec3& translation,
                TVec3& scale) const override;
    // Sample of the channel at a position of GetChannels(), for callers that look a name up once
    // and sample it every frame; false for a position past the channels.
    // Inline: skeletons call it for every bone and layer of every frame.
    inline bool SampleChannel(size_t channel, float time, TQuat& rotation, TVec3& translation,
                              TVec3& scale) const;
    // Position of the first channel of the name, or -1.
    int32_t FindChannelIndex(const str& channelName) const;
    // Key count over duration; 0 when the duration is not a positive finite number.
    float GetKeyRate() const override;

    // The rotation count of the first channel with at least two keys, else 0. It spaces the keys
    // of every channel alike.
    uint32_t GetKeyCount() const;

    const std::vector<TAnimationChannel>& GetChannels() const { return mChannels; }

private:
    // The first channel of each name, by open addressing over a power-of-two table: skeletons ask
    // once per bone and frame, and a general map's hashing and division cost more than the
    // interpolation they serve.
    struct TChannelSlot
    {
        // The name's first and last eight bytes (zero-padded when shorter): equal names of up to 16
        // bytes need no further comparison.
        uint64_t head = 0;
        uint64_t tail = 0;
        const char* name = nullptr; // the channel's own name bytes; null for an empty slot
        uint32_t length = 0;
        uint32_t channel = 0;
    };

    // The slot holding the name, or the empty slot that ends its chain.
    const TChannelSlot& FindSlot(const char* bytes, uint32_t length) const;

    std::vector<TAnimationChannel> mChannels;
    float mDuration;
    float mKeyRate;
    std::vector<TChannelSlot> mChannelSlots;
    uint32_t mSlotMask = 0;
    uint32_t mSlotShift = 63;
};

inline bool TSkeletalAnimation::SampleChannel(size_t channelIndex, float time, TQuat& rotation,
                                              TVec3& translation, TVec3& scale) const
{
    if (channelIndex >= mChannels.size()) return false;
    const TAnimationChannel& channel = mChannels[channelIndex];
    const size_t n = channel.rotations.size();
    if (n == 0) return false;

    float t = time < mDuration ? time : mDuration;
    t = t > 0.0f ? t : 0.0f;
    // Clamped as a float, so no time or rate turns into an integer it cannot hold.
    float f = mKeyRate * t;
    const float last = float(n - 1);
    if (!(f > 0.0f)) f = 0.0f;
    if (f > last) f = last;
    const size_t i = size_t(f);
    const size_t j = std::min(i + 1, n - 1);
    if (i == j)
    {
        rotation = channel.rotations[i];
        translation = channel.translations[i];
        scale = channel.scales[i];
        return true;
    }
    const float a = f - float(i);
    rotation = QuatSlerp(channel.rotations[i], channel.rotations[j], a);
    translation = channel.translations[i] * (1.0f - a) + channel.translations[j] * a;
    scale = channel.scales[i] * (1.0f - a) + channel.scales[j] * a;
    return true;
}

} // namespace KV50
