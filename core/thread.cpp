/*
 * Provides worker threads, a recursive mutex that knows its holder, a counting semaphore and a
 * thread-local slot on top of std::thread, pthreads and POSIX semaphores. Start holds mStartGate
 * while it stores the new std::thread, and StartRoutine waits on that gate before it records the
 * thread's tag, id and priority and calls Run. The stop and running flags are shared pointers, and
 * the routine gets its own copies, so it writes them through those copies. Stop and the destructor
 * use the thread-local tCurrentThreadObject to tell a call made from inside Run, which must not
 * join, from a call made by another thread.
 */
#include "core/thread.h"

#include "core/log.h"
#include "core/str_format.h"
#include "core/thread_tag.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// Changes the nice value of one thread (Linux keeps it per thread). Raising priority needs
// privilege; without it the call fails and the thread stays at normal priority.
void AdjustNice(pid_t tid, int delta)
{
    // getpriority can return -1 as a real nice value, so errno is cleared first and only a set
    // errno marks failure.
    errno = 0;
    int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (current == -1 && errno != 0) return;
    // Nice values run from -20 to 19. For example, a thread at 17 made below normal (+5) ends at
    // 19, not 22.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::clamp(current + delta, -20, 19));
}

// Runs on the new thread itself, from StartRoutine, so pthread_self and gettid name that thread.
// Normal priority and any unlisted value keep what the thread inherited.
void ApplyPriority(int priority)
{
    switch (priority)
    {
    case TThread::kPriorityIdle:
    {
        sched_param param{};
        param.sched_priority = 0;
        // SCHED_IDLE accepts only a static priority of 0.
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        break;
    }
    case TThread::kPriorityBelowNormal:
        AdjustNice(gettid(), 5);
        break;
    case TThread::kPriorityAboveNormal:
        AdjustNice(gettid(), -5);
        break;
    default:
        break;
    }
}

// The TThread whose body runs on the calling thread, so Stop knows when it is asked to wait for
// its own thread.
thread_local TThread* tCurrentThreadObject = nullptr;

str ErrorText(int code)
{
    char buffer[256];
    return str(strerror_r(code, buffer, sizeof(buffer)));
}

} // namespace

TThread::TThread()
    : mStopFlag(std::make_shared<std::atomic<bool>>(false)),
      mRunning(std::make_shared<std::atomic<bool>>(false))
{
}

TThread::~TThread()
{
    // From another thread this joins. When the object is destroyed by its own thread, Stop only
    // requests the stop.
    Stop();
    // Only when the thread destroys its own object: it cannot wait for itself.
    if (tCurrentThreadObject == this)
    {
        tCurrentThreadObject = nullptr;
        // Destroying a joinable std::thread calls std::terminate, so the thread that cannot join
        // itself is detached instead.
        if (mThread.joinable()) mThread.detach();
    }
}

void TThread::RequestStop()
{
    mStopFlag->store(true, std::memory_order_release);
}

bool TThread::Start(int priority)
{
    if (mRunning->load(std::memory_order_acquire))
    {
        LogLine("TThread::Start refused: the thread is still running");
        return false;
    }
    // A previous thread whose body has finished is joined here, because assigning to a joinable
    // std::thread would terminate the program.
    if (mThread.joinable()) mThread.join();
    // Set before the thread exists, so IsRunning is true at once and a second Start is refused
    // even before the body begins.
    mRunning->store(true, std::memory_order_release);
    std::lock_guard<std::mutex> gate(mStartGate);
    try
    {
        mThread = std::thread(&TThread::StartRoutine, this, mStopFlag, mRunning, priority);
    }
    catch (const std::system_error& error)
    {
        mRunning->store(false, std::memory_order_release);
        LogLine(str("TThread::Start failed: ") + str(error.what()));
        return false;
    }
    return true;
}

void TThread::StartRoutine(TThread* self, std::shared_ptr<std::atomic<bool>> stopFlag,
                           std::shared_ptr<std::atomic<bool>> running, int priority)
{
    AssignThreadTag();
    {
        // The empty scope only waits until Start releases the gate, which happens once mThread has
        // been stored.
        std::lock_guard<std::mutex> gate(self->mStartGate);
    }
    // Set before Run so that Stop or the destructor called from inside Run sees its own object and
    // does not join.
    tCurrentThreadObject = self;
    self->mThreadId.store(static_cast<uint32_t>(gettid()), std::memory_order_release);
    ApplyPriority(priority);
    self->Run(*stopFlag);
    tCurrentThreadObject = nullptr;
    // Written through the routine's own copy of the shared flag.
    running->store(false, std::memory_order_release);
}

