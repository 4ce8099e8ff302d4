#pragma once

// The base of every animator. A state runs its top-level animators one after another; a
// top-level animator and its children run together as a group. Time is whole milliseconds handed
// down from the owner's update. The concrete animators derive from this class and register a
// creator with the visual factory under their class name.

#include "core/str.h"
#include "game/visual/type_info.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;
class GVStates;

class GVInterpolator
{
public:
    enum EState : int32_t
    {
        kIdle = 0,
        kRunning = 1,
        // The cycle ended and the animator waits for its group.
        kCycleEnded = 2,
        kFinished = 3,
    };

    GVInterpolator() = default;
    GVInterpolator(const GVInterpolator&) = delete;
    GVInterpolator& operator=(const GVInterpolator&) = delete;
    // Detaches and deletes every child (OnChildDetached before each).
    virtual ~GVInterpolator();

    static const GITypeInfo& StaticTypeInfo();
    virtual const GITypeInfo& GetTypeInfo() const;

    // Reads the animator's attributes; false makes the factory drop it.
    virtual bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) = 0;
    // Advances the animator alone.
    virtual void Update(int32_t elapsed) = 0;
    // The base part, written into the animator's own element: "sync" (only with children) and the
    // children.
    virtual void Save(GIFileNode& node) const;
    // A new animator of the same class bound to the target's object.
    virtual std::unique_ptr<GVInterpolator> Clone(GVStates& target) const = 0;
    // The base part: durations appended, label, sync and repeat copied, children cloned.
    virtual void CopyFrom(const GVInterpolator& source, GVStates& target);
    // The class's reaction to a start (false) or to the start of a further cycle (true).
    virtual void OnRestart(bool repeat) = 0;
    virtual void OnChildAdded(GVInterpolator* child);
    virtual void OnChildDetached(GVInterpolator* child);
    virtual void OnChildRemoved(GVInterpolator* child);
    virtual const char* GetClassName() const = 0;

    // Appends the child and becomes its parent. Null is ignored.
    void AddChild(std::unique_ptr<GVInterpolator> child);
    // Unlinks one of this animator's children and hands it back; null when it is none of them.
    std::unique_ptr<GVInterpolator> RemoveChild(GVInterpolator* child);
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }
    GVInterpolator* GetChild(int index) const;
    GVInterpolator* GetParent() const { return mParent; }

    // Starts from the beginning (false) or starts a further cycle (true), children included
    // unless an unsynchronised animator repeats alone.
    void Restart(bool repeat);
    // The group update: this animator, then each child; reports to the state set when the group
    // is done, restarts the waiting members of a group whose cycle ended.
    void UpdateTree(int32_t elapsed);
    // Called by a class when its own cycle is complete.
    void OnCycleEnd();
    void SetState(EState state);
    EState GetState() const { return mState; }

    // The state set that runs this top-level animator (null on children).
    GVStates* GetStates() const { return mStates; }
    void SetStates(GVStates* states) { mStates = states; }

    // Durations in milliseconds with a cursor that keeps the last one for every later segment; a
    // negative one counts as 0.
    std::vector<int32_t>& GetTimes() { return mTimes; }
    const std::vector<int32_t>& GetTimes() const { return mTimes; }
    int32_t GetCurrentDuration() const
    {
        return mTimes.empty() ? 0 : std::max(mTimes[std::min(mTimeCursor, mTimes.size() - 1)], 0);
    }
    void AdvanceDuration();
    // The sum of the durations.
    int64_t GetTotalDuration() const;

    const KV50::str& GetLabel() const { return mLabel; }
    void SetLabel(const KV50::str& label) { mLabel = label; }
    int32_t GetRepeat() const { return mRepeat; }
    void SetRepeat(int32_t repeat) { mRepeat = repeat; }
    bool IsVisible() const { return mVisible; }
    void SetVisible(bool visible) { mVisible = visible; }
    bool IsSync() const { return mSync; }
    void SetSync(bool sync) { mSync = sync; }
    int32_t GetCycleCount() const { return mCycles; }
    int32_t GetElapsed() const { return mElapsed; }
    void SetElapsed(int32_t elapsed) { mElapsed = elapsed; }

private:
    // Children repeat on their own; so does an animator that does not wait for its group.
    bool RepeatsAlone() const { return !mSync || (mParent != nullptr && mChildren.empty()); }

    std::vector<std::unique_ptr<GVInterpolator>> mChildren;
    std::vector<int32_t> mTimes;
    size_t mTimeCursor = 0;
    GVInterpolator* mParent = nullptr;
    KV50::str mLabel;
    int32_t mRepeat = 0;
    GVStates* mStates = nullptr;
    EState mState = kIdle;
    int32_t mCycles = 0;
    int32_t mElapsed = 0;
    bool mVisible = true;
    bool mSync = true;
};
