#pragma once

// The software mixer under both of our outputs. Buffers live in memory; each mixing pass takes the
// next chunk of every playing buffer, converts it to the output's rate and channels, applies the
// buffer's volume and adds it in. The backend decides when passes run: the SDL output from its
// audio callback, the virtual output when a test advances its clock.

#include "media/sound/output/sound_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV50
{

class TMixingSoundDevice : public TSoundDevice
{
public:
    // What every pass produces: 44.1 kHz, stereo, signed 16-bit.
    static constexpr uint32_t kOutputRate = 44100;
    static constexpr uint32_t kOutputChannels = 2;
    // The rates a buffer may have.
    static constexpr uint32_t kMinInputRate = 100;
    static constexpr uint32_t kMaxInputRate = 200000;

    // The calls whose failure a test can ask for.
    enum class TCall
    {
        kCreateBuffer,
        kPlay,
        kStop,
        kGetPosition,
        kLock,
        kUnlock,
        kSetVolume,
        kGetStatus,
        kRestore,
    };

    TMixingSoundDevice();
    ~TMixingSoundDevice() override;

    // Mono or stereo 16-bit PCM at kMinInputRate..kMaxInputRate, a whole number of frames.
    TSoundResult CreateBuffer(const TSoundFormat& format, uint32_t bytes,
                              std::unique_ptr<TSoundBuffer>* buffer) override;

    // One pass: the next `frames` output frames of every playing buffer, mixed into `out`
    // (interleaved stereo). The play cursor of each buffer moves to the start of the chunk taken
    // and its write cursor to the end of it.
    void Mix(int16_t* out, uint32_t frames);

    size_t GetBufferCount() const;

protected:
    // The next `times` calls of that kind answer the code (on any buffer of this device).
    void FailNextCall(TCall call, TSoundResult code, int times);
    // Every buffer stops and reports itself lost until restored.
    void LoseAllBuffers();

private:
    class TBuffer;
    struct TShared;

    // Buffers keep the shared part alive, so one that outlives its device is still safe to use.
    std::shared_ptr<TShared> mShared;
};

} // namespace KV50
