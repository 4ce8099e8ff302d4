// The sound manager and the sound assets: names and options, loading through the asset manager,
// volumes, the three kinds of pause, stopping by group and by sound, the dead-owner rule and the
// notification queue.

#include "core/asset_manager.h"
#include "core/clock.h"
#include "core/settings.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_instance_data.h"
#include "media/sound/sound_manager.h"
#include "support/sound_rig.h"

#include <gtest/gtest.h>

namespace KV50
{
namespace
{

using KV50::Test::TPcm;
using KV50::Test::TSoundRig;

// Stereo PCM of the given number of frames, every sample 1000.
TPcm Loud(size_t frames)
{
    return TPcm(frames * 2, 1000);
}

// Whether the instance's output is heard now: its buffer plays at some level.
bool Audible(const std::shared_ptr<TSoundInstance>& instance)
{
    TSoundBuffer* buffer = instance->GetOutput().GetBuffer();
    uint32_t status = 0;
    int32_t volume = kSoundVolumeMin;
    buffer->GetStatus(&status);
    buffer->GetVolume(&volume);
    // Both conditions count, so a buffer that runs at kSoundVolumeMin is not heard.
    return (status & kSoundStatusPlaying) != 0 && volume > kSoundVolumeMin;
}

// Each test has a fresh rig with two 30000-frame tones loaded: the effect in group 0 and the music
// in group 1.
class SoundManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.AddPcm("sfx/click.pcm", Loud(30000));
        rig.AddPcm("music/theme.pcm", Loud(30000));
        effect = rig.Load("sfx/click.pcm?group=0");
        music = rig.Load("music/theme.pcm?group=1");
    }

    TSoundManager& Manager() { return rig.Manager(); }

    TSoundRig rig;
    std::shared_ptr<TSound> effect;
    std::shared_ptr<TSound> music;
};

// Options follow the name after '?', separated by commas: group=N sets the group and inmemory
// keeps the sound in memory. Without them the group is 0, and a name without an extension resolves
// to the .ogg file.
TEST_F(SoundManagerTest, NamesCarryGroupAndMemoryOptionsAndDifferentOptionsAreDifferentSounds)
{
    rig.AddSoundFile("tone_1500ms.ogg", "audio/sfx/typing.ogg");
    struct TCase
    {
        const char* name;
        int32_t group;
        bool inMemory;
    };
    const TCase cases[] = {
        {"audio/sfx/typing.ogg?group=0", 0, false}, {"audio/sfx/typing.ogg?group=1", 1, false},
        {"audio/sfx/typing.ogg?inmemory", 0, true}, {"audio/sfx/typing.ogg?group=2,inmemory", 2, true},
        {"audio/sfx/typing.ogg", 0, false},         {"audio/sfx/typing", 0, false},
    };
    std::vector<std::shared_ptr<TSound>> sounds;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each option set yields its own sound object for the same file, and asking again by the
        // same full name returns the cached one.
        std::shared_ptr<TSound> sound = TSound::GetSound(c.name);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetGroup(), c.group);
        EXPECT_EQ(sound->IsInMemory(), c.inMemory);
        EXPECT_EQ(sound->GetFileName(), str("audio/sfx/typing.ogg"));
        EXPECT_EQ(TSound::GetSound(c.name), sound) << "cached under its full name";
        for (const auto& other : sounds)
            EXPECT_NE(other, sound);
        sounds.push_back(sound);
    }
    // An empty name and a missing file both give null, and the missing file leaves nothing in the
    // log.
    EXPECT_FALSE(TSound::GetSound(""));
    EXPECT_FALSE(TSound::GetSound("audio/sfx/missing.ogg?group=1"));
    EXPECT_EQ(rig.CountInLog("missing"), 0) << "a missing file is not logged";

    // The asset manager hands sound files to the sound asset.
    TAssetPtr asset = TAssetManager::Get()->LoadAsset("audio/sfx/typing.ogg?group=3", true);
    std::shared_ptr<TSound> loaded = TAsset::AsSound<TSound>(asset);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetGroup(), 3);
    EXPECT_TRUE(loaded->IsLoaded());
    // The 1.5 s tone, to within a tenth of a millisecond.
    EXPECT_NEAR(loaded->GetLength(), 1.5f, 1e-4f);
}

