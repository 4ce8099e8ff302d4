/*
 * Runs the level's goal tree. Load builds the goals from Lua tables, and Start, AdvanceChild and
 * Complete move control down to the active leaf and back up as children finish. Under a parallel
 * top-level goal every descendant carries kInParallelRoot mode and its thread's index. That lets
 * the static thread functions climb to the root and edit the GoalThread record that feeds the goal
 * panel and the hints. SaveState writes the current path as nested "goal" elements; LoadState
 * follows it back, and what it cannot follow is rebuilt from the level through ResumeFromLevel.
 */
#include "game/world/game_goal.h"

#include "game/flow/logical_mediator.h"
#include "game/world/goal_evidence.h"
#include "game/world/hint_system.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/save_attributes.h"
#include "game/world/target.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>

using namespace KV50;

namespace
{

// Looked up on every call; either may be null, and each use below checks before calling.
GHintSystem* Hints()
{
    return GLogicalMediator::Instance().GetHintSystem();
}

GGoalPanel* GoalPanel()
{
    return GLogicalMediator::Instance().GetGoalPanel();
}

} // namespace

GGameGoal::GGameGoal() = default;

GGameGoal::~GGameGoal() = default;

bool GGameGoal::Load(TLuaTable* table, GGameGoal* parent, int32_t mode)
{
    mMode = mode;
    mParent = parent;
    mCurrentChild = -1;
    mParallel = false;
    if (!table) return false;
    // A table with "targets" is a leaf whatever else it holds; targets whose load fails are
    // dropped, and a leaf with none left fails to load.
    if (std::unique_ptr<TLuaTable> targets{table->GetTable("targets")})
    {
        for (auto& [key, entry] : targets->GetTableEntries())
        {
            auto target = std::make_unique<GTarget>();
            if (target->Load(key, entry.get(), this)) mTargets.push_back(std::move(target));
        }
        return !mTargets.empty();
    }
    std::unique_ptr<TLuaTable> goals{table->GetTable("goals")};
    if (!goals) return false;
    mParallel = LuaBinding::ToInteger<int32_t>(goals->GetNumber("execution", 0)) != 0;
    int32_t childMode = mode;
    // Only a goal without a parent becomes the parallel root. Its children get kInParallelRoot,
    // and through childMode = mode so does every goal below them, which is what FindThreadRoot
    // climbs through.
    if (mParallel && !parent)
    {
        mMode = kParallelRoot;
        childMode = kInParallelRoot;
    }
    for (auto& [key, entry] : goals->GetTableEntries())
    {
        auto child = std::make_unique<GGameGoal>();
        if (!child->Load(entry.get(), this, childMode)) continue;
        if (mMode == kParallelRoot)
        {
            // The index is the child's position among the children that loaded, so a skipped table
            // shifts later indices; SaveState writes these and LoadState matches "ind" against
            // them.
            child->SetThreadIndex(static_cast<int32_t>(mChildren.size()));
            GoalThread thread;
            thread.goal = child.get();
            mThreads.push_back(thread);
        }
        else
            child->SetThreadIndex(mThreadIndex);
        mChildren.push_back(std::move(child));
    }
    return !mChildren.empty();
}

void GGameGoal::SetThreadIndex(int32_t index)
{
    mThreadIndex = index;
    // A goal deeper down belongs to the same thread; its own load ran before its parent knew it.
    for (auto& child : mChildren)
        child->SetThreadIndex(index);
}

void GGameGoal::Start()
{
    // A second Start, or one after completion, does nothing; LoadState and ResumeFromLevel set the
    // flags directly instead.
    if (mDone || mStarted) return;
    mStarted = true;
    mDone = false;
    for (size_t i = 0; i < mTargets.size(); ++i)
        mTargets[i]->Activate();
    if (mParallel)
    {
        for (auto& child : mChildren)
            child->Start();
        // The first child's thread becomes current so its point of interest and hint reach the
        // hints.
        if (mMode == kParallelRoot && !mChildren.empty()) SelectThread(mChildren.front().get());
        return;
    }
    // Sequential: only the first child starts; AdvanceChild starts each next one.
    mCurrentChild = 0;
    if (!mChildren.empty()) mChildren.front()->Start();
}

