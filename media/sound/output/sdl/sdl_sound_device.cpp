#include "media/sound/output/sdl/sdl_sound_device.h"

#include "core/log.h"
#include "core/str_format.h"

namespace KV50
{

namespace
{

// About 23 ms a pass: well inside the sound thread's 30 ms rhythm.
constexpr Uint16 kPassFrames = 1024;

} // namespace

TSoundResult TSdlSoundDevice::Open(std::unique_ptr<TSoundDevice>* device)
{
    if (device == nullptr) return SOUNDERR_INVALIDPARAM;
    device->reset();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        LogLine(FormatWithCStr("Sound: no audio driver, the game runs silent: %s", SDL_GetError()));
        return SOUNDERR_NODRIVER;
    }
    auto opened = std::make_unique<TSdlSoundDevice>();
    SDL_AudioSpec wanted{};
    wanted.freq = int(kOutputRate);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = Uint8(kOutputChannels);
    wanted.samples = kPassFrames;
    wanted.callback = &TSdlSoundDevice::MixCallback;
    wanted.userdata = opened.get();
    // No changes allowed: SDL converts whatever the hardware wants, so the callback always gets
    // exactly the mixer's format.
    SDL_AudioSpec obtained{};
    opened->mDeviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened->mDeviceId == 0)
    {
        LogLine(FormatWithCStr("Sound: no audio device, the game runs silent: %s", SDL_GetError()));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SOUNDERR_NODRIVER;
    }
    SDL_PauseAudioDevice(opened->mDeviceId, 0);
    *device = std::move(opened);
    return SOUND_OK;
}

TSdlSoundDevice::~TSdlSoundDevice()
{
    if (mDeviceId == 0) return;
    // Returns once the callback has finished its last pass.
    SDL_CloseAudioDevice(mDeviceId);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL TSdlSoundDevice::MixCallback(void* device, Uint8* stream, int length)
{
    const uint32_t frameBytes = kOutputChannels * sizeof(int16_t);
    if (device == nullptr || stream == nullptr || length <= 0) return;
    static_cast<TSdlSoundDevice*>(device)->Mix(reinterpret_cast<int16_t*>(stream),
                                               static_cast<uint32_t>(length) / frameBytes);
}

} // namespace KV50
