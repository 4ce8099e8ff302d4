/*
 * Implements an in-memory sound device. Buffers hold 16-bit samples, and Mix sums the next chunk
 * of each playing buffer into a float stereo scratch vector, then clamps it to 16-bit output. All
 * buffers of one device share a TShared that holds the mutex, the list of live buffers, the
 * injected failures and the scratch mix. Every buffer call and every pass takes that one lock, so
 * calls from the game and the backend's passes never overlap. Buffers add themselves to the list
 * when built and remove themselves when destroyed. Tests can make named calls fail a set number of
 * times and can mark every buffer lost until it is restored.
 */
#include "media/sound/output/mixing_sound_device.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace KV50
{

namespace
{

// Far above the half-second-scale buffers the sound system makes.
constexpr uint32_t kMaxBufferBytes = 64u << 20;

int16_t ToSample(float value)
{
    // Clamping before rounding makes sums of loud buffers saturate instead of wrapping; 40000.0
    // gives 32767.
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::lrint(value));
}

} // namespace

struct TMixingSoundDevice::TShared
{
    std::mutex lock;
    // Raw pointers, valid because each buffer removes itself under the lock before it dies.
    std::vector<TBuffer*> buffers;
    // For each call: the code to answer and how many more times to answer it.
    std::map<TCall, std::pair<TSoundResult, int>> failures;
    // Scratch space reused across passes, holding frames × 2 floats.
    std::vector<float> mix;

    // Under the lock: the injected answer of this call, or SOUND_OK.
    TSoundResult TakeFailure(TCall call)
    {
        auto found = failures.find(call);
        // A missing entry or a count that has run out answers SOUND_OK.
        if (found == failures.end() || found->second.second <= 0) return SOUND_OK;
        TSoundResult code = found->second.first;
        // With times 2, the next two calls get the code; the entry is then gone and calls succeed
        // again.
        if (--found->second.second == 0) failures.erase(found);
        return code;
    }
};

class TMixingSoundDevice::TBuffer final : public TSoundBuffer
{
public:
    // mStep is (rate << 32) / 44100: 22050 Hz gives 0x80000000, half a source frame per output
    // frame, and 44100 Hz exactly 1 << 32. mSamples starts silent.
    TBuffer(std::shared_ptr<TShared> shared, const TSoundFormat& format, uint32_t bytes)
        : mShared(std::move(shared)), mChannels(format.channels), mBlockAlign(format.blockAlign),
          mBytes(bytes), mFrameCount(bytes / format.blockAlign),
          mStep((static_cast<uint64_t>(format.rate) << 32) / kOutputRate), mSamples(bytes / 2, 0)
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        mShared->buffers.push_back(this);
    }

    ~TBuffer() override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        auto& buffers = mShared->buffers;
        buffers.erase(std::remove(buffers.begin(), buffers.end(), this), buffers.end());
    }

    TSoundResult Play(bool looping) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        // An injected failure answers before any state check or change.
        if (TSoundResult failure = mShared->TakeFailure(TCall::kPlay)) return failure;
        if (mLost) return SOUNDERR_BUFFERLOST;
        mLooping = looping;
        // Play on a stopped buffer resyncs the cursors; on a playing one only the loop flag
        // changes and playback continues.
        if (!mPlaying) SetCursorsToPosition();
        mPlaying = true;
        return SOUND_OK;
    }

    TSoundResult Stop() override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kStop)) return failure;
        mPlaying = false;
        // mFrame is kept, so a later Play resumes from the frame where Stop left off.
        SetCursorsToPosition();
        return SOUND_OK;
    }

    TSoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kGetPosition)) return failure;
        if (play) *play = mPlayCursor;
        if (write) *write = mWriteCursor;
        return SOUND_OK;
    }

    TSoundResult Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kLock)) return failure;
        if (mLost) return SOUNDERR_BUFFERLOST;
        // Testing `bytes > mBytes - offset` avoids overflowing offset + bytes; a range past the
        // end is refused, not split around a ring.
        if (region == nullptr || bytes == 0 || offset > mBytes || bytes > mBytes - offset)
            return SOUNDERR_INVALIDPARAM;
        *region = reinterpret_cast<uint8_t*>(mSamples.data()) + offset;
        if (regionBytes) *regionBytes = bytes;
        return SOUND_OK;
    }

    TSoundResult Unlock(void* region, uint32_t bytes) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kUnlock)) return failure;
        const uint8_t* start = reinterpret_cast<const uint8_t*>(mSamples.data());
        const uint8_t* at = static_cast<const uint8_t*>(region);
        if (at < start || at > start + mBytes || bytes > static_cast<uint32_t>(start + mBytes - at))
            return SOUNDERR_INVALIDPARAM;
        // Nothing needs copying back.
        return SOUND_OK;
    }

    TSoundResult SetVolume(int32_t volume) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kSetVolume)) return failure;
        if (volume < kSoundVolumeMin || volume > kSoundVolumeMax) return SOUNDERR_INVALIDPARAM;
        mVolume = volume;
        // The gain is computed once here, so mixing only multiplies.
        mGain = SoundVolumeGain(volume);
        return SOUND_OK;
    }

    TSoundResult GetVolume(int32_t* volume) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        // No TCall entry exists for GetVolume, so it cannot be made to fail.
        if (volume) *volume = mVolume;
        return SOUND_OK;
    }

    TSoundResult GetStatus(uint32_t* status) override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kGetStatus)) return failure;
        if (status == nullptr) return SOUNDERR_INVALIDPARAM;
        *status = mLost ? kSoundStatusBufferLost : 0;
        if (mPlaying) *status |= kSoundStatusPlaying | (mLooping ? kSoundStatusLooping : 0);
        return SOUND_OK;
    }

    TSoundResult Restore() override
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        if (TSoundResult failure = mShared->TakeFailure(TCall::kRestore)) return failure;
        // Restoring a buffer that is not lost changes nothing.
        if (!mLost) return SOUND_OK;
        mLost = false;
        // Lost contents read as silence and the position returns to the start; the caller must
        // refill the buffer and play it again.
        std::fill(mSamples.begin(), mSamples.end(), int16_t(0));
        mFrame = 0;
        mFraction = 0;
        SetCursorsToPosition();
        return SOUND_OK;
    }

    // Under the shared lock.
    void Lose()
    {
        mLost = true;
        mPlaying = false;
        SetCursorsToPosition();
    }

    // Under the shared lock: adds this buffer's next chunk to `mix` (stereo floats).
    void MixInto(float* mix, uint32_t frames)
    {
        // A stopped buffer contributes nothing and keeps its cursors.
        if (!mPlaying || mFrameCount == 0) return;
        // Captured before mixing advances mFrame.
        const uint32_t chunkStart = mFrame * mBlockAlign;
        // The plain copy is used only when the rates match and no fractional phase is left.
        if (mStep == (uint64_t(1) << 32) && mFraction == 0)
            MixSameRate(mix, frames);
        else
            MixResampled(mix, frames);
        mPlayCursor = chunkStart;
        // For a 1000-frame stereo buffer at frame 100, a 256-frame pass sets the play cursor to
        // 400 and the write cursor to 1424.
        mWriteCursor = (mFrame * mBlockAlign) % mBytes;
    }

