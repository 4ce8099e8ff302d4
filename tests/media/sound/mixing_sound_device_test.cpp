// The software mixer through the virtual output: conversion of rates and channels, volumes, the
// cursors the refill logic relies on, locks, lost buffers and injected failures.

#include "media/sound/output/virtual/virtual_sound_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV50
{
namespace
{

using TSamples = std::vector<int16_t>;

// Creates a 16-bit PCM buffer sized to exactly the given samples, two bytes each, then locks it
// whole, copies the samples in and unlocks it. A failed creation returns null after the EXPECT has
// recorded the failure.
std::unique_ptr<TSoundBuffer> MakeBuffer(TSoundDevice& device, uint16_t channels, uint32_t rate,
                                         const TSamples& samples)
{
    std::unique_ptr<TSoundBuffer> buffer;
    EXPECT_EQ(device.CreateBuffer(TSoundFormat::Pcm16(channels, rate), uint32_t(samples.size() * 2), &buffer),
              SOUND_OK);
    // Returns before Lock would be called on a null buffer; callers that ASSERT on the result then
    // end the test.
    if (!buffer) return nullptr;
    void* region = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(buffer->Lock(0, uint32_t(samples.size() * 2), &region, &bytes), SOUND_OK);
    std::memcpy(region, samples.data(), bytes);
    EXPECT_EQ(buffer->Unlock(region, bytes), SOUND_OK);
    return buffer;
}

// One conversion case: the format and volume of a single looping buffer, its samples, and the
// stereo output expected from it.
struct TMixCase
{
    const char* name;
    uint16_t channels;
    uint32_t rate;
    // Volume in hundredths of a decibel, as SetVolume takes it: 0 leaves samples unchanged, -602
    // is the -6 dB case, and kSoundVolumeMin gives silence.
    int32_t volume;
    TSamples input;
    // The first output frames, interleaved.
    TSamples expected;
};

TEST(MixingSoundDeviceTest, ConvertsRatesAndChannelsAndAppliesTheVolume)
{
    // The half-rate case traced: each 22050 Hz frame yields two output frames, the second midway
    // to the next frame. So 0, 1000, 3000 give 0, 500, 1000, 2000, 3000, each copied to both
    // sides.
    const TMixCase cases[] = {
        {"stereo at the output rate is copied",
         2,
         44100,
         0,
         {100, -100, 200, -200, 300, -300},
         {100, -100, 200, -200, 300, -300}},
        {"mono goes to both sides", 1, 44100, 0, {1000, 2000, -3000}, {1000, 1000, 2000, 2000, -3000, -3000}},
        {"half the rate interpolates between frames",
         1,
         22050,
         0,
         {0, 1000, 3000, 0},
         {0, 0, 500, 500, 1000, 1000, 2000, 2000, 3000, 3000}},
        {"-6 dB halves", 2, 44100, -602, {20000, -20000}, {10001, -10001}},
        {"the minimum is silence", 2, 44100, kSoundVolumeMin, {20000, -20000}, {0, 0}},
    };
    for (const TMixCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh device for each case, so the capture holds only this case's frames.
        TVirtualSoundDevice device;
        auto buffer = MakeBuffer(device, c.channels, c.rate, c.input);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->SetVolume(c.volume), SOUND_OK);
        ASSERT_EQ(buffer->Play(true), SOUND_OK);
        // Advance counts frames, and expected is interleaved stereo, so half its size is the
        // number of frames to mix.
        device.Advance(uint32_t(c.expected.size() / 2));
        EXPECT_EQ(device.GetCapture(), c.expected);
    }
}

// Two near-full-scale buffers are mixed. 30000 + 30000 clips to 32767 and -30000 - 30000 clips to
// -32768, while 100 + 23 = 123 and -100 + 45 = -55 pass through unclipped.
TEST(MixingSoundDeviceTest, BuffersAddUpAndTheSumIsClipped)
{
    TVirtualSoundDevice device;
    auto a = MakeBuffer(device, 2, 44100, {30000, -30000, 100, -100});
    auto b = MakeBuffer(device, 2, 44100, {30000, -30000, 23, 45});
    ASSERT_EQ(a->Play(true), SOUND_OK);
    ASSERT_EQ(b->Play(true), SOUND_OK);
    device.Advance(2);
    EXPECT_EQ(device.GetCapture(), (TSamples{32767, -32768, 123, -55}));
}

// Positions are in bytes of a 100-frame stereo buffer, 4 bytes a frame and 400 bytes in all. The
// play cursor marks where the chunk last taken began, and the write cursor marks where it ended.
TEST(MixingSoundDeviceTest, CursorsMarkTheChunkTakenAndWrapAtTheEnd)
{
    TVirtualSoundDevice device;
    auto buffer = MakeBuffer(device, 2, 44100, TSamples(2 * 100, 7));
    uint32_t play = 99, write = 99;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), SOUND_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    buffer->Play(true);
    device.Advance(30);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u) << "the chunk just taken is what is heard now";
    EXPECT_EQ(write, 120u);
    device.Advance(30);
    device.Advance(30);
    buffer->GetCurrentPosition(&play, &write);
    // After 90 frames, the third chunk began at frame 60 (240 bytes) and ended at frame 90 (360
    // bytes).
    EXPECT_EQ(play, 240u);
    EXPECT_EQ(write, 360u);
    // The fourth chunk runs from frame 90 to frame 120, past the 100-frame end, so the write
    // cursor lands on frame 20, which is 80 bytes.
    device.Advance(30);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 360u);
    EXPECT_EQ(write, 80u) << "120 frames taken of 100: round again";

    // Stopped, the buffer keeps its place and plays on from there.
    buffer->Stop();
    // A stopped buffer takes no frames, and both cursors stand at the last write position.
    device.Advance(10);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 80u);
    EXPECT_EQ(write, 80u);
    uint32_t status = 99;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    buffer->Play(true);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, kSoundStatusPlaying | kSoundStatusLooping);
    device.Advance(5);
    buffer->GetCurrentPosition(&play, &write);
    // Five more frames are 20 bytes, so the cursor goes from 80 to 100.
    EXPECT_EQ(write, 100u);
}

