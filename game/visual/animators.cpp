/*
 * Implements the animators that descriptions name: GVAnimFunc eases property tracks through their
 * keys, GVAnimFrame steps the owner's frames, and the one-shot animators act once when their group
 * starts. Load reads a description node and binds the animator to the state set or owner it was
 * given, and OnRestart rewinds cursors at a start or repeat. Update advances the elapsed time by
 * the step, held within the current duration; when a segment completes it calls AdvanceDuration,
 * resets elapsed to 0, and calls OnCycleEnd once nothing is left. Save writes an "anim" child with
 * the attributes Load reads. Each Clone runs CopyFrom for the base part before copying its own
 * fields, and re-binds to the target's owner.
 */
#include "game/visual/animators.h"

#include "game/visual/description_file.h"
#include "game/visual/effect_list.h"
#include "game/visual/frame_list.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"

#include <algorithm>
#include <cmath>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GVAnimFunc, GVInterpolator, GVInterpolator)
KV_DEFINE_TYPE_INFO(GVAnimFrame, GVInterpolator, GVInterpolator)
KV_DEFINE_TYPE_INFO(GVAnimStateSetter, GVInterpolator, GVInterpolator)
KV_DEFINE_TYPE_INFO(EffectStarter, GVInterpolator, GVInterpolator)
KV_DEFINE_TYPE_INFO(DrawRectSetter, GVInterpolator, GVInterpolator)

namespace
{

// The elapsed time of a segment after a step, held within 0..duration.
int32_t StepElapsed(int32_t elapsed, int32_t step, int32_t duration)
{
    // Widened to 64 bits so a large step cannot overflow before the clamp, and a negative step
    // stops at 0. Example: elapsed 900, step 300 and duration 1000 give 1000.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(elapsed) + step, 0, duration));
}

} // namespace

// ---- GVAnimFunc -------------------------------------------------------------------------------

bool GVAnimFunc::Load(GIVFactory& factory, const GIFileNode& node, GVStates& states)
{
    SetVisible(node.GetInt("visible", 1) != 0);
    SetSync(node.GetInt("sync", 1) != 0);
    // The transition is applied only after the direction has been checked, so a load that fails
    // leaves the function as it was.
    const str transition = node.GetString("transition", str());
    SetRepeat(node.GetInt("repeat", 1));
    ParseIntList(GetTimes(), node.GetString("time", str()));
    factory.LoadAnimProperties(mTracks, node, states);
    // Kept so OnRestart and Update can hold the tracks' changes on this state set while they
    // write.
    mOwnerStates = &states;
    mMode = GAnimFuncRegistry::Instance().GetModeByName(node.GetString("direction", "in"));
    // An unknown direction name yields a mode below kIn and fails the load.
    if (mMode < animfunc::kIn)
    {
        return false;
    }
    SetTransition(transition);
    return true;
}

void GVAnimFunc::SetTransition(const str& name)
{
    mTransition = name;
    // An empty name leaves no function, which turns timed segments into pure delays in Update.
    mFunction = name.IsEmpty() ? nullptr : GAnimFuncRegistry::Instance().Create(name);
}

GVAnimTrack* GVAnimFunc::FindTrack(const str& name)
{
    // Linear search; with duplicate names the first track wins.
    auto it =
        std::find_if(mTracks.begin(), mTracks.end(), [&](const GVAnimTrack& t) { return t.name == name; });
    return it != mTracks.end() ? &*it : nullptr;
}

const GVAnimTrack* GVAnimFunc::FindTrack(const str& name) const
{
    auto it =
        std::find_if(mTracks.begin(), mTracks.end(), [&](const GVAnimTrack& t) { return t.name == name; });
    return it != mTracks.end() ? &*it : nullptr;
}

// A start and a repeat both rewind every track to key 0, so the flag is ignored.
void GVAnimFunc::OnRestart(bool)
{
    GVHeldChanges held(mOwnerStates);
    for (GVAnimTrack& track : mTracks)
    {
        if (track.SeekKey(0) && track.property)
        {
            // The first segment eases from wherever the property stands now, not from a stored
            // value.
            track.startValue = track.property->GetValue();
            track.property->SetValue(track.startValue);
        }
    }
}