// The first Play tries to decode, fails and marks the sound failed. The second Play does not try
// again, so the loader message is logged once and no instance exists.
TEST_F(SoundManagerTest, ASoundThatCannotBeDecodedPlaysNothingAndSaysSoOnce)
{
    rig.AddAsset("sfx/broken.ogg", "OggS but nothing after it");
    std::shared_ptr<TSound> broken = TSound::GetSound("sfx/broken.ogg");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->Play());
    EXPECT_TRUE(broken->IsFailed());
    EXPECT_FALSE(broken->Play());
    EXPECT_EQ(broken->GetLength(), 0.0f);
    EXPECT_EQ(rig.CountInLog("TSound Loader: No valid sound file found: sfx/broken.ogg"), 1);
    EXPECT_EQ(Manager().GetInstanceCount(), 0u);
}

// Group volumes multiply the global volume: 0.5 × 0.8 = 0.4 for group 1. Group -1 and the unset
// group 7 both give the global 0.5.
TEST_F(SoundManagerTest, GroupVolumesMultiplyTheGlobalVolume)
{
    Manager().SetGlobalVolume(0.5f);
    Manager().SetGroupVolume(1, 0.8f);
    EXPECT_FLOAT_EQ(Manager().GetGroupVolume(-1), 0.5f);
    EXPECT_FLOAT_EQ(Manager().GetGroupVolume(1), 0.4f);
    EXPECT_FLOAT_EQ(Manager().GetGroupVolume(7), 0.5f);
    EXPECT_FLOAT_EQ(Manager().GetEffectiveVolume(1), 0.4f);

    auto sfx = effect->Play(true);
    auto theme = music->Play(true);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));
    EXPECT_TRUE(Audible(theme));
    // The theme's buffer is silenced without waiting for an update.
    Manager().SetGroupVolume(1, 0);
    EXPECT_FALSE(Audible(theme)) << "silenced at once";
    rig.Step(10);
    EXPECT_FALSE(Audible(theme)) << "and on every later update";
    EXPECT_TRUE(Audible(sfx));

    // Muting through the global volume, as the game-state hub and the portal host do.
    const float saved = Manager().GetGroupVolume(-1);
    Manager().SetGlobalVolume(0);
    EXPECT_FALSE(Audible(sfx));
    Manager().SetGlobalVolume(saved);
    EXPECT_TRUE(Audible(sfx));
}

// The pause kinds are kept apart. The global pause is a flag, not a count, and a user pause
// outlives it. Lifting the pause on all groups (-1) also lifts the pause set on group 1 alone.
TEST_F(SoundManagerTest, UserGlobalAndGroupPausesCombine)
{
    auto sfx = effect->Play(true);
    auto theme = music->Play(true);
    rig.Step();

    // The global pause twice, lifted once: everything plays again.
    Manager().PauseAll(true);
    Manager().PauseAll(true);
    rig.Step();
    EXPECT_FALSE(Audible(sfx));
    EXPECT_FALSE(Audible(theme));
    Manager().PauseAll(false);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));
    EXPECT_TRUE(Audible(theme));

    // A user-paused sound stays silent when the global pause ends.
    sfx->Pause(true, 0);
    Manager().PauseAll(true);
    Manager().PauseAll(false);
    rig.Step();
    EXPECT_FALSE(Audible(sfx));
    EXPECT_TRUE(Audible(theme));
    sfx->Pause(false, 0);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));

    // Group pauses: one group, then all (-1).
    Manager().PauseByGroup(true, 1);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));
    EXPECT_FALSE(Audible(theme));
    Manager().PauseByGroup(true, -1);
    rig.Step();
    EXPECT_FALSE(Audible(sfx));
    Manager().PauseByGroup(false, -1);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));
    EXPECT_TRUE(Audible(theme));

    // By sound.
    Manager().PauseSound(true, music);
    rig.Step();
    EXPECT_FALSE(Audible(theme));
    EXPECT_TRUE(Audible(sfx));
    Manager().PauseSound(false, music);
    // A null sound pauses nothing here: the theme stays audible.
    Manager().PauseSound(true, nullptr);
    rig.Step();
    EXPECT_TRUE(Audible(theme));
}

// Started under the global pause, the instance is flagged globally paused and stays silent for
// five steps. What is captured from the sixth step on is one step at the tone's full level.
TEST_F(SoundManagerTest, ASoundStartedDuringTheGlobalPauseStartsWhenItEnds)
{
    Manager().PauseAll(true);
    auto sfx = effect->Play();
    EXPECT_TRUE(sfx->IsGloballyPaused());
    rig.Step(5);
    EXPECT_FALSE(Audible(sfx));
    Manager().PauseAll(false);
    rig.Step();
    EXPECT_TRUE(Audible(sfx));
    EXPECT_TRUE(rig.Captured(5 * TSoundRig::kStepFrames) == Loud(TSoundRig::kStepFrames));
}

