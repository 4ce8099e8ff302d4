/*
 * Plays one instance through a looping device buffer split into two halves of kHalfBytes, at
 * offsets 0 and kHalfBytes. Refill runs on the sound thread, decodes from the spooler into the
 * half the cursors have left, and notices when the end of the data has been heard. Play, Stop and
 * Pause only set state and request a start, which Refill carries out after the first fill. Fades
 * advance only when SetVolume is called, and they end in a stop or a pause. The methods call one
 * another while holding mMutex (Pause into Play into SetVolume into Stop), which relies on that
 * lock being re-entrant.
 */
#include "media/sound/sound_instance_data.h"

#include "core/clock.h"
#include "core/log.h"
#include "media/sound/sound_manager_data.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KV50
{

namespace
{

// The name failures of this output are reported under.
constexpr const char* kSourceFile = ".\\soundinstancedata.cpp";

// Refills decode here first. One per refilling thread (normally only the sound thread).
uint8_t* StagingBuffer()
{
    // Sized to one half, the most that a single fill writes.
    thread_local std::vector<uint8_t> staging(TSoundInstanceData::kHalfBytes);
    return staging.data();
}

// Hundredths of a decibel for a volume factor: linear from 0 (factor 1) to -5000 (towards 0),
// and silence at 0.
int32_t Attenuation(float level)
{
    if (level == 0.0f) return kSoundVolumeMin;
    // Linear in the factor and truncated: 1 gives 0, 0.5 gives -2500 and 0.01 gives -4950.
    return static_cast<int32_t>(-(1.0f - level) * 5000.0f);
}

} // namespace

TSoundFade::TSoundFade(float seconds, float from, float to, TEndAction endAction)
    : mClock(TClock::Create()), mLength(seconds), mFrom(from), mTo(to), mEndAction(endAction)
{
    mClock->Start();
}

float TSoundFade::Evaluate(bool* ended) const
{
    // GetTime is divided by 1000 so it can be compared with the fade length in seconds.
    const float t = static_cast<float>(mClock->GetTime()) / 1000.0f;
    if (mLength < t)
    {
        if (ended) *ended = true;
        return mTo;
    }
    if (ended) *ended = false;
    const float c = t / mLength;
    // Linear between the two ends: a 2-second fade from 0 to 1 gives 0.25 after 0.5 seconds.
    return mFrom * (1.0f - c) + mTo * c;
}

TSoundInstanceData::TSoundInstanceData(std::shared_ptr<TClock> playClock, TSoundDataSourcePtr source,
                                       const std::shared_ptr<TSound>& sound, bool loop)
    : mLoop(loop), mPlayClock(std::move(playClock))
{
    const int32_t channels = source ? source->GetChannels() : 0;
    const int32_t rate = source ? source->GetRate() : 0;
    mSpooler.AddSegment(sound, std::move(source));
    // Without a source the format has 0 channels and rate 0; the clamps keep the casts in range.
    const TSoundFormat format = TSoundFormat::Pcm16(static_cast<uint16_t>(std::clamp(channels, 0, 0xffff)),
                                                    static_cast<uint32_t>(std::max(rate, 0)));

    TSoundDevice* device = GetSoundDevice();
    if (device == nullptr)
    {
        // Only a caller that ClaimNoDeviceReport lets through writes this line.
        if (ClaimNoDeviceReport())
            LogLine("Warning: No DirectSound handle found. No sound device on system?");
        return;
    }
    TSoundResult result = device->CreateBuffer(format, kBufferBytes, &mBuffer);
    if (SoundFailed(result))
    {
        // Without a buffer, later calls only update state, and Stop marks the output done at once.
        mBuffer.reset();
        ReportSoundError(result, kSourceFile, 128);
    }
}

TSoundInstanceData::~TSoundInstanceData()
{
    TMutexLock lock(mMutex);
    Stop(0);
    mBuffer.reset();
}

void TSoundInstanceData::SetInstance(std::weak_ptr<TSoundInstance> instance)
{
    TMutexLock lock(mMutex);
    mSpooler.SetInstance(std::move(instance));
}

void TSoundInstanceData::StartBuffer(int32_t errorLine)
{
    mStartRequested = false;
    TSoundResult result = mBuffer->Play(true);
    if (SoundFailed(result)) ReportSoundError(result, kSourceFile, errorLine);
    mPlaying = true;
}

void TSoundInstanceData::StopBuffer(int32_t errorLine)
{
    TSoundResult result = mBuffer->Stop();
    if (SoundFailed(result)) ReportSoundError(result, kSourceFile, errorLine);
}

void TSoundInstanceData::Play(bool restart, float fadeIn)
{
    TMutexLock lock(mMutex);
    mFade.reset();
    // Any running fade is replaced; a fade-in starts from silence and ends with no action.
    if (fadeIn > 0) mFade = std::make_unique<TSoundFade>(fadeIn, 0.0f, 1.0f, TSoundFade::TEndAction::kNone);
    // Applies the fade's starting level (0 for a fade-in) at once.
    SetVolume(mBaseVolume);
    if (restart)
    {
        if (mBuffer) StopBuffer(251);
        mPlaying = false;
        mSpooler.SetPosition(0);
        mSourceExhausted = mSpooler.GetQueuedLength() <= 0;
        // Half 2 counts as last filled so that the first fill, of half 1, is not skipped. mEndHalf
        // 0 means no end has been seen yet, and mFresh makes Refill fill before it starts.
        mLastFilledHalf = 2;
        mEndHalf = 0;
        mFresh = true;
    }
    // The start itself happens in the next Refill.
    if (mBuffer && !mPlaying) mStartRequested = true;
}

void TSoundInstanceData::Stop(float fadeOut)
{
    TMutexLock lock(mMutex);
    mFade.reset();
    mStartRequested = false;
    if (!mBuffer || !mPlaying)
    {
        // Nothing is sounding, so the output is done at once and any fade is dropped.
        mDone = true;
        return;
    }
    if (fadeOut > 0)
    {
        // Fades from full to silence; when the fade ends, SetVolume runs Stop(0), which marks the
        // output done.
        mFade = std::make_unique<TSoundFade>(fadeOut, 1.0f, 0.0f, TSoundFade::TEndAction::kStop);
        return;
    }
    StopBuffer(432);
    mPlaying = false;
    mDone = true;
}

void TSoundInstanceData::Pause(bool pause, float fade)
{
    TMutexLock lock(mMutex);
    mFade.reset();
    if (!pause)
    {
        // Resumes from the current position without rewinding; with a fade it fades in from
        // silence.
        Play(false, fade);
        return;
    }
    if (fade > 0)
    {
        // SetVolume runs Pause(true, 0) when this fade ends.
        mFade = std::make_unique<TSoundFade>(fade, 1.0f, 0.0f, TSoundFade::TEndAction::kPause);
        return;
    }
    // A start that has not happened yet must not happen while paused.
    mStartRequested = false;
    if (mBuffer && mPlaying) StopBuffer(536);
    mPlaying = false;
}

void TSoundInstanceData::SetVolume(float volume)
{
    TMutexLock lock(mMutex);
    mBaseVolume = volume;
    float factor = 1.0f;
    if (mFade)
    {
        bool ended = false;
        factor = mFade->Evaluate(&ended);
        if (ended)
        {
            // Stop and Pause drop the fade themselves: let it go first, exactly once.
            const TSoundFade::TEndAction endAction = mFade->GetEndAction();
            mFade.reset();
            if (endAction == TSoundFade::TEndAction::kStop)
                Stop(0);
            else if (endAction == TSoundFade::TEndAction::kPause)
                Pause(true, 0);
        }
    }
    const float level = mBaseVolume * factor;
    if (!mBuffer) return;

    uint32_t status = 0;
    TSoundResult result = mBuffer->GetStatus(&status);
    if (SoundFailed(result)) ReportSoundError(result, kSourceFile, 479);
    if (status == kSoundStatusBufferLost)
    {
        result = mBuffer->Restore();
        if (SoundFailed(result))
            ReportSoundError(result, kSourceFile, 482);
        else if (mPlaying)
        {
            // The restored buffer is silent and stopped: fill it afresh and start it again.
            mPlaying = false;
            mStartRequested = true;
            mFresh = true;
            mLastFilledHalf = 2;
            mEndHalf = 0;
        }
    }
    result = mBuffer->SetVolume(Attenuation(level));
    if (SoundFailed(result)) ReportSoundError(result, kSourceFile, 484);
}

void TSoundInstanceData::Refill()
{
    TMutexLock lock(mMutex);
    // Nothing to do without a buffer, or when the output is neither playing nor about to start.
    if (!mBuffer || (!mPlaying && !mStartRequested)) return;
    // A resumed buffer still holds what it was playing: it plays on, and the cursors decide the
    // next fill.
    if (mStartRequested && !mFresh)
    {
        StartBuffer(346);
        return;
    }

    // These stay -1 when the cursors cannot be read, and a write of -1 then picks half 2.
    int32_t play = -1;
    int32_t write = -1;
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    TSoundResult result = mBuffer->GetCurrentPosition(&playCursor, &writeCursor);
    if (SoundFailed(result))
        ReportSoundError(result, kSourceFile, 305);
    else
    {
        play = static_cast<int32_t>(playCursor);
        write = static_cast<int32_t>(writeCursor);
    }

    const int32_t halfSize = static_cast<int32_t>(kHalfBytes);
    int32_t half = 1;
    // A start fills half 1 first; otherwise the half without the write cursor is filled. With
    // kHalfBytes = H, write at 100 picks half 2, and play at H+10 with write at H+100 picks half
    // 1. Play at H-50 with write at H+50 waits.
    if (!mStartRequested)
    {
        half = 2;
        if (write >= halfSize)
        {
            // The cursors straddle the middle: neither half is free yet.
            if (halfSize >= play) return;
            half = 1;
        }
    }

    // That half is already filled and not yet played, so only a pending start is left to do.
    if (half == mLastFilledHalf)
    {
        if (mStartRequested) StartBuffer(346);
        return;
    }
    // half is the one to fill, so the play cursor lies in the other one; once that other one is
    // mEndHalf, the all-silent half, every byte of data has played.
    if (mSourceExhausted && mEndHalf != 0 && half != mEndHalf)
    {
        // The half after the end of the data has been reached: all of it has played.
        StopBuffer(358);
        mPlaying = false;
        mDone = true;
        return;
    }

    mLastFilledHalf = half;
    uint8_t* staging = StagingBuffer();
    uint32_t written = 0;
    // A false answer from FillBuffer marks the source exhausted; mLoop is passed on to it.
    mSourceExhausted = !mSpooler.FillBuffer(kHalfBytes, staging, &written, mLoop);
    // A half that got no data at all is pure silence and marks where the sound ends.
    if (written == 0) mEndHalf = half;
    mFresh = false;

    void* region = nullptr;
    uint32_t regionBytes = 0;
    // Half 1 is locked at offset 0 and half 2 at kHalfBytes.
    result = mBuffer->Lock(half == 1 ? 0 : kHalfBytes, kHalfBytes, &region, &regionBytes);
    if (SoundFailed(result))
    {
        ReportSoundError(result, kSourceFile, 387);
        return;
    }
    // The spooler has already zeroed everything after the data.
    std::memcpy(region, staging, std::min(regionBytes, kHalfBytes));
    result = mBuffer->Unlock(region, regionBytes);
    if (SoundFailed(result)) ReportSoundError(result, kSourceFile, 400);

    // A fresh start begins only now, once its first half holds data.
    if (mStartRequested) StartBuffer(408);
}

bool TSoundInstanceData::IsDone() const
{
    // The sound thread changes mDone, so it is read under the lock.
    TMutexLock lock(mMutex);
    return mDone;
}

bool TSoundInstanceData::IsPlaying() const
{
    TMutexLock lock(mMutex);
    return mPlaying;
}

} // namespace KV50