void GVAnimFunc::Update(int32_t elapsed)
{
    if (GetState() != kRunning)
    {
        return;
    }
    const int32_t duration = GetCurrentDuration();
    // A non-zero segment already at its end waits; a zero-duration segment falls through, so its
    // keys are applied on this update.
    if (GetElapsed() >= duration && duration != 0)
    {
        return;
    }
    // With duration 0 this is always 0, so the tracks jump below and the now < duration test
    // fails, completing the segment on the same update.
    const int32_t now = StepElapsed(GetElapsed(), elapsed, duration);
    SetElapsed(now);
    {
        // Every track moves first; then the subtree is recomputed once per changed part.
        GVHeldChanges held(mOwnerStates);
        for (GVAnimTrack& track : mTracks)
        {
            if (!track.cursorValid || !track.property)
            {
                continue;
            }
            if (duration == 0)
            {
                // A relative key is added to the current value; an absolute one replaces it.
                track.property->SetValue(track.relative ? track.property->GetValue() + track.key : track.key);
            }
            else if (mFunction != nullptr)
            {
                // The ease gets the start and the change to cover. Example: absolute key 50 from
                // start 10 gives change 40, while a relative key 50 gives change 50 whatever the
                // start.
                const float change = track.relative ? track.key : track.key - track.startValue;
                track.property->SetValue(
                    animfunc::Ease(*mFunction, mMode, float(now), track.startValue, change, float(duration)));
            }
        }
    }
    // Mid-segment updates end here; only a completed segment moves the cursors.
    if (now < duration)
    {
        return;
    }
    // The segment is complete: the next one starts from where every track is now.
    bool anyValid = false;
    for (GVAnimTrack& track : mTracks)
    {
        if (!track.cursorValid)
        {
            continue;
        }
        // A track with no next key stops counting, and when no track has one the cycle ends below.
        // A track without a property starts its next segment from 0.
        if (track.SeekKey(track.keyCursor + 1))
        {
            anyValid = true;
            track.startValue = track.property ? track.property->GetValue() : 0.0f;
        }
    }
    // The next segment starts at elapsed 0 with the duration AdvanceDuration selects.
    AdvanceDuration();
    SetElapsed(0);
    if (!anyValid)
    {
        OnCycleEnd();
    }
}

void GVAnimFunc::Save(GIFileNode& node) const
{
    // When no child can be added, nothing is written.
    std::unique_ptr<GIFileNode> anim = node.AddChild("anim");
    if (!anim)
    {
        return;
    }
    for (const GVAnimTrack& track : mTracks)
    {
        // Each track's keys go under the track's own name as a float list.
        anim->SetString(track.name, FormatFloatList(track.keys));
    }
    anim->SetString("transition", mTransition);
    anim->SetInt("repeat", GetRepeat());
    anim->SetString("time", FormatIntList(GetTimes()));
    anim->SetString("direction", GAnimFuncRegistry::Instance().GetModeName(mMode));
    anim->SetInt("visible", IsVisible() ? 1 : 0);
    // The base part is written into the same child, after this animator's attributes.
    GVInterpolator::Save(*anim);
}

void GVAnimFunc::CopyFuncPart(const GVAnimFunc& source, GVStates& target)
{
    // Tracks are re-bound to the target's object; a target without an owner gets no tracks.
    if (GVObject* owner = target.GetOwner())
    {
        for (const GVAnimTrack& track : source.mTracks)
        {
            mTracks.push_back(track.CloneFor(*owner));
        }
    }
    mOwnerStates = &target;
    mTransition = source.mTransition;
    // Only the pointer is copied, so the clone eases with the same function object as the source.
    mFunction = source.mFunction;
    mMode = source.mMode;
    SetRepeat(source.GetRepeat());
    SetVisible(source.IsVisible());
}

std::unique_ptr<GVInterpolator> GVAnimFunc::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GVAnimFunc>();
    // CopyFrom fills the base part first, and CopyFuncPart then adds this class's fields.
    clone->CopyFrom(*this, target);
    clone->CopyFuncPart(*this, target);
    return clone;
}

// ---- GVAnimFrame ------------------------------------------------------------------------------

bool GVAnimFrame::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    SetRepeat(node.GetInt("repeat", 1));
    SetSync(node.GetInt("sync", 1) != 0);
    ParseIntList(GetTimes(), node.GetString("time", str()));
    SetFrames(node.GetString("frame", str()));
    mFlip = ParseFlipName(node.GetString("flip", str()));
    // Frames are shown through this owner; without one, Show does nothing.
    mOwner = states.GetOwner();
    return true;
}

void GVAnimFrame::SetFrames(const str& text)
{
    mFrameText = text;
    // Replacing the list rewinds the cursor, so an old position cannot run past the new list.
    ParseIntRangeList(mFrames, text);
    mCursor = 0;
}

