/*
 * Implements two animators and the hint arrow they drive. GApplyAnimator plays a particle effect
 * on its owner while it grows the owner to kHighScale, holds it, then shrinks it to kEndScale
 * while fading it out. GArrowMove slides an arrow from an offset set by Setup back to its place,
 * fading it in and out; when its constant-speed first phase ends it asks the hint arrow from the
 * registered provider to Toggle. GHintArrow is bound to a tree first; Show places two arrows and a
 * label, sets up each arrow's mover and starts the first.
 */
#include "game/visual/item_use_animators.h"

#include "core/matrix.h"
#include "core/program_link.h"
#include "core/string_table.h"
#include "game/visual/description_file.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"

#include <cmath>

using namespace KV50;

KV_DEFINE_TYPE_INFO(GApplyAnimator, GVInterpolator, GVInterpolator)
KV_DEFINE_TYPE_INFO(GArrowMove, GVInterpolator, GVInterpolator)

namespace
{

GHintArrowProvider& Provider()
{
    // Function-local, so it is built on first use; GetHintArrow returns null until a provider is
    // set.
    static GHintArrowProvider provider;
    return provider;
}

const str kApplyEffect = "apply_effect";
const str kShowArrow = "show_arrow";

} // namespace

void SetHintArrowProvider(GHintArrowProvider provider)
{
    Provider() = std::move(provider);
}

GHintArrow* GetHintArrow()
{
    return Provider() ? Provider()() : nullptr;
}

// ---- GApplyAnimator ----------------------------------------------------------------------------

bool GApplyAnimator::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    SetRepeat(node.GetInt("repeat", 1));
    SetSync(node.GetInt("sync", 1) != 0);
    mAllTime = node.GetInt("all_time", 1600);
    SetStates(&states);
    mOwner = states.GetOwner();
    // Prototypes get no particle effect; their clones find or attach one in Clone.
    if (mOwner) Initialise(mOwner->IsPrototype());
    return true;
}

void GApplyAnimator::Initialise(bool skipEffect)
{
    // With the default 1600 the hold lasts 1216 ms; an all_time under 384 makes it negative, so
    // phase 2 ends on its first step.
    mHoldTime = mAllTime - 384;
    mHoldTimer = 0;
    mPhase = 0;
    if (skipEffect || !mOwner) return;
    // A clone of an object that had the effect already has its own copy: play that one.
    if (auto* existing = TypeCast<GEmbrixParticleEffect>(mOwner->GetEffects().FindEffect(kApplyEffect)))
    {
        mEffect = existing;
        return;
    }
    auto effect = std::make_unique<GEmbrixParticleEffect>();
    effect->Configure(mOwner, kApplyEffect, "embrix/object_used_vortex.embrix", 2000, 1, 0.0f, 0.0f, true);
    GEmbrixParticleEffect* raw = effect.get();
    // mEffect is kept only when Add reports success.
    mEffect = mOwner->GetEffects().Add(kApplyEffect, std::move(effect)) ? raw : nullptr;
}

std::unique_ptr<GVInterpolator> GApplyAnimator::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GApplyAnimator>();
    clone->CopyFrom(*this, target);
    clone->mOwner = target.GetOwner();
    clone->mAllTime = mAllTime;
    // A clone always looks for or attaches an effect on its new owner, even when the source was a
    // prototype.
    clone->Initialise(false);
    return clone;
}

void GApplyAnimator::OnRestart(bool)
{
    if (mEffect) mEffect->Start();
    // Phase 1 starts again from the small scale at full opacity, written at once so the first
    // frame shows it.
    mPhase = 1;
    mScale = kLowScale;
    mAlpha = 1.0f;
    WriteScaleAndAlpha();
}

void GApplyAnimator::WriteScale()
{
    if (!mOwner) return;
    GVStates& states = mOwner->GetStates();
    states.HoldChanges();
    states.SetScaleX(mScale);
    states.SetScaleY(mScale);
    states.ReleaseChanges();
}

void GApplyAnimator::WriteScaleAndAlpha()
{
    if (!mOwner) return;
    GVStates& states = mOwner->GetStates();
    states.HoldChanges();
    states.SetScaleX(mScale);
    states.SetScaleY(mScale);
    states.SetAlpha(mAlpha);
    states.ReleaseChanges();
}

