#pragma once

#include "core/asset.h"
#include "core/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace KV50
{

// The loader thread: reads and decodes assets in the background. Requests wait in a first-in,
// first-out queue; one priority request (the asset the main thread waits for) goes before them.
// The wake semaphore gets one count per request. Finished assets travel back through a done list
// that the main thread empties, so the last reference the loader held is dropped there.
//
// The device layer pauses the loader while the device is lost (Suspend / Resume) and voids the
// work in progress when the device is reset (Interrupt): such work goes back to the queue.
class TLoader : public TThread
{
public:
    // Records itself as the process's loader and starts the thread below normal priority.
    TLoader();
    // Stops the thread (resuming it first) and releases every held asset.
    ~TLoader() override;

    // The process's loader, or null.
    static TLoader* Get();

    // Any thread. With priority the asset becomes the priority request (unless it is being
    // loaded now); an earlier priority request goes to the front of the queue. Without, the
    // asset is appended. Clears the interrupted mark and wakes the thread once.
    void Queue(const TAssetPtr& asset, bool priority);
    // Any thread: the handle is dropped on the main thread at the next Pump.
    void AddToDoneList(const TAssetPtr& asset);
    // Main thread: drops the done list's handles. Does nothing on the loader thread.
    void Pump();

    // Main thread. Suspend waits for the asset in progress (which goes back to the queue) and
    // holds the loader before its next asset until Resume; requests keep being queued.
    void Suspend();
    void Resume();
    // Main thread: work finishing before the next Queue goes back to the queue as pending.
    void Interrupt();

    // Sets the stop flag and wakes the thread.
    void RequestStop() override;
    // Resumes a suspended loader, then stops the thread and waits for it.
    void Stop();

    // Whether the calling thread is the loader thread.
    bool IsLoaderThread() const;
    // The loader thread's tag; -1 until the thread has started.
    int32_t GetThreadTag() const { return mThreadTag.load(std::memory_order_acquire); }
    bool AcceptsResults() const { return mResultsAccepted.load(std::memory_order_acquire); }
    bool IsInterrupted() const { return mInterrupted.load(std::memory_order_acquire); }

    // How many requests the loader has finished with (loaded, failed or put back), for
    // WaitForProgress.
    uint64_t GetFinishedCount() const;
    // Waits until the finished count differs from seen, at most ms milliseconds: a waiter wakes
    // as its asset is done rather than at its next poll.
    void WaitForProgress(uint64_t seen, uint32_t ms);

    // Snapshots for tests and diagnostics.
    std::vector<TAssetPtr> GetQueue() const;
    TAssetPtr GetPriorityRequest() const;
    TAssetPtr GetCurrentAsset() const;
    size_t GetDoneCount() const;

protected:
    void Run(const std::atomic<bool>& stopFlag) override;
    // One request, with the work gate held.
    void ProcessOne();

private:
    // The pause switch. The loader thread holds it for exactly one asset; the main thread holds
    // it from Suspend to Resume. A flag and a condition rather than a mutex, since Suspend and
    // Resume must work on whichever thread calls them.
    class TWorkGate
    {
    public:
        // Loader thread: waits until the gate is free; false when a stop was requested.
        bool Enter(const std::atomic<bool>& stopFlag);
        void Leave();
        // Keeps the loader out from its next asset on.
        void Close();
        // Waits until the loader has finished the asset it is working on.
        void WaitIdle();
        void Release();
        // Wakes a waiting loader so that it sees a stop request.
        void Wake();

    private:
        std::mutex mMutex;
        std::condition_variable mChanged;
        bool mBusy = false;
        bool mHeld = false;
    };

    TWorkGate mWorkGate;
    mutable std::mutex mFinishMutex;
    std::condition_variable mFinishedChanged;
    uint64_t mFinished = 0;
    mutable TMutex mQueueMutex;
    TQwSemaphore mWake;
    std::atomic<int32_t> mThreadTag{-1};
    std::atomic<std::thread::id> mThreadIdent{};
    std::atomic<bool> mResultsAccepted{true};
    std::atomic<bool> mInterrupted{false};
    TAssetPtr mCurrent;
    // A priority request for the current asset came in while it was processed.
    bool mCurrentRequested = false;
    TAssetPtr mPriority;
    std::deque<TAssetPtr> mQueue;
    std::vector<TAssetPtr> mDone;
};

// The JPEG-2000 formats the image codec knows: exactly these two, in this order. The codec maps
// id 0 to the JP2 file decoder and id 1 to the raw code-stream decoder.
struct TJp2Format
{
    int32_t id;
    const char* name;
    const char* extension;
    const char* description;
};

inline constexpr TJp2Format kJp2Formats[] = {
    {0, "jp2", "jp2", "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)"},
    {1, "jpc", "jpc", "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)"},
};

// The format of that name, or null.
const TJp2Format* FindJp2Format(const char* name);
// The format whose signature starts the bytes (the JP2 signature box, or the code stream's
// start-of-codestream and size markers), or null.
const TJp2Format* DetectJp2Format(const uint8_t* bytes, int32_t count);

} // namespace KV50