private:
    // Both cursors become the byte offset of the current frame.
    void SetCursorsToPosition() { mPlayCursor = mWriteCursor = (mFrame * mBlockAlign) % mBytes; }

    // Past the last frame: round again, or stop at the start.
    bool WrapAtEnd()
    {
        // Returns false only when a non-looping buffer ran out; the rest of its chunk stays
        // silent.
        if (mFrame < mFrameCount) return true;
        mFrame = 0;
        mFraction = 0;
        if (mLooping) return true;
        mPlaying = false;
        return false;
    }

    void MixSameRate(float* mix, uint32_t frames)
    {
        uint32_t done = 0;
        while (done < frames)
        {
            // A run never passes the end, so a loop wraps mid-pass: at frame 900 of 1000, a
            // 256-frame pass mixes 100 frames, then 156 from the start.
            const uint32_t run = std::min(frames - done, mFrameCount - mFrame);
            // At zero gain the arithmetic is skipped, but the position still advances.
            if (mGain != 0.0f)
            {
                const int16_t* in = mSamples.data() + size_t(mFrame) * mChannels;
                float* at = mix + size_t(done) * 2;
                if (mChannels == 1)
                {
                    // Mono goes to both output channels.
                    for (uint32_t i = 0; i < run; ++i)
                    {
                        const float value = in[i] * mGain;
                        at[2 * i] += value;
                        at[2 * i + 1] += value;
                    }
                }
                else
                {
                    // Stereo frames are interleaved, so 2 × run samples line up with the mix.
                    for (uint32_t i = 0; i < 2 * run; ++i)
                        at[i] += in[i] * mGain;
                }
            }
            mFrame += run;
            done += run;
            if (!WrapAtEnd()) return;
        }
    }

    float SampleAt(uint32_t frame, uint32_t channel) const
    {
        // Mono reads its one sample for either channel.
        return mSamples[size_t(frame) * mChannels + (mChannels == 1 ? 0 : channel)];
    }

    void MixResampled(float* mix, uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            if (mGain != 0.0f)
            {
                uint32_t next = mFrame + 1;
                // The interpolation partner is the next frame, the first frame when looping past
                // the end, or the same frame at a non-looping end, so the tail holds its last
                // value.
                if (next >= mFrameCount) next = mLooping ? 0 : mFrame;
                // The fraction as 0..1; 0x80000000 gives 0.5.
                const float weight = static_cast<float>(mFraction * (1.0 / 4294967296.0));
                for (uint32_t channel = 0; channel < 2; ++channel)
                {
                    const float a = SampleAt(mFrame, channel);
                    const float b = SampleAt(next, channel);
                    mix[2 * i + channel] += (a + (b - a) * weight) * mGain;
                }
            }
            // The step is added in fixed point: its low 32 bits go into the fraction and a carry
            // adds a frame.
            const uint64_t position = uint64_t(mFraction) + (mStep & 0xffffffffu);
            mFraction = static_cast<uint32_t>(position);
            // At 22050 Hz the step is 0x80000000, so a source frame lasts two output frames.
            mFrame += static_cast<uint32_t>(mStep >> 32) + static_cast<uint32_t>(position >> 32);
            // High steps can jump past the end by several frames; the modulo keeps the phase
            // (frame 999 + 3 of 1000 becomes 2) instead of WrapAtEnd's restart at 0.
            if (mFrame >= mFrameCount && mLooping) mFrame %= mFrameCount;
            if (!WrapAtEnd()) return;
        }
    }

    // Keeps TShared alive even after the device is gone.
    std::shared_ptr<TShared> mShared;
    const uint32_t mChannels;
    const uint32_t mBlockAlign;
    const uint32_t mBytes;
    const uint32_t mFrameCount;
    // Source frames per output frame, 32.32 fixed point.
    const uint64_t mStep;
    std::vector<int16_t> mSamples;

    // The current source frame and, in mFraction, its 32-bit fractional phase.
    uint32_t mFrame = 0;
    uint32_t mFraction = 0;
    uint32_t mPlayCursor = 0;
    uint32_t mWriteCursor = 0;
    bool mPlaying = false;
    bool mLooping = false;
    bool mLost = false;
    int32_t mVolume = kSoundVolumeMax;
    float mGain = 1.0f;
};

