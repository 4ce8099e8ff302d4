/*
 * Implements the animator base: children owned with parent links, a duration list with a cursor,
 * and the cycle logic every animator class shares. A class's Update calls OnCycleEnd when its own
 * cycle is done; that finishes the animator at its repeat limit, restarts it at once when it
 * repeats alone, or leaves it waiting in kCycleEnded. UpdateTree, run on a top-level animator,
 * steps the group, restarts it once nothing is running, or reports to the state set when all rest.
 */
#include "game/visual/interpolator.h"

#include "game/visual/description_file.h"
#include "game/visual/visual_states.h"

#include <numeric>

using namespace KV50;

GVInterpolator::~GVInterpolator()
{
    // Children go from the back, each unlinked from this parent before the hook and deleted at the
    // end of its iteration.
    while (!mChildren.empty())
    {
        std::unique_ptr<GVInterpolator> child = std::move(mChildren.back());
        mChildren.pop_back();
        child->mParent = nullptr;
        OnChildDetached(child.get());
    }
}

const GITypeInfo& GVInterpolator::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GVInterpolator> info;
    return info;
}

const GITypeInfo& GVInterpolator::GetTypeInfo() const
{
    return StaticTypeInfo();
}

void GVInterpolator::Save(GIFileNode& node) const
{
    if (!mChildren.empty())
    {
        node.SetInt("sync", mSync ? 1 : 0);
    }
    // The children write their parts into this same node, not into elements of their own.
    for (const auto& child : mChildren)
    {
        child->Save(node);
    }
}

void GVInterpolator::CopyFrom(const GVInterpolator& source, GVStates& target)
{
    // Appended, so durations the target already had stay in front of the copied ones.
    mTimes.insert(mTimes.end(), source.mTimes.begin(), source.mTimes.end());
    mLabel = source.mLabel;
    mSync = source.mSync;
    mRepeat = source.mRepeat;
    for (const auto& child : source.mChildren)
    {
        AddChild(child->Clone(target));
    }
}

void GVInterpolator::OnChildAdded(GVInterpolator*) {}

void GVInterpolator::OnChildDetached(GVInterpolator*) {}

void GVInterpolator::OnChildRemoved(GVInterpolator*) {}

void GVInterpolator::AddChild(std::unique_ptr<GVInterpolator> child)
{
    if (!child)
    {
        return;
    }
    GVInterpolator* added = child.get();
    added->mParent = this;
    mChildren.push_back(std::move(child));
    OnChildAdded(added);
}

std::unique_ptr<GVInterpolator> GVInterpolator::RemoveChild(GVInterpolator* child)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
    {
        if (it->get() == child)
        {
            std::unique_ptr<GVInterpolator> removed = std::move(*it);
            mChildren.erase(it);
            removed->mParent = nullptr;
            OnChildRemoved(removed.get());
            return removed;
        }
    }
    return nullptr;
}

GVInterpolator* GVInterpolator::GetChild(int index) const
{
    return index >= 0 && index < GetChildCount() ? mChildren[size_t(index)].get() : nullptr;
}

void GVInterpolator::AdvanceDuration()
{
    // With times {100, 250} the cursor moves from 0 to 1 and then stays, so every later segment
    // lasts 250 ms; an empty list never moves it.
    if (mTimeCursor + 1 < mTimes.size())
    {
        ++mTimeCursor;
    }
}

int64_t GVInterpolator::GetTotalDuration() const
{
    return std::accumulate(mTimes.begin(), mTimes.end(), int64_t(0));
}

void GVInterpolator::Restart(bool repeat)
{
    mElapsed = 0;
    if (!repeat)
    {
        // A further cycle keeps the count that OnCycleEnd compares with the repeat limit.
        mCycles = 0;
    }
    SetState(kRunning);
    mTimeCursor = 0;
    if (mStates != nullptr)
    {
        mStates->OnAnimatorStarted(mVisible);
    }
    OnRestart(repeat);
    // An unsynchronised animator repeating on its own leaves its children to their own cycles.
    if (!mSync && repeat)
    {
        return;
    }
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        mChildren[i]->Restart(repeat);
    }
}

void GVInterpolator::SetState(EState state)
{
    mState = state;
    if (state == kCycleEnded && RepeatsAlone())
    {
        Restart(true);
    }
}

void GVInterpolator::OnCycleEnd()
{
    // The count rises only with a positive limit: repeat 2 finishes on the second cycle end,
    // repeat 0 cycles forever.
    if (mRepeat > 0 && ++mCycles >= mRepeat)
    {
        mState = kFinished;
        return;
    }
    // Stored directly: going through SetState would restart a second time below.
    mState = kCycleEnded;
    if (RepeatsAlone())
    {
        Restart(true);
    }
}

void GVInterpolator::UpdateTree(int32_t elapsed)
{
    Update(elapsed);
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        mChildren[i]->Update(elapsed);
    }
    // Only direct children are stepped, with Update; without children childrenResting stays true
    // and childRunning false.
    bool childrenResting = true;
    bool childRunning = false;
    for (const auto& child : mChildren)
    {
        childrenResting = childrenResting && (child->mState == kIdle || child->mState == kFinished);
        childRunning = childRunning || child->mState == kRunning;
    }
    if (mState == kFinished && childrenResting)
    {
        // The last thing done here: the report may end the state, and its commands may do anything.
        if (mStates != nullptr)
        {
            mStates->OnAnimatorDone();
        }
        return;
    }
    // Finished children do not hold the group back; only a running one does.
    if (mState == kCycleEnded && !childRunning)
    {
        Restart(true);
        for (const auto& child : mChildren)
        {
            if (child->mState == kCycleEnded)
            {
                child->Restart(true);
            }
        }
    }
}