void GApplyAnimator::Update(int32_t elapsed)
{
    if (GetState() != kRunning) return;
    const float dt = float(elapsed);
    switch (mPhase)
    {
    case 1:
        // Grows by kScaleRate per millisecond and clamps at kHighScale; only the scale is written,
        // since alpha stays 1.
        if (mScale < kHighScale) mScale += dt * kScaleRate;
        if (mScale >= kHighScale)
        {
            mPhase = 2;
            mScale = kHighScale;
            mHoldTimer = 0;
        }
        WriteScale();
        break;
    case 2:
        mHoldTimer += elapsed;
        if (mHoldTimer >= mHoldTime)
        {
            mPhase = 3;
            mScale = kHighScale;
        }
        break;
    case 3:
        // Shrinks at the same rate while alpha drops by kAlphaRate per millisecond, never below 0.
        if (mScale > kEndScale)
        {
            mScale -= kScaleRate * dt;
            mAlpha -= dt * kAlphaRate;
            if (mAlpha < 0.0f) mAlpha = 0.0f;
        }
        if (mScale <= kEndScale)
        {
            mScale = kEndScale;
            mPhase = 0;
            mAlpha = 0.0f;
            if (mEffect) mEffect->Stop();
            // Final values are written before OnCycleEnd: a restart from there runs OnRestart,
            // whose phase 1 values must not be overwritten.
            WriteScaleAndAlpha();
            OnCycleEnd();
        }
        else
            WriteScaleAndAlpha();
        break;
    default:
        break;
    }
}

// ---- GArrowMove --------------------------------------------------------------------------------

GArrowMove* AsArrowMove(GVInterpolator* animator)
{
    return TypeCast<GArrowMove>(animator);
}

bool GArrowMove::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    SetRepeat(node.GetInt("repeat", 1));
    SetSync(node.GetInt("sync", 1) != 0);
    SetStates(&states);
    mOwner = states.GetOwner();
    return true;
}

std::unique_ptr<GVInterpolator> GArrowMove::Clone(GVStates& target) const
{
    auto clone = std::make_unique<GArrowMove>();
    clone->CopyFrom(*this, target);
    clone->mOwner = target.GetOwner();
    return clone;
}

void GArrowMove::Setup(float angle)
{
    // The arrow is turned half a circle from the angle; Show rotates its placement offset by the
    // same amount.
    GVObject::SetRotation(mOwner, angle + 180.0f, false);
    mEndSpeed = kEndSpeed;
    mFirstPhaseTime = kFirstPhaseTime;
    // The start offset lies kDistance away at angle - 90 degrees: an angle of 90 gives (kDistance,
    // 0).
    const float phi = (angle - 90.0f) * 3.1415927f / 180.0f;
    mDx = kDistance * std::cos(phi);
    mDy = kDistance * std::sin(phi);
    // The velocity points back toward the resting place and would cover three quarters of the
    // offset in 2000 ms.
    mVx = -0.75f * mDx / 2000.0f;
    mVy = -0.75f * mDy / 2000.0f;
    // The larger velocity component is the divisor, so a near-zero one never is; either way this
    // comes to 0.5 / (1.2 * 0.75 / 2000), about 1111 ms, whatever the distance.
    mSlowDownTime = std::fabs(mVy) < std::fabs(mVx) ? std::fabs(0.5f * mDx / (1.2f * mVx))
                                                    : std::fabs(0.5f * mDy / (1.2f * mVy));
    mFadingIn = true;
    mMoving = false;
    mFadeInTime = kFadeInTime;
    mFadeOutTime = kFadeOutTime;
    mFadeTimer = 0.0f;
    mMoveTimer = 0.0f;
}

void GArrowMove::OnRestart(bool)
{
    if (mOwner)
    {
        GVStates& states = mOwner->GetStates();
        states.HoldChanges();
        states.SetDeltaXY(mDx, mDy);
        states.SetAlpha(0.0f);
        states.ShowState();
        states.ReleaseChanges();
    }
    mMoveTimer = 0.0f;
    mFirstPhase = true;
    mFadingIn = true;
    mFadeTimer = 0.0f;
    mMoving = true;
}

