/*
 * Exercises the threading primitives: the TThread start and stop life cycle and its priorities,
 * the process-wide thread tags, the recursive TMutex with its owner tracking and scoped lock, the
 * counting TQwSemaphore and the per-thread TQwTLS slot. Worker bodies run through FunctionThread
 * or WakeableThread. OnOtherThread starts one and joins it before returning, so values the body
 * writes through captured references can be read right after the call. Mutex ownership is compared
 * by thread tag, so the mutex tests take the main thread's tag first, while tag numbering itself
 * is checked in a separate process. Two tests capture the log folder to see what the code under
 * test writes there.
 */
#include "core/thread.h"

#include "core/log.h"
#include "core/thread_tag.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KV50
{
namespace
{

// Runs a function on a worker thread and waits for it.
class FunctionThread : public TThread
{
public:
    // Run calls the body once per Start and ignores the stop flag, so Stop can only wait for the
    // body to return on its own.
    explicit FunctionThread(std::function<void()> body) : mBody(std::move(body)) {}
    // Stopping here joins the worker while mBody still exists; the base destructor runs only after
    // this object's members are destroyed.
    ~FunctionThread() override { Stop(); }
    void Run(const std::atomic<bool>&) override { mBody(); }

private:
    std::function<void()> mBody;
};

// Stop joins the worker, so anything the body wrote is complete when this returns, and a second
// call starts only after the first worker has ended.
void OnOtherThread(std::function<void()> body)
{
    FunctionThread thread(std::move(body));
    ASSERT_TRUE(thread.Start());
    thread.Stop();
}

// Works until asked to stop; the stop request wakes it, as the loader's does.
class WakeableThread : public TThread
{
public:
    ~WakeableThread() override { Stop(); }
    // Releases started so the test knows Run has begun, then sleeps on wake between checks of the
    // stop flag; runs counts one finished pass per Start.
    void Run(const std::atomic<bool>& stopFlag) override
    {
        started.Release();
        while (!stopFlag.load())
            wake.Acquire();
        ++runs;
    }
    // The flag is set before wake is released, so the woken loop reads it as set; in the other
    // order the loop could check too early and go back to sleep for good.
    void RequestStop() override
    {
        TThread::RequestStop();
        wake.Release();
    }
    // started gets one release per Run, wake one per stop request, and runs is read by the tests
    // only after Stop has joined the worker.
    TQwSemaphore started;
    TQwSemaphore wake;
    std::atomic<int> runs{0};
};

// The main thread takes its tag before any worker starts, as at start-up.
void TakeMainThreadTag()
{
    // A function-local static is initialised once per process, so however many fixtures call this,
    // the main thread's tag is assigned only once; the comma makes the call part of the
    // initialiser.
    static bool taken = (AssignThreadTag(), true);
    (void)taken;
}

// A private log folder for tests that read log lines.
class LogCapture
{
public:
    // The log path stays on the temporary folder for this object's life and is set to null in the
    // destructor, which runs while mFolder still exists.
    LogCapture() { SetLogPath(mFolder.Path().c_str()); }
    ~LogCapture() { SetLogPath(nullptr); }
    std::string Text() const
    {
        // If the log file was never written, the stream copies nothing and the answer is an empty
        // string.
        std::ifstream in(mFolder.Path("logfile.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    KV50::Test::TTempFolder mFolder;
};

// Runs in a fresh process: exits 0 when the main thread reads 0 and the workers 1 and 2.
[[noreturn]] void CheckTagsAndExit()
{
    // Read before AssignThreadTag, so the main thread must already read 0 while untagged.
    const int mainBefore = CurrentThreadTag();
    AssignThreadTag();
    const int mainAfter = CurrentThreadTag();
    int first = -1;
    int second = -1;
    // OnOtherThread joins each worker before the next starts, so the two tags come in strict start
    // order: 1, then 2.
    OnOtherThread([&] { first = CurrentThreadTag(); });
    OnOtherThread([&] { second = CurrentThreadTag(); });
    const bool ok = mainBefore == 0 && mainAfter == 0 && first == 1 && second == 2 && CurrentThreadTag() == 0;
    std::exit(ok ? 0 : 1);
}

TEST(ThreadTagTest, MainThreadIsZeroAndWorkersCountUpInStartingOrder)
{
    // The tag counter is process-wide, so the check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the child as a fresh execution of the test binary, so the tag
    // counter starts from scratch; the empty pattern accepts any stderr output.
    EXPECT_EXIT(CheckTagsAndExit(), testing::ExitedWithCode(0), "");
}

TEST(ThreadTest, StopWakesTheThreadWaitsForItAndClearsTheStopFlag)
{
    WakeableThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsFinished());
    ASSERT_TRUE(thread.Start());
    // Waiting on started makes sure Run has begun before IsRunning and the thread id are checked.
    thread.started.Acquire();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(0u, thread.GetThreadId());
    // The id is the worker's kernel thread id, so it must differ from the test thread's own
    // gettid.
    EXPECT_NE(static_cast<uint32_t>(gettid()), thread.GetThreadId());

    // Calls only the base request, which sets the flag without releasing wake; IsFinished must
    // already be true, so it reports the request rather than the worker's end.
    thread.TThread::RequestStop();
    EXPECT_TRUE(thread.IsFinished());
    // Stop then has to wake the sleeping worker and join it; afterwards both flags read false,
    // which lets the second Start below begin cleanly.
    thread.Stop();
    EXPECT_EQ(1, thread.runs.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsFinished());

    // Started again after a stop, it runs a second time.
    ASSERT_TRUE(thread.Start());
    thread.started.Acquire();
    thread.Stop();
    EXPECT_EQ(2, thread.runs.load());
}

TEST(ThreadTest, StopOfANeverStartedOrAlreadyEndedThread)
{
    WakeableThread idle;
    // Stop on a thread that was never started returns without effect and leaves the flags unset.
    idle.Stop();
    EXPECT_FALSE(idle.IsFinished());
    EXPECT_EQ(0, idle.runs.load());

    TQwSemaphore done;
    FunctionThread quick([&] { done.Release(); });
    ASSERT_TRUE(quick.Start());
    // The body has already returned when Stop is called, and Stop still leaves both flags clear.
    done.Acquire();
    quick.Stop();
    EXPECT_FALSE(quick.IsFinished());
    EXPECT_FALSE(quick.IsRunning());
}

TEST(ThreadTest, StartWhileRunningIsRefused)
{
    WakeableThread thread;
    ASSERT_TRUE(thread.Start());
    thread.started.Acquire();
    EXPECT_FALSE(thread.Start());
    thread.Stop();
    EXPECT_EQ(1, thread.runs.load());
}

TEST(ThreadTest, StopCalledByTheThreadItselfOnlyRequestsTheStop)
{
    bool finishedInside = false;
    FunctionThread* self = nullptr;
    FunctionThread thread(
        [&]
        {
            // A thread cannot join itself, so Stop from inside only records the request, which
            // IsFinished then reports as true.
            self->Stop();
            finishedInside = self->IsFinished();
        });
    // Set after construction but before Start; the body reads self only once the worker runs.
    self = &thread;
    ASSERT_TRUE(thread.Start());
    // The outer Stop does the join and clears the request that the body left set.
    thread.Stop();
    EXPECT_TRUE(finishedInside);
    EXPECT_FALSE(thread.IsFinished());
}

TEST(ThreadTest, DestructorStopsARunningThread)
{
    std::atomic<int> runs{0};
    {
        // ~Counted runs before ~WakeableThread, so runs can be read after its Stop has joined the
        // worker; the result goes to an outside counter because the object is gone once the block
        // ends.
        struct Counted : WakeableThread
        {
            std::atomic<int>* counter;
            ~Counted() override
            {
                Stop();
                *counter = runs.load();
            }
        } thread;
        thread.counter = &runs;
        ASSERT_TRUE(thread.Start());
        // The block ends with the worker asleep in wake.Acquire, so only the destructor can stop
        // it.
        thread.started.Acquire();
    }
    EXPECT_EQ(1, runs.load());
}

struct PriorityCase
{
    int priority;
    int policy;
    // Expected nice value change against the starting thread; 99 = either 0 or -5.
    int niceDelta;
};

class ThreadPriorityTest : public testing::TestWithParam<PriorityCase>
{
};

TEST_P(ThreadPriorityTest, RunsAtThePolicyAndNiceValueAsked)
{
    const PriorityCase& c = GetParam();
    // With PRIO_PROCESS and a thread id, getpriority on Linux reads that single thread's nice
    // value; the test thread's own value is the reference.
    int parentNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int policy = -1;
    int nice = 0;
    FunctionThread thread(
        [&]
        {
            // Both calls run inside the worker, where 0 and gettid mean that worker.
            policy = sched_getscheduler(0);
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        });
    ASSERT_TRUE(thread.Start(c.priority));
    thread.Stop();
    EXPECT_EQ(c.policy, policy);
    // Lowering the nice value can be refused without privilege, so either outcome passes, floored
    // at -20; other cases cap at 19, e.g. parent 0 with delta 5 expects 5, parent 16 expects 19.
    if (c.niceDelta == 99)
        EXPECT_TRUE(nice == parentNice || nice == std::max(parentNice - 5, -20)) << nice;
    else
        EXPECT_EQ(std::min(parentNice + c.niceDelta, 19), nice);
}

// Start priority -2 asks for SCHED_IDLE, -1 for a nice value 5 higher, 0 and 5 leave it unchanged,
// and 1 tries to lower it by 5.
INSTANTIATE_TEST_SUITE_P(Priorities, ThreadPriorityTest,
                         testing::Values(PriorityCase{-2, SCHED_IDLE, 0}, PriorityCase{-1, SCHED_OTHER, 5},
                                         PriorityCase{0, SCHED_OTHER, 0}, PriorityCase{5, SCHED_OTHER, 0},
                                         PriorityCase{1, SCHED_OTHER, 99}));

class MutexTest : public testing::Test
{
protected:
    // Owner checks compare thread tags, so the main thread needs its tag before a worker takes
    // one.
    void SetUp() override { TakeMainThreadTag(); }

    // Lock(0) from another thread, which unlocks again at once when it got the mutex.
    bool OtherThreadCanLock(TMutex& mutex)
    {
        bool locked = false;
        OnOtherThread(
            [&]
            {
                // Lock(0) gives up at once if another thread holds the mutex; unlocking straight
                // away leaves the mutex as it was found.
                locked = mutex.Lock(0);
                if (locked) mutex.Unlock();
            });
        return locked;
    }

    TMutex mutex;
};

TEST_F(MutexTest, EachMutexHasItsOwnName)
{
    TMutex other;
    // Every name shares the same 13-character prefix, and the rest differs between mutexes.
    EXPECT_EQ(0, strncmp(mutex.GetName().CStr(), "KelvaneMutex.", 13));
    EXPECT_STRNE(mutex.GetName().CStr(), other.GetName().CStr());
}

TEST_F(MutexTest, RecursiveLocksNeedAsManyUnlocksBeforeAnotherThreadGetsIt)
{
    EXPECT_EQ(TMutex::kNoOwner, mutex.GetOwner());
    ASSERT_TRUE(mutex.Lock());
    // The second lock by the holder succeeds even with no wait allowed, because the mutex is
    // recursive and only its count grows.
    ASSERT_TRUE(mutex.Lock(0));
    EXPECT_EQ(2, mutex.GetLockCount());
    EXPECT_EQ(CurrentThreadTag(), mutex.GetOwner());
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());

    // Another thread is refused while the count is 2 and still at 1; only the last unlock clears
    // the owner.
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    EXPECT_EQ(2, mutex.GetLockCount());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    EXPECT_EQ(1, mutex.GetLockCount());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_EQ(0, mutex.GetLockCount());
    EXPECT_EQ(TMutex::kNoOwner, mutex.GetOwner());
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST_F(MutexTest, TimedLockGivesUpWhileAnotherThreadHoldsIt)
{
    ASSERT_TRUE(mutex.Lock());
    bool locked = true;
    // Lock(1) waits briefly and then gives up, leaving the main thread's single lock in place.
    OnOtherThread([&] { locked = mutex.Lock(1); });
    EXPECT_FALSE(locked);
    EXPECT_EQ(1, mutex.GetLockCount());
    mutex.Unlock();
}

TEST_F(MutexTest, HolderReleasesCompletelyAndTakesItBackAsTheAssetWaitDoes)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mutex.Lock());

    ASSERT_TRUE(mutex.IsHeldByCurrentThread());
    // The saved depth is later used to take the mutex back to exactly the same count.
    const int32_t count = mutex.GetLockCount();
    EXPECT_EQ(3, count);
    for (int32_t i = 0; i < count; ++i)
        mutex.Unlock();
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());

    // Meanwhile another thread works under the mutex, taking it twice itself.
    int32_t countSeenThere = 0;
    OnOtherThread(
        [&]
        {
            // A failed ASSERT here returns only from the lambda, and countSeenThere then stays 0.
            ASSERT_TRUE(mutex.Lock(0));
            ASSERT_TRUE(mutex.Lock(0));
            countSeenThere = mutex.GetLockCount();
            mutex.Unlock();
            mutex.Unlock();
        });
    EXPECT_EQ(2, countSeenThere);

    for (int32_t i = 0; i < count; ++i)
        ASSERT_TRUE(mutex.Lock(-1));
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    EXPECT_EQ(3, mutex.GetLockCount());
    for (int32_t i = 0; i < count; ++i)
        mutex.Unlock();
}

TEST_F(MutexTest, FormerHolderNeverTakesTheNewHoldersLockForItsOwn)
{
    // The former holder: locked and fully released, so its tag must not stay behind.
    ASSERT_TRUE(mutex.Lock());
    mutex.Unlock();
    EXPECT_EQ(TMutex::kNoOwner, mutex.GetOwner());

    // Capture starts before the holder runs, so the refusal logged below lands in the captured
    // file.
    LogCapture log;
    TQwSemaphore locked;
    TQwSemaphore checked;
    int otherTag = -1;
    FunctionThread holder(
        [&]
        {
            // The holder locks, publishes its tag, signals locked and keeps the mutex until the
            // main thread has finished its checks and released checked.
            mutex.Lock();
            otherTag = CurrentThreadTag();
            locked.Release();
            checked.Acquire();
            mutex.Unlock();
        });
    ASSERT_TRUE(holder.Start());
    locked.Acquire();
    EXPECT_EQ(otherTag, mutex.GetOwner());
    EXPECT_NE(CurrentThreadTag(), mutex.GetOwner());
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
    // An unlock by the former holder is refused and leaves the holder's lock alone.
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_EQ(1, mutex.GetLockCount());
    // Nor does a lock attempt by the former holder count as recursive: it fails like any other
    // thread's.
    EXPECT_FALSE(mutex.Lock(0));
    checked.Release();
    holder.Stop();

    EXPECT_NE(std::string::npos,
              log.Text().find("TMutex::Unlock refused: " + std::string(mutex.GetName().CStr())));
    // An unlock of a free mutex is refused as well, and the count stays at 0 rather than going
    // below it.
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_EQ(0, mutex.GetLockCount());
}

TEST_F(MutexTest, OwnershipTestHoldsUnderContention)
{
    // Each thread checks, right after letting go, that it does not think it holds the mutex
    // while the other one takes it: the window in which a stale owner tag would mislead it.
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> wrongCounts{0};
    // Two workers and the main thread each run 20000 rounds of double lock, count check, double
    // unlock and ownership check.
    auto hammer = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            mutex.Lock();
            mutex.Lock();
            if (mutex.GetLockCount() != 2) ++wrongCounts;
            mutex.Unlock();
            mutex.Unlock();
            if (mutex.IsHeldByCurrentThread()) ++wrongAnswers;
        }
    };
    FunctionThread a(hammer);
    FunctionThread b(hammer);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    hammer();
    a.Stop();
    b.Stop();
    EXPECT_EQ(0, wrongAnswers.load());
    EXPECT_EQ(0, wrongCounts.load());
    EXPECT_EQ(0, mutex.GetLockCount());
}

