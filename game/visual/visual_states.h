#pragma once

// Named states of a visual object. A state is a named transform with an ordered list of
// animators; setting it applies its record on top of the object's own transform (replacing the
// previous state's, or composed onto it for a relative state) and runs its animators one after
// another. When the last one has finished the state has ended and the commands registered for
// that end run, in registration order.

#include "core/str.h"
#include "game/visual/obj_vdata.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;
class GVInterpolator;
class GVObject;
class GVStates;

// Run when the state it was registered for ends. True keeps it for the next end; false has the
// state set destroy it at once.
class GIVONotificationCommand
{
public:
    virtual ~GIVONotificationCommand() = default;
    virtual bool Execute() = 0;
};

class GVStateData
{
public:
    GVStateData();
    virtual ~GVStateData();
    GVStateData(const GVStateData&) = delete;
    GVStateData& operator=(const GVStateData&) = delete;

    // A copy with clones of the animators bound to the target set (an animator whose clone is null
    // is left out).
    virtual std::unique_ptr<GVStateData> Clone(GVStates& target) const;

    // Reads the attributes; false when "name" is missing or empty. The factory reads the
    // animators from the same element.
    static bool Read(const GIFileNode& node, GVStateData& state, GIVFactory& factory, GVStates& states);
    // Adds a "state" element with its attributes and animators.
    static void Write(GIFileNode& statesNode, const GVStateData& state);

    const KV50::str& GetName() const { return mName; }
    void SetName(const KV50::str& name) { mName = name; }
    GObjVData& GetRecord() { return mRecord; }
    const GObjVData& GetRecord() const { return mRecord; }
    bool IsRelative() const { return mRelative; }
    void SetRelative(bool relative) { mRelative = relative; }

    void AddAnimator(std::unique_ptr<GVInterpolator> animator);
    // Null for a negative index or one not below the count.
    GVInterpolator* GetAnimator(int index) const;
    int GetAnimatorCount() const { return static_cast<int>(mAnimators.size()); }
    // The index of the running animator, -1 when none runs.
    int GetRunningIndex() const { return mRunning; }
    GVInterpolator* GetRunningAnimator() const { return mRunningAnimator; }

private:
    // The state set alone runs the sequence (it keeps the running animator at hand).
    friend class GVStates;

    // Starts the first animator from its beginning (nothing runs without animators).
    void StartAnimators();
    // False when none runs. Otherwise index := the running one's index, or -1 when it was the
    // last, and the next one (if any) starts.
    bool NextAnimator(int& index);

    GObjVData mRecord;
    KV50::str mName;
    std::vector<std::unique_ptr<GVInterpolator>> mAnimators;
    int mRunning = -1;
    GVInterpolator* mRunningAnimator = nullptr;
    bool mRelative = false;
};

class GVStates
{
public:
    explicit GVStates(GVObject* owner) : mOwner(owner) {}
    ~GVStates();
    GVStates(const GVStates&) = delete;
    GVStates& operator=(const GVStates&) = delete;

    // False (and the state destroyed) when a state of that name exists already.
    bool AddState(std::unique_ptr<GVStateData> state);
    GVStateData* FindState(const KV50::str& name) const;
    int GetStateCount() const { return static_cast<int>(mStates.size()); }
    GVStateData* GetStateAt(int index) const;

    // Applies the state and starts its animators; false (and nothing changes) for an unknown name.
    // Setting the current state again applies it again.
    bool SetState(const KV50::str& name);
    // The state set last, null before the first.
    GVStateData* GetCurrentState() const { return mCurrent; }

    // Registers the command for the end of the state (the set owns it then). False, and the
    // command destroyed, when the set has no such state. A command registered while the state
    // runs without any earlier command for it first runs at the end after its next SetState.
    bool AddEndStateNotify(const KV50::str& stateName, std::unique_ptr<GIVONotificationCommand> command);
    // Commands waiting for the end of a state.
    int GetNotifyCount(const KV50::str& stateName) const;

