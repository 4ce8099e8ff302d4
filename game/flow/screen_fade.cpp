/*
 * Drives a black full-screen fade one drawn frame at a time. StartReplace and StartAppear set a
 * start alpha, an end alpha and a duration; Advance adds 16 ms per call, interpolates the alpha,
 * draws, and hands over to MoveOn once the duration is reached. A replace runs phase 0 (to black),
 * phase 1 (hold), then either phase 2 (back in) or idle. The top modal window loses its active
 * flag when a replace starts and gets it back once the screen is black, which is also when the
 * pending Lua command is passed to the mediator.
 */
#include "game/flow/screen_fade.h"

#include "core/log.h"
#include "game/flow/logical_mediator.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"
#include "ui/window.h"
#include "ui/window_manager.h"

using KV50::str;

namespace
{

// The quad covers this size in 2D coordinates.
constexpr float kWidth = 1024.0f;
constexpr float kHeight = 768.0f;

} // namespace

// A missing texture leaves mTexture empty; Draw still sets it on the effect.
GScreenFade::GScreenFade() : mTexture(KV50::TTexture::Get(kTextureName))
{
    if (!mTexture)
        KV50::LogLine(
            str::Format("Fade texture %s cannot be loaded: the fade is drawn without it", kTextureName));
}

void GScreenFade::SetTopModalInput(bool on)
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    KV50::TWindow* top = manager ? manager->GetTopModal() : nullptr;
    if (!top) return;
    const uint32_t flags = top->GetFlags();
    // Only the active bit changes; every other flag of the window is kept.
    top->SetFlags(on ? flags | KV50::kWindowActive : flags & ~uint32_t(KV50::kWindowActive));
}

void GScreenFade::StartReplace(const str& command, bool fadeBackIn)
{
    SetTopModalInput(false);
    mCommand = command;
    mFadeBackIn = fadeBackIn;
    // Elapsed time and phase restart, so a replace begun during another fade starts again from
    // transparent.
    mElapsed = 0;
    mPhase = 0;
    mDuration = kReplaceDuration;
    mMode = kReplace;
    mFrom = 0.0f;
    mTo = 1.0f;
}

void GScreenFade::StartAppear()
{
    // An appear changes neither the input nor the pending command.
    mMode = kAppear;
    mElapsed = 0;
    mPhase = 0;
    mDuration = kAppearDuration;
    mFrom = 1.0f;
    mTo = 0.0f;
}

void GScreenFade::Advance(bool draw)
{
    if (mMode == kIdle) return;
    bool finished = false;
    // Time is added only while below the duration, and then clamped, so the last frame lands
    // exactly on mTo.
    if (mDuration > mElapsed) mElapsed += kFrameStep;
    if (mElapsed >= mDuration)
    {
        finished = true;
        mElapsed = mDuration;
    }
    // For a replace, the first frame gives 0 + 1 × 16 / 256 = 0.0625, and the 16th frame reaches
    // 1.0.
    mAlpha = mFrom + (mTo - mFrom) * mElapsed / mDuration;
    if (draw) Draw();
    // The final frame is drawn at its target alpha before the phase changes.
    if (finished) MoveOn();
}

void GScreenFade::MoveOn()
{
    if (mMode == kAppear)
    {
        mCommand = str();
        mQuitQueued = false;
        mMode = kIdle;
        return;
    }
    switch (mPhase)
    {
    case 0:
        // Black: input comes back, and the screens are swapped behind the black.
        SetTopModalInput(true);
        if (!mCommand.IsEmpty()) GLogicalMediator::Instance().RunLuaLater(mCommand);
        mCommand = str();
        // The elapsed time is not reset here, so in the hold 256 ≥ 16 at once: the next Advance
        // clamps it to 16 and ends the hold after one frame. Phase 2 then starts at 16, so its
        // first frame reaches 32 and alpha 1 − 32/256 = 0.875.
        mFrom = mTo = 1.0f;
        mDuration = kHoldDuration;
        mQuitQueued = false;
        mPhase = 1;
        break;
    case 1:
        if (mFadeBackIn)
        {
            // The elapsed time stays: the fade back in starts with the hold's time already counted.
            mPhase = 2;
            mFrom = 1.0f;
            mTo = 0.0f;
            mDuration = kReplaceDuration;
        }
        else
        {
            mCommand = str();
            mQuitQueued = false;
            mMode = kIdle;
        }
        break;
    default:
        mCommand = str();
        mQuitQueued = false;
        mMode = kIdle;
        break;
    }
}

void GScreenFade::Draw()
{
    KV50::TRenderer* renderer = KV50::TRenderer::InstanceIfAny();
    if (!renderer) return;
    // 2D mode is begun here only when the renderer is not already in it and Begin2d succeeds; the
    // scope receives that result.
    KV50::TBegin2dScope scope(!renderer->IsIn2d() && renderer->Begin2d());
    // The alpha is truncated to 0..255; for example, 0.0625 gives 15.
    const KV50::TColor32 colour(0, 0, 0, int(mAlpha * 255.0f));
    // One quad as two triangles.
    const KV50::TColourVertex quad[6] = {
        {0.0f, 0.0f, 0.0f, colour, 0.0f, 0.0f},      {kWidth, 0.0f, 0.0f, colour, 1.0f, 0.0f},
        {0.0f, kHeight, 0.0f, colour, 0.0f, 1.0f},   {kWidth, 0.0f, 0.0f, colour, 1.0f, 0.0f},
        {kWidth, kHeight, 0.0f, colour, 1.0f, 1.0f}, {0.0f, kHeight, 0.0f, colour, 0.0f, 1.0f},
    };
    const std::shared_ptr<KV50::TBasicEffect> effect = renderer->GetDefaultEffect();
    // With no texture loaded, the texture passed is empty.
    effect->SetTexture(mTexture);
    KV50::TVertexArray array;
    array.InitFormat2(quad, 6);
    renderer->DrawVertices(KV50::kPrimTriangleList, &array);
}
