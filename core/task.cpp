/*
 * Runs per-frame tasks. TTaskList owns raw task pointers in a std::list and walks them in Run,
 * executing each ready task and deleting any whose Execute answers false. Removals and clears
 * asked for during a walk are parked in two vectors and applied after it, so the walk's saved
 * successor iterator stays valid. TAnimTask reschedules itself by a delay on a shared TClock or
 * the engine timer, and its time arithmetic wraps modulo 2^32 so that due times keep comparing
 * across the timer's wrap.
 */
#include "core/task.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/time_source.h"

#include <algorithm>

namespace KV50
{

namespace
{

// Millisecond sums and differences wrap like the engine timer instead of overflowing.
int32_t Add32(int32_t a, int32_t b)
{
    // Unsigned arithmetic wraps without undefined behaviour: Add32(INT32_MAX, 1) gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t Sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A late task that fell further behind than this does not replay the missed steps.
constexpr int32_t kMaxLateness = 1000;

template <typename T> bool ContainsPointer(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T> void AppendUnique(std::vector<T*>& list, T* item)
{
    if (!ContainsPointer(list, item)) list.push_back(item);
}

template <typename T> void Drop(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

bool TTask::IsReady(int)
{
    return true;
}

TAnimTask::TAnimTask(std::shared_ptr<TClock> clock) : mClock(std::move(clock))
{
    mDueTime = GetTime();
}

TAnimTask::~TAnimTask() = default;

int32_t TAnimTask::GetTime() const
{
    if (mClock) return mClock->GetTime();
    return static_cast<int32_t>(GetEngineTimer());
}

bool TAnimTask::IsReady(int mode)
{
    if (mode == 1) return mMode1;
    // The signed difference counts due times up to 2^31 ms back as reached, even across the wrap:
    // now INT32_MIN + 5 and due INT32_MAX - 5 differ by 11, so the task is ready.
    return mDueTime != kNotScheduled && Sub32(GetTime(), mDueTime) >= 0;
}

bool TAnimTask::Execute()
{
    const int32_t now = GetTime();
    // A 40 ms task found 3000 ms late restarts its schedule from now instead of stepping 75 times.
    if (Sub32(now, mDueTime) > kMaxLateness) mDueTime = now;
    bool result;
    do
    {
        mDueTime = mAbsolute ? Add32(now, mDelay) : Add32(mDueTime, mDelay);
        result = Step();
    } while (result && mCatchUp && static_cast<uint32_t>(mDueTime) < static_cast<uint32_t>(now));
    return result;
}

void TAnimTask::SetDelay(int32_t delay, int type)
{
    mDelay = delay;
    mAbsolute = false;
    mCatchUp = false;
    switch (type)
    {
    // The first due time still uses the given delay (below); only later runs repeat at once.
    case kDelayEveryPass:
        mDelay = 0;
        break;
    case kDelayFromNow:
        mAbsolute = true;
        break;
    case kDelayCatchUp:
        mCatchUp = true;
        break;
    default:
        break;
    }
    // A kDelayFromDue task due at 500 and given delay 100 becomes due at 600; kDelayFromNow and an
    // unscheduled task count from the current time.
    if (!mAbsolute && mDueTime != kNotScheduled)
        mDueTime = Add32(mDueTime, delay);
    else
        mDueTime = Add32(GetTime(), delay);
}

int32_t TAnimTask::GetElapsed() const
{
    if (mDueTime == kNotScheduled) return -1;
    return Sub32(GetTime(), mDueTime);
}

void TAnimTask::Restart()
{
    mDueTime = kNotScheduled;
    mMode1 = false;
}

void TAnimTask::SetClock(std::shared_ptr<TClock> clock)
{
    if (mDueTime == kNotScheduled)
    {
        mClock = std::move(clock);
        return;
    }
    // Elapsed time is read on the old clock and the due time rebuilt on the new one: old time 1000
    // and due 900 give 100, so a new clock at 50 makes the due time -50.
    const int32_t elapsed = GetElapsed();
    mClock = std::move(clock);
    mDueTime = Sub32(GetTime(), elapsed);
}

TTaskList::~TTaskList()
{
    Clear();
}

bool TTaskList::Contains(const TTask* task) const
{
    return task != nullptr && std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end();
}

bool TTaskList::IsPendingRemoval(const TTask* task) const
{
    return ContainsPointer(mPendingRemovals, task);
}

void TTaskList::Add(TTask* task)
{
    if (task == nullptr)
    {
        LogLine("TTaskList::Add: null task ignored");
        return;
    }
    // A second entry for the same task would run it twice and delete it twice.
    if (Contains(task))
    {
        LogLine("TTaskList::Add: task already in the list");
        return;
    }
    mTasks.push_back(task);
}

bool TTaskList::Remove(TTask* task)
{
    if (!Contains(task)) return false;
    // During a walk the entry stays in place and Run skips it, taking it out after the walk.
    if (mRunning)
        AppendUnique(mPendingRemovals, task);
    else
        mTasks.remove(task);
    return true;
}

void TTaskList::Run(int mode)
{
    // The walk below would lose its place if an inner run applied removals.
    if (mRunning)
    {
        LogLine("TTaskList::Run: already running");
        return;
    }
    mRunning = true;
    for (auto it = mTasks.begin(); it != mTasks.end();)
    {
        // Only a finished task leaves the list during the walk, so the successor stays valid.
        auto next = std::next(it);
        TTask* task = *it;
        // A task queued for removal is not run; false from Execute finishes it.
        if (!IsPendingRemoval(task) && task->IsReady(mode) && !task->Execute())
        {
            mTasks.erase(it);
            // Dropped from the pending deletions too, so the end-of-run loop cannot delete it a
            // second time.
            Drop(mPendingDeletions, task);
            // A later task may be allocated at this address; it must not inherit the removal.
            Drop(mPendingRemovals, task);
            delete task;
        }
        it = next;
    }
    mRunning = false;

    // Moved into locals so the members start empty, and a destructor that adds, removes or clears
    // acts on the live list, not on these vectors. Every queued deletion was also queued for
    // removal, so the first loop takes it out of the list before the second deletes it.
    std::vector<TTask*> removals;
    removals.swap(mPendingRemovals);
    for (TTask* task : removals)
        Remove(task);
    std::vector<TTask*> deletions;
    deletions.swap(mPendingDeletions);
    for (TTask* task : deletions)
        delete task;
}

void TTaskList::Clear()
{
    if (mRunning)
    {
        for (TTask* task : mTasks)
        {
            AppendUnique(mPendingRemovals, task);
            AppendUnique(mPendingDeletions, task);
        }
        return;
    }
    // Taken out first: a destructor may add tasks or clear again.
    std::list<TTask*> tasks;
    tasks.swap(mTasks);
    std::vector<TTask*> removals;
    removals.swap(mPendingRemovals);
    std::vector<TTask*> deletions;
    deletions.swap(mPendingDeletions);
    // A task queued only for removal goes back to its caller undeleted; a queued deletion is
    // deleted once, by the second loop.
    for (TTask* task : tasks)
        if (!ContainsPointer(removals, task) && !ContainsPointer(deletions, task)) delete task;
    for (TTask* task : deletions)
        delete task;
}

void TTaskList::DropDetached()
{
    std::vector<TTask*> detached;
    // Collected first because removing from mTasks inside this loop would invalidate its iterator.
    for (TTask* task : mTasks)
        if (!IsPendingRemoval(task) && task->IsDetached()) detached.push_back(task);
    for (TTask* task : detached)
    {
        if (mRunning)
        {
            AppendUnique(mPendingRemovals, task);
            AppendUnique(mPendingDeletions, task);
        }
        else
        {
            mTasks.remove(task);
            delete task;
        }
    }
}

} // namespace KV50