void GGameGoal::Complete()
{
    mStarted = false;
    mDone = true;
    // A goal without a parent is top-level: the level moves on instead of a parent advancing.
    if (!mParent)
    {
        if (GIWorldLevel* level = CurrentWorldLevel()) level->NextGoal();
        return;
    }
    // AdvanceChild runs first. When this was the last thread it completes the root, which clears
    // its mStarted, so OnThreadDone then drops every record instead of showing texts.
    if (!mParent->IsDone()) mParent->AdvanceChild();
    if (mParent->GetMode() == kParallelRoot) mParent->OnThreadDone(this);
}

void GGameGoal::AdvanceChild()
{
    if (mParallel)
    {
        if (std::all_of(mChildren.begin(), mChildren.end(),
                        [](const auto& child) { return child->IsDone(); }))
            Complete();
        return;
    }
    // Example: with three children at step 2 the index becomes 3, out of range, so the goal
    // completes.
    ++mCurrentChild;
    if (mCurrentChild >= 0 && mCurrentChild < static_cast<int32_t>(mChildren.size()))
        mChildren[size_t(mCurrentChild)]->Start();
    else
        Complete();
}

void GGameGoal::ClearTargetMarks()
{
    for (auto& target : mTargets)
        target->ForgetScene();
    for (auto& child : mChildren)
        child->ClearTargetMarks();
}

// ---- Threads ------------------------------------------------------------------------------------------

GGameGoal* GGameGoal::FindThreadRoot(GGameGoal* goal, GGameGoal*& threadGoal)
{
    // The last goal passed is the root's direct child. For root → A → B, B gives the root with
    // threadGoal A. The root itself gives the root with a null threadGoal, and an ordinary goal
    // gives null.
    threadGoal = nullptr;
    GGameGoal* at = goal;
    while (at && at->mMode == kInParallelRoot)
    {
        threadGoal = at;
        at = at->mParent;
    }
    return at && at->mMode == kParallelRoot ? at : nullptr;
}

GoalThread* GGameGoal::FindThread(const GGameGoal* threadGoal)
{
    auto found = std::find_if(mThreads.begin(), mThreads.end(),
                              [&](const GoalThread& t) { return t.goal == threadGoal; });
    // The returned pointer into the std::list stays valid through splice and through removal of
    // other records.
    return found != mThreads.end() ? &*found : nullptr;
}

void GGameGoal::SetThreadTexts(GGameGoal* goal, const str& goalText, const str& remark)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr;
    if (!thread) return;
    thread->goalText = goalText;
    thread->remark = remark;
    auto at = std::find_if(root->mThreads.begin(), root->mThreads.end(),
                           [&](const GoalThread& t) { return &t == thread; });
    // The record moves to the back, so texts show in the order threads last got them, and the
    // front is the least recently set thread, which OnThreadDone takes as next.
    root->mThreads.splice(root->mThreads.end(), root->mThreads, at);
    root->ShowThreadTexts(false);
}

void GGameGoal::ClearThreadTexts(GGameGoal* goal)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr;
    if (!thread) return;
    thread->goalText = str();
    thread->remark = str();
    // Cleared texts show at once, emptying the panel when no thread has a goal text.
    root->ShowThreadTexts(true);
}

void GGameGoal::SetThreadHint(GGameGoal* goal, const str& text)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr;
    if (!thread) return;
    // The text is always kept; the hints change only for the current thread. threadGoal is
    // non-null here because every record's goal is a loaded child.
    thread->hintText = text;
    if (threadGoal->mThreadIndex == root->mCurrentThread)
        if (GHintSystem* hints = Hints()) hints->SetHintText(text);
}

void GGameGoal::SetThreadPoi(GGameGoal* goal, GNameId id)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr;
    if (!thread) return;
    thread->poi = id;
    if (threadGoal->mThreadIndex == root->mCurrentThread)
        if (GHintSystem* hints = Hints()) hints->SetPointOfInterest(id);
}

