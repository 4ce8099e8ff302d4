/*
 * Tests the task list and the timed task built on it. TTaskList::Run makes one pass over the tasks
 * in the order they were added and deletes any task whose Execute answers false. Add, Remove,
 * Clear and DropDetached behave differently when called from inside a pass, and these tests pin
 * down those deferrals. ScriptedTask writes each run and each destructor call into a shared
 * journal, so run and deletion order can be compared as a list of strings. The TAnimTask tests
 * drive a virtual time source to check delay types, catch-up, pausing clocks and the 32-bit timer
 * wrap.
 */
#include "core/task.h"

#include "core/clock.h"
#include "core/time_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace KV50
{
namespace
{

using Journal = std::vector<std::string>;

// Records each run and its own deletion; what Execute does is given per test.
class ScriptedTask : public TTask
{
public:
    // Without a body, Execute answers true, so the task stays listed.
    ScriptedTask(Journal& journal, std::string name, std::function<bool()> body = nullptr)
        : mJournal(journal), mName(std::move(name)), mBody(std::move(body))
    {
    }
    // Deletion shows up as "~name" in the same journal as the runs, so each test can see exactly
    // when the list deleted a task.
    ~ScriptedTask() override { mJournal.push_back("~" + mName); }
    bool Execute() override
    {
        mJournal.push_back(mName);
        return mBody ? mBody() : true;
    }
    bool IsDetached() const override { return detached; }

    // Tests set this after adding a task; DropDetached reads it through IsDetached.
    bool detached = false;

private:
    Journal& mJournal;
    std::string mName;
    std::function<bool()> mBody;
};

class TaskListTest : public testing::Test
{
protected:
    // Creates a task without listing it. The caller, or the list it is later added to, is
    // responsible for deleting it.
    ScriptedTask* Make(const std::string& name, std::function<bool()> body = nullptr)
    {
        return new ScriptedTask(journal, name, std::move(body));
    }
    ScriptedTask* AddTask(const std::string& name, std::function<bool()> body = nullptr)
    {
        ScriptedTask* task = Make(name, std::move(body));
        list.Add(task);
        return task;
    }
    // Swapping returns the events so far and leaves the journal empty, so each check sees only
    // what happened since the last one.
    Journal Take()
    {
        Journal out;
        out.swap(journal);
        return out;
    }

    // journal is declared before list, so it is destroyed after it. The list's destructor deletes
    // the remaining tasks, and their destructors still write into a live journal.
    Journal journal;
    TTaskList list;
};

TEST_F(TaskListTest, RunsInAddedOrderAndDeletesTasksThatFinish)
{
    AddTask("a");
    AddTask("b", [] { return false; });
    AddTask("c");
    // "b" answers false and is deleted right after its own run, before "c" runs.
    list.Run(0);
    EXPECT_EQ((Journal{"a", "b", "~b", "c"}), Take());
    EXPECT_EQ(2u, list.GetCount());
    list.Run(0);
    EXPECT_EQ((Journal{"a", "c"}), Take());
}

TEST_F(TaskListTest, NullAndRepeatedAdditionsAreIgnored)
{
    ScriptedTask* a = AddTask("a");
    // Adding a pointer that is already listed does not add it a second time.
    list.Add(a);
    list.Add(nullptr);
    EXPECT_EQ(1u, list.GetCount());
    list.Run(0);
    EXPECT_EQ((Journal{"a"}), Take());
}

TEST_F(TaskListTest, AdditionDuringARunIsAppendedAtOnce)
{
    int runsOfA = 0;
    bool addedB2 = false;
    // Added in the second pass while the first task runs: reached at the end of that pass.
    AddTask("a",
            [&]
            {
                if (++runsOfA == 2) AddTask("a2");
                return true;
            });
    // Added in the first pass while the last task runs: first run in the next pass.
    AddTask("b",
            [&]
            {
                // std::exchange returns the old flag, so "b2" is added only on b's first run.
                if (!std::exchange(addedB2, true)) AddTask("b2");
                return true;
            });
    list.Run(0);
    EXPECT_EQ((Journal{"a", "b"}), Take());
    list.Run(0);
    // "b2" comes before "a2" because it was appended one pass earlier.
    EXPECT_EQ((Journal{"a", "b", "b2", "a2"}), Take());
}

TEST_F(TaskListTest, RemoveOutsideARunTakesTheTaskOutWithoutDeletingIt)
{
    ScriptedTask* a = AddTask("a");
    AddTask("b");
    // Outside a pass, Remove answers true only for a listed task. The list gives up the task
    // without deleting it, so the test deletes it itself.
    EXPECT_TRUE(list.Remove(a));
    EXPECT_FALSE(list.Remove(a));
    EXPECT_FALSE(list.Remove(nullptr));
    list.Run(0);
    EXPECT_EQ((Journal{"b"}), Take());
    delete a;
    EXPECT_EQ((Journal{"~a"}), Take());
}

TEST_F(TaskListTest, RemovalsDuringARunWaitForTheEndOfThePass)
{
    ScriptedTask* c = nullptr;
    ScriptedTask* a = AddTask("a");
    AddTask("b",
            [&]
            {
                // The task being removed, "c", comes later in this pass.
                EXPECT_TRUE(list.Remove(c));
                EXPECT_TRUE(list.Remove(a));
                // Still listed until the pass ends.
                EXPECT_TRUE(list.Contains(a));
                EXPECT_TRUE(list.Contains(c));
                return true;
            });
    c = AddTask("c");
    AddTask("d");
    list.Run(0);
    // "c" is skipped for the rest of the pass; nothing is deleted.
    EXPECT_EQ((Journal{"a", "b", "d"}), Take());
    EXPECT_FALSE(list.Contains(a));
    EXPECT_FALSE(list.Contains(c));
    EXPECT_EQ(2u, list.GetCount());
    // Removed tasks are never deleted by the list; Take throws away their "~" entries.
    delete a;
    delete c;
    Take();
}

TEST_F(TaskListTest, TaskRemovingItselfStaysUntilThePassEndsAndIsNotDeleted)
{
    ScriptedTask* self = nullptr;
    self = AddTask("self",
                   [&]
                   {
                       EXPECT_TRUE(list.Remove(self));
                       // While the removal is pending, a second Remove still answers true, unlike
                       // outside a pass, where the second Remove of "a" answers false.
                       EXPECT_TRUE(list.Remove(self));
                       EXPECT_TRUE(list.Contains(self));
                       return true;
                   });
    AddTask("next");
    list.Run(0);
    EXPECT_EQ((Journal{"self", "next"}), Take());
    EXPECT_FALSE(list.Contains(self));
    delete self;
    EXPECT_EQ((Journal{"~self"}), Take());
}

TEST_F(TaskListTest, ClearDuringARunStopsThePassAndDeletesEveryTaskOnce)
{
    // With callerFinishes the clearing task answers false, and "~clear" must come once, ahead of
    // the other deletions. Otherwise it is deleted along with the rest in list order. Neither "b"
    // nor "c" runs.
    for (bool callerFinishes : {false, true})
    {
        SCOPED_TRACE(callerFinishes);
        AddTask("a");
        AddTask("clear",
                [this, callerFinishes]
                {
                    list.Clear();
                    // A second Clear while one is pending must not delete anything twice.
                    list.Clear();
                    return !callerFinishes;
                });
        AddTask("b");
        AddTask("c");
        list.Run(0);
        Journal expected = {"a", "clear"};
        if (callerFinishes) expected.push_back("~clear");
        for (const char* name : {"a", "clear", "b", "c"})
            if (!callerFinishes || std::string(name) != "clear") expected.push_back(std::string("~") + name);
        EXPECT_EQ(expected, Take());
        EXPECT_EQ(0u, list.GetCount());
    }
}

TEST_F(TaskListTest, TaskAddedAfterAClearInTheSamePassSurvivesIt)
{
    AddTask("clear",
            [this]
            {
                list.Clear();
                AddTask("late");
                return true;
            });
    AddTask("b");
    list.Run(0);
    // "late" runs in the same pass, before the cleared tasks are deleted when the pass ends. It
    // alone stays listed.
    EXPECT_EQ((Journal{"clear", "late", "~clear", "~b"}), Take());
    EXPECT_EQ(1u, list.GetCount());
}

TEST_F(TaskListTest, ClearOutsideARunAndTheDestructorDeleteEveryTask)
{
    AddTask("a");
    AddTask("b");
    list.Clear();
    EXPECT_EQ((Journal{"~a", "~b"}), Take());
    EXPECT_EQ(0u, list.GetCount());
    {
        // The destructor deletes every task still listed.
        TTaskList local;
        local.Add(Make("x"));
        local.Add(Make("y"));
    }
    EXPECT_EQ((Journal{"~x", "~y"}), Take());
}

TEST_F(TaskListTest, DropDetachedDeletesOnlyDetachedTasksAtOnceOrAtThePassEnd)
{
    AddTask("a")->detached = true;
    AddTask("b");
    // Outside a pass, detached tasks are deleted at once.
    list.DropDetached();
    EXPECT_EQ((Journal{"~a"}), Take());
    EXPECT_EQ(1u, list.GetCount());

    ScriptedTask* late = nullptr;
    AddTask("drop",
            [this, &late]
            {
                // "late" becomes detached while "drop" runs, so it is dropped before its turn
                // comes.
                late->detached = true;
                list.DropDetached();
                return true;
            });
    late = AddTask("late");
    list.Run(0);
    // The detached task is not run once dropped, and goes when the pass ends.
    EXPECT_EQ((Journal{"b", "drop", "~late"}), Take());
    EXPECT_EQ(2u, list.GetCount());
}

TEST_F(TaskListTest, RunStartedInsideARunDoesNothing)
{
    AddTask("outer",
            [this]
            {
                // A nested Run returns without running anything, so "outer" and "finisher" each
                // run only once.
                list.Run(0);
                return true;
            });
    AddTask("finisher", [] { return false; });
    list.Run(0);
    EXPECT_EQ((Journal{"outer", "finisher", "~finisher"}), Take());
}

// Every instance lives in the same storage, so a task made after another was deleted gets its
// address: the case where a stale pending removal would catch the newcomer.
class SameAddressTask : public ScriptedTask
{
public:
    using ScriptedTask::ScriptedTask;
    // Hands out the single static buffer and fails the test if it is already taken or too small.
    // Deleting one instance and making another therefore gives the same address.
    static void* operator new(size_t size)
    {
        EXPECT_LE(size, sizeof(sStorage));
        EXPECT_FALSE(sInUse);
        sInUse = true;
        return sStorage;
    }
    static void operator delete(void*) { sInUse = false; }

private:
    // The alignment lets any object of the class sit in the buffer; the check in operator new
    // catches a class that outgrows 256 bytes.
    alignas(std::max_align_t) static inline unsigned char sStorage[256];
    static inline bool sInUse = false;
};

TEST_F(TaskListTest, TaskDeletedAfterRemovingItselfLeavesNoPendingRemovalBehind)
{
    for (bool viaClear : {false, true})
    {
        SCOPED_TRACE(viaClear);
        TTask* first = nullptr;
        TTask* second = nullptr;
        first =
            new SameAddressTask(journal, "first",
                                [&]
                                {
                                    // Either way "first" answers false and is deleted right after
                                    // its run. "second" is then made at the same address, so a
                                    // removal still recorded for "first" would match it.
                                    if (viaClear)
                                        list.Clear();
                                    else
                                        list.Remove(first);
                                    // Made after the removal, so it runs later in this pass.
                                    AddTask("maker",
                                            [&]
                                            {
                                                if (!second)
                                                    list.Add(second = new SameAddressTask(journal, "second"));
                                                return true;
                                            });
                                    return false;
                                });
        list.Add(first);
        AddTask("tail");
        list.Run(0);
        ASSERT_EQ(first, second);
        Journal firstPass = {"first", "~first", "tail", "maker"};
        // When cleared, "tail" is deleted at the end of the pass. "maker" was added after the
        // Clear, so it survives and runs.
        if (viaClear) firstPass = {"first", "~first", "maker", "~tail"};
        EXPECT_EQ(firstPass, Take());
        EXPECT_TRUE(list.Contains(second));
        list.Run(0);
        // "second" runs in the next pass, so no pending removal for its address was left behind.
        Journal secondPass = {"tail", "maker", "second"};
        if (viaClear) secondPass = {"maker", "second"};
        EXPECT_EQ(secondPass, Take());
        list.Clear();
        Take();
    }
}

// A timed task that records the engine time of each step.
class StepTask : public TAnimTask
{
public:
    // A null clock means the task counts engine time.
    explicit StepTask(std::shared_ptr<TClock> clock = nullptr) : TAnimTask(std::move(clock)) {}
    bool Step() override
    {
        steps.push_back(GetTime());
        return onStep ? onStep() : true;
    }
    std::vector<int32_t> steps;
    std::function<bool()> onStep;
};

class AnimTaskTest : public testing::Test
{
protected:
    // Starting at 10000 gives due times a nonzero origin; scope installs this source for the life
    // of the fixture.
    TVirtualTimeSource time{10000};
    TScopedTimeSource scope{time};
};

TEST_F(AnimTaskTest, NewTaskIsDueAtOnce)
{
    StepTask task;
    EXPECT_EQ(10000, task.GetDueTime());
    EXPECT_EQ(0, task.GetElapsed());
    EXPECT_TRUE(task.IsReady(0));
    // Run mode 1 only steps tasks that carry the mode-1 flag, as
    // ModeOneRunsOnlyTasksWithTheFlagAndPlainTasks shows.
    EXPECT_FALSE(task.IsReady(1));
    EXPECT_EQ(0, task.GetDelay());
    EXPECT_FALSE(task.IsAbsolute());
    EXPECT_FALSE(task.IsCatchUp());
}

struct LateRun
{
    // The value passed as the delay type to SetDelay.
    int type;
    // How many ms after the due time Execute is called.
    int32_t late;
    size_t steps;
    // The new due time minus the time of the call.
    int32_t nextDueFromNow;
};

class AnimTaskLateRunTest : public AnimTaskTest, public testing::WithParamInterface<LateRun>
{
};

TEST_P(AnimTaskLateRunTest, StepsAndNextDueTime)
{
    const LateRun& c = GetParam();
    StepTask task;
    task.SetDelay(100, c.type);
    const int32_t due = task.GetDueTime();
    time.Set(static_cast<uint32_t>(due + c.late));
    EXPECT_TRUE(task.IsReady(0));
    EXPECT_TRUE(task.Execute());
    EXPECT_EQ(c.steps, task.steps.size());
    EXPECT_EQ(c.nextDueFromNow, task.GetDueTime() - (due + c.late));
}

// Catch-up, 350 ms late: steps run for due, +100, +200 and +300, then due+400 is 50 ms ahead of
// now, giving 4 steps and 50. At 1000 ms late it takes 10 steps to reach 0, but at 1001 the missed
// steps are dropped.
INSTANTIATE_TEST_SUITE_P(DelayTypes, AnimTaskLateRunTest,
                         testing::Values(
                             // From the due time: one step, next due 100 after the old due time.
                             LateRun{2, 350, 1, -250}, LateRun{2, 0, 1, 100},
                             // Catch-up: steps until the due time is no longer behind.
                             LateRun{3, 350, 4, 50}, LateRun{3, 400, 4, 0}, LateRun{3, 1000, 10, 0},
                             // More than a second behind: the missed steps are dropped.
                             LateRun{2, 1500, 1, 100}, LateRun{3, 1500, 1, 100}, LateRun{3, 1001, 1, 100},
                             // From now: always the current time plus the delay.
                             LateRun{1, 350, 1, 100}, LateRun{1, 999, 1, 100}, LateRun{1, 5000, 1, 100}));

TEST_F(AnimTaskTest, DelayTypeZeroWaitsOnceThenRunsInEveryPass)
{
    StepTask task;
    // The delay still holds back the first run by 500 ms, although GetDelay reads 0 afterwards.
    task.SetDelay(500, TAnimTask::kDelayEveryPass);
    EXPECT_EQ(0, task.GetDelay());
    EXPECT_FALSE(task.IsReady(0));
    time.Advance(499);
    EXPECT_FALSE(task.IsReady(0));
    time.Advance(1);
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_TRUE(task.IsReady(0));
        task.Execute();
    }
    EXPECT_EQ(3u, task.steps.size());
}

TEST_F(AnimTaskTest, StepAnsweringFalseEndsCatchUpAndTheTask)
{
    // Both tasks become due at 10100. After 950 ms (now 10950), the catch-up task steps at 10100
    // through 10900, which makes 9 steps. "watched" answers false on its second step, and the list
    // deletes it.
    TTaskList list;
    auto* task = new StepTask;
    bool deleted = false;
    struct Watch : StepTask
    {
        bool* flag;
        ~Watch() override { *flag = true; }
    };
    auto* watched = new Watch;
    watched->flag = &deleted;
    watched->SetDelay(100, TAnimTask::kDelayCatchUp);
    watched->onStep = [watched] { return watched->steps.size() < 2; };
    list.Add(watched);
    task->SetDelay(100, TAnimTask::kDelayCatchUp);
    list.Add(task);
    time.Advance(950);
    list.Run(0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(9u, task->steps.size());
    EXPECT_EQ(1u, list.GetCount());
}

TEST_F(AnimTaskTest, RestartUnschedulesUntilTheNextSetDelay)
{
    StepTask task;
    // Restart clears the mode-1 flag and unschedules the task: it is never ready, however much
    // time passes.
    task.SetMode1Flag(true);
    task.Restart();
    EXPECT_FALSE(task.GetMode1Flag());
    EXPECT_EQ(TAnimTask::kNotScheduled, task.GetDueTime());
    EXPECT_EQ(-1, task.GetElapsed());
    time.Advance(100000);
    EXPECT_FALSE(task.IsReady(0));
    // Unscheduled: counted from now even for a relative type.
    task.SetDelay(40, TAnimTask::kDelayFromDue);
    EXPECT_EQ(static_cast<int32_t>(time.Now()) + 40, task.GetDueTime());
}

TEST_F(AnimTaskTest, RestartInsideACatchUpStepStopsTheRepeats)
{
    StepTask task;
    task.SetDelay(100, TAnimTask::kDelayCatchUp);
    task.onStep = [&task]
    {
        // Restarting inside a step ends the catch-up loop after one step, even though 800 ms were
        // behind. Execute still answers true.
        task.Restart();
        return true;
    };
    time.Advance(800);
    EXPECT_TRUE(task.Execute());
    EXPECT_EQ(1u, task.steps.size());
    EXPECT_FALSE(task.IsReady(0));
}

TEST_F(AnimTaskTest, ModeOneRunsOnlyTasksWithTheFlagAndPlainTasks)
{
    Journal journal;
    TTaskList list;
    auto* flagged = new StepTask;
    flagged->SetMode1Flag(true);
    auto* unflagged = new StepTask;
    list.Add(flagged);
    list.Add(unflagged);
    list.Add(new ScriptedTask(journal, "plain"));
    // In mode 1 the flagged timed task steps, the unflagged one does not, and the plain TTask
    // runs.
    list.Run(1);
    EXPECT_EQ(1u, flagged->steps.size());
    EXPECT_TRUE(unflagged->steps.empty());
    EXPECT_EQ((Journal{"plain"}), journal);
}

TEST_F(AnimTaskTest, ClockTimeBaseFreezesWhilePausedAndSetClockKeepsElapsedTime)
{
    auto clock = TClock::Create();
    clock->Start();
    StepTask task(clock);
    task.SetDelay(100, TAnimTask::kDelayFromDue);
    time.Advance(60);
    // While the clock is paused the task's time stays at 60, so 1000 ms of engine time leave
    // elapsed at -40.
    clock->Pause();
    time.Advance(1000);
    EXPECT_FALSE(task.IsReady(0));
    EXPECT_EQ(-40, task.GetElapsed());
    EXPECT_EQ(60, task.GetTime());

    // To the engine timer: still 40 ms to go.
    task.SetClock(nullptr);
    EXPECT_EQ(nullptr, task.GetClock());
    EXPECT_EQ(-40, task.GetElapsed());
    time.Advance(40);
    EXPECT_TRUE(task.IsReady(0));

    // An unscheduled task stays unscheduled.
    task.Restart();
    // Switching clocks on an unscheduled task does not give it a due time.
    task.SetClock(clock);
    EXPECT_EQ(TAnimTask::kNotScheduled, task.GetDueTime());
}

TEST_F(AnimTaskTest, DueTestWorksAcrossTheTimerWrap)
{
    // The due time 0xFFFFFFF0 + 0x20 wraps to 0x10. Readiness must follow the 0x20 ms that passed,
    // not a plain comparison of the raw numbers.
    time.Set(0xFFFFFFF0u);
    StepTask task;
    task.SetDelay(0x20, TAnimTask::kDelayFromDue);
    EXPECT_FALSE(task.IsReady(0));
    time.Advance(0x1F);
    EXPECT_FALSE(task.IsReady(0));
    time.Advance(1);
    EXPECT_TRUE(task.IsReady(0));
    EXPECT_TRUE(task.Execute());
    // The step runs at 0x10 and counts from the due time, so the next due time is 0x30.
    EXPECT_EQ(0x20, task.GetDueTime() - 0x10);
}

} // namespace
} // namespace KV50
