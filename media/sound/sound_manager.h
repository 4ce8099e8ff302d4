#pragma once

// The sound system's singleton: the output device, the set of live instances, the global and group
// volumes, the global pause, the notification queue and the sound thread. Every operation on the
// instance set takes the manager's recursive mutex; each instance's output has its own, always
// taken after it.
//
// Volumes are factors 0..1 (not clamped). Group -1 means the global volume when reading volumes and
// every group when pausing or stopping. Effects play in group 0, music in group 1. Muting (the
// game-state hub, a portal host) goes through the global volume: read it with GetGroupVolume(-1),
// set 0, and later set the saved value back.

#include "core/thread.h"
#include "media/sound/sound_manager_data.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace KV50
{

class TSound;
class TSoundInstance;
class TSoundThread;

// Told about segment ends of a spooler it was given (nothing in the engine gives one).
class TSoundListener
{
public:
    virtual ~TSoundListener() = default;
    virtual void OnSegmentStarted(const std::shared_ptr<TSoundInstance>& instance) = 0;
    virtual void OnTimeReached(const std::shared_ptr<TSoundInstance>& instance) = 0;
};

struct TSoundNotification
{
    std::shared_ptr<TSoundInstance> instance;
    TSoundListener* listener = nullptr;
    // Milliseconds of the instance's play clock; 0 has no time condition.
    uint32_t dueTime = 0;
};

class TSoundManager
{
public:
    enum class TThreadMode
    {
        kRun,
        // Nothing calls Update but the owner (tests drive it step by step).
        kNone,
    };

    // Makes the device (a failure leaves the manager working silently) and starts the thread. The
    // one manager: the engine main makes it after the renderer.
    explicit TSoundManager(TThreadMode threadMode = TThreadMode::kRun);
    // Stops the thread first, then every instance; releases the device last.
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Null before creation and after deletion.
    static TSoundManager* GetInstance();

    // Main thread, without the mutex: the global volume for -1, else global times the group's
    // entry (the global volume for a group without one).
    float GetGroupVolume(int32_t group) const;
    // The same under the mutex: what instances are given.
    float GetEffectiveVolume(int32_t group);
    void SetGlobalVolume(float volume);
    void SetGroupVolume(int32_t group, float volume);
    // Gives every live instance its group's effective volume.
    void ReapplyVolumes();

    // Pausing here never fades. An empty sound changes nothing.
    void PauseSound(bool pause, const std::shared_ptr<TSound>& sound);
    void PauseByGroup(bool pause, int32_t group);
    void PauseByOwner(bool pause, int32_t owner) { PauseByGroup(pause, owner); }
    // The global pause (the window inactive, the platform paused). New instances start under it.
    void PauseAll(bool pause);
    bool IsPaused() const { return mGlobalPause.load(std::memory_order_acquire); }

    // Stops at once and forgets the instances.
    void StopSound(const std::shared_ptr<TSound>& sound);
    void StopByGroup(int32_t group);
    void StopByOwner(int32_t owner) { StopByGroup(owner); }

    // Registers a started instance.
    void AddInstance(const std::shared_ptr<TSoundInstance>& instance);
    size_t GetInstanceCount() const;

    // The sound thread's step: drops done instances, gives the others their volume (which moves
    // their fades on) and a refill.
    void Update();

    // Queues a copy of the notification.
    void PostNotification(const TSoundNotification& notification);
    // Main thread, after the game's update: delivers the notifications that are due.
    void ProcessNotifications();

    // The device, or null without one.
    TSoundDevice* GetDevice() const { return mDevice->GetDevice(); }
    bool IsThreadRunning() const;

private:
    using TInstanceSet =
        std::set<std::shared_ptr<TSoundInstance>, std::owner_less<std::shared_ptr<TSoundInstance>>>;

    std::deque<std::unique_ptr<TSoundNotification>> mNotifications;
    std::unique_ptr<TSoundManagerData> mDevice;
    std::atomic<bool> mGlobalPause{false};
    std::unique_ptr<TSoundThread> mThread;
    std::atomic<float> mGlobalVolume{1.0f};
    std::map<int32_t, float> mGroupVolumes;
    TInstanceSet mInstances;
    mutable TMutex mMutex;
};

} // namespace KV50