void GGameGoal::SetThreadLazyTexts(GGameGoal* goal, const str& goalText, const str& remark)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    if (GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr)
    {
        // Lazy values are only stored; OnThreadDone brings them forward when nothing else is left
        // to show.
        thread->lazyGoalText = goalText;
        thread->lazyRemark = remark;
    }
}

void GGameGoal::SetThreadLazyPoi(GGameGoal* goal, const str& name)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    if (GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr) thread->lazyPoi = name;
}

void GGameGoal::SetThreadLazyHint(GGameGoal* goal, const str& text)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    if (GoalThread* thread = root ? root->FindThread(threadGoal) : nullptr) thread->lazyHintText = text;
}

void GGameGoal::SelectThread(GGameGoal* goal)
{
    GGameGoal* threadGoal = nullptr;
    GGameGoal* root = FindThreadRoot(goal, threadGoal);
    if (!root) return;
    // The current thread changes even when no record exists; a null threadGoal (the root itself)
    // selects index 0.
    root->mCurrentThread = threadGoal ? threadGoal->mThreadIndex : 0;
    const GoalThread* thread = root->FindThread(threadGoal);
    GHintSystem* hints = Hints();
    if (!thread || !hints) return;
    // The point of interest is always replaced; the hint only by a non-empty text.
    hints->SetPointOfInterest(thread->poi);
    if (!thread->hintText.IsEmpty()) hints->SetHintText(thread->hintText);
}

bool GGameGoal::ShowThreadTexts(bool atOnce)
{
    std::vector<str> texts;
    // Texts go in list order, empty ones skipped.
    for (const GoalThread& thread : mThreads)
        if (!thread.goalText.IsEmpty()) texts.push_back(thread.goalText);
    GGoalPanel* panel = GoalPanel();
    // Entries are reset before the empty check, so a false return still leaves the panel cleared.
    if (panel) panel->ResetEntries();
    if (atOnce)
    {
        if (panel) panel->SetGoalTexts(texts);
        return true;
    }
    if (texts.empty()) return false;
    // A panel still loading gets no pending texts, yet the call still returns true.
    if (panel && !panel->IsLoading()) panel->SetPendingTexts(texts);
    return true;
}

void GGameGoal::OnThreadDone(GGameGoal* threadGoal)
{
    // Not started means AdvanceChild just completed this root, so no thread is left to show.
    if (!mStarted)
    {
        mThreads.clear();
        return;
    }
    mThreads.remove_if([&](const GoalThread& t) { return t.goal == threadGoal; });
    GGoalPanel* panel = GoalPanel();
    GHintSystem* hints = Hints();
    if (ShowThreadTexts(false))
    {
        if (panel) panel->Update(true);
    }
    else if (!mThreads.empty())
    {
        // Nothing to show: the next thread's texts kept for later come forward.
        GoalThread& next = mThreads.front();
        // The lazy values overwrite the current ones even when empty; the point of interest
        // changes only for a non-empty lazy name.
        next.hintText = next.lazyHintText;
        next.remark = next.lazyRemark;
        next.goalText = next.lazyGoalText;
        if (!next.lazyPoi.IsEmpty() && hints)
            hints->SetPointOfInterest(GNameIdRegistry::Instance().GetId(next.lazyPoi));
        GHintTextPanel* remarks = GLogicalMediator::Instance().GetHintTextPanel();
        if (!next.goalText.IsEmpty())
        {
            if (panel)
            {
                panel->ResetEntries();
                if (!panel->IsLoading()) panel->SetPendingTexts({next.goalText});
            }
            if (!next.remark.IsEmpty() && remarks)
            {
                // With a remark, the remark panel shows it with SetGoalFollows set; without one,
                // the goal panel updates directly.
                remarks->SetGoalFollows(true);
                remarks->ShowText(next.remark);
            }
            else if (panel)
                panel->Update(true);
        }
        else if (!next.remark.IsEmpty() && remarks)
            remarks->ShowText(next.remark);
    }
    // Whatever was shown, the front record's thread becomes current and its non-empty hint goes to
    // the hints; its point of interest is not pushed here.
    if (!mThreads.empty())
    {
        const GoalThread& first = mThreads.front();
        mCurrentThread = first.goal ? first.goal->mThreadIndex : 0;
        if (!first.hintText.IsEmpty() && hints) hints->SetHintText(first.hintText);
    }
}

