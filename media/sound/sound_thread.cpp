#include "media/sound/sound_thread.h"

#include "media/sound/sound_manager.h"

#include <chrono>

namespace KV50
{

TSoundThread::~TSoundThread()
{
    Stop();
}

void TSoundThread::Run(const std::atomic<bool>& stopFlag)
{
    for (;;)
    {
        {
            // The device plays in real time, so the rhythm is real time too (never the engine's
            // replaceable clock); a stop request ends the wait at once.
            std::unique_lock<std::mutex> lock(mWakeMutex);
            mWake.wait_for(lock, std::chrono::milliseconds(kPeriodMs),
                           [&] { return mStopping || stopFlag.load(std::memory_order_acquire); });
            if (mStopping || stopFlag.load(std::memory_order_acquire)) return;
        }
        mManager.Update();
    }
}

void TSoundThread::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mStopping = true;
    }
    TThread::RequestStop();
    mWake.notify_all();
}

} // namespace KV50