TEST_F(MutexTest, ScopedLockUnlocksOnlyWhatItLocked)
{
    {
        // Locks by reference and waits; the inner lock takes a pointer and a zero wait.
        TMutexLock lock(mutex);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_EQ(1, mutex.GetLockCount());
        {
            TMutexLock inner(&mutex, 0);
            EXPECT_TRUE(inner.IsLocked());
            EXPECT_EQ(2, mutex.GetLockCount());
        }
        EXPECT_EQ(1, mutex.GetLockCount());
        OnOtherThread(
            [&]
            {
                // The failed lock's destructor must not unlock, so the main thread's count stays
                // at 1.
                TMutexLock failed(mutex, 0);
                EXPECT_FALSE(failed.IsLocked());
            });
        EXPECT_EQ(1, mutex.GetLockCount());
        EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    }
    EXPECT_EQ(0, mutex.GetLockCount());
    // A null mutex gives a lock that reports itself as unlocked.
    TMutexLock none(nullptr);
    EXPECT_FALSE(none.IsLocked());
}

TEST(SemaphoreTest, CountsReleasesAndWakesAWaitingThread)
{
    TQwSemaphore semaphore;
    // The count starts at zero, and each release allows exactly one acquire.
    EXPECT_FALSE(semaphore.TryAcquire());
    semaphore.Release();
    semaphore.Release();
    EXPECT_TRUE(semaphore.TryAcquire());
    EXPECT_TRUE(semaphore.TryAcquire());
    EXPECT_FALSE(semaphore.TryAcquire());

    TQwSemaphore ready;
    int taken = 0;
    FunctionThread consumer(
        [&]
        {
            // ready tells the test that the consumer has started; the three releases may come
            // before or during its waits, and each one is counted either way.
            ready.Release();
            for (int i = 0; i < 3; ++i)
            {
                semaphore.Acquire();
                ++taken;
            }
        });
    ASSERT_TRUE(consumer.Start());
    ready.Acquire();
    for (int i = 0; i < 3; ++i)
        semaphore.Release();
    consumer.Stop();
    EXPECT_EQ(3, taken);
    EXPECT_FALSE(semaphore.TryAcquire());
}

