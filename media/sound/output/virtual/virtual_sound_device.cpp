/*
 * Drives the test mixer by hand: each pass mixes onto the end of the capture, or into reused
 * scratch space when capturing is off.
 */
#include "media/sound/output/virtual/virtual_sound_device.h"

namespace KV50
{

void TVirtualSoundDevice::Advance(uint32_t frames)
{
    std::vector<int16_t>& target = mCapturing ? mCapture : mScratch;
    const size_t start = mCapturing ? mCapture.size() : 0;
    target.resize(start + size_t(frames) * kOutputChannels);
    Mix(target.data() + start, frames);
    mFramesPlayed += frames;
}

} // namespace KV50
