/*
 * Builds, saves and samples skeletal animations whose channels are looked up by bone name. The
 * constructor pads each channel's translations and scales to its rotation count. It then fills an
 * open-addressed slot table that maps each distinct name to its first channel, and derives the key
 * rate from the key count and duration; later calls only read this state. CreateFromProto copies a
 * message into that constructor and publishes the result with the asset manager, and ToProto
 * writes it back. Sample and FindChannelIndex both go through FindSlot, which probes the table
 * with the same NameKey the constructor stored.
 */
#include "model3d/skeletal_animation.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/skeletalanimation.pb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace KV50
{
namespace
{

// The parts of a name that the slot table compares before any byte-by-byte comparison, and the
// hash whose top bits choose the first slot.
struct TNameKey
{
    uint64_t head = 0;
    uint64_t tail = 0;
    uint64_t hash = 0;
};

// The first and last eight bytes of a name and a hash mixing them with its length; names that
// differ only further inside share a slot chain, which costs only comparisons.
TNameKey NameKey(const char* bytes, size_t length)
{
    TNameKey key;
    // From eight bytes up, head and tail overlap for names shorter than 16: for a 10-byte name,
    // tail holds bytes 2 to 9.
    if (length >= 8)
    {
        std::memcpy(&key.head, bytes, 8);
        std::memcpy(&key.tail, bytes + length - 8, 8);
    }
    else
    {
        // Shorter names are packed byte by byte with the first byte lowest and the rest zero, and
        // tail stays 0. The length compared in FindSlot keeps "ab" apart from "ab" followed by a
        // zero byte.
        for (size_t i = 0; i < length; ++i)
            key.head |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    }
    // One multiplication: its high bits, which pick the slot, depend on every input bit.
    key.hash = (key.tail ^ (key.head * 0x9E3779B97F4A7C15ull) ^ length) * 0xBF58476D1CE4E5B9ull;
    return key;
}

} // namespace

// ---- T3dAnimation -----------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(T3dAnimation)

bool T3dAnimation::IsKindOf(const void* classToken) const
{
    // Matches this class's own token, else defers to TAnimation's chain; a null token never
    // matches here.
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
    // At most a quarter full, so most names find their slot at the first look.
    size_t slots = 2;
    // With 3 channels the table grows 2, 4, 8, 16 and stops at 16 ≥ 12. With none it stays at 2
    // empty slots, so every lookup ends at an empty slot and answers -1.
    while (slots < 4 * mChannels.size())
        slots *= 2;
    mChannelSlots.resize(slots);
    mSlotMask = uint32_t(slots - 1);
    // The top log2(slots) bits of the hash pick the first slot: 16 slots give a shift of 60.
    mSlotShift = uint32_t(64 - std::countr_zero(slots));
    for (size_t i = 0; i < mChannels.size(); ++i)
    {
        const char* name = mChannels[i].name.CStr();
        const uint32_t length = uint32_t(mChannels[i].name.ByteLength());
        // FindSlot runs on the half-filled table and returns either an earlier entry of the same
        // name or the empty slot where this name belongs.
        const TChannelSlot& found = FindSlot(name, length);
        // A later channel of the same name never answers.
        if (found.name != nullptr) continue;
        const TNameKey key = NameKey(name, length);
        // FindSlot hands back a const reference, so the slot is rewritten through its index in the
        // table. The stored name points at the bytes of the channel's own name inside mChannels.
        mChannelSlots[size_t(&found - mChannelSlots.data())] =
            TChannelSlot{key.head, key.tail, name, length, uint32_t(i)};
    }

    // A missing duration reads as 0 and single-key animations have no length: a rate of 0 then
    // holds every channel on its first key instead of dividing by zero.
    const uint32_t keyCount = GetKeyCount();
    // Example: 30 keys over a duration of 1 give a rate of 30, so time 0.5 lands exactly on key 15
    // and the last key is reached at 29/30.
    mKeyRate = std::isfinite(mDuration) && mDuration > 0.0f ? float(keyCount) / mDuration : 0.0f;
    // A tiny positive duration can still make the division overflow to infinity.
    if (!std::isfinite(mKeyRate)) mKeyRate = 0.0f;
    SetLoadState(kAssetLoaded);
}

std::shared_ptr<TAnimation> TSkeletalAnimation::CreateFromProto(const str& containerName,
                                                                const KvProtoBuf::SkeletalAnimation& message)
{
    std::vector<TAnimationChannel> channels(size_t(message.channels_size()));
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const KvProtoBuf::SkeletalAnimation_AnimationChannel& source = message.channels(int(c));
        TAnimationChannel& channel = channels[c];
        channel.name = str(source.name().c_str());
        const int keys = source.rotations_size();
        // Rotations set the key count. Translations and scales are sized to their own counts, so
        // shorter lists are padded by the constructor and entries past the key count are never
        // filled here.
        channel.rotations.resize(size_t(keys));
        channel.translations.resize(size_t(source.translations_size()));
        channel.scales.resize(size_t(source.scales_size()));
        for (int i = 0; i < keys; ++i)
        {
            Vec4FromProto(source.rotations(i).value(), &channel.rotations[size_t(i)]);
            if (i < source.translations_size())
                Vec3FromProto(source.translations(i), &channel.translations[size_t(i)]);
            if (i < source.scales_size()) Vec3FromProto(source.scales(i), &channel.scales[size_t(i)]);
        }
    }
    const str name(message.name().c_str());
    auto animation = std::make_shared<TSkeletalAnimation>(name, std::move(channels), message.duration());
    // Without an asset manager the animation is still returned, only unpublished.
    if (TAssetManager* manager = TAssetManager::Get())
        manager->AddAsset(containerName + "<" + name + ">", animation, false);
    return animation;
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
    // The constructor already marked the asset loaded, so there is nothing to read; this only
    // reports that state.
    return IsLoaded();
}

