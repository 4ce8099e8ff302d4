/*
 * Flies a found item to the end point set on it before a restart. Each restart reads the item's
 * current world scale, alpha and position, and derives a duration from the distance. Update eases
 * the position over that duration. Until the shrink end it eases the scale down to the final
 * scale; after that it fades alpha to zero. Load fixes the animator to one linear run on the
 * states' owner, and Clone builds the same settings for another object's states.
 */
#include "game/world/fly_found_item_anim.h"

#include "core/log.h"
#include "game/visual/anim_func.h"
#include "game/visual/description_file.h"
#include "game/visual/visual_object.h"

#include <algorithm>
#include <cmath>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GVFlyFoundItemAnim, GVAnimFunc, GVInterpolator)

bool GVFlyFoundItemAnim::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    // The animated object is the owner of the states; Update and Land check it before touching the
    // object.
    mTarget = states.GetOwner();
    mFinalScale = node.GetFloat("final_scale", 0.3f);
    mMinSize = node.GetFloat("min_size_final_scale", 56.0f);
    SetVisible(true);
    SetSync(node.GetInt("sync", 1) != 0);
    SetTransition("Linear");
    SetMode(animfunc::kIn);
    SetRepeat(1);
    return true;
}

void GVFlyFoundItemAnim::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> anim = node.AddChild("anim");
    if (!anim) return;
    anim->SetString("class", GetClassName());
    anim->SetFloat("final_scale", mFinalScale);
    GVInterpolator::Save(*anim);
}

// Copies settings only: the copy's start, end point, duration and clock stay at their defaults
// until its own restart, and it moves the target's owner.
std::unique_ptr<GVInterpolator> GVFlyFoundItemAnim::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GVFlyFoundItemAnim>();
    clone->CopyFrom(*this, target);
    clone->SetTransition(GetTransition());
    clone->SetMode(GetMode());
    clone->SetRepeat(GetRepeat());
    clone->SetVisible(IsVisible());
    clone->mFinalScale = mFinalScale;
    clone->mMinSize = mMinSize;
    clone->mTarget = target.GetOwner();
    return clone;
}

// With no transition function the result is the end value b + c, so a step jumps straight there.
float GVFlyFoundItemAnim::Ease(float t, float b, float c, float d) const
{
    const animfunc::BaseFunction* function = GetFunction();
    return function ? animfunc::Ease(*function, GetMode(), t, b, c, d) : b + c;
}

void GVFlyFoundItemAnim::OnRestart(bool)
{
    mScaled = false;
    mShrinkEnd = 0.0f;
    mTime = 0;
    if (!mTarget) return;
    const GObjVData& world = mTarget->GetWorld();
    mStartScale = world.scale_x;
    mStartAlpha = world.alpha;
    mStart = TVec2(world.delta_x, world.delta_y);
    // A point that is no number (a broken description or a bad computation) gives no way to fly: an end
    // like that keeps the item where it is, a start like that puts it at the end, and it lands at once.
    const auto finite = [](TVec2 point) { return std::isfinite(point.x) && std::isfinite(point.y); };
    if (!finite(mStart) || !finite(mEnd))
    {
        LogLine(str::Format(
            "The flight of \"%s\" to the inventory has a point that is no number; it lands at once",
            mTarget->GetName().CStr()));
        if (!finite(mEnd)) mEnd = mStart;
        if (!finite(mStart)) mStart = mEnd;
    }
    mStart = FiniteAnimPoint(mStart);
    mEnd = FiniteAnimPoint(mEnd);
    // Example: a 1070-pixel flight gives distance / kSpeed = 1000 ms before FlightTime, and a
    // shrink end of (1070 − 170) / 1.07 ≈ 841 ms, leaving the last 170 pixels to fade. A flight
    // under 170 pixels has a negative shrink end, so the first Update already sets the final
    // scale.
    const double distance = std::hypot(double(mEnd.x) - mStart.x, double(mEnd.y) - mStart.y);
    mDuration = FlightTime(distance / kSpeed);
    mShrinkEnd = float((distance - kFadeDistance) / kSpeed);
    if (GIVEffect* effect = mTarget->GetEffects().FindEffect("fly_inv")) effect->Start();
    if (const GVFrame* frame = mTarget->GetCurrentFrame())
    {
        // A 200×100 frame gives min(1, 56 / 200) = 0.28; a 40-pixel frame gives 1, so the item
        // never grows. With no frame or a zero size the loaded final_scale stays.
        const double longer = double(std::max(frame->Width(), frame->Height()));
        if (longer > 0) mFinalScale = float(std::min(1.0, double(mMinSize) / longer));
    }
}

// Gives the same end state a full flight leaves: final scale, zero alpha, effect stopped, the end
// position, and the clock at zero before OnCycleEnd.
void GVFlyFoundItemAnim::Land()
{
    if (mTarget)
    {
        GVHeldChanges held(&mTarget->GetStates());
        mTarget->GetStates().SetScaleX(mFinalScale);
        mTarget->GetStates().SetScaleY(mFinalScale);
        mTarget->GetStates().SetAlpha(0.0f);
        if (GIVEffect* effect = mTarget->GetEffects().FindEffect("fly_inv")) effect->Stop();
        GVObject::SetWorldPosition(mTarget, mEnd.x, mEnd.y);
    }
    mScaled = true;
    mTime = 0;
    OnCycleEnd();
}

void GVFlyFoundItemAnim::Update(int32_t elapsed)
{
    if (GetState() != kRunning) return;
    // A flight too short to take a millisecond would never end: it lands at once.
    if (mDuration <= 0)
    {
        Land();
        return;
    }
    if (mTime >= mDuration) return;
    // Summed in 64 bits and clamped, so a large or negative elapsed cannot overflow the clock or
    // take it below zero or past the duration.
    mTime = static_cast<int32_t>(std::clamp<int64_t>(int64_t(mTime) + elapsed, 0, mDuration));
    const float t = float(mTime);
    const float d = float(mDuration);
    const float x = Ease(t, mStart.x, mEnd.x - mStart.x, d);
    const float y = Ease(t, mStart.y, mEnd.y - mStart.y, d);
    if (mTarget)
    {
        GVStates& states = mTarget->GetStates();
        GVHeldChanges held(&states);
        if (!mScaled)
        {
            // On the switch the shrink end moves to the current time, so the fade below starts
            // from the moment scaling stopped.
            if (t >= mShrinkEnd)
            {
                mScaled = true;
                mShrinkEnd = t;
                states.SetScaleX(mFinalScale);
                states.SetScaleY(mFinalScale);
                if (GIVEffect* effect = mTarget->GetEffects().FindEffect("fly_inv")) effect->Stop();
            }
            else
            {
                const float scale = Ease(t, mStartScale, mFinalScale - mStartScale, mShrinkEnd);
                states.SetScaleX(scale);
                states.SetScaleY(scale);
            }
        }
        if (mScaled)
        {
            // Alpha eases from the start alpha to zero over the time left after shrinking; with no
            // time left it is zero.
            const float fadeTime = d - mShrinkEnd;
            const float alpha =
                fadeTime > 0.0f ? Ease(t - mShrinkEnd, mStartAlpha, -mStartAlpha, fadeTime) : 0.0f;
            states.SetAlpha(std::max(alpha, 0.0f));
        }
    }
    if (mTarget) GVObject::SetWorldPosition(mTarget, x, y);
    if (mTime >= mDuration)
    {
        mTime = 0;
        OnCycleEnd();
    }
}
