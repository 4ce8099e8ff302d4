#include "core/loader.h"

#include "core/thread_tag.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace KV50
{

namespace
{

std::atomic<TLoader*> gLoader{nullptr};

} // namespace

// ---- Work gate -----------------------------------------------------------------------------

bool TLoader::TWorkGate::Enter(const std::atomic<bool>& stopFlag)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return !mHeld || stopFlag.load(std::memory_order_acquire); });
    if (stopFlag.load(std::memory_order_acquire)) return false;
    mBusy = true;
    return true;
}

void TLoader::TWorkGate::Leave()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mBusy = false;
    mChanged.notify_all();
}

void TLoader::TWorkGate::Close()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld = true;
}

void TLoader::TWorkGate::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return !mBusy; });
}

void TLoader::TWorkGate::Release()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld = false;
    mChanged.notify_all();
}

void TLoader::TWorkGate::Wake()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChanged.notify_all();
}

// ---- Loader --------------------------------------------------------------------------------

TLoader::TLoader()
{
    gLoader.store(this, std::memory_order_release);
    Start(kPriorityBelowNormal);
}

TLoader::~TLoader()
{
    Stop();
    TLoader* self = this;
    gLoader.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // The held handles go with the members, here on the destroying (main) thread.
}

TLoader* TLoader::Get()
{
    return gLoader.load(std::memory_order_acquire);
}

void TLoader::Queue(const TAssetPtr& asset, bool priority)
{
    if (!asset) return;
    {
        TMutexLock lock(mQueueMutex);
        mInterrupted.store(false, std::memory_order_release);
        if (priority)
        {
            if (asset == mCurrent)
                mCurrentRequested = true;
            else
            {
                mQueue.erase(std::remove(mQueue.begin(), mQueue.end(), asset), mQueue.end());
                // A displaced request would otherwise never load: it goes next after the new one.
                if (mPriority && mPriority != asset) mQueue.push_front(std::move(mPriority));
                mPriority = asset;
            }
        }
        else
            mQueue.push_back(asset);
    }
    mWake.Release();
}

void TLoader::AddToDoneList(const TAssetPtr& asset)
{
    if (!asset) return;
    TMutexLock lock(mQueueMutex);
    mDone.push_back(asset);
}

void TLoader::Pump()
{
    if (IsLoaderThread()) return;
    std::vector<TAssetPtr> done;
    {
        TMutexLock lock(mQueueMutex);
        done.swap(mDone);
    }
    // Dropped here, on the main thread; outside the lock, so destructors may queue or register.
    done.clear();
}

void TLoader::Suspend()
{
    if (!mResultsAccepted.load(std::memory_order_acquire)) return;
    {
        TMutexLock lock(mQueueMutex);
        if (!mResultsAccepted.exchange(false, std::memory_order_acq_rel)) return;
        // Closed together with the flag: the asset in progress goes back to the queue, and the
        // loader must not pick up the next one before the gate is shut.
        mWorkGate.Close();
    }
    // On the loader thread itself the asset in progress is the caller's own: no waiting for it.
    if (!IsLoaderThread()) mWorkGate.WaitIdle();
}

void TLoader::Resume()
{
    if (mResultsAccepted.load(std::memory_order_acquire)) return;
    {
        TMutexLock lock(mQueueMutex);
        if (mResultsAccepted.exchange(true, std::memory_order_acq_rel)) return;
    }
    mWorkGate.Release();
}

void TLoader::Interrupt()
{
    TMutexLock lock(mQueueMutex);
    mInterrupted.store(true, std::memory_order_release);
}

void TLoader::RequestStop()
{
    TThread::RequestStop();
    mWake.Release();
    mWorkGate.Wake();
}

void TLoader::Stop()
{
    // A suspended loader would never reach its stop check otherwise. The flag goes first, so
    // the resumed thread takes no further asset.
    RequestStop();
    Resume();
    TThread::Stop();
}

bool TLoader::IsLoaderThread() const
{
    // Tags alone cannot tell: a thread that never took a tag reads the same 0 as the first one.
    return mThreadIdent.load(std::memory_order_acquire) == std::this_thread::get_id();
}

uint64_t TLoader::GetFinishedCount() const
{
    std::lock_guard<std::mutex> lock(mFinishMutex);
    return mFinished;
}

