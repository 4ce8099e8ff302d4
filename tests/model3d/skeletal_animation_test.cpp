// Skeletal animations: evenly spaced keys, clamped sampling with slerp and lerp, the key rate
// taken from the first multi-key channel, and defined answers for short or empty channels and
// for a missing, zero or broken duration.

#include "model3d/skeletal_animation.h"

#include "core/asset_manager.h"
#include "model3d/schema/skeletalanimation.pb.h"
#include "render/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace KV50
{
namespace
{

// Key k: a turn of k/10 of a quarter turn about z, translation (k, 0, 0), scale (1 + k, 1, 1).
TQuat RotationKey(int k)
{
    // sin and cos take the half angle. Key 5 gives an angle of π/8, which is a rotation of π/4,
    // half of a quarter turn.
    const float angle = float(M_PI) / 4.0f * float(k) / 10.0f;
    return TQuat(0, 0, std::sin(angle), std::cos(angle));
}

// All three lists get the same number of keys. Tests that want unequal lists edit them afterwards.
TAnimationChannel Channel(const char* name, int keys)
{
    TAnimationChannel channel;
    channel.name = name;
    for (int k = 0; k < keys; ++k)
    {
        channel.rotations.push_back(RotationKey(k));
        channel.translations.push_back(TVec3(float(k), 0, 0));
        channel.scales.push_back(TVec3(1.0f + float(k), 1, 1));
    }
    return channel;
}

struct Pose
{
    // This holds the return value of Sample.
    bool found = false;
    // These are filled with 9s so a test can tell that a failed sample wrote nothing into them.
    TQuat rotation{9, 9, 9, 9};
    TVec3 translation{9, 9, 9};
    TVec3 scale{9, 9, 9};
};

Pose SampleOf(const TSkeletalAnimation& animation, const char* name, float time)
{
    Pose pose;
    // Sample writes through the three references and returns whether a channel of that name was
    // found.
    pose.found = animation.Sample(name, time, pose.rotation, pose.translation, pose.scale);
    return pose;
}

// Compares the pose against keys i and j mixed by a. The rotation uses slerp and is compared on z
// and w only, since x and y are zero in every key. Translation x and scale x are mixed linearly.
void ExpectKeyMix(const Pose& pose, int i, int j, float a)
{
    ASSERT_TRUE(pose.found);
    const TQuat rotation = QuatSlerp(RotationKey(i), RotationKey(j), a);
    EXPECT_NEAR(rotation.z, pose.rotation.z, 1e-5f);
    EXPECT_NEAR(rotation.w, pose.rotation.w, 1e-5f);
    EXPECT_NEAR(float(i) * (1 - a) + float(j) * a, pose.translation.x, 1e-4f);
    EXPECT_NEAR(1.0f + float(i) * (1 - a) + float(j) * a, pose.scale.x, 1e-4f);
}

void ExpectKey(const Pose& pose, int k)
{
    ASSERT_TRUE(pose.found);
    // Equality is exact: a time that lands on a key, or is clamped to one, must return that key
    // unmixed.
    EXPECT_EQ(RotationKey(k), pose.rotation);
    EXPECT_EQ(TVec3(float(k), 0, 0), pose.translation);
    EXPECT_EQ(TVec3(1.0f + float(k), 1, 1), pose.scale);
}

// The key rate is the key count over the duration, 10 / 2.0 = 5 keys a second. A time maps to the
// position time × rate, which splits into a key and a fraction. For example, 1.1 s gives 5.5,
// which is keys 5 and 6 mixed at 0.5.
TEST(SkeletalAnimationTest, SamplesEvenlySpacedKeys)
{
    // The first channel has one key, so the ten-key channel sets the rate; the four-key channel
    // runs at that rate too and holds its last key from three tenths of the duration on.
    TSkeletalAnimation animation("walk", {Channel("still", 1), Channel("arm", 10), Channel("short", 4)},
                                 2.0f);
    // The one-key first channel is passed over, so the count comes from the first channel with
    // more than one key.
    EXPECT_EQ(10u, animation.GetKeyCount());
    EXPECT_FLOAT_EQ(5.0f, animation.GetKeyRate());

    struct Case
    {
        const char* channel;
        float time;
        int i, j;
        float a;
    };
    // Positions past the last key clamp. For arm, 1.9 s gives 9.5 and 3.0 s gives 15, and both
    // land on key 9. A negative time clamps to key 0. For short, 0.6 s is position 3, its last
    // key, and 1.8 s gives 9, which clamps to 3.
    const Case cases[] = {
        {"arm", 0.0f, 0, 0, 0.0f},   {"arm", 1.1f, 5, 6, 0.5f},   {"arm", 0.5f, 2, 3, 0.5f},
        {"arm", 1.9f, 9, 9, 0.0f},   {"arm", 3.0f, 9, 9, 0.0f},   {"arm", -1.0f, 0, 0, 0.0f},
        {"short", 0.3f, 1, 2, 0.5f}, {"short", 0.6f, 3, 3, 0.0f}, {"short", 1.8f, 3, 3, 0.0f},
        {"still", 0.0f, 0, 0, 0.0f}, {"still", 1.3f, 0, 0, 0.0f}, {"still", 5.0f, 0, 0, 0.0f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.channel) + " at " + std::to_string(test.time));
        const Pose pose = SampleOf(animation, test.channel, test.time);
        if (test.i == test.j)
            ExpectKey(pose, test.i);
        else
            ExpectKeyMix(pose, test.i, test.j, test.a);
    }
}

TEST(SkeletalAnimationTest, FirstChannelOfANameAnswersAndUnknownNamesWriteNothing)
{
    TAnimationChannel second = Channel("arm", 2);
    // Two channels share the name arm and differ only in their first translation, so the answer
    // shows which of them was taken.
    second.translations[0] = TVec3(100, 0, 0);
    TSkeletalAnimation animation("walk", {Channel("arm", 2), second}, 1.0f);
    // The result is 0, not 100: the earlier channel answers.
    EXPECT_EQ(TVec3(0, 0, 0), SampleOf(animation, "arm", 0.0f).translation);

    const Pose missing = SampleOf(animation, "leg", 0.5f);
    // An unknown name returns false and leaves all three outputs at their 9s.
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(TQuat(9, 9, 9, 9), missing.rotation);
    EXPECT_EQ(TVec3(9, 9, 9), missing.translation);
    EXPECT_EQ(TVec3(9, 9, 9), missing.scale);
    // Names compare byte for byte.
    EXPECT_FALSE(SampleOf(animation, "ARM", 0.5f).found);

    // Looked up once, sampled by position.
    EXPECT_EQ(0, animation.FindChannelIndex("arm"));
    EXPECT_EQ(-1, animation.FindChannelIndex("leg"));
    Pose byPosition;
    EXPECT_TRUE(
        animation.SampleChannel(1, 0.0f, byPosition.rotation, byPosition.translation, byPosition.scale));
    EXPECT_EQ(TVec3(100, 0, 0), byPosition.translation);
    // Index 2 is one past the last channel and is refused.
    EXPECT_FALSE(
        animation.SampleChannel(2, 0.0f, byPosition.rotation, byPosition.translation, byPosition.scale));
}

TEST(SkeletalAnimationTest, ManyNamesFindTheirChannels)
{
    // Long names that share their first and last eight bytes, short ones, and the empty name.
    std::vector<TAnimationChannel> channels;
    // Each channel's first translation is set to its own index i. The check below goes by
    // FindChannelIndex alone.
    for (int i = 0; i < 300; ++i)
    {
        const std::string middle = std::to_string(i);
        // In thirds, these are long names differing only in their middle digits, bare numbers, and
        // numbers prefixed with n.
        const std::string name = i % 3 == 0   ? "Bip01_Spine_" + middle + "_Bone_Node_End"
                                 : i % 3 == 1 ? middle
                                              : "n" + middle;
        channels.push_back(Channel(name.c_str(), 2));
        channels.back().translations[0] = TVec3(float(i), 0, 0);
    }
    channels.push_back(Channel("", 2));
    TSkeletalAnimation animation("many", channels, 1.0f);
    for (size_t i = 0; i < channels.size(); ++i)
    {
        SCOPED_TRACE(channels[i].name.CStr());
        // Each of the 301 names must give back exactly its own index. No name repeats, so the
        // first match is the only match.
        EXPECT_EQ(int32_t(i), animation.FindChannelIndex(channels[i].name));
    }
    // This has the same prefix and suffix as the long names, but a number none of them uses.
    EXPECT_EQ(-1, animation.FindChannelIndex("Bip01_Spine_9999_Bone_Node_End"));
    // This is a prefix shared by a hundred names and matches none of them in full.
    EXPECT_EQ(-1, animation.FindChannelIndex("Bip01_Spine_"));
}

TEST(SkeletalAnimationTest, ShortAndEmptyChannelsGiveDefinedPoses)
{
    // Three rotations but one translation and no scales: the missing translations stand still
    // and the missing scales keep the size.
    TAnimationChannel shortLists;
    shortLists.name = "short";
    shortLists.rotations = {RotationKey(0), RotationKey(1), RotationKey(2)};
    shortLists.translations = {TVec3(4, 5, 6)};
    // More translations than rotations: the surplus is kept and never sampled.
    TAnimationChannel surplus = Channel("surplus", 2);
    surplus.translations.push_back(TVec3(50, 0, 0));
    TAnimationChannel empty;
    empty.name = "empty";
    empty.translations = {TVec3(1, 2, 3)};
    // The rate comes from shortLists, the first channel with more than one key. Its 3 keys over
    // 3.0 s give a rate of 1, so time 3.0 is position 3 and clamps to key 2.
    TSkeletalAnimation animation("a", {shortLists, surplus, empty}, 3.0f);

    const TAnimationChannel& completed = animation.GetChannels()[0];
    // The constructor pads translations and scales out to the rotation count.
    ASSERT_EQ(3u, completed.translations.size());
    ASSERT_EQ(3u, completed.scales.size());
    const Pose last = SampleOf(animation, "short", 3.0f);
    ASSERT_TRUE(last.found);
    EXPECT_EQ(RotationKey(2), last.rotation);
    EXPECT_EQ(TVec3(0, 0, 0), last.translation);
    // Reading key 2 shows the padding: translations are padded with the zero vector and scales
    // with (1, 1, 1).
    EXPECT_EQ(TVec3(1, 1, 1), last.scale);
    // The one translation that was given stays at key 0.
    EXPECT_EQ(TVec3(4, 5, 6), SampleOf(animation, "short", 0.0f).translation);

    // Lists longer than the rotations are not cut.
    EXPECT_EQ(3u, animation.GetChannels()[1].translations.size());
    // Two rotations make key 1 the last key, so the third translation is never reached.
    ExpectKey(SampleOf(animation, "surplus", 3.0f), 1);

    // A channel without rotation keys has no pose to give.
    const Pose none = SampleOf(animation, "empty", 1.0f);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(TVec3(9, 9, 9), none.translation);
}

TEST(SkeletalAnimationTest, DurationsWithoutALengthHoldTheFirstKey)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string name;
        float duration;
        float time;
    };
    // Every case leaves no usable rate. These are a zero, negative or NaN duration, an infinite
    // duration, a rate of 10 / 1e-40 that overflows float, and a NaN time with a zero duration.
    const Case cases[] = {
        {"zero duration", 0.0f, 0.5f}, {"negative duration", -2.0f, 1.0f}, {"not a number", nan, 1.0f},
        {"infinite", inf, 1e30f},      {"rate overflows", 1e-40f, 1e-40f}, {"time not a number", 0.0f, nan},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        TSkeletalAnimation animation("a", {Channel("arm", 10)}, test.duration);
        // The rate reads 0 in each case, never infinite or NaN, and any time gives key 0.
        EXPECT_EQ(0.0f, animation.GetKeyRate());
        ExpectKey(SampleOf(animation, "arm", test.time), 0);
    }

    // Time not a number with a real duration clamps to the end.
    TSkeletalAnimation timed("a", {Channel("arm", 10)}, 2.0f);
    // A NaN time with a rate of 5 lands on the last key, 9, not the first.
    ExpectKey(SampleOf(timed, "arm", nan), 9);
    // No channel with two keys: no rate either.
    TSkeletalAnimation still("a", {Channel("arm", 1), Channel("leg", 0)}, 2.0f);
    // There is one key and zero keys, so no channel has two, and the count is 0 as well as the
    // rate.
    EXPECT_EQ(0u, still.GetKeyCount());
    EXPECT_EQ(0.0f, still.GetKeyRate());
    // The single key is still returned at any time.
    ExpectKey(SampleOf(still, "arm", 1.5f), 0);
}

