#pragma once

// One playing copy of a sound, with its own pause state, volume, fade and output buffer. Handed to
// the caller as a shared handle and kept fed by the sound manager's thread until it is done.

#include "core/str.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace KV50
{

class TClock;
class TSound;
class TSoundInstanceData;

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance>
{
public:
    // Use TSound::Play. With the setting "warnondeadsound" the instance only watches its sound
    // (and dies with it when it loops or is not in group 0); otherwise it keeps it alive.
    TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop);
    ~TSoundInstance();
    TSoundInstance(const TSoundInstance&) = delete;
    TSoundInstance& operator=(const TSoundInstance&) = delete;

    // Gives the output its weak handle on this instance.
    void AttachOutput();

    // Takes over the manager's global pause, starts the output from the beginning unless globally
    // paused (fadeIn seconds from silence), clears the user pause and restarts the play clock.
    void Start(float fadeIn);
    // Final: at once for 0, else through a fade of that many seconds.
    void Stop(float fadeOut);
    // The user pause; the output plays only while neither pause is set. On a stopped instance a
    // pause stops the output at once.
    void Pause(bool pause, float fade);
    // The manager's pause; never fades.
    void SetGlobalPause(bool pause);
    // The group's effective volume 0..1.
    void SetVolume(float volume);
    // One refill step of the output (sound thread).
    void Update();
    // Done when the output is done; under "warnondeadsound" also when a looping sound or one of a
    // group other than 0 has lost its sound asset (it is stopped then).
    bool IsDonePlaying();

    // The sound: the watched one while it lives, else the held one (empty when only watched).
    std::shared_ptr<TSound> GetSound() const;
    // The sound's group while it lives, else the group it had at creation.
    int32_t GetGroup() const;
    int32_t GetOwner() const { return GetGroup(); }
    bool IsLooping() const { return mLoop; }
    bool IsUserPaused() const { return mUserPaused; }
    bool IsGloballyPaused() const { return mGloballyPaused; }
    bool IsStopped() const { return mStopped.load(std::memory_order_acquire); }

    const std::shared_ptr<TClock>& GetPlayClock() const { return mPlayClock; }
    TSoundInstanceData& GetOutput() { return *mOutput; }

private:
    bool mUserPaused = false;
    bool mGloballyPaused = false;
    std::atomic<bool> mStopped{false};
    const bool mLoop;
    const int32_t mGroup;
    std::shared_ptr<TClock> mPlayClock;
    std::weak_ptr<TSound> mWatchedSound;
    str mSoundName;
    std::shared_ptr<TSound> mSound;
    std::unique_ptr<TSoundInstanceData> mOutput;
};

} // namespace KV50