// Three mono frames are played once over five output frames. Each sample goes to both sides, the
// last two frames are silence, and afterwards the buffer reports no flags.
TEST(MixingSoundDeviceTest, ANonLoopingBufferStopsAtItsEnd)
{
    TVirtualSoundDevice device;
    auto buffer = MakeBuffer(device, 1, 44100, {1, 2, 3});
    buffer->Play(false);
    device.Advance(5);
    EXPECT_EQ(device.GetCapture(), (TSamples{1, 1, 2, 2, 3, 3, 0, 0, 0, 0}));
    uint32_t status = 99;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
}

// The buffer holds 64 stereo frames, 256 bytes, and Lock hands out a single region. So 128 bytes
// from 128, ending exactly at the end, is granted. A lock of 100 bytes from 200 would pass 256 and
// is refused, as is an empty lock.
TEST(MixingSoundDeviceTest, LocksOneRegionAndRefusesWhatWouldWrap)
{
    TVirtualSoundDevice device;
    auto buffer = MakeBuffer(device, 2, 44100, TSamples(2 * 64, 0));
    void* region = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(buffer->Lock(128, 128, &region, &bytes), SOUND_OK);
    EXPECT_EQ(bytes, 128u);
    EXPECT_EQ(buffer->Unlock(region, bytes), SOUND_OK);
    EXPECT_EQ(buffer->Lock(200, 100, &region, &bytes), SOUNDERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &region, &bytes), SOUNDERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(&bytes, 4), SOUNDERR_INVALIDPARAM) << "not this buffer's memory";
    // Volumes above 0, and -10001, are outside what SetVolume accepts.
    EXPECT_EQ(buffer->SetVolume(1), SOUNDERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), SOUNDERR_INVALIDPARAM);
}

