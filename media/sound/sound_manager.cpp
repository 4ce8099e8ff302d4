#include "media/sound/sound_manager.h"

#include <atomic>

namespace KV50
{

namespace
{

std::atomic<TSoundManager*> gManager{nullptr};
std::atomic<bool> gOggRegistered{false};

} // namespace

TDevResult TSoundDevice::SetCooperativeLevel(void*, int32_t level)
{
    TDevResult result = mNextFailure;
    mNextFailure = DEV_OK;
    if (DevFailed(result)) return result;
    mLevel = level;
    return DEV_OK;
}

void TSoundDevice::NotifyListeners()
{
    for (const TListener& listener : mListeners)
        if (listener) listener();
}

TSoundManager::TSoundManager()
{
    gManager.store(this, std::memory_order_release);
}

TSoundManager::~TSoundManager()
{
    TSoundManager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TSoundManager* TSoundManager::GetInstance()
{
    return gManager.load(std::memory_order_acquire);
}

void TSoundManager::PauseAll(bool paused)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mPaused = paused;
    ++mPauseCalls;
}

bool TSoundManager::IsPaused() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mPaused;
}

int TSoundManager::GetPauseCalls() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mPauseCalls;
}

void TSoundManager::QueueNotification(TNotification notification)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mNotifications.push_back(std::move(notification));
}

void TSoundManager::ProcessNotifications()
{
    std::vector<TNotification> pass;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        pass.swap(mNotifications);
    }
    // Listeners run outside the mutex; one that is not ready yet goes back for the next frame.
    std::vector<TNotification> again;
    for (TNotification& notification : pass)
        if (notification && !notification()) again.push_back(std::move(notification));
    if (again.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mNotifications.insert(mNotifications.begin(), std::make_move_iterator(again.begin()),
                          std::make_move_iterator(again.end()));
}

TSoundDevice* GetSoundDevice()
{
    TSoundManager* manager = TSoundManager::GetInstance();
    return manager ? manager->GetDevice() : nullptr;
}

void NotifySoundDeviceListeners()
{
    if (TSoundDevice* device = GetSoundDevice()) device->NotifyListeners();
}

void RegisterOggSoundFormat()
{
    gOggRegistered.store(true, std::memory_order_release);
}

bool IsOggSoundFormatRegistered()
{
    return gOggRegistered.load(std::memory_order_acquire);
}

} // namespace KV50
