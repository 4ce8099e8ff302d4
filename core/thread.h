#pragma once

#include "core/str.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <semaphore.h>

namespace KV50
{

// Base of the engine's worker threads. A subclass gives the work in Run and must stop the
// thread in its own destructor: by the time the base destructor runs, the subclass's members
// and its RequestStop are gone.
class TThread
{
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // The thread's work; must return soon after stopFlag turns true. Runs on the new thread,
    // which has taken its thread tag first.
    virtual void Run(const std::atomic<bool>& stopFlag) = 0;
    // Asks the thread to stop; subclasses extend it to wake a waiting thread.
    virtual void RequestStop();

    // Starts the thread. Priority 1 above normal (needs privilege, else normal), -1 below
    // normal, -2 idle; any other value normal. Refused while an earlier start still runs.
    bool Start(int priority = 0);
    // Requests the stop, waits for the thread to end and clears the stop flag. Does nothing
    // when the thread was never started.
    void Stop();
    // True once a stop has been requested (until Stop clears the flag).
    bool IsFinished() const;
    // Whether the thread body is running now.
    bool IsRunning() const;
    // The operating system's id of the last started thread; 0 before.
    uint32_t GetThreadId() const { return mThreadId.load(std::memory_order_acquire); }

    static constexpr int kPriorityAboveNormal = 1;
    static constexpr int kPriorityNormal = 0;
    static constexpr int kPriorityBelowNormal = -1;
    static constexpr int kPriorityIdle = -2;

private:
    static void StartRoutine(TThread* self, std::shared_ptr<std::atomic<bool>> stopFlag,
                             std::shared_ptr<std::atomic<bool>> running, int priority);

    std::shared_ptr<std::atomic<bool>> mStopFlag;
    std::shared_ptr<std::atomic<bool>> mRunning;
    std::atomic<uint32_t> mThreadId{0};
    // Held while Start stores the new thread, which waits for it before running.
    std::mutex mStartGate;
    std::thread mThread;
};

// Recursive mutex that records which thread holds it and how often. The holder can give it
// up completely and take it back: unlock GetLockCount() times, later lock as many times.
class TMutex
{
public:
    TMutex();
    virtual ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    // timeoutMs -1 waits without limit, 0 only tries. False on timeout or failure.
    bool Lock(int timeoutMs = -1);
    // Releases one lock. Refused (false, one log line) when the caller does not hold the mutex.
    bool Unlock();

    // Whether the calling thread holds the mutex.
    bool IsHeldByCurrentThread() const;
    // Successful locks minus unlocks: the holder's recursion depth, 0 when free.
    int32_t GetLockCount() const { return mLockCount.load(std::memory_order_acquire); }
    // Thread tag of the holder; kNoOwner when free.
    int GetOwner() const { return mOwner.load(std::memory_order_acquire); }
    // "KelvaneMutex." and the address of the mutex in hexadecimal; for diagnostics only.
    const str& GetName() const { return mName; }

    // No thread takes this tag.
    static constexpr int kNoOwner = -1;

private:
    std::recursive_timed_mutex mMutex;
    std::atomic<int32_t> mLockCount{0};
    std::atomic<int> mOwner{kNoOwner};
    // Threads that never took a tag all read tag 0, so the holder is also known by its id.
    std::atomic<std::thread::id> mOwnerThread{};
    str mName;
};

// Holds a TMutex for a scope when the lock succeeded.
class TMutexLock
{
public:
    explicit TMutexLock(TMutex* mutex, int timeoutMs = -1)
        : mMutex(mutex), mLocked(mutex != nullptr && mutex->Lock(timeoutMs))
    {
    }
    explicit TMutexLock(TMutex& mutex, int timeoutMs = -1) : TMutexLock(&mutex, timeoutMs) {}
    ~TMutexLock()
    {
        if (mLocked) mMutex->Unlock();
        mLocked = false;
    }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

    bool IsLocked() const { return mLocked; }

private:
    TMutex* mMutex;
    bool mLocked;
};

// Counting semaphore, starting at 0.
class TQwSemaphore
{
public:
    TQwSemaphore();
    virtual ~TQwSemaphore();
    TQwSemaphore(const TQwSemaphore&) = delete;
    TQwSemaphore& operator=(const TQwSemaphore&) = delete;

    // Raises the count by 1; ignored at kMaxCount.
    void Release();
    // Waits without limit for a count and takes it. A failed wait is logged and treated as taken.
    void Acquire();
    // Takes a count when one is there; never waits.
    bool TryAcquire();

    static constexpr int kMaxCount = 10000000;

private:
    sem_t mSemaphore;
    bool mValid;
};

// One thread-local pointer slot: each thread sees its own value, null until it sets one.
class TQwTLS
{
public:
    TQwTLS();
    virtual ~TQwTLS();
    TQwTLS(const TQwTLS&) = delete;
    TQwTLS& operator=(const TQwTLS&) = delete;

    void SetValue(void* value);
    void* GetValue() const;

private:
    pthread_key_t mKey;
    bool mValid;
};

} // namespace KV50
