// The sound thread beside the main thread: it feeds and drops instances on its own while the main
// thread plays, pauses, changes volumes and mixes; deleting the manager stops it first.

#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"
#include "support/sound_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace KV50
{
namespace
{

using KV50::Test::TSoundRig;

// Yields until the condition holds, for at most a few seconds of real time.
template <typename Condition> bool Eventually(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SoundThreadTest, WorksBesideTheMainThreadAndStopsFirstWhenTheManagerGoes)
{
    TSoundRig rig(TSoundRig::TOutput::kVirtual, TSoundManager::TThreadMode::kRun);
    rig.AddSoundFile("tone_4s.ogg", "sounds/tone.ogg");
    rig.AddPcm("loop.pcm", KV50::Test::TPcm(2 * 5000, 300));
    std::shared_ptr<TSound> streamed = rig.Load("sounds/tone.ogg?group=1");
    std::shared_ptr<TSound> loop = rig.Load("loop.pcm");
    EXPECT_TRUE(rig.Manager().IsThreadRunning());

    std::vector<std::shared_ptr<TSoundInstance>> playing;
    for (int round = 0; round < 40; ++round)
    {
        playing.push_back((round % 2 ? streamed : loop)->Play(true, round % 3 ? 0.0f : 0.1f));
        rig.Device().Advance(TSoundRig::kStepFrames);
        rig.Time().Advance(30);
        playing[size_t(round) / 2]->Pause(round % 4 < 2, 0);
        rig.Manager().SetGroupVolume(1, float(round % 5) / 4);
        rig.Manager().PauseAll(round % 7 == 0);
        if (round % 6 == 5) playing[size_t(round) / 3]->Stop(0.05f);
        rig.Manager().ProcessNotifications();
    }
    rig.Manager().PauseAll(false);

    // The thread, not this one, drops an instance stopped by its holder.
    auto last = playing.back();
    last->Stop(0);
    EXPECT_TRUE(Eventually([&] { return last->IsDonePlaying(); }));
    EXPECT_TRUE(Eventually([&] { return rig.Manager().GetInstanceCount() < playing.size(); }));

    rig.DestroyManager();
    EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
    EXPECT_EQ(GetSoundDevice(), nullptr);
    // Holders may keep their instances past the manager.
    for (const auto& instance : playing)
        instance->Pause(true, 0);
    playing.clear();
}

} // namespace
} // namespace KV50
