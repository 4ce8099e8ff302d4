/*
 * Implements the parts of the sound output that do not depend on the device: readable texts and
 * log lines for result codes, the conversion from hundredths of a decibel to gain, the derived
 * fields of 16-bit PCM formats, and the base device's recorded cooperative level. The base device
 * also holds a one-shot injected failure for that level and runs its close-request listeners.
 */
#include "media/sound/output/sound_device.h"

#include "core/log.h"
#include "core/str_format.h"

#include <cmath>
#include <cstdio>

namespace KV50
{

namespace
{

struct TResultText
{
    TSoundResult code;
    const char* name;
    const char* description;
};

constexpr TResultText kResults[] = {
    {SOUND_OK, "SOUND_OK", "The call succeeded."},
    {SOUNDERR_GENERIC, "SOUNDERR_GENERIC", "The sound output failed for an unspecified reason."},
    {SOUNDERR_NODRIVER, "SOUNDERR_NODRIVER", "No sound output device is available."},
    {SOUNDERR_BADFORMAT, "SOUNDERR_BADFORMAT", "The output cannot play this sample format."},
    {SOUNDERR_INVALIDPARAM, "SOUNDERR_INVALIDPARAM", "A value passed to the call is out of range."},
    {SOUNDERR_INVALIDCALL, "SOUNDERR_INVALIDCALL", "The call is not valid in the buffer's state."},
    {SOUNDERR_BUFFERLOST, "SOUNDERR_BUFFERLOST", "The buffer was lost and must be restored."},
    {SOUNDERR_OUTOFMEMORY, "SOUNDERR_OUTOFMEMORY", "Not enough memory for the buffer."},
};

} // namespace

const char* SoundErrorText(TSoundResult code)
{
    // One buffer per thread, overwritten by the next call on the same thread, so a caller must
    // copy the text before calling again.
    thread_local char text[160];
    for (const TResultText& entry : kResults)
    {
        if (entry.code == code)
        {
            std::snprintf(text, sizeof(text), "%s: %s", entry.name, entry.description);
            return text;
        }
    }
    // Codes of other layers (a device failure passed through) keep their own names.
    return DxErrorText(static_cast<uint32_t>(code));
}

void ReportSoundError(TSoundResult code, const char* file, int32_t line)
{
    LogLine(FormatDxError(str(SoundErrorText(code)), static_cast<uint32_t>(code), str(file), line));
}

float SoundVolumeGain(int32_t volume)
{
    // Anything at or below kSoundVolumeMin is silence and 0 is exactly unity; for example -2000
    // gives 10^(-1) = 0.1 and -600 gives about 0.5. Values above 0 are not clamped and give gains
    // above 1.
    if (volume <= kSoundVolumeMin) return 0.0f;
    if (volume == 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

TSoundFormat TSoundFormat::Pcm16(uint16_t channels, uint32_t rate)
{
    TSoundFormat format;
    format.channels = channels;
    format.rate = rate;
    format.bitsPerSample = 16;
    // Two bytes per sample, so stereo at 44100 Hz gives blockAlign 4 and bytesPerSecond 176400,
    // the struct's defaults.
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.bytesPerSecond = format.blockAlign * rate;
    return format;
}

TSoundResult TSoundDevice::SetCooperativeLevel(void*, int32_t level)
{
    // The injected failure is taken and cleared, so it affects exactly one call; on failure the
    // recorded level stays as it was.
    TSoundResult result = mNextLevelFailure;
    mNextLevelFailure = SOUND_OK;
    if (SoundFailed(result)) return result;
    mLevel = level;
    return SOUND_OK;
}

void TSoundDevice::NotifyListeners()
{
    // Listeners run in the order they were added, and empty functions are skipped.
    for (const TListener& listener : mListeners)
        if (listener) listener();
}

} // namespace KV50
