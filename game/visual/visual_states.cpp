/*
 * Holds an object's named states, each carrying a transform record and a chain of animators that
 * run one after another. Switching state copies the record into the set's own offsets, or composes
 * it onto them for a relative state, then recomputes the owner and starts the first animator. Each
 * finished animator advances the chain and runs the notification commands keyed by its index,
 * where -1 means the chain ended. The offset setters go through Invalidate, which can hold masks
 * back and flush them merged on release.
 */
#include "game/visual/visual_states.h"

#include "game/visual/description_file.h"
#include "game/visual/interpolator.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"

#include <cmath>

using namespace KV50;

// ---- One state --------------------------------------------------------------------------------

GVStateData::GVStateData() = default;

GVStateData::~GVStateData() = default;

// Animators are cloned against the target set and rebound to it; one whose clone comes back null
// is left out of the copy.
std::unique_ptr<GVStateData> GVStateData::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GVStateData>();
    clone->mName = mName;
    clone->mRelative = mRelative;
    // Every value but the colour, which stays the default.
    GObjVData::CopyMasked(mRecord, kUpdateAll, clone->mRecord);
    for (const auto& animator : mAnimators)
    {
        std::unique_ptr<GVInterpolator> copy = animator->Clone(target);
        if (copy)
        {
            copy->SetStates(&target);
            clone->mAnimators.push_back(std::move(copy));
        }
    }
    return clone;
}

// An empty or missing name fails the read. use_prevstate_data marks the state relative, so
// SetState composes its record instead of replacing the set's.
bool GVStateData::Read(const GIFileNode& node, GVStateData& state, GIVFactory& factory, GVStates& states)
{
    state.mName = node.GetString("name", str());
    if (state.mName.IsEmpty())
    {
        return false;
    }
    state.mRelative = node.GetInt("use_prevstate_data", 0) != 0;
    ReadTransformAttributes(node, state.mRecord);
    factory.LoadStateAnimators(state, node, states);
    return true;
}

// Only a relative state writes use_prevstate_data, which matches Read's default of 0. Nothing is
// written when the child node cannot be created.
void GVStateData::Write(GIFileNode& statesNode, const GVStateData& state)
{
    std::unique_ptr<GIFileNode> node = statesNode.AddChild("state");
    if (!node)
    {
        return;
    }
    node->SetString("name", state.mName);
    if (state.mRelative)
    {
        node->SetInt("use_prevstate_data", 1);
    }
    WriteTransformAttributes(*node, state.mRecord);
    for (const auto& animator : state.mAnimators)
    {
        animator->Save(*node);
    }
}

void GVStateData::AddAnimator(std::unique_ptr<GVInterpolator> animator)
{
    if (animator)
    {
        mAnimators.push_back(std::move(animator));
    }
}

GVInterpolator* GVStateData::GetAnimator(int index) const
{
    return index >= 0 && index < GetAnimatorCount() ? mAnimators[size_t(index)].get() : nullptr;
}

// A running index of -1 means there is no chain; GetAnimator(-1) is null, so a state without
// animators leaves the running animator null.
void GVStateData::StartAnimators()
{
    mRunning = mAnimators.empty() ? -1 : 0;
    mRunningAnimator = GetAnimator(mRunning);
    if (mRunningAnimator != nullptr)
    {
        mRunningAnimator->Restart(false);
    }
}

// Reports the animator that just finished through index, or -1 when it was the last. With two
// animators, running 0 gives index 0 and restarts animator 1; the next call gives index -1, sets
// running to -1 and leaves the running animator null.
bool GVStateData::NextAnimator(int& index)
{
    if (mRunning < 0)
    {
        return false;
    }
    index = mRunning;
    ++mRunning;
    if (mRunning >= GetAnimatorCount())
    {
        index = -1;
        mRunning = -1;
    }
    mRunningAnimator = GetAnimator(mRunning);
    if (mRunningAnimator != nullptr)
    {
        mRunningAnimator->Restart(false);
    }
    return true;
}

// ---- The state set ----------------------------------------------------------------------------