// ---- Saving -------------------------------------------------------------------------------------------

void GGameGoal::SaveState(TiXmlElement* parent, int32_t index)
{
    if (!parent) return;
    // Every goal writes its element and index, even a leaf without targets, which then holds
    // nothing else.
    TiXmlElement* element = parent->InsertEndChild(TiXmlElement("goal"))->ToElement();
    WriteIntAttribute(element, "index", index);
    // Only the parallel root has records; each task keys its record by thread index.
    if (!mThreads.empty())
    {
        TiXmlElement* tasks = element->InsertEndChild(TiXmlElement("goaltask"))->ToElement();
        for (const GoalThread& thread : mThreads)
        {
            TiXmlElement* task = tasks->InsertEndChild(TiXmlElement("task"))->ToElement();
            WriteIntAttribute(task, "ind", thread.goal ? thread.goal->mThreadIndex : 0);
            WriteStrAttribute(task, "taskstr", thread.goalText);
            WriteStrAttribute(task, "hintstr", thread.hintText);
            WriteStrAttribute(task, "lazytaskstr", thread.lazyGoalText);
            WriteStrAttribute(task, "lazyremarkstr", thread.lazyRemark);
            WriteStrAttribute(task, "lazyhintstr", thread.lazyHintText);
            WriteStrAttribute(task, "lazypoiid", thread.lazyPoi);
        }
    }
    // A parallel goal writes every child at its position, done or not. A sequential one writes
    // only its current step, since earlier steps are implied by the index. Past the last step
    // nothing is written, which LoadState reads as every step done.
    if (mParallel)
    {
        for (size_t i = 0; i < mChildren.size(); ++i)
            mChildren[i]->SaveState(element, static_cast<int32_t>(i));
    }
    else if (mChildren.empty())
    {
        if (mTargets.empty()) return;
        WriteIntAttribute(element, "finished_targets", mFinishedTargets);
        // Name order keeps the file independent of the script's order.
        for (GTarget* target :
             InNameOrder(mTargets, [](const GTarget& t) -> const str& { return t.GetName().GetName(); }))
            target->SaveState(element);
    }
    else if (mCurrentChild >= 0 && mCurrentChild < static_cast<int32_t>(mChildren.size()))
        mChildren[size_t(mCurrentChild)]->SaveState(element, mCurrentChild);
}