    // The target gets the new owner and a clone of every source state; nothing is current there.
    static void Clone(GVObject* newOwner, GVStates& target, const GVStates& source);

    // The running animator finished: the next starts, or the state ends and its commands run.
    void OnAnimatorDone();
    // A top-level animator starts: its visible flag joins the state's.
    void OnAnimatorStarted(bool animatorVisible);
    // Steps the current state's running animator.
    void UpdateRunning(int32_t elapsed);

    // The offsets composed after the parent (the defaults while no state is set).
    const GObjVData& GetCurrentRecord() const { return mRecord; }
    // Each changes one offset and invalidates the owner's subtree for it.
    void SetDeltaX(float x);
    void SetDeltaY(float y);
    void SetScaleX(float value);
    void SetScaleY(float value);
    void SetAlpha(float value);
    void SetDepth(float value);
    // Both offsets, with one invalidation.
    void SetDeltaXY(float x, float y);
    // Reduced modulo 360 before it is stored in radians.
    void SetRotateDegrees(float degrees);
    // Stored as given.
    void SetRotateRadians(float radians);
    float GetDeltaX() const { return mRecord.delta_x; }
    float GetDeltaY() const { return mRecord.delta_y; }
    float GetScaleX() const { return mRecord.scale_x; }
    float GetScaleY() const { return mRecord.scale_y; }
    float GetAlpha() const { return mRecord.alpha; }
    float GetDepth() const { return mRecord.delta_z; }
    float GetRotateDegrees() const { return RadiansToDegrees(mRecord.rotate); }
    float GetRotateRadians() const { return mRecord.rotate; }

    // While changes are held (nested holds count), offset changes only record their masks; the
    // last release recomputes the owner's subtree once per recorded mask, in ascending order. An
    // animator that sets several offsets in one step holds them, so that x and y move the subtree
    // once.
    void HoldChanges() { ++mHolds; }
    void ReleaseChanges();

    bool IsStateVisible() const { return mStateVisible; }
    // The state counts as visible again and its record shows as the animators say (mask 256).
    void ShowState();
    bool IsAnimatorVisible() const { return mAnimatorVisible; }

    GVObject* GetOwner() const { return mOwner; }
    // Adds a "states" element with every state, in list order.
    void Write(GIFileNode& node) const;

private:
    using TCommandList = std::vector<std::unique_ptr<GIVONotificationCommand>>;
    // Animator index (-1: after the last) to its commands.
    using TNotifyEntry = std::map<int, TCommandList>;

    void Invalidate(uint32_t mask);
    void SetOffset(float GObjVData::*field, float value, uint32_t mask);
    void Fire(int index);

    GObjVData mRecord;
    GVStateData* mCurrent = nullptr;
    // The current state's running animator: every tick steps it, so the set keeps it at hand.
    GVInterpolator* mRunning = nullptr;
    GVObject* mOwner;
    std::vector<std::unique_ptr<GVStateData>> mStates;
    std::map<KV50::str, size_t> mIndex;
    std::map<KV50::str, TNotifyEntry> mNotify;
    TNotifyEntry* mCurrentNotify = nullptr;
    bool mStateVisible = true;
    bool mAnimatorVisible = true;
    int mHolds = 0;
    uint32_t mHeldMasks = 0;
};

// Holds a state set's changes for as long as it lives (nothing without a set).
class GVHeldChanges
{
public:
    explicit GVHeldChanges(GVStates* states) : mStates(states)
    {
        if (mStates != nullptr)
        {
            mStates->HoldChanges();
        }
    }
    ~GVHeldChanges()
    {
        if (mStates != nullptr)
        {
            mStates->ReleaseChanges();
        }
    }
    GVHeldChanges(const GVHeldChanges&) = delete;
    GVHeldChanges& operator=(const GVHeldChanges&) = delete;

private:
    GVStates* mStates;
};
