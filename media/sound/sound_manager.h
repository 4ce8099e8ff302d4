#pragma once

// The sound manager as the engine core uses it: one manager with its sound device, the global pause,
// the per-frame notification dispatch and the device's listeners. This one is silent: it mixes and
// plays nothing and runs no thread, so a program without sound content starts and ends cleanly.

#include "core/str.h"
#include "render/device/device_types.h"

#include <functional>
#include <mutex>
#include <vector>

namespace KV50
{

// The sound output device. Its cooperative level for the game window always succeeds on SDL audio;
// tests make it refuse.
class TSoundDevice
{
public:
    enum : int32_t
    {
        kLevelNormal = 1,
        kLevelPriority = 2,
    };

    TSoundDevice() = default;
    virtual ~TSoundDevice() = default;

    virtual TDevResult SetCooperativeLevel(void* window, int32_t level);
    int32_t GetCooperativeLevel() const { return mLevel; }
    // The next SetCooperativeLevel answers this code.
    void FailNextCooperativeLevel(TDevResult code) { mNextFailure = code; }

    // Objects told about a close request of the window (their first operation).
    using TListener = std::function<void()>;
    void AddListener(TListener listener) { mListeners.push_back(std::move(listener)); }
    void NotifyListeners();

private:
    int32_t mLevel = 0;
    TDevResult mNextFailure = DEV_OK;
    std::vector<TListener> mListeners;
};

class TSoundManager
{
public:
    // Creates the device, the mutex and the maps. The one manager; the engine main makes it after the
    // renderer.
    TSoundManager();
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Null before creation and after deletion.
    static TSoundManager* GetInstance();

    // Pauses or resumes every live sound instance.
    void PauseAll(bool paused);
    bool IsPaused() const;
    int GetPauseCalls() const;

    // Delivers the queued sound notifications (right after the game's update callback). A
    // notification whose data has not reached its minimum yet waits for the next frame.
    using TNotification = std::function<bool()>;
    void QueueNotification(TNotification notification);
    void ProcessNotifications();

    TSoundDevice* GetDevice() { return &mDevice; }

private:
    mutable std::recursive_mutex mMutex;
    TSoundDevice mDevice;
    bool mPaused = false;
    int mPauseCalls = 0;
    std::vector<TNotification> mNotifications;
};

// The device of the manager, or null without one.
TSoundDevice* GetSoundDevice();
// Tells the device's listeners about a close request.
void NotifySoundDeviceListeners();
// Registers the Ogg Vorbis data source for "ogg" (nothing to register in the silent manager).
void RegisterOggSoundFormat();
bool IsOggSoundFormatRegistered();

} // namespace KV50