// StopByGroup(0) stops both effect instances and leaves the theme. StopSound(music) then stops the
// theme, leaving only the new effect instance, and -1 stops that one too.
TEST_F(SoundManagerTest, StoppingByGroupSparesTheOtherGroupAndMinusOneStopsAll)
{
    auto sfx = effect->Play(true);
    auto theme = music->Play(true);
    auto sfx2 = effect->Play(true);
    rig.Step();
    Manager().StopByGroup(0);
    EXPECT_EQ(Manager().GetInstanceCount(), 1u);
    EXPECT_TRUE(sfx->IsStopped());
    EXPECT_TRUE(sfx2->IsStopped());
    EXPECT_FALSE(theme->IsStopped());
    rig.Step();
    EXPECT_TRUE(Audible(theme));
    EXPECT_FALSE(Audible(sfx));

    auto again = effect->Play(true);
    Manager().StopSound(music);
    EXPECT_EQ(Manager().GetInstanceCount(), 1u);
    EXPECT_TRUE(theme->IsStopped());
    Manager().StopByGroup(-1);
    EXPECT_EQ(Manager().GetInstanceCount(), 0u);

    // A stopped instance never plays again; a pause on it stops it at once.
    again->Pause(false, 0);
    rig.Step();
    EXPECT_FALSE(Audible(again));
}

// With warnondeadsound set, dropping the only outside reference to a sound leaves its instances
// without it. On the next update, the looping instance is killed with one log line, while the
// one-shot plays on.
TEST_F(SoundManagerTest, UnderWarnOnDeadSoundALoopingInstanceDiesWithItsSound)
{
    SetSetting("warnondeadsound", "1");
    rig.AddPcm("sfx/hum.pcm", Loud(30000));
    // No group option, so the sound is in group 0.
    std::shared_ptr<TSound> hum = rig.Load("sfx/hum.pcm");
    auto looping = hum->Play(true);
    auto oneShot = hum->Play(false);
    rig.Step();
    EXPECT_EQ(looping->GetSound(), hum);

    hum.reset();
    EXPECT_FALSE(looping->GetSound()) << "the instances only watched the sound";
    rig.Step();
    EXPECT_EQ(rig.CountInLog(":sfx/hum.pcm]::IsDonePlaying() notices no owner - calls Kill."), 1)
        << rig.Log();
    EXPECT_TRUE(looping->IsStopped());
    EXPECT_FALSE(oneShot->IsStopped()) << "a one-shot sound of group 0 plays to its end";
    EXPECT_EQ(Manager().GetInstanceCount(), 1u);
}

// Records each callback by name, in the order received.
class RecordingListener : public TSoundListener
{
public:
    void OnSegmentStarted(const std::shared_ptr<TSoundInstance>&) override { events.push_back("started"); }
    void OnTimeReached(const std::shared_ptr<TSoundInstance>&) override { events.push_back("time"); }
    std::vector<std::string> events;
};

// Each notification names an instance, a listener and a time in ms on the instance's play clock.
// Time 0 reaches OnSegmentStarted on the first pass; time 100 reaches OnTimeReached once 100 ms
// have been played.
TEST_F(SoundManagerTest, NotificationsWaitForTheirTimeOnThePlayClock)
{
    RecordingListener listener;
    auto sfx = effect->Play(true);
    Manager().PostNotification({sfx, &listener, 0});
    Manager().PostNotification({sfx, &listener, 100});
    Manager().PostNotification({sfx, nullptr, 0});
    Manager().ProcessNotifications();
    EXPECT_EQ(listener.events, std::vector<std::string>{"started"});

    rig.Time().Advance(60);
    Manager().ProcessNotifications();
    EXPECT_EQ(listener.events.size(), 1u) << "60 ms of 100: put back";
    // 60 ms played, then 100 ms paused that the play clock ignores, then 40 more: the notification
    // fires at 100 ms of play.
    sfx->Pause(true, 0);
    rig.Time().Advance(100);
    Manager().ProcessNotifications();
    EXPECT_EQ(listener.events.size(), 1u) << "the play clock stood still while paused";
    sfx->Pause(false, 0);
    rig.Time().Advance(40);
    Manager().ProcessNotifications();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "time"}));
    // A delivered notification is gone, so processing again adds nothing.
    Manager().ProcessNotifications();
    EXPECT_EQ(listener.events.size(), 2u);
}

} // namespace
} // namespace KV50