void SetVec3(KvProtoBuf::Vec3* v, float x, float y, float z)
{
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
}

TEST(SkeletalAnimationTest, BuiltFromAMessageAndSavedBack)
{
    // The manager lives for the whole test. The created asset is found in it under the path
    // followed by the animation name in angle brackets.
    TAssetManager manager;
    KvProtoBuf::SkeletalAnimation message;
    message.set_name("wave");
    message.set_duration(1.0f);
    // Two keys, but three translations and one scale.
    KvProtoBuf::SkeletalAnimation_AnimationChannel* arm = message.add_channels();
    arm->set_name("arm_node");
    for (int k = 0; k < 2; ++k)
    {
        KvProtoBuf::Vec4* q = arm->add_rotations()->mutable_value();
        const TQuat key = RotationKey(k);
        q->set_x(key.x);
        q->set_y(key.y);
        q->set_z(key.z);
        q->set_w(key.w);
    }
    for (int k = 0; k < 3; ++k)
        SetVec3(arm->add_translations(), float(k + 1), 0, 0);
    SetVec3(arm->add_scales(), 2, 2, 2);
    // A rotation without its value reads as the zero quaternion.
    KvProtoBuf::SkeletalAnimation_AnimationChannel* still = message.add_channels();
    // This channel has no name, and its one rotation has no value.
    still->add_rotations();

    // CreateFromProto returns the base TAnimation, and the static cast below relies on it being a
    // TSkeletalAnimation.
    std::shared_ptr<TAnimation> built = TSkeletalAnimation::CreateFromProto("models/robot", message);
    ASSERT_TRUE(built);
    EXPECT_EQ(built, manager.GetAsset("models/robot<wave>"));
    auto animation = std::static_pointer_cast<TSkeletalAnimation>(built);
    const TAnimationChannel& channel = animation->GetChannels()[0];
    EXPECT_EQ((std::vector<TVec3>{TVec3(1, 0, 0), TVec3(2, 0, 0), TVec3(0, 0, 0)}), channel.translations);
    // The single scale is padded out to the two keys with (1, 1, 1).
    EXPECT_EQ((std::vector<TVec3>{TVec3(2, 2, 2), TVec3(1, 1, 1)}), channel.scales);
    // A rotation with no value becomes the all-zero quaternion, not the identity.
    EXPECT_EQ(TQuat(0, 0, 0, 0), animation->GetChannels()[1].rotations[0]);
    // A channel with no name reads back as the empty name.
    EXPECT_EQ(str(""), animation->GetChannels()[1].name);
    // The two rotation keys set the count, even though the translations run longer.
    EXPECT_EQ(2u, animation->GetKeyCount());

    // The rate is 2 / 1.0 = 2, so time 1.0 is position 2, which clamps to key 1. That key gives
    // translation (2, 0, 0) and the padded scale.
    Pose pose = SampleOf(*animation, "arm_node", 1.0f);
    ASSERT_TRUE(pose.found);
    EXPECT_EQ(TVec3(2, 0, 0), pose.translation);
    EXPECT_EQ(TVec3(1, 1, 1), pose.scale);

    KvProtoBuf::SkeletalAnimation saved;
    // Each list is written at the key count of two, so the third translation is not saved.
    animation->ToProto(saved);
    EXPECT_EQ("wave", saved.name());
    EXPECT_EQ(1.0f, saved.duration());
    ASSERT_EQ(2, saved.channels_size());
    EXPECT_EQ("arm_node", saved.channels(0).name());
    ASSERT_EQ(2, saved.channels(0).rotations_size());
    ASSERT_EQ(2, saved.channels(0).translations_size());
    ASSERT_EQ(2, saved.channels(0).scales_size());
    EXPECT_EQ(RotationKey(1).w, saved.channels(0).rotations(1).value().w());
    EXPECT_EQ(1.0f, saved.channels(0).scales(1).y());
    // The unnamed channel is saved with its name marked present, and the whole saved message
    // passes IsInitialized.
    EXPECT_TRUE(saved.channels(1).has_name());
    EXPECT_TRUE(saved.IsInitialized());
}