void GVAnimFrame::Show(int32_t frame)
{
    if (mOwner != nullptr)
    {
        mOwner->GetFrames().SelectFrame(frame);
    }
}

void GVAnimFrame::OnRestart(bool repeat)
{
    mCursor = 0;
    if (mOwner != nullptr)
    {
        mOwner->SetFlip(mFlip);
    }
    // A start shows the first frame at once and moves the cursor past it, while a repeat leaves
    // the cursor at 0 so the first frame waits a full duration. Example: frames 3, 2, 1 on a start
    // show 3 now, then 2 and 1 after one and two durations, and the cycle ends as 1 shows.
    if (!repeat && !mFrames.empty())
    {
        Show(mFrames[0]);
        mCursor = 1;
    }
}

void GVAnimFrame::Update(int32_t elapsed)
{
    if (GetState() != kRunning)
    {
        return;
    }
    const int32_t duration = GetCurrentDuration();
    if (GetElapsed() >= duration && duration != 0)
    {
        return;
    }
    SetElapsed(StepElapsed(GetElapsed(), elapsed, duration));
    // Nothing happens until the segment ends exactly; with duration 0 that is every running
    // update.
    if (GetElapsed() != duration)
    {
        return;
    }
    if (mCursor < mFrames.size())
    {
        Show(mFrames[mCursor]);
        ++mCursor;
    }
    // Checked after showing, so the cycle ends on the update that shows the last frame. An empty
    // list ends it at the first completed duration.
    const bool cycleOver = mCursor >= mFrames.size();
    AdvanceDuration();
    SetElapsed(0);
    if (cycleOver)
    {
        OnCycleEnd();
    }
}

void GVAnimFrame::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> anim = node.AddChild("anim");
    if (!anim)
    {
        return;
    }
    anim->SetString("frame", mFrameText);
    if (mFlip != kFlipNone)
    {
        anim->SetString("flip", FlipName(mFlip));
    }
    anim->SetInt("repeat", GetRepeat());
    anim->SetString("time", FormatIntList(GetTimes()));
    GVInterpolator::Save(*anim);
}

std::unique_ptr<GVInterpolator> GVAnimFrame::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GVAnimFrame>();
    clone->CopyFrom(*this, target);
    // The cursor is not copied, so the clone starts from the first frame.
    clone->mFrames = mFrames;
    clone->mFlip = mFlip;
    clone->mFrameText = mFrameText;
    clone->mOwner = target.GetOwner();
    return clone;
}

// ---- Animators that act once ------------------------------------------------------------------

GVOneShotAnimator::GVOneShotAnimator()
{
    // One cycle per start, since these loaders read no "repeat".
    SetRepeat(1);
}

void GVOneShotAnimator::Update(int32_t)
{
    // The first running update ends the cycle, so Act runs once per start.
    if (GetState() == kRunning)
    {
        OnCycleEnd();
    }
}

void GVOneShotAnimator::OnRestart(bool repeat)
{
    if (!repeat)
    {
        Act();
    }
}

template <class Write> void GVOneShotAnimator::SaveAs(GIFileNode& node, Write write) const
{
    std::unique_ptr<GIFileNode> anim = node.AddChild("anim");
    if (!anim)
    {
        return;
    }
    // The class name goes in first, before the attributes the class writes.
    anim->SetString("class", GetClassName());
    write(*anim);
    GVInterpolator::Save(*anim);
}

bool GVAnimStateSetter::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    mOwner = states.GetOwner();
    // The raw text is kept so Save writes back what was read.
    mPairsText = node.GetString("pairs", str());
    str key;
    str value;
    // ParseKeyValue gives the index to continue from, and the loop ends when it turns negative.
    for (int index = 0; (index = ParseKeyValue(mPairsText, key, value, index)) >= 0;)
    {
        if (key == "*")
        {
            mDefaultState = value;
        }
        else
        {
            // emplace keeps the first value for a repeated name, whereas a repeated "*" keeps the
            // last.
            mPairs.emplace(key, value);
        }
    }
    mDepth = node.GetInt("depth", -1);
    return true;
}

void GVAnimStateSetter::Act()
{
    GVObject::SetStatesByName(mDefaultState, mOwner, mPairs, mDepth);
}

void GVAnimStateSetter::Save(GIFileNode& node) const
{
    SaveAs(node,
           [this](GIFileNode& anim)
           {
               anim.SetString("pairs", mPairsText);
               anim.SetInt("depth", mDepth);
           });
}

