#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace KV50
{

class TClock;

// Per-frame work held by a TTaskList. Main thread only.
class TTask
{
public:
    virtual ~TTask() = default;
    // Whether the task runs in a pass of this mode.
    virtual bool IsReady(int mode);
    // The task's work; false means finished, and its list deletes it.
    virtual bool Execute() = 0;
    // True when the task has nothing left to do and may be deleted without running (DropDetached).
    virtual bool IsDetached() const { return false; }
};

// A task that becomes due at a time and repeats with a delay, on the engine timer or on a clock.
class TAnimTask : public TTask
{
public:
    // Scheduling types of SetDelay.
    enum : int
    {
        // Delay 0 afterwards: waits the given delay once, then runs in every pass.
        kDelayEveryPass = 0,
        // Next due time = current time + delay, however late the run.
        kDelayFromNow = 1,
        // Next due time = previous due time + delay; a late run makes one step.
        kDelayFromDue = 2,
        // As kDelayFromDue, and a late run makes further steps until the due time is ahead again.
        kDelayCatchUp = 3,
    };

    // Due at once on the clock's time (the engine timer when clock is null); delay 0.
    explicit TAnimTask(std::shared_ptr<TClock> clock = nullptr);
    ~TAnimTask() override;

    bool IsReady(int mode) override;
    // Steps once (more while catching up); answers the last step's result.
    bool Execute() override;
    // One step of the subclass's work; true to continue.
    virtual bool Step() = 0;

    // The clock's time, else the engine timer.
    int32_t GetTime() const;
    void SetDelay(int32_t delay, int type);
    // Current time minus due time; -1 when not scheduled.
    int32_t GetElapsed() const;
    // Unschedules the task until SetDelay schedules it again; clears the mode-1 flag.
    void Restart();
    // Replaces the time base, keeping the elapsed time of a scheduled task.
    void SetClock(std::shared_ptr<TClock> clock);
    const std::shared_ptr<TClock>& GetClock() const { return mClock; }

    int32_t GetDueTime() const { return mDueTime; }
    int32_t GetDelay() const { return mDelay; }
    bool IsAbsolute() const { return mAbsolute; }
    bool IsCatchUp() const { return mCatchUp; }
    // Whether the task runs in passes of mode 1; the owning code decides.
    bool GetMode1Flag() const { return mMode1; }
    void SetMode1Flag(bool on) { mMode1 = on; }

    static constexpr int32_t kNotScheduled = -1;

private:
    bool mMode1 = false;
    int32_t mDueTime = kNotScheduled;
    int32_t mDelay = 0;
    bool mAbsolute = false;
    bool mCatchUp = false;
    std::shared_ptr<TClock> mClock;
};

// An ordered list of tasks that owns them. Additions take effect at once, also during a run;
// removals and clears made during a run wait for the end of the run. Main thread only.
class TTaskList
{
public:
    TTaskList() = default;
    ~TTaskList();
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // Appends the task and takes ownership. Null and a task already in the list are logged and ignored.
    void Add(TTask* task);
    // False when the task is not in the list. The task goes back to the caller undeleted.
    bool Remove(TTask* task);
    // One pass over the tasks; a run started from inside a run is logged and does nothing.
    void Run(int mode);
    // Deletes every task (at the end of the pass when called during a run).
    void Clear();
    // Deletes every task that reports itself detached (at the end of the pass during a run). Lists
    // that rarely run, such as the refresh list, call it before they grow.
    void DropDetached();

    bool IsRunning() const { return mRunning; }
    bool Contains(const TTask* task) const;
    size_t GetCount() const { return mTasks.size(); }

private:
    bool IsPendingRemoval(const TTask* task) const;

    bool mRunning = false;
    std::list<TTask*> mTasks;
    std::vector<TTask*> mPendingRemovals;
    std::vector<TTask*> mPendingDeletions;
};

} // namespace KV50