// A signal handler gets no context of its own, so the count lives in a global atomic.
std::atomic<int> gSignals{0};

extern "C" void CountSignal(int)
{
    gSignals.fetch_add(1);
}

// Whether the thread is asleep in the kernel (state 'S' in its stat line).
bool IsAsleep(uint32_t tid)
{
    // The command name in the stat line sits in parentheses and may itself contain ')', so the
    // state is read two characters past the last one.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

TEST(SemaphoreTest, SignalsInterruptingTheWaitAreNoErrors)
{
    // The zero-initialised action leaves SA_RESTART unset, so a signal interrupts the blocked wait
    // instead of restarting it, which is the case under test.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    LogCapture log;
    TQwSemaphore semaphore;
    FunctionThread waiter([&] { semaphore.Acquire(); });
    ASSERT_TRUE(waiter.Start());
    uint32_t tid = 0;
    // The id reads 0 until the worker has set it.
    while ((tid = waiter.GetThreadId()) == 0)
        sched_yield();
    for (int i = 1; i <= 3; ++i)
    {
        // Each signal is sent only while the waiter sleeps, and the next one only after the
        // handler has counted it, so all three interrupt a wait.
        while (!IsAsleep(tid))
            sched_yield();
        // tgkill delivers the signal to the waiter thread itself, not to whichever thread the
        // process would pick.
        ASSERT_EQ(0, syscall(SYS_tgkill, getpid(), tid, SIGUSR1));
        while (gSignals.load() < i)
            sched_yield();
    }
    EXPECT_TRUE(waiter.IsRunning());
    semaphore.Release();
    waiter.Stop();
    // The waiter took exactly the single release, so none is left.
    EXPECT_FALSE(semaphore.TryAcquire());
    EXPECT_EQ(std::string::npos, log.Text().find("Acquire error"));
    // Restores the handler that was installed before this test.
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(ThreadLocalTest, EachThreadSeesItsOwnValuePerSlot)
{
    TQwTLS first;
    TQwTLS second;
    int a = 0;
    int b = 0;
    // An unset slot reads null.
    EXPECT_EQ(nullptr, first.GetValue());
    first.SetValue(&a);
    second.SetValue(&b);
    void* seenBefore = &a;
    void* seenAfter = nullptr;
    OnOtherThread(
        [&]
        {
            // The new thread starts with a null slot even though the main thread set one, and its
            // own write does not reach the main thread's value.
            seenBefore = first.GetValue();
            first.SetValue(&b);
            seenAfter = first.GetValue();
        });
    EXPECT_EQ(nullptr, seenBefore);
    EXPECT_EQ(&b, seenAfter);
    EXPECT_EQ(&a, first.GetValue());
    EXPECT_EQ(&b, second.GetValue());
}

} // namespace
} // namespace KV50
