#include "model3d/skeletal_animation.h"

#include "core/class_kind.h"

#include <algorithm>
#include <cmath>

namespace KV50
{
namespace
{

std::string_view Bytes(const str& text)
{
    return std::string_view(text.CStr(), size_t(text.ByteLength()));
}

} // namespace

// ---- T3dAnimation -----------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(T3dAnimation)

bool T3dAnimation::IsKindOf(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || TAnimation::IsKindOf(classToken);
}

bool T3dAnimation::IsKindOfClass(const void* classToken) const
{
    return IsKindOf(classToken);
}

// ---- TSkeletalAnimation -----------------------------------------------------------------------

TSkeletalAnimation::TSkeletalAnimation(const str& name, std::vector<TAnimationChannel> channels,
                                       float duration)
    : T3dAnimation(name), mChannels(std::move(channels)), mDuration(duration)
{
    // Sampling and saving read translation and scale i for every rotation i.
    for (TAnimationChannel& channel : mChannels)
    {
        const size_t keys = channel.rotations.size();
        if (channel.translations.size() < keys) channel.translations.resize(keys, TVec3(0.0f, 0.0f, 0.0f));
        if (channel.scales.size() < keys) channel.scales.resize(keys, TVec3(1.0f, 1.0f, 1.0f));
    }
    for (size_t i = 0; i < mChannels.size(); ++i)
        mChannelIndex.emplace(Bytes(mChannels[i].name), i);

    // A missing duration reads as 0 and single-key animations have no length: a rate of 0 then
    // holds every channel on its first key instead of dividing by zero.
    const uint32_t keyCount = GetKeyCount();
    mKeyRate = std::isfinite(mDuration) && mDuration > 0.0f ? float(keyCount) / mDuration : 0.0f;
    if (!std::isfinite(mKeyRate)) mKeyRate = 0.0f;
    SetLoadState(kAssetLoaded);
}

KV_DEFINE_CLASS_ID(TSkeletalAnimation)

const char* TSkeletalAnimation::GetClassName() const
{
    return "TSkeletalAnimation";
}

bool TSkeletalAnimation::IsKindOf(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || T3dAnimation::IsKindOf(classToken);
}

bool TSkeletalAnimation::IsKindOfClass(const void* classToken) const
{
    return IsKindOf(classToken);
}

bool TSkeletalAnimation::Load()
{
    return IsLoaded();
}

uint32_t TSkeletalAnimation::GetKeyCount() const
{
    for (const TAnimationChannel& channel : mChannels)
    {
        if (channel.rotations.size() >= 2) return uint32_t(channel.rotations.size());
    }
    return 0;
}

float TSkeletalAnimation::GetKeyRate() const
{
    return mKeyRate;
}

const TAnimationChannel* TSkeletalAnimation::FindChannel(const str& name) const
{
    auto found = mChannelIndex.find(Bytes(name));
    return found == mChannelIndex.end() ? nullptr : &mChannels[found->second];
}

bool TSkeletalAnimation::Sample(const str& channelName, float time, TQuat& rotation, TVec3& translation,
                                TVec3& scale) const
{
    float t = time < mDuration ? time : mDuration;
    t = t > 0.0f ? t : 0.0f;

    const TAnimationChannel* channel = FindChannel(channelName);
    if (channel == nullptr) return false;
    const size_t n = channel->rotations.size();
    if (n == 0) return false;
    if (n == 1)
    {
        rotation = channel->rotations[0];
        translation = channel->translations[0];
        scale = channel->scales[0];
        return true;
    }

    // Clamped as a float, so no time or rate turns into an integer it cannot hold.
    float f = mKeyRate * t;
    const float last = float(n - 1);
    if (!(f > 0.0f)) f = 0.0f;
    if (f > last) f = last;
    const size_t i = size_t(f);
    const size_t j = std::min(i + 1, n - 1);
    if (i == j)
    {
        rotation = channel->rotations[i];
        translation = channel->translations[i];
        scale = channel->scales[i];
        return true;
    }
    const float a = f - float(i);
    rotation = QuatSlerp(channel->rotations[i], channel->rotations[j], a);
    translation = channel->translations[i] * (1.0f - a) + channel->translations[j] * a;
    scale = channel->scales[i] * (1.0f - a) + channel->scales[j] * a;
    return true;
}

} // namespace KV50
