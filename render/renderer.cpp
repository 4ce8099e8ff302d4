/*
 * Runs one global renderer, made on first use, which owns a TRendererState and a device layer and
 * funnels vertex draws through the current effect's passes into a batching draw cache. Nearly
 * every change of state flushes that cache first, so queued geometry is drawn with the settings it
 * was queued under. A frame or render target holds the state's mutex from its begin call to its
 * end call. Window viewports and clips can be deferred: the device keeps its viewport and scissor,
 * and plain 2D triangles are shifted by the window's offset instead. EndDraw also gathers
 * frame-rate and texture-traffic statistics and may draw an overlay of them.
 */
#include "render/renderer.h"

#include "core/log.h"
#include "core/process_memory.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/time_source.h"
#include "render/draw_cache.h"
#include "render/effect.h"
#include "render/renderer_impl.h"
#include "render/root_window_link.h"
#include "render/texture_tracker.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace KV50
{

namespace
{

// The state built most recently, published with release ordering so another thread that loads it
// with acquire sees the state's construction finished.
std::atomic<TRendererState*> gCurrentState{nullptr};
// Owns the renderer that Instance creates and DestroyInstance destroys.
std::unique_ptr<TRenderer> gRenderer;
// Read only by the TRenderer constructor, so it must be set before the renderer is first created
// to reach its device layer.
TPlatformLink* gPlatform = nullptr;

// Twelve conversion specifiers, filled in order by the twelve arguments MakeOverlayText passes:
// four version numbers, the cheat text, frame rate, frame time, sprites, memory, average thrash,
// peak memory and maximum thrash.
const char* const kOverlayPattern =
    "Kelvane Version %d.%d.%d.%d %s<br>%4.1f FPS<tab pos='75'>%dms<tab pos='140'>Sprites: %d<br>"
    "Mem: %dkB<tab pos='140'>AvgTexThrash: %dkB<br>MaxMem: %dkB<tab pos='140'>MaxTexThrash: %dkB<br>";

// The pattern formatter walked by hand: the overlay has more arguments than the named instances take.
template <typename... Args> str FormatMany(TFormatPattern pattern, const Args&... args)
{
    FormatCursor cursor;
    // One pass of the loop for each specifier the pattern yields; the cursor carries the position
    // in the pattern and the text built so far.
    while (FormatNextSpec(cursor, pattern))
    {
        FormatDetail::AppendPicked(cursor, args...);
    }
    return cursor.output.ToStr();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// State.

TRendererState::TRendererState()
{
    // The newest state wins: a second state replaces the first as Current until one of them is
    // destroyed.
    gCurrentState.store(this, std::memory_order_release);
}

TRendererState::~TRendererState()
{
    // The overlay text and the draw cache are released while this state is still the one Current
    // returns.
    overlayText.reset();
    drawCache.reset();
    TRendererState* self = this;
    // Clears the global only if it still points here, so destroying an older state leaves a newer
    // one registered.
    gCurrentState.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TRendererState* TRendererState::Current()
{
    return gCurrentState.load(std::memory_order_acquire);
}

TMutex* TRendererState::CurrentMutex()
{
    TRendererState* state = Current();
    // Null both when no state exists and after the current one is destroyed.
    return state != nullptr ? &state->mutex : nullptr;
}

void TRendererState::FlushDrawCache()
{
    // The cache is absent once the destructor has released it; flushing then does nothing.
    if (drawCache)
    {
        drawCache->Flush();
    }
}

std::shared_ptr<TEffect> TRendererState::GetCurrentEffect() const
{
    // Returns a shared copy, so a pass in use stays alive even if SetEffect replaces the current
    // effect during the draw.
    return currentEffect;
}

TTexturePtr TRendererState::ResolveTexture(TTexturePtr texture)
{
    // A texture still loading is waited for here, so the draw never uses one that has no pixels
    // yet.
    if (texture && texture->IsPending())
    {
        texture->WaitUntilLoaded();
    }
    // The same pointer as last time needs no flush: it was resolved on the earlier call and its
    // page has not changed.
    if (texture.get() == requestedTexture.get())
    {
        return texture;
    }
    TTexturePtr candidate;
    // A proxy (a region of a page) draws with the page it shows; two regions of one page therefore
    // resolve to the same candidate and keep sharing a batch.
    if (texture && texture->IsProxy())
    {
        candidate = texture->GetShownTexture();
    }
    else if (auto* animation = dynamic_cast<TFrameTextureSource*>(texture.get()))
    {
        // An animation draws the page region of its current frame.
        TTexturePtr frame = animation->GetCurrentFrameTexture();
        // A frame that is not a proxy is dropped, so the animation draws untextured rather than
        // with the animation object itself.
        texture = frame && frame->IsProxy() ? frame : nullptr;
        if (texture)
        {
            candidate = texture->GetShownTexture();
        }
    }
    if (candidate)
    {
        // Example: regions A and B of page P in a row; A sets resolvedTexture to P and may flush,
        // B finds P already resolved and does not flush.
        if (candidate != resolvedTexture)
        {
            FlushDrawCache();
            resolvedTexture = candidate;
        }
    }
    else
    {
        // A plain texture, or none at all, always ends the batch, even when it equals the texture
        // resolved before.
        FlushDrawCache();
        resolvedTexture = texture;
    }
    requestedTexture = texture;
    // Returns the texture the pass asked for (or the animation's frame), not the page, which is
    // only recorded in resolvedTexture.
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Life.

TRenderer* TRenderer::Instance()
{
    if (!gRenderer)
    {
        // Created lazily; the constructor reads the platform link set before this call.
        gRenderer.reset(new TRenderer());
    }
    return gRenderer.get();
}

TRenderer* TRenderer::InstanceIfAny()
{
    return gRenderer.get();
}

void TRenderer::DestroyInstance()
{
    // A later Instance call builds a new renderer, reading the platform link again.
    gRenderer.reset();
}

void TRenderer::SetPlatformLink(TPlatformLink* platform)
{
    gPlatform = platform;
}

TPlatformLink* TRenderer::GetPlatformLink()
{
    return gPlatform;
}

TRenderer::TRenderer()
{
    // The device comes first: the draw cache is built with a pointer to it, and the state member
    // already exists because it is declared before the device.
    mDevice = std::make_unique<TRendererImpl>(this, gPlatform);
    mState.drawCache = std::make_unique<TDrawCache>(&mState, mDevice.get());
    mState.defaultEffect = std::make_shared<T2dEffect>();
    // Registers this renderer's hooks for the core's asset code until the destructor removes them.
    SetRendererHooks(&mHooks);
}

TRenderer::~TRenderer()
{
    // Unregisters only when the hooks are still ours, so a newer registration is left alone.
    if (GetRendererHooks() == &mHooks)
    {
        SetRendererHooks(nullptr);
    }
    TTextureTracker::Instance()->Clear();
    // The device is released here, before the state members are destroyed.
    mDevice.reset();
    // A frame or target left open would destroy a held mutex.
    while (mState.mutex.IsHeldByCurrentThread() && mState.mutex.GetLockCount() > 0)
    {
        // The mutex is recursive in effect: each held lock is released until this thread holds
        // none.
        mState.mutex.Unlock();
    }
}

// ---------------------------------------------------------------------------------------------
// Frames and render targets.

bool TRenderer::BeginDraw()
{
    // The texture tracker is refreshed and the sprite count zeroed before the mutex is taken, once
    // per frame.
    TTextureTracker::Instance()->Refresh();
    mState.frameSprites = 0;
    // Taken for the whole frame; EndDraw lets it go, or the next lines do when the device refuses
    // the frame.
    mState.mutex.Lock(-1);
    mState.inFrame = mDevice->BeginDraw();
    if (!mState.inFrame)
    {
        mState.mutex.Unlock();
    }
    return mState.inFrame;
}

bool TRenderer::EndDraw(bool present)
{
    // Remembered first, because the frame flags are cleared below before the result is returned.
    const bool wasDrawing = mState.inFrame;
    // Code after the frame (the platform's clear of the next one) finds the device as the stacks say.
    ApplyDeferredArea();
    mState.FlushDrawCache();

    const uint32_t now = GetEngineTimer();
    // Example: with ringIndex 5 and slot 4 holding 1000, an engine time of 1016 gives a frame time
    // of 16 ms; unsigned subtraction stays right across a timer wraparound.
    const uint32_t index = mState.ringIndex % TRendererState::kRingSize;
    mState.lastFrameTime =
        now - mState.timeRing[(index + TRendererState::kRingSize - 1) % TRendererState::kRingSize];
    mState.timeRing[index] = now;
    const uint32_t thrash = uint32_t(TTextureTracker::Instance()->GetFrameBytes());
    mState.thrashSinceAveraging += double(thrash);
    ++mState.framesSinceAveraging;
    // The counters keep growing across ring wraps until an averaging happens, so no frame is left
    // out.
    mState.largestSinceAveraging = std::max(mState.largestSinceAveraging, thrash);
    mState.ringIndex = (index + 1) % TRendererState::kRingSize;
    // Only when the ring has just wrapped, once every sixty frames.
    if (mState.ringIndex == 0)
    {
        const uint32_t span = now - mState.timeRing[0];
        // Sixty frames within one millisecond (a stopped clock) would divide by zero.
        if (span != 0)
        {
            // 60000 over the span in milliseconds: a span of 1000 ms gives 60.0 frames per second.
            mState.framesPerSecond = 60000.0f / float(span);
        }
        if (now - mState.lastAveraging > 1000u)
        {
            // Never a division by zero: the frame counter was incremented above. Example: 90
            // frames bringing 9,000,000 bytes give an average of 100,000 bytes.
            mState.averageThrash = float(mState.thrashSinceAveraging / double(mState.framesSinceAveraging));
            mState.maximumThrash = mState.largestSinceAveraging;
            mState.lastAveraging = now;
            mState.thrashSinceAveraging = 0.0;
            mState.framesSinceAveraging = 0;
            mState.largestSinceAveraging = 0;
        }
    }

    // Taken before the overlay draws: its own glyphs are no part of the picture it describes.
    mState.lastFrameSprites = mState.frameSprites;
    if (mState.overlayOn)
    {
        DrawOverlay();
        // The overlay's glyphs wait in the cache like any batch; the frame ends with them on it.
        mState.FlushDrawCache();
    }
    mDevice->EndDraw(present);
    mState.inFrame = false;
    // Checked because EndDraw can be called without a frame the mutex was taken for.
    if (mState.mutex.IsHeldByCurrentThread())
    {
        mState.mutex.Unlock();
    }
    return wasDrawing;
}

bool TRenderer::BeginRenderTarget(TTexturePtr texture, std::shared_ptr<TEffect> effect)
{
    ApplyDeferredArea();
    // The cache is flushed before any refusal, so queued geometry is drawn to the screen's target.
    mState.FlushDrawCache();
    // Refused inside a frame or another target; the mutex is then not taken at all.
    if (mState.inFrame || mState.inRenderTarget)
    {
        return false;
    }
    mState.mutex.Lock(-1);
    mState.viewportBeforeTarget.reset();
    if (mState.viewportStack.empty())
    {
        // Only saved when the stack is empty; with entries, the device layer's pop at the end
        // gives the screen its viewport back.
        mState.viewportBeforeTarget = mDevice->GetViewportRect();
    }
    // Set first: the device layer asks whether it draws to the screen while it switches.
    mState.inRenderTarget = true;
    mState.inRenderTarget = mDevice->BeginRenderTarget(texture);
    // A target counts as a frame too, so IsDrawing and the 2D and 3D blocks accept it.
    mState.inFrame = mState.inRenderTarget;
    if (!mState.inRenderTarget)
    {
        mState.mutex.Unlock();
        // The device layer gave the screen its viewport back while this still said "target", so
        // without the screen's letterbox offset: apply it again as the screen's.
        if (mState.viewportBeforeTarget)
        {
            RestoreViewportBeforeTarget();
        }
        else if (!mState.viewportStack.empty())
        {
            const TRect& top = mState.viewportStack.back();
            mDevice->SetViewport(top.left, top.top, top.right, top.bottom);
        }
    }
    // Runs whether or not the target began.
    ClearDepth(1.0f);
    if (mState.inRenderTarget && effect)
    {
        // Skipped when the target failed, so a failed call leaves the current effect as it was.
        SetEffect(std::move(effect));
    }
    return mState.inRenderTarget;
}

void TRenderer::RestoreViewportBeforeTarget()
{
    // Copied before the optional is reset, since reset would destroy the value the reference would
    // name.
    const TRect screen = *mState.viewportBeforeTarget;
    mState.viewportBeforeTarget.reset();
    // The stack is emptied, as it was when the target began; the 2D projection is marked stale so
    // the next Begin2d projects onto the screen again.
    mState.viewportStack.clear();
    mState.projection2dSet = false;
    mDevice->SetViewport(screen.left, screen.top, screen.right, screen.bottom);
}

void TRenderer::EndRenderTarget()
{
    ApplyDeferredArea();
    mState.FlushDrawCache();
    // Cleared first: the device layer restores the screen's viewport on the way out, and that takes
    // the screen's letterbox offset.
    mState.inRenderTarget = false;
    mDevice->EndRenderTarget();
    // Cleared after the device layer's end, while inRenderTarget is already false.
    mState.inFrame = false;
    // Without a base entry the pop above left the target's viewport in place: put the screen's back
    // and leave the stack as empty as it was.
    if (mState.viewportBeforeTarget)
    {
        RestoreViewportBeforeTarget();
    }
    if (mState.mutex.IsHeldByCurrentThread())
    {
        mState.mutex.Unlock();
    }
}

bool TRenderer::IsDrawing()
{
    // True inside a frame or a render target, the condition the 2D and 3D blocks and draw calls
    // check.
    return mState.inFrame || mState.inRenderTarget;
}

bool TRenderer::IsDrawingToScreen()
{
    // Also true outside any frame.
    return !mState.inRenderTarget;
}

// ---------------------------------------------------------------------------------------------
// 2D and 3D blocks.

bool TRenderer::IsIn2d()
{
    return mState.in2d;
}

bool TRenderer::IsIn3d()
{
    return mState.in3d;
}

bool TRenderer::Begin2d()
{
    // Blocks do not nest: a second Begin2d, or one inside a 3D block, is logged and refused.
    if (mState.in2d)
    {
        LogLine("Begin2d called when already in Begin2d state");
        return false;
    }
    if (mState.in3d)
    {
        LogLine("Begin2d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawing())
    {
        LogLine("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // Installed before in2d is set, because SetEffect does nothing inside a 2D block.
    SetEffect(mState.defaultEffect);
    TBasicEffect& effect = *mState.defaultEffect;
    effect.SetColourWrite(true);
    effect.SetAlphaWrite(true);
    effect.SetAddressModes(0, 0);
    effect.SetBlendMode(kBlendNormal);
    effect.SetFilter(1);
    effect.SetDepthTest(false);
    effect.SetDepthWrite(false);
    effect.SetCullMode(kCullNone);

    if (!mState.viewIsIdentity)
    {
        SetViewMatrix(kIdentityMat4);
        // Set after the call, since SetViewMatrix itself clears the flag; the same holds for the
        // world matrix below.
        mState.viewIsIdentity = true;
    }
    if (!mState.worldIsIdentity)
    {
        SetWorldMatrix(kIdentityMat4);
        mState.worldIsIdentity = true;
    }
    if (!mState.deviceIn2d)
    {
        // Remembered across 2D blocks, so consecutive blocks skip the device's own 2D set-up;
        // Begin3d clears it.
        mState.deviceIn2d = mDevice->Begin2d();
    }
    // The block is open only when the device entered 2D; a false return leaves in2d false.
    mState.in2d = mState.deviceIn2d;
    if (!mState.projection2dSet)
    {
        // Onto the device's viewport, which a deferred window viewport is drawn in too.
        mState.FlushDrawCache();
        mDevice->Set2dProjection(0.0f, 1.0f);
        mState.projection2dSet = true;
    }
    return mState.in2d;
}

void TRenderer::End2d()
{
    if (!mState.in2d)
    {
        LogLine("End2d called when not in Begin2d state");
        return;
    }
    if (!IsDrawing())
    {
        // Logged, but the block is still closed below.
        LogLine("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
    }
    // The flags stay false, so the next Begin2d sets identity again.
    if (!mState.viewIsIdentity)
    {
        SetViewMatrix(kIdentityMat4);
    }
    if (!mState.worldIsIdentity)
    {
        SetWorldMatrix(kIdentityMat4);
    }
    // The effect set by Begin2d stays current after the block ends.
    mState.in2d = false;
}

bool TRenderer::Begin3d()
{
    if (mState.in2d)
    {
        LogLine("Begin3d called when already in Begin2d state");
        return false;
    }
    if (mState.in3d)
    {
        LogLine("Begin3d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawing())
    {
        LogLine("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // 3D draws need the real viewport and scissor, so any deferred window viewport and clip are
    // set on the device first.
    ApplyDeferredArea();
    // Forces the next Begin2d to call the device's Begin2d again.
    mState.deviceIn2d = false;
    SetViewMatrix(kIdentityMat4);
    SetWorldMatrix(kIdentityMat4);
    // Also marks the 2D projection stale, so the next Begin2d sets it again.
    SetProjectionMatrix(kIdentityMat4);
    // Only the device's answer opens the block.
    mState.in3d = mDevice->Begin3d();
    return mState.in3d;
}

void TRenderer::End3d()
{
    if (!mState.in3d)
    {
        LogLine("End3d called when not in Begin3d state");
        return;
    }
    if (!IsDrawing())
    {
        LogLine("Calling End3d after EndDraw or EndRenderTarget!");
    }
    // Both matrix flags end up false, so the next Begin2d sets identity again.
    SetWorldMatrix(kIdentityMat4);
    SetViewMatrix(kIdentityMat4);
    mState.in3d = false;
}

// ---------------------------------------------------------------------------------------------
// Effects and transforms.

void TRenderer::SetEffect(std::shared_ptr<TEffect> effect)
{
    if (mState.in2d)
    {
        // Ignored silently, without a log line.
        return;
    }
    // Compared by pointer: the same effect object with changed settings does not flush, so
    // settings changed mid-batch reach geometry already queued.
    if (effect.get() != mState.currentEffect.get())
    {
        mState.FlushDrawCache();
    }
    mState.currentEffect = std::move(effect);
}

std::shared_ptr<TEffect> TRenderer::GetEffect() const
{
    return mState.currentEffect;
}

std::shared_ptr<TBasicEffect> TRenderer::GetDefaultEffect() const
{
    return mState.defaultEffect;
}

void TRenderer::SetWorldMatrix(const TMat4& matrix)
{
    // The identity (every 2D block begins with it) leaves positions where a window's offset moves them.
    if (!(matrix == kIdentityMat4))
    {
        ApplyDeferredViewport();
    }
    mState.FlushDrawCache();
    // Cleared even for the identity; Begin2d sets the flag back itself after calling this.
    mState.worldIsIdentity = false;
    mDevice->SetWorld(matrix);
}

void TRenderer::SetViewMatrix(const TMat4& matrix)
{
    // The identity (every 2D block begins with it) leaves positions where a window's offset moves them.
    if (!(matrix == kIdentityMat4))
    {
        ApplyDeferredViewport();
    }
    mState.FlushDrawCache();
    mState.viewIsIdentity = false;
    mDevice->SetView(matrix);
}

void TRenderer::SetProjectionMatrix(const TMat4& matrix)
{
    // Always applied, identity or not: a projection is built for the device's real viewport.
    ApplyDeferredViewport();
    mState.FlushDrawCache();
    mState.projection2dSet = false;
    mDevice->SetProjection(matrix);
}

void TRenderer::GetWorldMatrix(TMat4& matrix)
{
    // Read back from the device layer, not from anything kept in the state.
    mDevice->GetWorld(matrix);
}

void TRenderer::GetViewMatrix(TMat4& matrix)
{
    mDevice->GetView(matrix);
}

void TRenderer::GetProjectionMatrix(TMat4& matrix)
{
    mDevice->GetProjection(matrix);
}

void TRenderer::Set2dProjection(float zNear, float zFar)
{
    ApplyDeferredViewport();
    mState.FlushDrawCache();
    // Marked stale because these depths may differ from the ones Begin2d uses.
    mState.projection2dSet = false;
    mDevice->Set2dProjection(zNear, zFar);
}

void TRenderer::ClearDepth(float depth)
{
    // Queued geometry must reach the target before its depth is cleared.
    mState.FlushDrawCache();
    mDevice->ClearDepth(depth);
}

// ---------------------------------------------------------------------------------------------
// Clip rectangles and viewports.

TRect TRenderer::GetClipRect() const
{
    // Empty stack gives a default-constructed rectangle.
    return mState.clipStack.empty() ? TRect() : mState.clipStack.back();
}

void TRenderer::SetClipRect(const TRect& rect)
{
    // The first rectangle becomes the stack's base entry; later calls only replace the top and
    // flush only when it changes.
    if (mState.clipStack.empty())
    {
        mState.FlushDrawCache();
        mState.clipStack.push_back(rect);
    }
    else if (mState.clipStack.back() != rect)
    {
        mState.FlushDrawCache();
        mState.clipStack.back() = rect;
    }
    // The device's scissor is set on every call, changed or not.
    mDevice->SetClipRect(mState.clipStack.back());
}

void TRenderer::PushClipRect(const TRect& rect)
{
    mState.FlushDrawCache();
    mState.clipStack.push_back(rect);
    mDevice->SetClipRect(rect);
}

void TRenderer::PopClipRect()
{
    // Example: a stack of one entry stays as it is; the base clip is never popped.
    if (mState.clipStack.size() < 2)
    {
        return;
    }
    mState.FlushDrawCache();
    mState.clipStack.pop_back();
    mDevice->SetClipRect(mState.clipStack.back());
}

TRect TRenderer::GetViewport() const
{
    // A deferred window viewport is not on the device yet, so the stack's top is the one in
    // effect.
    if (mState.viewportDeferred)
    {
        return mState.viewportStack.back();
    }
    return mDevice->GetViewportRect();
}

void TRenderer::SetViewport(const TRect& rect)
{
    // The first call creates the stack's base entry.
    if (mState.viewportStack.empty())
    {
        mState.viewportStack.push_back(rect);
        mState.projection2dSet = false;
        mState.FlushDrawCache();
    }
    else if (mState.viewportStack.back() != rect || mState.viewportDeferred ||
             mDevice->GetViewportRect() != rect)
    {
        mState.projection2dSet = false;
        mState.FlushDrawCache();
        mState.viewportStack.back() = rect;
    }
    // Setting the device below ends any deferral, so the stack's top and the device agree again.
    mState.viewportDeferred = false;
    mDevice->SetViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void TRenderer::PushViewport(const TRect& rect)
{
    // Pushes a copy of the viewport in effect, then SetViewport overwrites that copy with the new
    // one; the entry below keeps the old viewport. On an empty stack this leaves one entry, which
    // PopViewport cannot remove.
    mState.viewportStack.push_back(GetViewport());
    SetViewport(rect);
}

void TRenderer::PopViewport()
{
    if (mState.viewportStack.size() < 2)
    {
        return;
    }
    TRect below = mState.viewportStack[mState.viewportStack.size() - 2];
    // Set before the pop, while the top still holds the viewport being left, so SetViewport sees a
    // change and flushes.
    SetViewport(below);
    mState.viewportStack.pop_back();
}

void TRenderer::PushWindowViewport(const TRect& rect)
{
    mState.viewportStack.push_back(GetViewport());
    SetWindowViewport(rect);
}

void TRenderer::PopWindowViewport()
{
    if (mState.viewportStack.size() < 2)
    {
        return;
    }
    // Popped first, unlike PopViewport: SetWindowViewport writes into the top, which must be the
    // entry returned to.
    mState.viewportStack.pop_back();
    SetWindowViewport(mState.viewportStack.back());
}

void TRenderer::SetWindowViewport(const TRect& rect)
{
    const TRect device = mDevice->GetViewportRect();
    // Equal to the device's viewport: nothing to defer and nothing to set.
    if (rect == device && !mState.viewportStack.empty())
    {
        // Vertices already queued were moved as they came in; the device's viewport is this one.
        mState.viewportStack.back() = rect;
        mState.viewportDeferred = false;
        return;
    }
    const TRect shown = mDevice->GetVisibleViewport(device);
    const TRect wanted = mDevice->GetVisibleViewport(rect);
    // Compares the visible parts, as the device layer reports them, of the device's viewport and
    // the window's.
    const bool holds = wanted.left >= shown.left && wanted.top >= shown.top && wanted.right <= shown.right &&
                       wanted.bottom <= shown.bottom;
    // Deferred only when a stack exists, no 3D block is open, the window lies inside what the
    // device shows and the device maps viewports one to one. Example: device (0, 0, 800, 600),
    // window (100, 50, 300, 250): deferred, and 2D draws move by (100, 50).
    if (!mState.viewportStack.empty() && !mState.in3d && holds && mDevice->MapsViewportsOneToOne())
    {
        mState.viewportStack.back() = rect;
        mState.viewportDeferred = true;
        return;
    }
    // Otherwise the window's viewport is set on the device for real.
    SetViewport(rect);
}

void TRenderer::PushWindowClipRect(const TRect& rect)
{
    if (mState.clipStack.empty())
    {
        // The first clip goes to the device at once and becomes the stack's base entry.
        SetClipRect(rect);
        return;
    }
    // Only recorded; the device's scissor changes later, in PrepareArea or ApplyClip, when a draw
    // needs it.
    mState.clipStack.push_back(rect);
}

void TRenderer::PopWindowClipRect()
{
    if (mState.clipStack.size() >= 2)
    {
        // The base entry stays; the device's scissor is left alone here too.
        mState.clipStack.pop_back();
    }
}

void TRenderer::ApplyDeferredViewport()
{
    if (!mState.viewportDeferred)
    {
        return;
    }
    // Clears the deferral and sets the device viewport to the stack's top.
    SetViewport(mState.viewportStack.back());
    // The plain calls push the viewport before the 2D block begins, which projects onto it.
    if (mState.in2d)
    {
        mDevice->Set2dProjection(0.0f, 1.0f);
        mState.projection2dSet = true;
    }
}

void TRenderer::ApplyClip()
{
    // Compared with the device's scissor, not with an earlier stack entry, so nothing is flushed
    // when the scissor already matches.
    if (!mState.clipStack.empty() && mState.clipStack.back() != mDevice->GetClipRect())
    {
        mState.FlushDrawCache();
        mDevice->SetClipRect(mState.clipStack.back());
    }
}

void TRenderer::ApplyDeferredArea()
{
    ApplyDeferredViewport();
    // The viewport goes first, since setting it can change what the device reports.
    ApplyClip();
}

void TRenderer::PrepareArea(int32_t type, const TVertexArray* vertices, const std::shared_ptr<TEffect>& pass)
{
    // A clip is deferred when the stack's top differs from the scissor the device has.
    const bool clipDeferred = !mState.clipStack.empty() && mState.clipStack.back() != mDevice->GetClipRect();
    if (!mState.viewportDeferred && !clipDeferred)
    {
        // Nothing deferred: the cache adds no offset.
        mState.drawCache->SetOffset(0.0f, 0.0f);
        return;
    }
    const int32_t format = vertices->GetFormat();
    // Triangles of the default 2D effect under the 2D projection: moving them moves their pixels.
    const bool plain =
        mState.in2d && pass == mState.defaultEffect && !pass->GetNextPass() && mState.projection2dSet &&
        mState.worldIsIdentity && mState.viewIsIdentity &&
        (type == kPrimTriangleList || type == kPrimTriangleStrip || type == kPrimTriangleFan) &&
        format >= TVertexArray::kFormatLit && format <= TVertexArray::kFormatScreen &&
        mDevice->MapsViewportsOneToOne();
    const TRect clip = mState.clipStack.empty() ? TRect() : mState.clipStack.back();
    if (mState.viewportDeferred)
    {
        // The device's viewport no longer clips to the window's: the clip has to, alone.
        const TRect shown = mDevice->GetVisibleViewport(mState.viewportStack.back());
        const bool clipInside = !mState.clipStack.empty() && clip.left >= shown.left &&
                                clip.top >= shown.top && clip.right <= shown.right &&
                                clip.bottom <= shown.bottom;
        // A draw that is not plain, or a clip that the window's visible area does not hold, needs
        // the real viewport to clip it.
        if (!plain || !clipInside)
        {
            ApplyDeferredViewport();
        }
    }
    // The offset is zero when the viewport was applied above.
    float dx = 0.0f, dy = 0.0f;
    if (mState.viewportDeferred)
    {
        const TRect device = mDevice->GetViewportRect();
        const TRect& window = mState.viewportStack.back();
        dx = float(int64_t(window.left) - device.left);
        // Example: window left 100, device left 0: dx is 100, so a vertex at x 10 lands at device
        // x 110. Computed in 64 bits before the float conversion.
        dy = float(int64_t(window.top) - device.top);
    }
    mState.drawCache->SetOffset(dx, dy);
    if (!clipDeferred)
    {
        return;
    }
    // Without plain triangles or readable vertices no bounds can be taken, so the real scissor is
    // set.
    if (!plain || vertices->GetCount() <= 0 || vertices->GetData() == nullptr)
    {
        ApplyClip();
        return;
    }
    // Where the vertices land on the screen, in the 2D projection's terms (pixel x spans x to x + 1):
    // viewport positions plus the viewport's corner, or, for pre-transformed ones (pixel x centred on
    // x), device pixels less the letterbox and half a pixel.
    float shiftX = 0.0f, shiftY = 0.0f;
    if (format == TVertexArray::kFormatScreen)
    {
        const TScreenPoint letterbox = mDevice->LetterboxOffsetWhenOnScreen();
        // Example: no letterbox and a vertex at x 10 gives a bound of 10.5.
        shiftX = 0.5f - float(letterbox.x);
        shiftY = 0.5f - float(letterbox.y);
    }
    else
    {
        const TRect viewport = GetViewport();
        shiftX = float(viewport.left);
        shiftY = float(viewport.top);
    }
    // The first two floats of each vertex are read as its position, stepping by the format's
    // stride; memcpy reads them whatever their alignment.
    const auto* data = static_cast<const uint8_t*>(vertices->GetData());
    const int32_t stride = TVertexArray::StrideOf(format);
    float position[2];
    std::memcpy(position, data, sizeof(position));
    float left = position[0], right = position[0], top = position[1], bottom = position[1];
    for (int32_t i = 1; i < vertices->GetCount(); ++i)
    {
        std::memcpy(position, data + size_t(i) * size_t(stride), sizeof(position));
        left = std::min(left, position[0]);
        right = std::max(right, position[0]);
        top = std::min(top, position[1]);
        bottom = std::max(bottom, position[1]);
    }
    left += shiftX;
    right += shiftX;
    top += shiftY;
    bottom += shiftY;
    // A draw lights only pixels whose centres its bounds hold: inside the window's clip, any scissor
    // that holds them too gives the picture that clip gives. The frame's base clip, when it does,
    // serves the windows that follow as well.
    auto holds = [&](const TRect& area)
    {
        return left >= float(area.left) && top >= float(area.top) && right <= float(area.right) &&
               bottom <= float(area.bottom);
    };
    // Bounds reaching outside the window's clip need that clip itself.
    if (!holds(clip))
    {
        ApplyClip();
    }
    else if (!holds(mDevice->GetClipRect()))
    {
        mState.FlushDrawCache();
        // The base clip is preferred so that later windows' draws also fit without another change.
        mDevice->SetClipRect(holds(mState.clipStack.front()) ? mState.clipStack.front() : clip);
    }
}

// ---------------------------------------------------------------------------------------------
// Draw calls.

void TRenderer::DrawVertices(int32_t type, TVertexArray* vertices)
{
    // Only inside a 2D or 3D block; otherwise logged and dropped.
    if (!mState.in2d && !mState.in3d)
    {
        LogLine("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawPasses(type, vertices, nullptr, 0, false);
}

void TRenderer::DrawIndexedVertices(int32_t type, TVertexArray* vertices, const uint16_t* indices,
                                    int32_t indexCount)
{
    if (!mState.in2d && !mState.in3d)
    {
        LogLine("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawPasses(type, vertices, indices, indexCount, true);
}

void TRenderer::DrawPasses(int32_t type, TVertexArray* vertices, const uint16_t* indices, int32_t indexCount,
                           bool indexed)
{
    // A null index pointer is accepted when the count is zero or less.
    if (vertices == nullptr || (indexed && indices == nullptr && indexCount > 0))
    {
        LogLine(indexed ? "DrawIndexedVertices called without vertices or indices"
                        : "DrawVertices called without vertices");
        return;
    }
    std::shared_ptr<TEffect> pass = mState.GetCurrentEffect();
    if (!pass)
    {
        // Only 3D code before the first 2D block can get here; there is nothing to draw with.
        if (!mState.noEffectLogged)
            LogLine(indexed ? "DrawIndexedVertices called with no current effect"
                            : "DrawVertices called with no current effect");
        // Never cleared here, so the message appears once for the state's whole life.
        mState.noEffectLogged = true;
        return;
    }
    if (pass->NeedsFlush())
    {
        mState.FlushDrawCache();
    }
    // Evaluated once, for the first pass; a multi-pass effect is never plain, so its deferred
    // viewport is applied here.
    PrepareArea(type, vertices, pass);
    // A draw is one sprite however many passes its effect takes; into a texture it is none of the frame's.
    if (!mState.inRenderTarget && pass->GetPassTexture()) ++mState.frameSprites;
    while (pass)
    {
        // May flush the cache when the pass's texture starts a new batch.
        TTexturePtr texture = mState.ResolveTexture(pass->GetPassTexture());
        mDevice->SetTexture(texture);
        // True means the pass set up batchable state and the geometry goes into the cache; false
        // means the pass draws it itself.
        if (pass->Apply(mDevice.get(), &mState))
        {
            if (indexed)
            {
                mState.drawCache->AddIndexed(type, vertices, indices, indexCount);
            }
            else
            {
                mState.drawCache->Add(type, vertices);
            }
        }
        else
        {
            pass->Draw(&mState, type, vertices, indexed ? indices : nullptr, indexed ? indexCount : 0);
        }
        std::shared_ptr<TEffect> next = pass->GetNextPass();
        if (!next)
        {
            break;
        }
        // Queued geometry from this pass is drawn before the next pass changes state.
        mState.FlushDrawCache();
        pass = std::move(next);
    }
    // Reset so the window offset reaches no later draw that skips PrepareArea.
    mState.drawCache->SetOffset(0.0f, 0.0f);
}

void TRenderer::FillRect(const TRect& rect, const TColor& colour, TTexturePtr target)
{
    ApplyDeferredArea();
    mState.FlushDrawCache();
    // BeginRenderTarget refuses inside a frame, so this branch works only outside one.
    if (target && target->IsRenderTarget())
    {
        const int32_t w = target->GetWidth();
        const int32_t h = target->GetHeight();
        // Viewport and clip sized to the target, so the recursive fill clips to the texture's
        // pixels; both are popped whether or not the target began.
        PushViewport(TRect(0, 0, w, h));
        PushClipRect(TRect(0, 0, w, h));
        if (BeginRenderTarget(target))
        {
            FillRect(rect, colour, nullptr);
            EndRenderTarget();
        }
        else
        {
            LogLine(
                "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
        }
        PopClipRect();
        PopViewport();
        return;
    }
    if (target)
    {
        // Fills the texture's own pixels; the 2D projection is marked stale afterwards, as on the
        // screen path.
        mDevice->FillRect(rect.left, rect.top, rect.right, rect.bottom, colour, target);
        mState.projection2dSet = false;
        return;
    }
    // Viewport coordinates to screen pixels, limited to the viewport; 64-bit so that extreme
    // rectangles cannot overflow before the viewport bounds them.
    const TRect viewport = GetViewport();
    // Example: viewport (100, 50, 400, 300) and rectangle (-20, 10, 500, 60) give (100, 60, 400,
    // 110).
    int64_t left = std::max<int64_t>(int64_t(rect.left) + viewport.left, viewport.left);
    int64_t top = std::max<int64_t>(int64_t(rect.top) + viewport.top, viewport.top);
    int64_t right = std::min<int64_t>(int64_t(rect.right) + viewport.left, viewport.right);
    int64_t bottom = std::min<int64_t>(int64_t(rect.bottom) + viewport.top, viewport.bottom);
    // A rectangle wholly off the screen is dropped before the clamp.
    if (left > mState.width || top > mState.height || right < 0 || bottom < 0)
    {
        return;
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, mState.width);
    bottom = std::min<int64_t>(bottom, mState.height);
    mDevice->FillRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom), colour, nullptr);
    mState.projection2dSet = false;
}

// ---------------------------------------------------------------------------------------------
// Settings, queries, statistics.

void TRenderer::OnSettingChanged(str key, str value)
{
    // Rebuilds the cache's buffers and is not passed to the device.
    if (key == str("initcache"))
    {
        mState.drawCache->InitBuffers();
        return;
    }
    if (key == str("width"))
    {
        mState.width = value.ToInt();
    }
    else if (key == str("height"))
    {
        mState.height = value.ToInt();
    }
    // Width and height are also passed on, after being stored.
    mDevice->OnSettingChanged(key, value);
}

str TRenderer::GetInfo(const str& name)
{
    return mDevice->GetInfo(name);
}

void TRenderer::ToggleDebugInfo()
{
    mState.overlayOn = !mState.overlayOn;
}

bool TRenderer::IsDebugInfoOn() const
{
    return mState.overlayOn;
}

TColor TRenderer::GetSceneAmbient() const
{
    return mState.sceneState.ambient;
}

void TRenderer::SetCaptureTexture(const TTexturePtr& texture)
{
    if (!texture)
    {
        mState.captureTexture.reset();
        return;
    }
    // The screen's size, unless a root window link supplies its own rectangle.
    TRect root(0, 0, mState.width, mState.height);
    if (TRootWindowLink* window = GetRootWindowLink())
    {
        root = window->GetRootRect();
    }
    // Only a texture with pixels of its own can take the back buffer: no region, no animation.
    const bool surface = !texture->IsProxy() && dynamic_cast<TFrameTextureSource*>(texture.get()) == nullptr;
    // A texture that fails the test is ignored and any earlier capture texture stays.
    if (surface && texture->GetWidth() == root.Width() && texture->GetHeight() == root.Height())
    {
        mState.captureTexture = texture;
    }
}

TTexturePtr TRenderer::GetCaptureTexture()
{
    return mState.captureTexture;
}

float TRenderer::GetFramesPerSecond() const
{
    return mState.framesPerSecond;
}

float TRenderer::GetAverageThrash() const
{
    return mState.averageThrash;
}

uint32_t TRenderer::GetMaximumThrash() const
{
    return mState.maximumThrash;
}

uint32_t TRenderer::GetLastFrameTime() const
{
    return mState.lastFrameTime;
}

int32_t TRenderer::GetFrameSprites() const
{
    return mState.lastFrameSprites;
}

const str& TRenderer::GetOverlayText() const
{
    return mOverlayString;
}

TMutex& TRenderer::GetMutex()
{
    return mState.mutex;
}

TRendererState& TRenderer::GetState()
{
    return mState;
}

TRendererImpl* TRenderer::GetImpl()
{
    return mDevice.get();
}

TDrawCache* TRenderer::GetDrawCache()
{
    return mState.drawCache.get();
}

str TRenderer::MakeOverlayText() const
{
    const str cheat(GetSetting("cheatmode").ToInt() != 0 ? "CHEAT" : "");
    // Memory and thrash are shown in kB: the shift by 10 divides by 1024, so 3,145,728 bytes show
    // as 3072.
    return FormatMany(kOverlayPattern, kEngineVersion[0], kEngineVersion[1], kEngineVersion[2],
                      kEngineVersion[3], cheat, double(mState.framesPerSecond), mState.lastFrameTime,
                      mState.lastFrameSprites, int32_t(GetMemoryInUse() / 1024),
                      double(mState.averageThrash * (1.0f / 1024.0f)), int32_t(GetPeakMemory() / 1024),
                      mState.maximumThrash >> 10);
}

void TRenderer::DrawOverlay()
{
    // Created once, lazily, and kept in the state until the state's destructor releases it.
    if (!mState.overlayText)
    {
        mState.overlayText = CreateTextLayout(str(), 512, 512, 0, str(), 16, TColor(1.0f, 0.0f, 0.0f, 1.0f));
    }
    mOverlayString = MakeOverlayText();
    // If a 2D block is already open, Begin2d returns false and the scope does not end the caller's
    // block.
    TBegin2dScope scope(Begin2d());
    FillRect(TRect(0, 0, 320, 64), TColor(0.0f, 0.0f, 0.0f, 0.0f));
    mState.overlayText->SetText(mOverlayString);
    mState.overlayText->Draw(0.0f, 0.0f, 512, 1.0f, 1.0f, 0, 0);
}

TMutex* TRenderer::THooks::GetRendererMutex()
{
    return &mRenderer.mState.mutex;
}

str TRenderer::THooks::GetInfo(const str& name)
{
    return mRenderer.GetInfo(name);
}

bool TRenderer::THooks::IsDeviceUsable()
{
    // False once the device has been released.
    return mRenderer.mDevice != nullptr && mRenderer.mDevice->IsDeviceUsable();
}

// ---------------------------------------------------------------------------------------------

TBegin2dScope::~TBegin2dScope()
{
    if (began)
    {
        // Never creates a renderer just to end a block.
        if (TRenderer* renderer = TRenderer::InstanceIfAny())
        {
            renderer->End2d();
        }
    }
    // Cleared so the scope's End2d call happens at most once.
    began = false;
}

} // namespace KV50
