// One instance's output on the virtual device: the attenuation, the fades, the half-by-half
// refill checked sample for sample, positions of copies sharing a streamed source, pause and
// resume, devices that are missing or failing.

#include "core/settings.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_instance_data.h"
#include "media/sound/sound_manager.h"
#include "support/sound_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KV50
{
namespace
{

using KV50::Test::TPcm;
using KV50::Test::TSoundRig;

int32_t VolumeOf(const std::shared_ptr<TSoundInstance>& instance)
{
    int32_t volume = 1;
    instance->GetOutput().GetBuffer()->GetVolume(&volume);
    return volume;
}

bool BufferPlays(const std::shared_ptr<TSoundInstance>& instance)
{
    uint32_t status = 0;
    instance->GetOutput().GetBuffer()->GetStatus(&status);
    return (status & kSoundStatusPlaying) != 0;
}

// A ramp that never repeats within 30000 frames, different on each side: a gap, a repeat or a
// swapped channel shows at once.
TPcm Ramp(size_t frames)
{
    TPcm samples(frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        samples[2 * i] = int16_t(int(i % 30000) - 15000);
        samples[2 * i + 1] = int16_t(15000 - int(i % 30000));
    }
    return samples;
}

// `count` frames of the sound repeated from its start.
TPcm Repeated(const TPcm& sound, size_t frames)
{
    TPcm out(frames * 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = sound[i % sound.size()];
    return out;
}

class SoundOutputTest : public testing::Test
{
protected:
    TSoundRig rig;
};

TEST_F(SoundOutputTest, VolumeFactorsBecomeAttenuationInHundredthsOfADecibel)
{
    rig.AddPcm("ramp.pcm", Ramp(1000));
    auto instance = rig.Load("ramp.pcm")->Play();
    ASSERT_TRUE(instance);
    const std::pair<float, int32_t> table[] = {{1.0f, 0},      {0.75f, -1250},          {0.5f, -2500},
                                               {0.01f, -4950}, {0.0f, kSoundVolumeMin}, {-0.5f, -7500}};
    for (const auto& [factor, volume] : table)
    {
        instance->SetVolume(factor);
        EXPECT_EQ(VolumeOf(instance), volume) << factor;
    }
}

TEST_F(SoundOutputTest, AStopFadeFallsLinearlyInThreadStepsThenSilencesAndStops)
{
    rig.AddPcm("ramp.pcm", Ramp(1000));
    auto instance = rig.Load("ramp.pcm")->Play(true);
    rig.Step();
    instance->Stop(1.0f);
    for (int step = 0; step <= 33; ++step)
    {
        rig.Step();
        EXPECT_NEAR(VolumeOf(instance), -step * 30 * 5, 1) << "step " << step;
        EXPECT_TRUE(BufferPlays(instance));
        EXPECT_FALSE(instance->GetOutput().IsDone());
    }
    rig.Step();
    EXPECT_EQ(VolumeOf(instance), kSoundVolumeMin);
    EXPECT_FALSE(BufferPlays(instance));
    EXPECT_TRUE(instance->GetOutput().IsDone());
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 1u);
    rig.Step();
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u) << "done instances leave at the next step";
}

TEST_F(SoundOutputTest, APauseFadeEndsPausedAndAResumeBeforeItsEndNeverStopsTheBuffer)
{
    rig.AddPcm("ramp.pcm", Ramp(1000));
    auto instance = rig.Load("ramp.pcm")->Play(true);
    rig.Step();

    instance->Pause(true, 0.3f);
    rig.Step(5);
    EXPECT_NEAR(VolumeOf(instance), -2000, 1) << "120 ms of 300";
    instance->Pause(false, 0.3f);
    rig.Step();
    EXPECT_EQ(VolumeOf(instance), kSoundVolumeMin) << "the fade-in starts from silence";
    EXPECT_TRUE(BufferPlays(instance));
    rig.Step(11);
    EXPECT_EQ(VolumeOf(instance), 0);

    instance->Pause(true, 0.3f);
    rig.Step(12);
    EXPECT_FALSE(BufferPlays(instance));
    EXPECT_FALSE(instance->GetOutput().IsDone());
    instance->Pause(false, 0);
    rig.Step();
    EXPECT_EQ(VolumeOf(instance), 0) << "a resume without fade is at full level at once";
    EXPECT_TRUE(BufferPlays(instance));
}

TEST_F(SoundOutputTest, ASoundPlaysSampleForSampleThenEndsAndLeavesTheSet)
{
    rig.AddSoundFile("tone_1500ms.ogg", "sounds/tone.ogg");
    const TPcm pcm = KV50::Test::DecodeOggFile(KV50::Test::SoundDataPath("tone_1500ms.ogg"));
    auto instance = rig.Load("sounds/tone.ogg")->Play();
    ASSERT_TRUE(instance);
    int steps = 0;
    while (rig.Manager().GetInstanceCount() > 0 && steps < 400)
    {
        rig.Step();
        ++steps;
    }
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u);
    EXPECT_TRUE(instance->IsDonePlaying());
    // Done once the silent half after the data has been reached: within two buffer halves after
    // the last sample.
    const double seconds = steps * 0.03;
    EXPECT_GT(seconds, 1.5 + 1.4);
    EXPECT_LT(seconds, 1.5 + 3.1);
    const size_t frames = pcm.size() / 2;
    EXPECT_TRUE(rig.Captured(0, frames) == pcm);
    const TPcm after = rig.Captured(frames);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), std::ptrdiff_t(after.size()))
        << "silence after the end";
}

