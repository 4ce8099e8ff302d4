#pragma once

// The output for tests: nothing plays until the test advances the device's clock, and everything
// the mixer produces is kept for comparison. Any buffer call can be made to fail, and buffers can
// be lost.

#include "media/sound/output/mixing_sound_device.h"

#include <cstdint>
#include <vector>

namespace KV50
{

class TVirtualSoundDevice final : public TMixingSoundDevice
{
public:
    TVirtualSoundDevice() = default;

    // One mixing pass of that many output frames; its sound is appended to the capture.
    void Advance(uint32_t frames);
    // Output frames mixed so far.
    uint64_t GetFramesPlayed() const { return mFramesPlayed; }

    // Interleaved stereo samples of every pass since the last ClearCapture, while capturing (the
    // default).
    const std::vector<int16_t>& GetCapture() const { return mCapture; }
    void ClearCapture() { mCapture.clear(); }
    void SetCapturing(bool on) { mCapturing = on; }

    using TMixingSoundDevice::FailNextCall;
    using TMixingSoundDevice::LoseAllBuffers;

private:
    std::vector<int16_t> mCapture;
    std::vector<int16_t> mScratch;
    bool mCapturing = true;
    uint64_t mFramesPlayed = 0;
};

} // namespace KV50
