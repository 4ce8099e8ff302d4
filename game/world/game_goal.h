#pragma once

// The level's progress: a tree of goals from the level script's "goals". A leaf goal owns targets
// and is complete once they are all done; an inner goal runs its children one after another, or all
// at once when its "goals" table has a non-zero "execution". A top-level goal whose children run at
// once keeps one thread per child with its own goal, remark and hint texts, and decides which texts
// the goal panel and the hints show. Completing a top-level goal moves the level to its next one.
// Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameGoal;
class GGoalEvidence;
class GTarget;
class TiXmlElement;

// The texts of one thread of a parallel top-level goal.
struct GoalThread
{
    // The top-level goal's child that runs the thread.
    GGameGoal* goal = nullptr;
    bool restored = false;
    KV50::str goalText;
    KV50::str remark;
    KV50::str hintText;
    KV50::str lazyGoalText;
    KV50::str lazyRemark;
    KV50::str lazyHintText;
    KV50::str lazyPoi;
    GNameId poi;
};

class GGameGoal
{
public:
    enum : int32_t
    {
        kOrdinary = 0,
        kInParallelRoot = 1,
        kParallelRoot = 2,
    };

    GGameGoal();
    // Deletes the targets, the children and the thread records.
    virtual ~GGameGoal();
    GGameGoal(const GGameGoal&) = delete;
    GGameGoal& operator=(const GGameGoal&) = delete;

    // "targets" (a leaf) or "goals" (children); false when neither yields anything.
    virtual bool Load(KV50::TLuaTable* table, GGameGoal* parent, int32_t mode);
    // A "goal" element with the index appended to the parent.
    virtual void SaveState(TiXmlElement* parent, int32_t index);
    // Restores the goal's path from its element. A step the element names no step of the goal by is
    // taken up from what the level shows (ResumeFromLevel); a target or step written twice, or a target
    // the goal does not have, gets a line, and the first is kept.
    virtual bool LoadState(const TiXmlElement* element);
    // Whether LoadState can follow the path the element saves (each sequential goal's step named by an
    // "index" it has); false with the element whose "index" cannot be taken and why.
    bool CanFollowSavedPath(const TiXmlElement* element, const TiXmlElement*& fault, KV50::str& why) const;
    // Started as the restored level shows it, without a saved path: the targets it shows done count
    // (their actions not run again), the others are activated; a sequential goal goes on at its first
    // step not shown done, a parallel one runs the threads not shown done. Done when all are.
    void ResumeFromLevel(GGoalEvidence& evidence);

    // Activates the targets and starts the children (all, or the first).
    void Start();
    void Complete();
    // A child completed: the next one starts, or the goal completes.
    void AdvanceChild();
    // Every target forgets the scene it waits for.
    void ClearTargetMarks();

    // --- Threads (each takes a goal inside a parallel top-level goal and acts on that goal's thread;
    // nothing for other goals) -------------------------------------------------------------------------
    static void SetThreadTexts(GGameGoal* goal, const KV50::str& goalText, const KV50::str& remark);
    static void ClearThreadTexts(GGameGoal* goal);
    static void SetThreadHint(GGameGoal* goal, const KV50::str& text);
    static void SetThreadLazyTexts(GGameGoal* goal, const KV50::str& goalText, const KV50::str& remark);
    static void SetThreadLazyPoi(GGameGoal* goal, const KV50::str& name);
    static void SetThreadLazyHint(GGameGoal* goal, const KV50::str& text);
    static void SetThreadPoi(GGameGoal* goal, GNameId id);
    // The goal's thread becomes current: its point of interest and hint go to the hints.
    static void SelectThread(GGameGoal* goal);
    // (A parallel top-level goal.) The goal texts of every thread go to the goal panel; false when
    // none has one (and not at once).
    bool ShowThreadTexts(bool atOnce);
    // (A parallel top-level goal.) The thread of that child ended.
    void OnThreadDone(GGameGoal* threadGoal);

    const std::vector<std::unique_ptr<GTarget>>& GetTargets() const { return mTargets; }
    const std::vector<std::unique_ptr<GGameGoal>>& GetChildren() const { return mChildren; }
    GGameGoal* GetParent() const { return mParent; }
    int32_t GetFinishedTargets() const { return mFinishedTargets; }
    int32_t GetCurrentChild() const { return mCurrentChild; }
    bool IsDone() const { return mDone; }
    bool IsStarted() const { return mStarted; }
    bool IsParallel() const { return mParallel; }
    int32_t GetThreadIndex() const { return mThreadIndex; }
    int32_t GetCurrentThread() const { return mCurrentThread; }
    const std::list<GoalThread>& GetThreads() const { return mThreads; }
    int32_t GetMode() const { return mMode; }

    // Used by the targets.
    void CountFinishedTarget() { ++mFinishedTargets; }

private:
    // The parallel top-level goal above the goal, with the child of it that runs the goal's thread.
    static GGameGoal* FindThreadRoot(GGameGoal* goal, GGameGoal*& threadGoal);
    // The record of the thread run by that child, or null.
    GoalThread* FindThread(const GGameGoal* threadGoal);
    // The thread index of the goal and of every goal below it.
    void SetThreadIndex(int32_t index);
    // A leaf goal's part of LoadState: the finished count and the targets.
    bool LoadTargets(const TiXmlElement* element);

    std::vector<std::unique_ptr<GTarget>> mTargets;
    std::vector<std::unique_ptr<GGameGoal>> mChildren;
    GGameGoal* mParent = nullptr;
    int32_t mFinishedTargets = 0;
    int32_t mCurrentChild = -1;
    bool mDone = false;
    bool mStarted = false;
    bool mParallel = false;
    int32_t mThreadIndex = 0;
    int32_t mCurrentThread = 0;
    std::list<GoalThread> mThreads;
    int32_t mMode = kOrdinary;
};
