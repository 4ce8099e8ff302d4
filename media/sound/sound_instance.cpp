/*
 * An instance keeps two independent pause flags, the user's and the sound manager's. It forwards
 * to its output only the changes that alter whether it should sound, and pauses or starts the play
 * clock alongside. The stopped flag is atomic with release and acquire ordering so that IsStopped
 * can be read from another thread.
 */
#include "media/sound/sound_instance.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance_data.h"
#include "media/sound/sound_manager.h"

namespace KV50
{

TSoundInstance::TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop)
    : mLoop(loop), mGroup(sound ? sound->GetGroup() : 0), mPlayClock(TClock::Create())
{
    if (IsEnabled("warnondeadsound"))
    {
        mWatchedSound = sound;
        // Besides the weak handle only the name is kept, for the log line written when the sound
        // dies.
        if (sound) mSoundName = sound->GetFileName();
    }
    else
        mSound = sound;
    mOutput = std::make_unique<TSoundInstanceData>(mPlayClock, sound ? sound->GetDataSource() : nullptr,
                                                   sound, loop);
}

TSoundInstance::~TSoundInstance() = default;

void TSoundInstance::AttachOutput()
{
    mOutput->SetInstance(weak_from_this());
}

void TSoundInstance::Start(float fadeIn)
{
    TSoundManager* manager = TSoundManager::GetInstance();
    SetGlobalPause(manager != nullptr && manager->IsPaused());
    // While globally paused the output is left unstarted.
    if (!mGloballyPaused) mOutput->Play(true, fadeIn);
    mUserPaused = false;
    mPlayClock->Reset();
    mPlayClock->Start();
}

void TSoundInstance::Stop(float fadeOut)
{
    mStopped.store(true, std::memory_order_release);
    mOutput->Stop(fadeOut);
}

void TSoundInstance::Pause(bool pause, float fade)
{
    if (IsStopped())
    {
        // Unpausing a stopped instance does nothing, while pausing it cuts any stop fade short.
        if (pause) mOutput->Stop(0);
        return;
    }
    if (mUserPaused == pause) return;
    mUserPaused = pause;
    // While globally paused only the flag changes, because the output and the clock are already
    // paused.
    if (mGloballyPaused) return;
    mOutput->Pause(pause, fade);
    if (pause)
        mPlayClock->Pause();
    else
        mPlayClock->Start();
}

void TSoundInstance::SetGlobalPause(bool pause)
{
    if (IsStopped())
    {
        if (pause) mOutput->Stop(0);
        return;
    }
    if (mGloballyPaused == pause) return;
    mGloballyPaused = pause;
    // A user-paused output is already paused, so for it only the flag changes.
    if (!mUserPaused) mOutput->Pause(pause, 0);
    if (pause)
        mPlayClock->Pause();
    else
        mPlayClock->Start();
}

void TSoundInstance::SetVolume(float volume)
{
    mOutput->SetVolume(volume);
}

void TSoundInstance::Update()
{
    mOutput->Refill();
}

bool TSoundInstance::IsDonePlaying()
{
    // Only an instance made under "warnondeadsound" watches instead of holding its sound.
    if ((GetGroup() != 0 || mLoop) && !mSound && IsEnabled("warnondeadsound") && mWatchedSound.expired())
    {
        // The output is stopped directly and the flag is set, as Stop(0) would do, before done is
        // reported.
        LogLine(FormatPattern("TSoundInstance[%p:%s]::IsDonePlaying() notices no owner - calls Kill.",
                              static_cast<const void*>(this), mSoundName));
        mStopped.store(true, std::memory_order_release);
        mOutput->Stop(0);
        return true;
    }
    return mOutput->IsDone();
}

std::shared_ptr<TSound> TSoundInstance::GetSound() const
{
    if (std::shared_ptr<TSound> watched = mWatchedSound.lock()) return watched;
    return mSound;
}

int32_t TSoundInstance::GetGroup() const
{
    std::shared_ptr<TSound> sound = GetSound();
    return sound ? sound->GetGroup() : mGroup;
}

} // namespace KV50
