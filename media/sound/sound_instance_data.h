#pragma once

// The output of one playing instance: a looping device buffer refilled half by half from the
// instance's spooler, with its volume, fades, pause and stop.

#include "core/thread.h"
#include "media/sound/output/sound_device.h"
#include "media/sound/sound_spooler.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TClock;

// A linear change of the volume factor over a time, with what happens when it is over.
class TSoundFade
{
public:
    enum class TEndAction
    {
        kNone,
        kStop,
        kPause,
    };

    // Starts now (its own clock on the engine timer).
    TSoundFade(float seconds, float from, float to, TEndAction endAction);

    // The factor now; `ended` tells whether the length has passed (the factor is then the end one).
    float Evaluate(bool* ended) const;
    TEndAction GetEndAction() const { return mEndAction; }

private:
    std::shared_ptr<TClock> mClock;
    float mLength;
    float mFrom;
    float mTo;
    TEndAction mEndAction;
};

class TSoundInstanceData
{
public:
    // Bytes of every device buffer: about three seconds of 44.1 kHz stereo.
    static constexpr uint32_t kBufferBytes = 524288;
    static constexpr uint32_t kHalfBytes = kBufferBytes / 2;

    // Makes the device buffer in the source's format; without a device the output stays silent
    // (with a warning in the log) and is done only once stopped.
    TSoundInstanceData(std::shared_ptr<TClock> playClock, TSoundDataSourcePtr source,
                       const std::shared_ptr<TSound>& sound, bool loop);
    // Stops at once and releases the buffer.
    ~TSoundInstanceData();
    TSoundInstanceData(const TSoundInstanceData&) = delete;
    TSoundInstanceData& operator=(const TSoundInstanceData&) = delete;

    void SetInstance(std::weak_ptr<TSoundInstance> instance);

    // Starts (from the beginning with restart) with a fade-in from silence when fadeIn > 0. The
    // buffer itself starts at the next Refill.
    void Play(bool restart, float fadeIn);
    // At once for 0, else through a fade to silence; done afterwards.
    void Stop(float fadeOut);
    // Pauses (through a fade when fade > 0) keeping the position, or resumes with a fade-in.
    void Pause(bool pause, float fade);
    // The volume factor 0..1; also advances a running fade and carries out its end.
    void SetVolume(float volume);
    // One step of the sound thread: fills the half the play cursor has left, starts a requested
    // buffer, and notices the end of the data.
    void Refill();

    bool IsDone() const;
    bool IsPlaying() const;
    // The device buffer, or null without a device.
    TSoundBuffer* GetBuffer() const { return mBuffer.get(); }

private:
    // Starts the buffer looping; the line is logged on failure.
    void StartBuffer(int32_t errorLine);
    void StopBuffer(int32_t errorLine);

    TSoundSpooler mSpooler;
    float mBaseVolume = 1.0f;
    std::unique_ptr<TSoundFade> mFade;
    int32_t mLastFilledHalf = 2;
    int32_t mEndHalf = 0;
    std::unique_ptr<TSoundBuffer> mBuffer;
    bool mStartRequested = false;
    bool mPlaying = false;
    bool mDone = false;
    bool mLoop;
    bool mSourceExhausted = false;
    // Nothing of the current run is in the buffer yet: the first fill goes to its first half.
    bool mFresh = true;
    mutable TMutex mMutex;
    std::shared_ptr<TClock> mPlayClock;
};

} // namespace KV50