TEST_F(SoundOutputTest, AShortLoopFillsEveryHalfWithoutGapsOrClicks)
{
    // 0.23 s: the loop restarts many times inside each half, and halves never end on a loop end.
    const TPcm loop = Ramp(10143);
    rig.AddPcm("loop.pcm", loop);
    auto instance = rig.Load("loop.pcm")->Play(true);
    rig.Step(250);
    const size_t frames = 250 * TSoundRig::kStepFrames;
    EXPECT_TRUE(rig.Captured() == Repeated(loop, frames));
    EXPECT_FALSE(instance->GetOutput().IsDone());
}

TEST_F(SoundOutputTest, TwoCopiesOfOneStreamedSoundKeepTheirOwnPositions)
{
    rig.AddSoundFile("tone_4s.ogg", "sounds/tone.ogg");
    const TPcm pcm = KV50::Test::DecodeOggFile(KV50::Test::SoundDataPath("tone_4s.ogg"));
    std::shared_ptr<TSound> sound = rig.Load("sounds/tone.ogg");
    auto first = sound->Play();
    rig.Step(37);
    auto second = sound->Play();
    rig.Step(120);

    const size_t offset = 37 * TSoundRig::kStepFrames;
    const TPcm captured = rig.Captured();
    ASSERT_EQ(captured.size(), 157 * TSoundRig::kStepFrames * 2);
    TPcm expected(captured.size(), 0);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        int sum = i < pcm.size() ? pcm[i] : 0;
        if (i >= offset * 2 && i - offset * 2 < pcm.size()) sum += pcm[i - offset * 2];
        expected[i] = int16_t(sum);
    }
    size_t firstDifference = 0;
    while (firstDifference < expected.size() && expected[firstDifference] == captured[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, expected.size()) << "first difference at sample " << firstDifference;
}

TEST_F(SoundOutputTest, PausedAndResumedPlaysOnFromExactlyWhereItStopped)
{
    const TPcm ramp = Ramp(200000);
    rig.AddPcm("ramp.pcm", ramp);
    auto instance = rig.Load("ramp.pcm")->Play();
    // Once well into the first half (the second is filled by then), and once in the second half.
    for (int pauseAt : {20, 30})
    {
        rig.Step(pauseAt);
        instance->Pause(true, 0);
        rig.Step(10);
        instance->Pause(false, 0);
    }
    rig.Step(60);
    // Without the silent stretches the capture is the sound itself.
    TPcm heard;
    const TPcm captured = rig.Captured();
    for (size_t frame = 0; frame < captured.size() / 2; ++frame)
    {
        const size_t step = frame / TSoundRig::kStepFrames;
        const bool paused = (step >= 20 && step < 30) || (step >= 60 && step < 70);
        if (!paused)
            heard.insert(heard.end(), captured.begin() + std::ptrdiff_t(2 * frame),
                         captured.begin() + std::ptrdiff_t(2 * frame + 2));
    }
    ASSERT_EQ(heard.size(), 110 * TSoundRig::kStepFrames * 2);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), ramp.begin()));
}

