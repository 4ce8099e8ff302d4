// The SDL output: what its audio callback hands SDL is, sample for sample, what the virtual output
// captures for the same buffers; and it opens on SDL's dummy driver when there is no sound card.

#include "media/sound/output/sdl/sdl_sound_device.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "support/sound_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace KV50
{
namespace
{

// Loads the same buffers into a device and starts them: a decoded Ogg tone (looping) and a mono
// 22 kHz one at a lower volume.
std::vector<std::unique_ptr<TSoundBuffer>> Load(TSoundDevice& device)
{
    struct TInput
    {
        const char* file;
        uint16_t channels;
        uint32_t rate;
        int32_t volume;
    };
    const TInput inputs[] = {{"tone_1500ms.ogg", 2, 44100, 0}, {"tone_mono_22k.ogg", 1, 22050, -1200}};
    std::vector<std::unique_ptr<TSoundBuffer>> buffers;
    for (const TInput& input : inputs)
    {
        const KV50::Test::TPcm pcm = KV50::Test::DecodeOggFile(KV50::Test::SoundDataPath(input.file));
        std::unique_ptr<TSoundBuffer> buffer;
        EXPECT_EQ(device.CreateBuffer(TSoundFormat::Pcm16(input.channels, input.rate),
                                      uint32_t(pcm.size() * 2), &buffer),
                  SOUND_OK);
        void* region = nullptr;
        uint32_t bytes = 0;
        buffer->Lock(0, uint32_t(pcm.size() * 2), &region, &bytes);
        std::memcpy(region, pcm.data(), bytes);
        buffer->Unlock(region, bytes);
        buffer->SetVolume(input.volume);
        buffer->Play(true);
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

TEST(SdlSoundDeviceTest, TheCallbackDeliversExactlyWhatTheVirtualOutputCaptures)
{
    TSdlSoundDevice sdl;
    TVirtualSoundDevice reference;
    auto sdlBuffers = Load(sdl);
    auto referenceBuffers = Load(reference);

    // Two seconds in SDL's usual pass size, so both buffers loop at least once.
    std::vector<int16_t> delivered;
    for (int pass = 0; pass < 87; ++pass)
    {
        std::vector<int16_t> stream(1024 * 2);
        TSdlSoundDevice::MixCallback(&sdl, reinterpret_cast<Uint8*>(stream.data()), int(stream.size() * 2));
        delivered.insert(delivered.end(), stream.begin(), stream.end());
        reference.Advance(1024);
    }
    ASSERT_EQ(delivered.size(), reference.GetCapture().size());
    EXPECT_TRUE(delivered == reference.GetCapture());
    EXPECT_NE(std::count(delivered.begin(), delivered.end(), 0), std::ptrdiff_t(delivered.size()));
}

TEST(SdlSoundDeviceTest, OpensAndClosesOnTheAudioDriverOfThisMachine)
{
    std::unique_ptr<TSoundDevice> device;
    const TSoundResult result = TSdlSoundDevice::Open(&device);
    if (result == SOUNDERR_NODRIVER) GTEST_SKIP() << "no audio driver at all (not even SDL's dummy one)";
    ASSERT_EQ(result, SOUND_OK);
    ASSERT_TRUE(device);
    auto buffers = Load(*device);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, TSoundDevice::kLevelPriority), SOUND_OK);
    device.reset();
    // A buffer outlives the device that made it.
    EXPECT_EQ(buffers[0]->Stop(), SOUND_OK);
}

} // namespace
} // namespace KV50