GVStates::~GVStates()
{
    // Commands first: they may hold on to the states' animators.
    mCurrentNotify = nullptr;
    mNotify.clear();
    // Raw pointers into the states are dropped before the states they point to are destroyed.
    mCurrent = nullptr;
    mRunning = nullptr;
    mStates.clear();
}

// A duplicate name is refused. The index maps each name to the state's position in the owning
// vector.
bool GVStates::AddState(std::unique_ptr<GVStateData> state)
{
    if (!state || mIndex.count(state->GetName()) != 0)
    {
        return false;
    }
    mIndex.emplace(state->GetName(), mStates.size());
    mStates.push_back(std::move(state));
    return true;
}

GVStateData* GVStates::FindState(const str& name) const
{
    auto it = mIndex.find(name);
    return it != mIndex.end() ? mStates[it->second].get() : nullptr;
}

GVStateData* GVStates::GetStateAt(int index) const
{
    return index >= 0 && index < GetStateCount() ? mStates[size_t(index)].get() : nullptr;
}

bool GVStates::SetState(const str& name)
{
    GVStateData* state = FindState(name);
    if (state == nullptr)
    {
        return false;
    }
    mCurrent = state;
    if (state->IsRelative())
    {
        GObjVData::Compose(mRecord, state->GetRecord());
    }
    else
    {
        GObjVData::CopyAll(state->GetRecord(), mRecord);
    }
    // The state's visibility is kept apart from the animator's, so that OnAnimatorStarted and
    // ShowState can recombine them; a new state starts with its animator visible.
    mStateVisible = mRecord.visible;
    mAnimatorVisible = true;
    if (mOwner != nullptr)
    {
        mOwner->FullUpdate();
    }
    // A state without registered commands gets a null notify list, so its finishing animators fire
    // nothing.
    auto entry = mNotify.find(name);
    mCurrentNotify = entry != mNotify.end() ? &entry->second : nullptr;
    state->StartAnimators();
    mRunning = state->GetRunningAnimator();
    return true;
}

// Commands go under key -1, the index NextAnimator reports when the last animator finishes; the
// state must already exist.
bool GVStates::AddEndStateNotify(const str& stateName, std::unique_ptr<GIVONotificationCommand> command)
{
    if (!command || FindState(stateName) == nullptr)
    {
        return false;
    }
    mNotify[stateName][-1].push_back(std::move(command));
    return true;
}

int GVStates::GetNotifyCount(const str& stateName) const
{
    auto entry = mNotify.find(stateName);
    if (entry == mNotify.end())
    {
        return 0;
    }
    // Only the end-of-chain commands under key -1 are counted.
    auto list = entry->second.find(-1);
    return list != entry->second.end() ? static_cast<int>(list->second.size()) : 0;
}

// Only the states are copied; notifications, the current state and any held masks stay as the
// target has them.
void GVStates::Clone(GVObject* newOwner, GVStates& target, const GVStates& source)
{
    target.mOwner = newOwner;
    for (const auto& state : source.mStates)
    {
        target.AddState(state->Clone(target));
    }
}

void GVStates::OnAnimatorDone()
{
    if (mCurrent == nullptr)
    {
        return;
    }
    int index = 0;
    // A false return means no animator was running, so nothing fires.
    if (!mCurrent->NextAnimator(index))
    {
        return;
    }
    mRunning = mCurrent->GetRunningAnimator();
    if (mCurrentNotify != nullptr)
    {
        Fire(index);
    }
}