void GArrowMove::Update(int32_t elapsed)
{
    if (GetState() != kRunning || !mOwner) return;
    const float dt = float(elapsed);
    GVStates& states = mOwner->GetStates();
    if (mMoving)
    {
        mMoveTimer += dt;
        float x = states.GetDeltaX();
        float y = states.GetDeltaY();
        bool toggle = false;
        if (mFirstPhase)
        {
            x += dt * mVx;
            y += dt * mVy;
            if (mMoveTimer >= mFirstPhaseTime)
            {
                mMoveTimer = 0.0f;
                mFirstPhase = false;
                toggle = true;
            }
        }
        else if (mMoveTimer < mSlowDownTime)
        {
            // After the first phase the speed factor grows linearly from 1 to mEndSpeed over
            // mSlowDownTime; then the arrow snaps to its resting offset (0, 0) and stops moving.
            const float k = (mMoveTimer / mSlowDownTime) * (mEndSpeed - 1.0f);
            x += dt * (mVx + k * mVx);
            y += dt * (mVy + k * mVy);
        }
        else
        {
            mMoving = false;
            x = 0.0f;
            y = 0.0f;
        }
        states.SetDeltaXY(x, y);
        // The record may set this arrow's state again: nothing of this step may follow it.
        if (toggle)
        {
            if (GHintArrow* hint = GetHintArrow()) hint->Toggle();
        }
    }
    float alpha = 0.0f;
    if (mFadingIn)
    {
        mFadeTimer += dt;
        if (mFadeTimer >= mFadeInTime)
        {
            mFadingIn = false;
            // Fade-out counts down from mFadeOutTime, so alpha falls from 1 to 0 and the cycle
            // ends at 0; the cycle length follows the two fade times, not the movement.
            mFadeTimer = mFadeOutTime;
            alpha = 1.0f;
        }
        else
            alpha = mFadeTimer / mFadeInTime;
        states.SetAlpha(alpha);
    }
    else
    {
        mFadeTimer -= dt;
        if (mFadeTimer <= 0.0f)
        {
            mFadeTimer = 0.0f;
            states.SetAlpha(0.0f);
            OnCycleEnd();
        }
        else
            states.SetAlpha(mFadeTimer / mFadeOutTime);
    }
}

// ---- GHintArrow --------------------------------------------------------------------------------

void GHintArrow::Bind(GVObject* root)
{
    // Show needs all three objects and does nothing while any is missing.
    mFirst = GVObject::FindChild(root, "arrow_dir_1");
    mSecond = GVObject::FindChild(root, "arrow_dir_2");
    if (GVObject* text = GVObject::FindChild(root, "arrow_dir_text")) mText = TypeCast<GVTextObject>(text);
    GVObject::SetVisible(mFirst, false);
    GVObject::SetVisible(mSecond, false);
    GVObject::SetVisible(mText, false);
}

void GHintArrow::Show(TVec2 textOffset, TVec2 target, float angle, const str& label)
{
    if (!mFirst || !mSecond || !mText) return;
    const GVFrame* frame = mFirst->GetCurrentFrame();
    const float cy = frame ? float(frame->cy) : 0.0f;
    TVec2 r(0.0f, -cy);
    // r is the first arrow's frame height turned by the arrows' own rotation; both arrows are
    // placed that far back from the target along it.
    RotatePointAround(r, (angle + 180.0f) * 3.1415927f / 180.0f, TVec2(0.0f, 0.0f));
    GVObject::SetPositionInRoot(mText, TVec2(target.x + textOffset.x, target.y + textOffset.y));
    GVObject::SetPositionInRoot(mFirst, TVec2(target.x - r.x, target.y - r.y));
    GVObject::SetPositionInRoot(mSecond, TVec2(target.x - r.x, target.y - r.y));
    for (GVObject* arrow : {mFirst, mSecond})
    {
        GVStateData* state = arrow->GetStates().FindState(kShowArrow);
        // Only a GArrowMove as the first animator of the show_arrow state gets the direction.
        if (GArrowMove* move = AsArrowMove(state ? state->GetAnimator(0) : nullptr)) move->Setup(angle);
    }
    GVObject::SetVisible(mFirst, true);
    GVObject::SetVisible(mSecond, true);
    GVObject::SetVisible(mText, true);
    GVObject::SetState(mFirst, kShowArrow, -1);
    GVObject::SetDepth(mFirst, kHighDepth);
    GVObject::SetDepth(mText, kTextDepth);
    mSecondOnTop = false;
    TProgramLink* program = GetProgramLink();
    const TStringTable* strings = program ? program->GetStringTable() : nullptr;
    // The label goes through the program's string table when there is one, otherwise it is shown
    // as given.
    mText->SetText(strings ? strings->Lookup(label) : label);
}

void GHintArrow::Toggle()
{
    // The arrow brought to the high depth restarts show_arrow, so the two take turns each time a
    // mover's first phase ends.
    if (mSecondOnTop)
    {
        GVObject::SetDepth(mFirst, kHighDepth);
        GVObject::SetDepth(mSecond, kLowDepth);
        GVObject::SetState(mFirst, kShowArrow, -1);
    }
    else
    {
        GVObject::SetDepth(mFirst, kLowDepth);
        GVObject::SetDepth(mSecond, kHighDepth);
        GVObject::SetState(mSecond, kShowArrow, -1);
    }
    mSecondOnTop = !mSecondOnTop;
}

void GHintArrow::Hide()
{
    for (GVObject* arrow : {mFirst, mSecond})
    {
        if (!arrow) continue;
        GVObject::SetState(arrow, "normal", -1);
        GVObject::SetVisible(arrow, false);
    }
    GVObject::SetVisible(mText, false);
}