std::unique_ptr<GVInterpolator> GVAnimStateSetter::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GVAnimStateSetter>();
    clone->CopyFrom(*this, target);
    clone->mPairs = mPairs;
    clone->mPairsText = mPairsText;
    clone->mDefaultState = mDefaultState;
    clone->mDepth = mDepth;
    clone->mOwner = target.GetOwner();
    return clone;
}

bool EffectStarter::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    mOwner = states.GetOwner();
    mEffectName = node.GetString("effect", str());
    // A missing "start" reads 0, so the effect is stopped.
    mStart = node.GetInt("start", 0) != 0;
    return true;
}

void EffectStarter::Act()
{
    GIVEffect* effect = mOwner != nullptr ? mOwner->GetEffects().FindEffect(mEffectName) : nullptr;
    if (effect == nullptr)
    {
        return;
    }
    if (mStart)
    {
        effect->Start();
    }
    else
    {
        effect->Stop();
    }
}

void EffectStarter::Save(GIFileNode& node) const
{
    SaveAs(node,
           [this](GIFileNode& anim)
           {
               anim.SetString("effect", mEffectName);
               anim.SetInt("start", mStart ? 1 : 0);
           });
}

std::unique_ptr<GVInterpolator> EffectStarter::Clone(GVStates& target) const
{
    auto clone = std::make_unique<EffectStarter>();
    clone->CopyFrom(*this, target);
    clone->mEffectName = mEffectName;
    clone->mStart = mStart;
    clone->mOwner = target.GetOwner();
    return clone;
}

bool DrawRectSetter::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    mOwner = states.GetOwner();
    // Fewer than four numbers set only the leading fields.
    ParseRect(node.GetString("draw_rect", str()), mRect);
    return true;
}

void DrawRectSetter::Act()
{
    if (mOwner != nullptr)
    {
        // A rectangle less than 1 wide or high is replaced by an empty TRect.
        mOwner->SetClipRect(mRect.Width() >= 1 && mRect.Height() >= 1 ? mRect : TRect());
    }
}

void DrawRectSetter::Save(GIFileNode& node) const
{
    SaveAs(node,
           [this](GIFileNode& anim)
           {
               // All four fields are written, including any that Load left at their defaults.
               anim.SetString("draw_rect",
                              str::Format("%d,%d,%d,%d", mRect.left, mRect.top, mRect.right, mRect.bottom));
           });
}

std::unique_ptr<GVInterpolator> DrawRectSetter::Clone(GVStates& target) const
{
    auto clone = std::make_unique<DrawRectSetter>();
    clone->CopyFrom(*this, target);
    clone->mRect = mRect;
    clone->mOwner = target.GetOwner();
    return clone;
}

float FiniteAnimValue(float value)
{
    // NaN becomes 0, and infinities clamp like any large value, so +inf gives 1e6.
    return std::isnan(value) ? 0.0f : std::clamp(value, -kMaxAnimValue, kMaxAnimValue);
}

TVec2 FiniteAnimPoint(TVec2 point)
{
    return TVec2(FiniteAnimValue(point.x), FiniteAnimValue(point.y));
}

int32_t FlightTime(double milliseconds)
{
    // The negated test also catches NaN, which fails every comparison.
    if (!(milliseconds > 0.0)) return 0;
    // Capping before the cast keeps the conversion in range. Example: 1234.9 gives 1234.
    return milliseconds >= double(kMaxFlightTime) ? kMaxFlightTime : static_cast<int32_t>(milliseconds);
}

void AimFlight(GVInterpolator* animator, int32_t duration, TVec2 target)
{
    if (!animator) return;
    duration = std::clamp(duration, 0, kMaxFlightTime);
    target = FiniteAnimPoint(target);
    std::vector<int32_t>& times = animator->GetTimes();
    // An animator with no times gets one; otherwise only the last time changes.
    if (times.empty())
        times.push_back(duration);
    else
        times.back() = duration;
    // Other animators get only the duration. A track without keys is left alone.
    if (auto* easing = TypeCast<GVAnimFunc>(animator))
    {
        if (GVAnimTrack* x = easing->FindTrack("obj_x"); x && !x->keys.empty()) x->keys.back() = target.x;
        if (GVAnimTrack* y = easing->FindTrack("obj_y"); y && !y->keys.empty()) y->keys.back() = target.y;
    }
}