void GVStates::Fire(int index)
{
    auto found = mCurrentNotify->find(index);
    if (found == mCurrentNotify->end())
    {
        return;
    }
    // Walked by index: a running command may append to this very list, and what it appends runs
    // in this pass too. The list lives in a map node, so it stays where it is meanwhile.
    TCommandList& commands = found->second;
    for (size_t i = 0; i < commands.size();)
    {
        GIVONotificationCommand* command = commands[i].get();
        // A command that returns false is erased and the same slot is read again; one that returns
        // true stays for later firings.
        if (command->Execute())
        {
            ++i;
        }
        else
        {
            commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void GVStates::OnAnimatorStarted(bool animatorVisible)
{
    mAnimatorVisible = animatorVisible;
    // The object is visible only when both the state and the running animator allow it.
    mRecord.visible = mStateVisible && animatorVisible;
    Invalidate(kUpdateVisible);
}

void GVStates::UpdateRunning(int32_t elapsed)
{
    if (mRunning != nullptr)
    {
        mRunning->UpdateTree(elapsed);
    }
}

void GVStates::Invalidate(uint32_t mask)
{
    // While changes are held, masks only accumulate until ReleaseChanges flushes them.
    if (mHolds > 0)
    {
        mHeldMasks |= mask;
    }
    else if (mOwner != nullptr)
    {
        GVObject::Invalidate(mOwner, mask);
    }
}

void GVStates::ReleaseChanges()
{
    // Each release undoes one hold, and only the release that brings the count to zero flushes; a
    // release with no hold does nothing.
    if (mHolds == 0 || --mHolds > 0)
    {
        return;
    }
    const uint32_t held = mHeldMasks;
    mHeldMasks = 0;
    // This is a power-of-two test: zero or a single bit, such as kUpdateAlpha alone, passes.
    if ((held & (held - 1)) == 0)
    {
        // One part (or none) changed, the usual case.
        if (held != 0)
        {
            Invalidate(held);
        }
        return;
    }
    constexpr uint32_t kSingle =
        kUpdatePosition | kUpdateAlpha | kUpdateScale | kUpdateRotation | kUpdateDepth | kUpdateVisible;
    if ((held & ~kSingle) != 0)
    {
        // Something held more than single parts: everything is recomputed.
        Invalidate(kUpdateAll);
        return;
    }
    // Several single parts are invalidated one by one; position plus alpha, for example, gives two
    // Invalidate calls instead of kUpdateAll.
    for (uint32_t mask :
         {kUpdatePosition, kUpdateAlpha, kUpdateScale, kUpdateRotation, kUpdateDepth, kUpdateVisible})
    {
        if ((held & mask) != 0)
        {
            Invalidate(mask);
        }
    }
}

// Writes one field of the set's record through the member pointer, then invalidates the matching
// part.
void GVStates::SetOffset(float GObjVData::*field, float value, uint32_t mask)
{
    mRecord.*field = value;
    Invalidate(mask);
}

void GVStates::ShowState()
{
    // Showing the state sets its own flag, but the record stays hidden while the animator hides
    // it.
    mStateVisible = true;
    mRecord.visible = mAnimatorVisible;
    Invalidate(kUpdateVisible);
}

void GVStates::SetDeltaX(float x)
{
    SetOffset(&GObjVData::delta_x, x, kUpdatePosition);
}

void GVStates::SetDeltaY(float y)
{
    SetOffset(&GObjVData::delta_y, y, kUpdatePosition);
}

// Both axes are set before a single position invalidation.
void GVStates::SetDeltaXY(float x, float y)
{
    mRecord.delta_x = x;
    mRecord.delta_y = y;
    Invalidate(kUpdatePosition);
}

void GVStates::SetScaleX(float value)
{
    SetOffset(&GObjVData::scale_x, value, kUpdateScale);
}

void GVStates::SetScaleY(float value)
{
    SetOffset(&GObjVData::scale_y, value, kUpdateScale);
}

void GVStates::SetAlpha(float value)
{
    SetOffset(&GObjVData::alpha, value, kUpdateAlpha);
}

// The depth offset is stored in delta_z.
void GVStates::SetDepth(float value)
{
    SetOffset(&GObjVData::delta_z, value, kUpdateDepth);
}

void GVStates::SetRotateDegrees(float degrees)
{
    // Whole turns are removed, keeping the sign, before conversion: 450 becomes 90 and -450
    // becomes -90.
    SetOffset(&GObjVData::rotate, DegreesToRadians(degrees - std::trunc(degrees / 360.0f) * 360.0f),
              kUpdateRotation);
}

void GVStates::SetRotateRadians(float radians)
{
    SetOffset(&GObjVData::rotate, radians, kUpdateRotation);
}

// Nothing is written when the states child cannot be added; each state then adds its own state
// element under it.
void GVStates::Write(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> states = node.AddChild("states");
    if (!states)
    {
        return;
    }
    for (const auto& state : mStates)
    {
        GVStateData::Write(*states, *state);
    }
}