TEST(SkeletalAnimationTest, AMissingDurationHoldsTheFirstKey)
{
    KvProtoBuf::SkeletalAnimation message;
    message.set_name("pose");
    KvProtoBuf::SkeletalAnimation_AnimationChannel* arm = message.add_channels();
    arm->set_name("arm");
    for (int k = 0; k < 3; ++k)
    {
        // Each rotation is the identity via w = 1, and the translations run 0, 1 and 2 along x.
        arm->add_rotations()->mutable_value()->set_w(1);
        SetVec3(arm->add_translations(), float(k), 0, 0);
        SetVec3(arm->add_scales(), 1, 1, 1);
    }
    // No duration is set, so the animation's duration is 0 and, as with a zero duration, so is its
    // rate.
    std::shared_ptr<TAnimation> built = TSkeletalAnimation::CreateFromProto("c", message);
    auto animation = std::static_pointer_cast<TSkeletalAnimation>(built);
    EXPECT_EQ(0.0f, animation->GetDuration());
    // Time 0.5 still gives key 0's translation.
    EXPECT_EQ(TVec3(0, 0, 0), SampleOf(*animation, "arm", 0.5f).translation);
}

TEST(SkeletalAnimationTest, IsALoadedThreeDimensionalAnimation)
{
    // This animation has no channels, and its duration is stored as given.
    TSkeletalAnimation animation("walk", {}, 1.5f);
    EXPECT_STREQ("TSkeletalAnimation", animation.GetClassName());
    EXPECT_EQ(str("walk"), animation.GetName());
    EXPECT_FLOAT_EQ(1.5f, animation.GetDuration());
    // Constructed directly, it already reports loaded, and Load still returns true.
    EXPECT_TRUE(animation.IsLoaded());
    EXPECT_TRUE(animation.Load());
    for (const void* token :
         {TSkeletalAnimation::ClassId(), T3dAnimation::ClassId(), TAnimation::ClassId(), TAsset::ClassId()})
    {
        // Every class on the chain, up to TAsset, answers both checks.
        EXPECT_TRUE(animation.IsKindOf(token));
        EXPECT_TRUE(animation.IsOwnKindOf(token));
    }
    // A sibling class's id and a null id both answer false.
    EXPECT_FALSE(animation.IsKindOf(T2dAnimation::ClassId()));
    EXPECT_FALSE(animation.IsKindOf(nullptr));
    // A new animation has no target.
    EXPECT_FALSE(animation.GetTarget());
}

} // namespace
} // namespace KV50