void TLoader::WaitForProgress(uint64_t seen, uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mFinishMutex);
    mFinishedChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mFinished != seen; });
}

std::vector<TAssetPtr> TLoader::GetQueue() const
{
    TMutexLock lock(mQueueMutex);
    return std::vector<TAssetPtr>(mQueue.begin(), mQueue.end());
}

TAssetPtr TLoader::GetPriorityRequest() const
{
    TMutexLock lock(mQueueMutex);
    return mPriority;
}

TAssetPtr TLoader::GetCurrentAsset() const
{
    TMutexLock lock(mQueueMutex);
    return mCurrent;
}

size_t TLoader::GetDoneCount() const
{
    TMutexLock lock(mQueueMutex);
    return mDone.size();
}

void TLoader::Run(const std::atomic<bool>& stopFlag)
{
    mThreadIdent.store(std::this_thread::get_id(), std::memory_order_release);
    mThreadTag.store(CurrentThreadTag(), std::memory_order_release);
    while (!stopFlag.load(std::memory_order_acquire))
    {
        mWake.Acquire();
        if (stopFlag.load(std::memory_order_acquire)) break;
        // Also false when a stop is requested while the gate is held.
        if (!mWorkGate.Enter(stopFlag)) break;
        ProcessOne();
        mWorkGate.Leave();
    }
}

void TLoader::ProcessOne()
{
    TAssetPtr asset;
    {
        TMutexLock lock(mQueueMutex);
        if (mPriority)
            mCurrent = std::move(mPriority);
        else if (!mQueue.empty())
        {
            mCurrent = std::move(mQueue.front());
            mQueue.pop_front();
        }
        else
            return;
        asset = mCurrent;
        mCurrentRequested = false;
    }

    const bool ran = asset->IsPending();
    const bool loaded = ran && asset->Load();

    bool requeued = false;
    {
        TMutexLock lock(mQueueMutex);
        // Both handles end inside the lock with the list holding the last one, so the asset is
        // never destroyed on this thread.
        mCurrent.reset();
        if (mInterrupted.load(std::memory_order_acquire) || !mResultsAccepted.load(std::memory_order_acquire))
        {
            // Loaded for a device that is gone or going: load it again later. The result is
            // published only below, under the lock, so no other thread ever sees a voided load as
            // loaded or failed while the next load redoes its work.
            asset->SetLoadState(kAssetPending);
            mQueue.push_back(std::move(asset));
            requeued = true;
        }
        else
        {
            if (loaded)
                asset->SetLoadState(kAssetLoaded);
            else if (ran && !asset->IsLoaded())
                asset->SetLoadState(kAssetFailed);

            if (mCurrentRequested && asset->IsPending())
            {
                // Requeued with priority after its load had finished: that request would be lost
                // (and its waiter wait forever) if the asset went to the done list now. The
                // request's own wake-up count is still unspent.
                if (mPriority)
                    mQueue.push_front(std::move(asset));
                else
                    mPriority = std::move(asset);
            }
            else
                mDone.push_back(std::move(asset));
        }
    }
    if (requeued) mWake.Release();
    {
        std::lock_guard<std::mutex> lock(mFinishMutex);
        ++mFinished;
    }
    mFinishedChanged.notify_all();
}

// ---- JPEG-2000 formats ---------------------------------------------------------------------

const TJp2Format* FindJp2Format(const char* name)
{
    if (name == nullptr) return nullptr;
    for (const TJp2Format& format : kJp2Formats)
    {
        if (std::strcmp(format.name, name) == 0) return &format;
    }
    return nullptr;
}

const TJp2Format* DetectJp2Format(const uint8_t* bytes, int32_t count)
{
    static const uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                            0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kCodeStreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
    if (bytes == nullptr || count <= 0) return nullptr;
    if (count >= static_cast<int32_t>(sizeof(kJp2Signature)) &&
        std::memcmp(bytes, kJp2Signature, sizeof(kJp2Signature)) == 0)
        return &kJp2Formats[0];
    if (count >= static_cast<int32_t>(sizeof(kCodeStreamStart)) &&
        std::memcmp(bytes, kCodeStreamStart, sizeof(kCodeStreamStart)) == 0)
        return &kJp2Formats[1];
    return nullptr;
}

} // namespace KV50