// The six-channel case uses 4092 bytes, a whole number of 12-byte frames, so only its channel
// count is refused. By contrast, 4098 bytes leaves half of a 4-byte stereo frame over 4096.
TEST(MixingSoundDeviceTest, RefusesFormatsItCannotPlay)
{
    struct TFormatCase
    {
        const char* name;
        TSoundFormat format;
        uint32_t bytes;
        TSoundResult expected;
    };
    TSoundFormat eightBit = TSoundFormat::Pcm16(2, 44100);
    eightBit.bitsPerSample = 8;
    const TFormatCase cases[] = {
        {"eight bits", eightBit, 4096, SOUNDERR_BADFORMAT},
        {"six channels", TSoundFormat::Pcm16(6, 44100), 4092, SOUNDERR_BADFORMAT},
        {"no channels", TSoundFormat::Pcm16(0, 44100), 4096, SOUNDERR_BADFORMAT},
        {"rate too low", TSoundFormat::Pcm16(2, 50), 4096, SOUNDERR_BADFORMAT},
        {"part of a frame", TSoundFormat::Pcm16(2, 44100), 4098, SOUNDERR_INVALIDPARAM},
        {"empty", TSoundFormat::Pcm16(1, 8000), 0, SOUNDERR_INVALIDPARAM},
        {"mono 8 kHz", TSoundFormat::Pcm16(1, 8000), 4096, SOUND_OK},
    };
    TVirtualSoundDevice device;
    for (const TFormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TSoundBuffer> buffer;
        EXPECT_EQ(device.CreateBuffer(c.format, c.bytes, &buffer), c.expected);
        // On every refusal the out pointer stays null; on success it is set.
        EXPECT_EQ(buffer != nullptr, c.expected == SOUND_OK);
    }
}

// Losing the buffers mid-play leaves only the lost flag. Lock and Play answer SOUNDERR_BUFFERLOST
// until Restore, which brings the buffer back at position 0 and silent, although it held 1000s.
TEST(MixingSoundDeviceTest, ALostBufferRefusesWorkUntilRestoredSilentAtTheStart)
{
    TVirtualSoundDevice device;
    auto buffer = MakeBuffer(device, 2, 44100, TSamples(2 * 50, 1000));
    buffer->Play(true);
    device.Advance(20);
    device.LoseAllBuffers();

    uint32_t status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, kSoundStatusBufferLost);
    void* region = nullptr;
    EXPECT_EQ(buffer->Lock(0, 4, &region, nullptr), SOUNDERR_BUFFERLOST);
    EXPECT_EQ(buffer->Play(true), SOUNDERR_BUFFERLOST);

    EXPECT_EQ(buffer->Restore(), SOUND_OK);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    uint32_t play = 99, write = 99;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    // Drops the frames mixed before the loss, so the comparison covers only the 3 frames played
    // after Restore, 6 zeros.
    device.ClearCapture();
    buffer->Play(true);
    device.Advance(3);
    EXPECT_EQ(device.GetCapture(), TSamples(6, 0));
}

// FailNextCall makes the given number of next calls of one kind answer a chosen code; the call
// after them behaves normally.
TEST(MixingSoundDeviceTest, InjectedFailuresAnswerTheirCodeAsOftenAsAsked)
{
    TVirtualSoundDevice device;
    auto buffer = MakeBuffer(device, 2, 44100, TSamples(8, 0));
    device.FailNextCall(TMixingSoundDevice::TCall::kPlay, SOUNDERR_GENERIC, 2);
    EXPECT_EQ(buffer->Play(true), SOUNDERR_GENERIC);
    EXPECT_EQ(buffer->Play(true), SOUNDERR_GENERIC);
    EXPECT_EQ(buffer->Play(true), SOUND_OK);

    device.FailNextCall(TMixingSoundDevice::TCall::kCreateBuffer, SOUNDERR_OUTOFMEMORY, 1);
    std::unique_ptr<TSoundBuffer> second;
    EXPECT_EQ(device.CreateBuffer(TSoundFormat::Pcm16(2, 44100), 64, &second), SOUNDERR_OUTOFMEMORY);
    EXPECT_EQ(device.CreateBuffer(TSoundFormat::Pcm16(2, 44100), 64, &second), SOUND_OK);
    // The failed creation adds no buffer: the two counted are the one from MakeBuffer and the one
    // just created.
    EXPECT_EQ(device.GetBufferCount(), 2u);
}

// The device is destroyed first; the buffer it made still answers Play with SOUND_OK and can be
// destroyed afterwards.
TEST(MixingSoundDeviceTest, ABufferOutlivingItsDeviceIsStillSafe)
{
    std::unique_ptr<TSoundBuffer> buffer;
    {
        TVirtualSoundDevice device;
        buffer = MakeBuffer(device, 2, 44100, TSamples(8, 0));
    }
    EXPECT_EQ(buffer->Play(true), SOUND_OK);
    buffer.reset();
}

} // namespace
} // namespace KV50