bool GGameGoal::LoadState(const TiXmlElement* element)
{
    // The goal is marked started and not done before anything is read; a null element leaves it
    // that way.
    mStarted = true;
    mDone = false;
    if (!element) return true;
    if (const TiXmlElement* tasks = element->FirstChildElement("goaltask"))
        for (const TiXmlElement* task = tasks->FirstChildElement("task"); task;
             task = task->NextSiblingElement("task"))
        {
            int32_t index = 0;
            // A task without "ind" counts as index 0; one whose "ind" is outside 0..children−1
            // (0..2 for three threads) is skipped.
            if (task->Attribute("ind") &&
                !ReadSavedInt(task, "ind", 0, static_cast<int32_t>(mChildren.size()) - 1, index))
                continue;
            auto found =
                std::find_if(mThreads.begin(), mThreads.end(),
                             [&](const GoalThread& t) { return t.goal && t.goal->mThreadIndex == index; });
            // Tasks only fill records built by Load; a task for a thread without a record is
            // dropped.
            if (found == mThreads.end()) continue;
            ReadStrAttribute(task, "taskstr", found->goalText);
            ReadStrAttribute(task, "hintstr", found->hintText);
            ReadStrAttribute(task, "lazytaskstr", found->lazyGoalText);
            ReadStrAttribute(task, "lazyremarkstr", found->lazyRemark);
            ReadStrAttribute(task, "lazyhintstr", found->lazyHintText);
            ReadStrAttribute(task, "lazypoiid", found->lazyPoi);
            found->restored = true;
        }
    // Records no task restored belong to threads that had ended, so they go; the flag is then
    // cleared for the next load.
    mThreads.remove_if([](const GoalThread& t) { return !t.restored; });
    for (GoalThread& thread : mThreads)
        thread.restored = false;

    if (mParallel)
    {
        size_t position = 0;
        // Children take the "goal" elements in order; the elements' "index" attributes are not
        // consulted here.
        for (const TiXmlElement* child = element->FirstChildElement("goal"); child;
             child = child->NextSiblingElement("goal"))
            if (position < mChildren.size())
                mChildren[position++]->LoadState(child);
            else
                LogSavedElementLine(child, "is a thread the goal does not have; it is left out");
        if (position < mChildren.size())
        {
            // A thread the save leaves out would never start: it is taken up from what the level shows.
            LogSavedElementLine(element, str::Format("holds %d of the goal's %d threads; the others go on as "
                                                     "the level shows them",
                                                     int32_t(position), int32_t(mChildren.size())));
            if (GIWorldLevel* level = CurrentWorldLevel())
            {
                GGoalEvidence evidence(*level);
                for (; position < mChildren.size(); ++position)
                    mChildren[position]->ResumeFromLevel(evidence);
            }
        }
        // A thread that had ended comes back done: the goal completes when the others do.
        if (std::all_of(mChildren.begin(), mChildren.end(), [](const auto& c) { return c->IsDone(); }))
        {
            mDone = true;
            mStarted = false;
        }
        return true;
    }
    // A goal without children is a leaf: its targets decide.
    if (mChildren.empty()) return LoadTargets(element);
    // Without its element the goal's last child had ended.
    const TiXmlElement* child = element->FirstChildElement("goal");
    if (!child)
    {
        mDone = true;
        return true;
    }
    // Every step element passes through GSavedNames; only the first is loaded below.
    GSavedNames steps;
    for (const TiXmlElement* step = child; step; step = step->NextSiblingElement("goal"))
        steps.Take(step);
    int32_t index = 0;
    str why;
    // A missing index, or one outside 0..children−1, drops the saved path for this goal, which is
    // rebuilt from the level instead.
    if (!CheckSavedInt(child, "index", 0, static_cast<int32_t>(mChildren.size()) - 1, index, why))
    {
        // The level named the step it cannot follow as it checked the path (CanFollowSavedPath).
        if (GIWorldLevel* level = CurrentWorldLevel())
        {
            GGoalEvidence evidence(*level);
            ResumeFromLevel(evidence);
        }
        return true;
    }
    // Earlier steps are neither loaded nor resumed; the saved index alone marks them over.
    mCurrentChild = index;
    mChildren[size_t(index)]->LoadState(child);
    // A child that comes back done hands on, as it would have when it completed (unless its load did).
    if (mCurrentChild == index && mChildren[size_t(index)]->IsDone()) AdvanceChild();
    return true;
}

bool GGameGoal::CanFollowSavedPath(const TiXmlElement* element, const TiXmlElement*& fault, str& why) const
{
    // A null element, a leaf, or a goal without children has no path that could break.
    if (!element || !mTargets.empty() || mChildren.empty()) return true;
    if (mParallel)
    {
        size_t position = 0;
        // Parallel children are checked against elements by position; extra elements are ignored,
        // as LoadState only logs them.
        for (const TiXmlElement* child = element->FirstChildElement("goal");
             child && position < mChildren.size(); child = child->NextSiblingElement("goal"))
            if (!mChildren[position++]->CanFollowSavedPath(child, fault, why)) return false;
        return true;
    }
    const TiXmlElement* child = element->FirstChildElement("goal");
    if (!child) return true;
    int32_t index = 0;
    if (!CheckSavedInt(child, "index", 0, static_cast<int32_t>(mChildren.size()) - 1, index, why))
    {
        // When CheckSavedInt gives no reason, the index is reported as missing.
        if (why.IsEmpty()) why = "is missing";
        fault = child;
        return false;
    }
    return mChildren[size_t(index)]->CanFollowSavedPath(child, fault, why);
}