TMixingSoundDevice::TMixingSoundDevice() : mShared(std::make_shared<TShared>()) {}

TMixingSoundDevice::~TMixingSoundDevice() = default;

TSoundResult TMixingSoundDevice::CreateBuffer(const TSoundFormat& format, uint32_t bytes,
                                              std::unique_ptr<TSoundBuffer>* buffer)
{
    if (buffer == nullptr) return SOUNDERR_INVALIDPARAM;
    // Cleared first, so any failure leaves the caller without a buffer.
    buffer->reset();
    {
        std::lock_guard<std::mutex> lock(mShared->lock);
        // The lock is released here because the TBuffer constructor takes it again and std::mutex
        // is not recursive.
        if (TSoundResult failure = mShared->TakeFailure(TCall::kCreateBuffer)) return failure;
    }
    if (format.bitsPerSample != 16 || (format.channels != 1 && format.channels != 2) ||
        format.blockAlign != format.channels * 2 || format.rate < kMinInputRate ||
        format.rate > kMaxInputRate)
        return SOUNDERR_BADFORMAT;
    // A whole number of frames, at least one, and at most 64 MiB.
    if (bytes < format.blockAlign || bytes % format.blockAlign != 0 || bytes > kMaxBufferBytes)
        return SOUNDERR_INVALIDPARAM;
    *buffer = std::make_unique<TBuffer>(mShared, format, bytes);
    return SOUND_OK;
}

void TMixingSoundDevice::Mix(int16_t* out, uint32_t frames)
{
    TShared& shared = *mShared;
    std::lock_guard<std::mutex> lock(shared.lock);
    // Zeroed each pass; `out` must hold frames × 2 samples.
    shared.mix.assign(size_t(frames) * kOutputChannels, 0.0f);
    for (TBuffer* buffer : shared.buffers)
        buffer->MixInto(shared.mix.data(), frames);
    for (size_t i = 0; i < shared.mix.size(); ++i)
        out[i] = ToSample(shared.mix[i]);
}

size_t TMixingSoundDevice::GetBufferCount() const
{
    std::lock_guard<std::mutex> lock(mShared->lock);
    return mShared->buffers.size();
}

void TMixingSoundDevice::FailNextCall(TCall call, TSoundResult code, int times)
{
    std::lock_guard<std::mutex> lock(mShared->lock);
    // A count of zero or less cancels the pending failure for that call.
    if (times <= 0)
        mShared->failures.erase(call);
    else
        mShared->failures[call] = {code, times};
}

void TMixingSoundDevice::LoseAllBuffers()
{
    std::lock_guard<std::mutex> lock(mShared->lock);
    for (TBuffer* buffer : mShared->buffers)
        buffer->Lose();
}

} // namespace KV50