void TThread::Stop()
{
    // A call from inside Run cannot wait for its own thread, so it only raises the flag.
    if (tCurrentThreadObject == this)
    {
        RequestStop();
        return;
    }
    if (!mThread.joinable()) return;
    RequestStop();
    mThread.join();
    // Cleared after the join so a later Start begins with an unset flag, and IsFinished reads
    // false again.
    mStopFlag->store(false, std::memory_order_release);
}

bool TThread::IsFinished() const
{
    return mStopFlag->load(std::memory_order_acquire);
}

bool TThread::IsRunning() const
{
    return mRunning->load(std::memory_order_acquire);
}

TMutex::TMutex()
{
    mName = FormatWithPointer("KelvaneMutex.%08x", this);
}

TMutex::~TMutex() = default;

bool TMutex::Lock(int timeoutMs)
{
    bool acquired;
    if (timeoutMs < 0)
    {
        mMutex.lock();
        acquired = true;
    }
    else if (timeoutMs == 0)
        acquired = mMutex.try_lock();
    else
        acquired = mMutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
    if (!acquired) return false;
    // Recorded only once acquired, so no other thread can see its own tag here by mistake.
    mOwnerThread.store(std::this_thread::get_id(), std::memory_order_release);
    mOwner.store(CurrentThreadTag(), std::memory_order_release);
    mLockCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool TMutex::Unlock()
{
    if (!IsHeldByCurrentThread())
    {
        LogLine(str("TMutex::Unlock refused: ") + mName + str(" is not held by this thread"));
        return false;
    }
    // Only the last unlock clears the holder. For example, two Locks give count 2: the first
    // Unlock drops it to 1 and keeps the owner, and the second drops it to 0 and clears it.
    if (mLockCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Cleared before the final release: a former holder must never read its own tag here.
        mOwner.store(kNoOwner, std::memory_order_release);
        mOwnerThread.store(std::thread::id(), std::memory_order_release);
    }
    mMutex.unlock();
    return true;
}

bool TMutex::IsHeldByCurrentThread() const
{
    // Both must match, because every thread without a tag reads tag 0, so the tag alone cannot
    // tell such threads apart.
    return mOwner.load(std::memory_order_acquire) == CurrentThreadTag() &&
           mOwnerThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

TQwSemaphore::TQwSemaphore() : mValid(sem_init(&mSemaphore, 0, 0) == 0)
{
    if (!mValid) LogLine(str("TQwSemaphore: creation failed: ") + ErrorText(errno));
}

TQwSemaphore::~TQwSemaphore()
{
    if (mValid) sem_destroy(&mSemaphore);
}

void TQwSemaphore::Release()
{
    if (!mValid) return;
    int count = 0;
    // The count is capped at kMaxCount; a Release at the cap is dropped.
    if (sem_getvalue(&mSemaphore, &count) == 0 && count >= kMaxCount) return;
    sem_post(&mSemaphore);
}

void TQwSemaphore::Acquire()
{
    if (!mValid) return;
    while (sem_wait(&mSemaphore) != 0)
    {
        int code = errno;
        // A signal handler interrupting the wait is no error.
        if (code == EINTR) continue;
        LogLine(FormatWithIntAndStr("Acquire error # %d: %s", code, ErrorText(code)));
        return;
    }
}

bool TQwSemaphore::TryAcquire()
{
    if (!mValid) return false;
    // Retries only after a signal; any other failure, such as a count of 0, answers false without
    // waiting.
    while (sem_trywait(&mSemaphore) != 0)
    {
        if (errno != EINTR) return false;
    }
    return true;
}

// No destructor callback is registered, so values left in the slot are not freed when a thread
// exits.
TQwTLS::TQwTLS() : mValid(pthread_key_create(&mKey, nullptr) == 0)
{
    if (!mValid) LogLine("TQwTLS: no thread-local slot left");
}

TQwTLS::~TQwTLS()
{
    if (mValid) pthread_key_delete(mKey);
}

void TQwTLS::SetValue(void* value)
{
    if (mValid) pthread_setspecific(mKey, value);
}

void* TQwTLS::GetValue() const
{
    return mValid ? pthread_getspecific(mKey) : nullptr;
}

} // namespace KV50