TEST_F(SoundOutputTest, PausedBeforeItsFirstRefillItStaysSilent)
{
    rig.AddPcm("ramp.pcm", Ramp(5000));
    auto instance = rig.Load("ramp.pcm")->Play(true);
    instance->Pause(true, 0);
    rig.Step(5);
    const TPcm captured = rig.Captured();
    EXPECT_EQ(std::count(captured.begin(), captured.end(), 0), std::ptrdiff_t(captured.size()));
    instance->Pause(false, 0);
    rig.Step(2);
    EXPECT_TRUE(rig.Captured(5 * TSoundRig::kStepFrames) == Repeated(Ramp(5000), 2 * TSoundRig::kStepFrames));
}

TEST_F(SoundOutputTest, AnEmptyLoopingSoundEndsInsteadOfHangingTheThread)
{
    rig.AddPcm("empty.pcm", {});
    auto instance = rig.Load("empty.pcm")->Play(true);
    ASSERT_TRUE(instance);
    rig.Step(200);
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u);
    EXPECT_TRUE(instance->GetOutput().IsDone());
}

TEST_F(SoundOutputTest, ALostBufferIsRestoredAndPlaysOn)
{
    rig.AddPcm("ramp.pcm", Ramp(200000));
    auto instance = rig.Load("ramp.pcm")->Play();
    rig.Step(10);
    rig.Device().LoseAllBuffers();
    rig.Step(3);
    const TPcm after = rig.Captured(11 * TSoundRig::kStepFrames);
    EXPECT_NE(std::count(after.begin(), after.end(), 0), std::ptrdiff_t(after.size()));
    rig.Step(300);
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u) << "and still ends";
}

TEST_F(SoundOutputTest, FailingDeviceCallsAreLoggedWithTheirLineAndPlayGoesOn)
{
    using TCall = TMixingSoundDevice::TCall;
    struct TCase
    {
        TCall call;
        const char* line;
    };
    const TCase cases[] = {
        {TCall::kCreateBuffer, "Line 128"}, {TCall::kGetPosition, "Line 305"},
        {TCall::kLock, "Line 387"},         {TCall::kUnlock, "Line 400"},
        {TCall::kPlay, "Line 408"},         {TCall::kGetStatus, "Line 479"},
        {TCall::kSetVolume, "Line 484"},
    };
    rig.AddPcm("ramp.pcm", Ramp(20000));
    std::shared_ptr<TSound> sound = rig.Load("ramp.pcm");
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        rig.Device().FailNextCall(c.call, SOUNDERR_GENERIC, 1);
        auto instance = sound->Play();
        ASSERT_TRUE(instance);
        rig.Step(3);
        EXPECT_EQ(
            rig.CountInLog(std::string("DX Error: SOUNDERR_GENERIC: The sound output failed for an "
                                       "unspecified reason. (0x88790001), File .\\soundinstancedata.cpp, ") +
                           c.line),
            1)
            << rig.Log();
        instance->Stop(0);
        rig.Step();
        EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u);
    }
}

TEST(SoundWithoutDeviceTest, TheMissingDeviceIsLoggedOnceAndTheGameGoesOn)
{
    TSoundRig rig(TSoundRig::TOutput::kNone);
    EXPECT_EQ(GetSoundDevice(), nullptr);
    EXPECT_EQ(rig.CountInLog("DX Error: SOUNDERR_NODRIVER"), 1);
    rig.AddPcm("ramp.pcm", Ramp(1000));
    std::shared_ptr<TSound> sound = rig.Load("ramp.pcm");
    auto first = sound->Play();
    auto second = sound->Play(true, 0.5f);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(rig.CountInLog("Warning: No DirectSound handle found. No sound device on system?"), 0)
        << "the start has said it";
    first->Pause(true, 0);
    rig.Manager().PauseAll(true);
    rig.Manager().SetGroupVolume(0, 0.5f);
    rig.Step(200);
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 2u) << "silent sounds end only when stopped";
    rig.Manager().StopByGroup(-1);
    rig.Step();
    EXPECT_EQ(rig.Manager().GetInstanceCount(), 0u);
}

} // namespace
} // namespace KV50