void TSkeletalAnimation::ToProto(KvProtoBuf::SkeletalAnimation& message) const
{
    message.set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    message.set_duration(GetDuration());
    for (const TAnimationChannel& channel : mChannels)
    {
        KvProtoBuf::SkeletalAnimation_AnimationChannel* target = message.add_channels();
        target->set_name(channel.name.CStr(), size_t(channel.name.ByteLength()));
        // One translation and one scale per rotation: the constructor's padding makes both exist,
        // and entries past the rotation count are not written.
        for (size_t i = 0; i < channel.rotations.size(); ++i)
        {
            Vec4ToProto(channel.rotations[i], target->add_rotations()->mutable_value());
            Vec3ToProto(channel.translations[i], target->add_translations());
            Vec3ToProto(channel.scales[i], target->add_scales());
        }
    }
}

uint32_t TSkeletalAnimation::GetKeyCount() const
{
    for (const TAnimationChannel& channel : mChannels)
    {
        // Channels of one key or none are passed over, so a single-key channel does not freeze the
        // others. If no channel has two keys, the count is 0 and so is the rate.
        if (channel.rotations.size() >= 2) return uint32_t(channel.rotations.size());
    }
    return 0;
}

float TSkeletalAnimation::GetKeyRate() const
{
    return mKeyRate;
}

const TSkeletalAnimation::TChannelSlot& TSkeletalAnimation::FindSlot(const char* bytes, uint32_t length) const
{
    const TNameKey key = NameKey(bytes, length);
    // Probes forward and wraps at the table's end. The table is at most a quarter full, so an
    // empty slot always ends the loop.
    for (uint32_t slot = uint32_t(key.hash >> mSlotShift);; slot = (slot + 1) & mSlotMask)
    {
        const TChannelSlot& entry = mChannelSlots[slot];
        if (entry.name == nullptr) return entry;
        // Names of up to 16 bytes are fully covered by head, tail and length. A longer name also
        // compares the middle bytes that head and tail leave out: for 20 bytes, bytes 8 to 11.
        if (entry.length == length && entry.head == key.head && entry.tail == key.tail &&
            (length <= 16 || std::memcmp(entry.name + 8, bytes + 8, length - 16) == 0))
            return entry;
    }
}

int32_t TSkeletalAnimation::FindChannelIndex(const str& channelName) const
{
    const TChannelSlot& slot = FindSlot(channelName.CStr(), uint32_t(channelName.ByteLength()));
    // A hit is the first channel of the name, since later duplicates were never stored.
    return slot.name == nullptr ? -1 : int32_t(slot.channel);
}

bool TSkeletalAnimation::Sample(const str& channelName, float time, TQuat& rotation, TVec3& translation,
                                TVec3& scale) const
{
    const TChannelSlot& slot = FindSlot(channelName.CStr(), uint32_t(channelName.ByteLength()));
    // An unknown name returns false with the outputs untouched; a known one defers to
    // SampleChannel.
    return slot.name != nullptr && SampleChannel(slot.channel, time, rotation, translation, scale);
}

} // namespace KV50