void GGameGoal::ResumeFromLevel(GGoalEvidence& evidence)
{
    mStarted = true;
    mDone = false;
    const auto finish = [this]
    {
        mDone = true;
        mStarted = false;
    };
    if (!mTargets.empty())
    {
        // The count restarts from the evidence alone; each target reports whether it is shown
        // finished.
        mFinishedTargets = 0;
        for (auto& target : mTargets)
            if (target->ResumeFromLevel(evidence)) ++mFinishedTargets;
        if (mFinishedTargets >= static_cast<int32_t>(mTargets.size())) finish();
        return;
    }
    if (mParallel)
    {
        for (auto& child : mChildren)
        {
            child->ResumeFromLevel(evidence);
            // Done threads lose their records, so only running threads keep texts, and the front
            // survivor becomes current.
            if (child->IsDone())
                mThreads.remove_if([&](const GoalThread& t) { return t.goal == child.get(); });
        }
        if (std::all_of(mChildren.begin(), mChildren.end(), [](const auto& c) { return c->IsDone(); }))
        {
            mThreads.clear();
            finish();
        }
        else if (!mThreads.empty() && mThreads.front().goal)
            mCurrentThread = mThreads.front().goal->mThreadIndex;
        return;
    }
    // Children resume in order up to the first not shown done, which becomes the current step;
    // those after it are not touched and start later through AdvanceChild.
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        mChildren[i]->ResumeFromLevel(evidence);
        if (!mChildren[i]->IsDone())
        {
            mCurrentChild = static_cast<int32_t>(i);
            return;
        }
    }
    // All shown done: the index ends one past the last, as after AdvanceChild.
    mCurrentChild = static_cast<int32_t>(mChildren.size());
    finish();
}

bool GGameGoal::LoadTargets(const TiXmlElement* element)
{
    // Without targets there is nothing to restore, so the load fails.
    if (mTargets.empty()) return false;
    // The game writes each target once, and only the goal's own.
    GSavedNames names;
    // Only elements GSavedNames takes are checked against the targets. Each target below loads
    // from the first element with its name, so a target written twice keeps its first.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (names.Take(child) &&
            std::none_of(mTargets.begin(), mTargets.end(),
                         [&](const auto& t) { return t->GetName().GetName() == str(child->Value()); }))
            LogSavedElementLine(child, "names no target of the goal; it is left out");
    const int32_t count = static_cast<int32_t>(mTargets.size());
    int32_t finished = 0;
    // finished_targets is read within 0..target count; counted tells whether it was read.
    const bool counted = ReadSavedInt(element, "finished_targets", 0, count, finished);
    mFinishedTargets = finished;
    // A target the save leaves out starts as its goal does.
    for (auto& target : mTargets)
        if (const TiXmlElement* saved = element->FirstChildElement(target->GetName().GetName().CStr()))
            target->LoadState(saved);
        else
            target->Activate();
    // A scene that cannot come back may have completed the goal.
    if (mDone) return true;
    // A target counts as done when its action was used and it is no longer active. For example, a
    // saved 2 with 3 of 4 done logs a line and the count becomes 3.
    const int32_t done = static_cast<int32_t>(std::count_if(
        mTargets.begin(), mTargets.end(), [](const auto& t) { return t->IsActionUsed() && !t->IsActive(); }));
    // The targets say what is left to do, whatever the count says.
    if (counted && done != mFinishedTargets)
        LogSavedValueLine(
            element, "finished_targets",
            str::Format("is %d, but %d of %d targets are done; they count", mFinishedTargets, done, count));
    mFinishedTargets = done;
    // Reaching the count makes the goal done, but Complete is not called, so nothing advances from
    // here.
    if (mFinishedTargets >= count)
    {
        mDone = true;
        mStarted = false;
    }
    return true;
}
