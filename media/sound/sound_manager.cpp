/*
 * Keeps the manager's instance set, volume table and notification queue, and drives them from two
 * threads. The sound thread calls Update, which drops instances that report they are done and
 * gives each of the others its effective volume and an update. The main thread changes volumes,
 * pauses and stops instances, and drains the notifications. A global pointer makes the live
 * manager reachable by static lookup. Instance operations run under the manager's mutex, which
 * only ProcessNotifications releases, around its listener calls.
 */
#include "media/sound/sound_manager.h"

#include "core/clock.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_thread.h"

#include <vector>

namespace KV50
{

namespace
{

// Set by the constructor and cleared by the destructor only while it still points at that manager,
// so one manager's teardown never clears a later manager's registration.
std::atomic<TSoundManager*> gManager{nullptr};

} // namespace

TSoundManager::TSoundManager(TThreadMode threadMode)
{
    // Stored before the device and thread exist, so code reached from them already finds the
    // manager through GetInstance.
    gManager.store(this, std::memory_order_release);
    mDevice = std::make_unique<TSoundManagerData>();
    if (threadMode == TThreadMode::kRun)
    {
        mThread = std::make_unique<TSoundThread>(*this);
        mThread->Start(TThread::kPriorityNormal);
    }
}

TSoundManager::~TSoundManager()
{
    // The thread goes first so that no Update runs alongside the teardown; StopByGroup(-1) then
    // stops every instance while the device still exists.
    mThread.reset();
    StopByGroup(-1);
    {
        TMutexLock lock(mMutex);
        mNotifications.clear();
        mInstances.clear();
    }
    // The device is released only after every instance has been stopped and dropped.
    mDevice.reset();
    TSoundManager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TSoundManager* TSoundManager::GetInstance()
{
    return gManager.load(std::memory_order_acquire);
}

float TSoundManager::GetGroupVolume(int32_t group) const
{
    const float global = mGlobalVolume.load(std::memory_order_acquire);
    // For example, a global volume of 0.5 and an entry of 0.4 for group 1 give 0.2.
    if (group == -1) return global;
    auto found = mGroupVolumes.find(group);
    return found != mGroupVolumes.end() ? global * found->second : global;
}

float TSoundManager::GetEffectiveVolume(int32_t group)
{
    TMutexLock lock(mMutex);
    // Unlike GetGroupVolume, -1 is looked up like any other group; the map is read under the mutex
    // that SetGroupVolume writes it under.
    const float global = mGlobalVolume.load(std::memory_order_acquire);
    auto found = mGroupVolumes.find(group);
    return found != mGroupVolumes.end() ? global * found->second : global;
}

void TSoundManager::SetGlobalVolume(float volume)
{
    // Stored without the mutex; ReapplyVolumes then takes it to pass the new products to the
    // instances.
    mGlobalVolume.store(volume, std::memory_order_release);
    ReapplyVolumes();
}

void TSoundManager::SetGroupVolume(int32_t group, float volume)
{
    TMutexLock lock(mMutex);
    // operator[] creates the entry for a new group. The mutex is still held when ReapplyVolumes
    // locks it again, which the recursive mutex allows.
    mGroupVolumes[group] = volume;
    ReapplyVolumes();
}

void TSoundManager::ReapplyVolumes()
{
    TMutexLock lock(mMutex);
    for (const auto& instance : mInstances)
        if (instance) instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
}

void TSoundManager::PauseSound(bool pause, const std::shared_ptr<TSound>& sound)
{
    if (!sound) return;
    TMutexLock lock(mMutex);
    for (const auto& instance : mInstances)
        if (instance && instance->GetSound() == sound) instance->Pause(pause, 0);
}

void TSoundManager::PauseByGroup(bool pause, int32_t group)
{
    TMutexLock lock(mMutex);
    for (const auto& instance : mInstances)
        if (instance && (group == -1 || instance->GetGroup() == group)) instance->Pause(pause, 0);
}

void TSoundManager::PauseAll(bool pause)
{
    // A repeated call with the same state returns early, so instances are told only about a
    // change.
    if (mGlobalPause.load(std::memory_order_acquire) == pause) return;
    mGlobalPause.store(pause, std::memory_order_release);
    TMutexLock lock(mMutex);
    for (const auto& instance : mInstances)
        if (instance) instance->SetGlobalPause(pause);
}

void TSoundManager::StopSound(const std::shared_ptr<TSound>& sound)
{
    if (!sound) return;
    TMutexLock lock(mMutex);
    for (auto it = mInstances.begin(); it != mInstances.end();)
    {
        if (*it && (*it)->GetSound() == sound)
        {
            (*it)->Stop(0);
            // erase returns the next iterator, which keeps the loop valid; the stopped instance
            // leaves the set at once, so Update never sees it again.
            it = mInstances.erase(it);
        }
        else
            ++it;
    }
}

void TSoundManager::StopByGroup(int32_t group)
{
    TMutexLock lock(mMutex);
    for (auto it = mInstances.begin(); it != mInstances.end();)
    {
        // -1 matches every instance, which the destructor relies on to stop them all.
        if (*it && (group == -1 || (*it)->GetGroup() == group))
        {
            (*it)->Stop(0);
            it = mInstances.erase(it);
        }
        else
            ++it;
    }
}

void TSoundManager::AddInstance(const std::shared_ptr<TSoundInstance>& instance)
{
    TMutexLock lock(mMutex);
    // The set is ordered by owner_less, so adding the same instance twice keeps one entry.
    mInstances.insert(instance);
}

size_t TSoundManager::GetInstanceCount() const
{
    TMutexLock lock(mMutex);
    return mInstances.size();
}

void TSoundManager::Update()
{
    TMutexLock lock(mMutex);
    for (auto it = mInstances.begin(); it != mInstances.end();)
    {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        // Null entries are skipped, not erased.
        if (!instance)
        {
            ++it;
            continue;
        }
        if (instance->IsDonePlaying())
        {
            // The manager's reference is dropped here; a done instance gets no further volume or
            // update.
            it = mInstances.erase(it);
            continue;
        }
        // Setting the volume first moves any fade on before the instance's own update.
        instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
        instance->Update();
        ++it;
    }
}

void TSoundManager::PostNotification(const TSoundNotification& notification)
{
    TMutexLock lock(mMutex);
    mNotifications.push_back(std::make_unique<TSoundNotification>(notification));
}

void TSoundManager::ProcessNotifications()
{
    TMutexLock lock(mMutex);
    // Only the records present on entry are visited: a record put back because it is not due yet
    // goes to the back and waits for the next call.
    size_t count = mNotifications.size();
    while (count-- > 0 && !mNotifications.empty())
    {
        std::unique_ptr<TSoundNotification> record = std::move(mNotifications.front());
        mNotifications.pop_front();
        // Listeners run without the mutex: they may well start or stop sounds.
        mMutex.Unlock();
        const std::shared_ptr<TSoundInstance>& instance = record->instance;
        bool putBack = false;
        if (instance && instance->GetSound() && record->listener != nullptr)
        {
            // A dueTime of 0 marks a segment start, which is delivered at once. Otherwise the
            // record waits until the play clock reaches dueTime milliseconds; for example, 2500
            // fires on the first call where the clock reads 2500 or more.
            if (record->dueTime == 0)
                record->listener->OnSegmentStarted(instance);
            else if (instance->GetPlayClock()->GetTime() < static_cast<int32_t>(record->dueTime))
                putBack = true;
            else
                record->listener->OnTimeReached(instance);
        }
        // Relocked before the queue is touched again; the empty check in the loop covers records
        // removed while the mutex was free.
        mMutex.Lock();
        if (putBack) mNotifications.push_back(std::move(record));
    }
}

bool TSoundManager::IsThreadRunning() const
{
    // False in kNone mode, where no thread exists, and false once the thread has stopped.
    return mThread && mThread->IsRunning();
}

} // namespace KV50
