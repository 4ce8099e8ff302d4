#pragma once

// The real output: SDL's audio device (a sound card, or SDL's dummy driver without one) pulls
// 44.1 kHz stereo 16-bit sound from the mixer through its callback.

#include "media/sound/output/mixing_sound_device.h"

#include <SDL.h>

#include <memory>

namespace KV50
{

class TSdlSoundDevice final : public TMixingSoundDevice
{
public:
    // Opens the default audio device and starts pulling; SOUNDERR_NODRIVER (with SDL's reason in
    // the log) when there is none.
    static TSoundResult Open(std::unique_ptr<TSoundDevice>* device);

    // A device that is not connected to SDL: only MixCallback drives it.
    TSdlSoundDevice() = default;
    ~TSdlSoundDevice() override;

    // What SDL calls on its audio thread: fills `length` bytes of interleaved stereo 16-bit sound.
    static void SDLCALL MixCallback(void* device, Uint8* stream, int length);

private:
    SDL_AudioDeviceID mDeviceId = 0;
};

} // namespace KV50
