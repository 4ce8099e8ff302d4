// The renderer front on the recording device: drawing states and their misuse lines, frames,
// render targets, 2D and 3D blocks, the clip and viewport stacks, texture resolution, the draw
// calls, FillRect's clipping, the statistics rings and the overlay.

#include "render/renderer.h"

#include "core/settings.h"
#include "core/time_source.h"
#include "render/draw_cache.h"
#include "render/effect.h"
#include "render/root_window_link.h"
#include "render/texture_tracker.h"
#include "render/vertex_array.h"

#include "device_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>

namespace KV50::test
{
namespace
{

std::vector<std::string> NewLines(const TLogCatcher& log, size_t before)
{
    auto lines = log.Lines();
    return std::vector<std::string>(lines.begin() + std::min(before, lines.size()), lines.end());
}

// The renderer on a recording device of 800 x 600 whose device was created and reset, with the
// frame loop's base viewport and clip rectangle pushed.
class RendererTest : public testing::Test
{
protected:
    // "virtualvram" is set to 0 before the renderer is built, so no texture budget carries over
    // from another test. The platform link is pointed at the recording device before Make hands
    // that link to the renderer.
    void SetUp() override
    {
        SetSetting("virtualvram", "0");
        platform.device = &device;
        Make();
    }

    // Destroys the singleton, then clears every global link a test may install: the platform, the
    // root window and the text layout factory. None of them then reaches into the next test.
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        SetRootWindowLink(nullptr);
        SetTextLayoutFactory(nullptr);
    }

    // Rebuilds the singleton from nothing and takes it through creation and a full reset in that
    // order, then feeds it the cache and screen-size settings. Passing withBase = false leaves
    // both stacks empty for the tests of empty-stack behaviour. The recorded calls are cleared
    // last, so every test counts only its own device calls.
    void Make(bool withBase = true)
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(&platform);
        renderer = TRenderer::Instance();
        TRendererImpl* impl = renderer->GetImpl();
        impl->SetScreenSize(800, 600);
        impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
        impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
        renderer->OnSettingChanged("initcache", "1");
        renderer->OnSettingChanged("width", "800");
        renderer->OnSettingChanged("height", "600");
        if (withBase)
        {
            renderer->PushViewport(TRect(0, 0, 800, 600));
            renderer->PushClipRect(TRect(0, 0, 800, 600));
        }
        device.ClearCalls();
    }

    // A format-2 quad drawn as a fan with the default effect and the texture.
    void DrawQuad(const TTexturePtr& texture = nullptr, float x = 0.0f, float y = 0.0f)
    {
        // A null texture gives an untextured quad. The texture is set on the default effect and
        // not passed with the vertices, so the next draw resolves it.
        renderer->GetDefaultEffect()->SetTexture(texture);
        // An 8 x 8 white quad at (x, y) with UVs spanning the whole texture, listed in fan order:
        // top-left, top-right, bottom-right, bottom-left.
        TColourVertex v[4] = {{x, y, 0.1f, TColor32(0xFFFFFFFFu), 0, 0},
                              {x + 8, y, 0.1f, TColor32(0xFFFFFFFFu), 1, 0},
                              {x + 8, y + 8, 0.1f, TColor32(0xFFFFFFFFu), 1, 1},
                              {x, y + 8, 0.1f, TColor32(0xFFFFFFFFu), 0, 1}};
        TVertexArray array;
        array.InitFormat2(v, 4);
        // The fan is batched as a triangle list of two triangles. Ten of these quads flush as one
        // draw of 20 primitives in FrameHoldsTheMutexAndDrawsTheLastBatchAtItsEnd.
        renderer->DrawVertices(kPrimTriangleFan, &array);
    }

    // Both primitive calls are counted, so a flush is seen whichever of the two the draw cache or
    // an effect uses.
    size_t Draws() const
    {
        return device.CountCalls("DrawPrimitiveUP") + device.CountCalls("DrawIndexedPrimitiveUP");
    }

    // args[0] of each recorded SetTransform is the transform state. Only calls for the given state
    // are counted.
    size_t TransformsSent(TDevTransformState state) const
    {
        size_t count = 0;
        for (auto& call : device.CallsNamed("SetTransform"))
        {
            count += uint32_t(call.args[0]) == uint32_t(state) ? 1 : 0;
        }
        return count;
    }

    // Corners (left, top, right, bottom) of the last drawn fan, in screen pixels.
    TRect LastFillInScreen() const
    {
        // Reads the first four vertices of the last draw as TColourVertex. In fan order v[0] is
        // the top-left corner and v[2] the bottom-right. If fewer bytes were drawn, the zeroed
        // vertices give just the viewport origin.
        auto bytes = device.LastDrawVertices();
        TColourVertex v[4] = {};
        if (bytes.size() >= sizeof(v))
        {
            std::memcpy(v, bytes.data(), sizeof(v));
        }
        // Vertex positions are relative to the viewport, so its origin is added to get screen
        // pixels. For example, a vertex at (0, 0) in viewport (100, 100, 300, 300) lands on (100,
        // 100).
        TRect viewport = renderer->GetViewport();
        return TRect(int32_t(v[0].x) + viewport.left, int32_t(v[0].y) + viewport.top,
                     int32_t(v[2].x) + viewport.left, int32_t(v[2].y) + viewport.top);
    }

    // A fake texture backed by a device texture of the same size made on the recording device. A
    // fake without one is refused by BeginRenderTarget, as
    // RenderTargetThatCannotBeginLeavesTheRendererIdle shows.
    std::shared_ptr<TFakeTexture> RenderTargetTexture(int32_t w, int32_t h)
    {
        auto texture = std::make_shared<TFakeTexture>(w, h);
        texture->MakeDeviceTexture(device, w, h, true);
        return texture;
    }

    TLogCatcher log;
    // A virtual clock that starts at 1000 ms. The statistics tests set or advance it to place
    // frame ends exactly.
    TVirtualTimeSource time{1000};
    // Installs the virtual clock for the fixture's lifetime. It is declared after time, so it is
    // built after the clock and destroyed before it.
    TScopedTimeSource timeScope{time};
    // Its 800 x 600 matches the screen size Make gives the renderer, so the base viewport and clip
    // rectangle cover the whole back buffer.
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    // Not owned here: it points at the singleton, which Make and TearDown destroy.
    TRenderer* renderer = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Drawing states.

enum class Start
{
    // No frame is open.
    Idle,
    Frame,
    Frame2d,
    Frame3d,
    // The block was left open when the frame ended.
    After2d,
    After3d,
    // ... and the next frame began.
    Next2d,
};

// Each case rebuilds the renderer, brings it to its starting state and clears the device calls. It
// then runs one call and requires both the expected answer and exactly one new log line: the
// misuse is reported once and undone by nothing else.
TEST_F(RendererTest, EveryMisuseLogsItsOneLineAndChangesNothing)
{
    // One misuse: the starting state, the call, the single log line it must produce and the value
    // the call's check must return.
    struct Case
    {
        const char* what;
        Start setup;
        // Performs the call and answers what the case checks (a result or a flag afterwards).
        std::function<bool()> action;
        // The one log line the call must add, compared whole.
        const char* line;
        bool expected;
    };
    auto begin2d = [this] { return renderer->Begin2d(); };
    auto begin3d = [this] { return renderer->Begin3d(); };
    // Returns IsIn2d after the call. false means the 2D flag is clear, even in the After2d case
    // where End2d logs an error.
    auto end2d = [this]
    {
        renderer->End2d();
        return renderer->IsIn2d();
    };
    auto end3d = [this]
    {
        renderer->End3d();
        return renderer->IsIn3d();
    };
    // True if the quad was batched or reached the device. The expected false means the draw was
    // refused entirely.
    auto draw = [this]
    {
        DrawQuad();
        return renderer->GetDrawCache()->IsPending() || Draws() != 0;
    };
    auto drawIndexed = [this]
    {
        TColourVertex v[3] = {};
        uint16_t indices[3] = {0, 1, 2};
        TVertexArray array;
        array.InitFormat2(v, 3);
        renderer->DrawIndexedVertices(kPrimTriangleList, &array, indices, 3);
        return renderer->GetDrawCache()->IsPending() || Draws() != 0;
    };
    // True when the viewport and clip stacks and the viewport are back to the base entries. The
    // frame case expects this even though FillRect could not begin its render target.
    auto fillTarget = [this]
    {
        auto target = RenderTargetTexture(32, 32);
        renderer->FillRect(TRect(0, 0, 8, 8), TColor(1, 0, 0, 1), target);
        return renderer->GetState().viewportStack.size() == 1 && renderer->GetState().clipStack.size() == 1 &&
               renderer->GetViewport() == TRect(0, 0, 800, 600);
    };

    // Message lines shared by several cases. The Begin lines name both block kinds that may
    // enclose them.
    const char* const outside2d = "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!";
    const char* const outside3d = "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!";
    const char* const notIn2d = "End2d called when not in Begin2d state";
    const char* const notIn3d = "End3d called when not in Begin3d state";
    const char* const drawMsg = "DrawVertices called when not in Begin2d or Begin3d state";
    const char* const drawIndexedMsg = "DrawIndexedVertices called when not in Begin2d or Begin3d state";

    // The Next2d case shows that BeginDraw does not clear a 2D flag left set by the previous
    // frame.
    const Case cases[] = {
        {"Begin2d idle", Start::Idle, begin2d, outside2d, false},
        {"Begin2d in 2D", Start::Frame2d, begin2d, "Begin2d called when already in Begin2d state", false},
        {"Begin2d in 3D", Start::Frame3d, begin2d, "Begin2d called when already in Begin3d state", false},
        {"Begin2d after a frame left 2D open", Start::Next2d, begin2d,
         "Begin2d called when already in Begin2d state", false},
        {"Begin3d idle", Start::Idle, begin3d, outside3d, false},
        {"Begin3d in 2D", Start::Frame2d, begin3d, "Begin3d called when already in Begin2d state", false},
        {"Begin3d in 3D", Start::Frame3d, begin3d, "Begin3d called when already in Begin3d state", false},
        {"End2d idle", Start::Idle, end2d, notIn2d, false},
        {"End2d in frame", Start::Frame, end2d, notIn2d, false},
        {"End2d in 3D", Start::Frame3d, end2d, notIn2d, false},
        {"End2d after EndDraw leaves 2D", Start::After2d, end2d,
         "ERROR: Calling End2d after EndDraw or EndRenderTarget!", false},
        {"End3d idle", Start::Idle, end3d, notIn3d, false},
        {"End3d in frame", Start::Frame, end3d, notIn3d, false},
        {"End3d in 2D", Start::Frame2d, end3d, notIn3d, false},
        {"End3d after EndDraw leaves 3D", Start::After3d, end3d,
         "Calling End3d after EndDraw or EndRenderTarget!", false},
        {"DrawVertices idle", Start::Idle, draw, drawMsg, false},
        {"DrawVertices in frame", Start::Frame, draw, drawMsg, false},
        {"DrawIndexedVertices idle", Start::Idle, drawIndexed, drawIndexedMsg, false},
        {"DrawIndexedVertices in frame", Start::Frame, drawIndexed, drawIndexedMsg, false},
        {"FillRect into a target in a frame", Start::Frame, fillTarget,
         "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed", true},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh renderer per case, so no flag, stack entry or log-once state from an earlier
        // case affects this one.
        Make();
        switch (c.setup)
        {
        case Start::Idle:
            break;
        case Start::Frame:
            ASSERT_TRUE(renderer->BeginDraw());
            break;
        case Start::Frame2d:
            ASSERT_TRUE(renderer->BeginDraw());
            ASSERT_TRUE(renderer->Begin2d());
            break;
        case Start::Frame3d:
            ASSERT_TRUE(renderer->BeginDraw());
            ASSERT_TRUE(renderer->Begin3d());
            break;
        // These three open a block and end the frame without closing it. Next2d then opens a
        // second frame so Begin2d meets the stale flag inside a frame.
        case Start::After2d:
        case Start::After3d:
        case Start::Next2d:
            ASSERT_TRUE(renderer->BeginDraw());
            ASSERT_TRUE(c.setup == Start::After3d ? renderer->Begin3d() : renderer->Begin2d());
            renderer->EndDraw();
            if (c.setup == Start::Next2d)
            {
                ASSERT_TRUE(renderer->BeginDraw());
            }
            break;
        }
        // Setup calls are cleared so the draw and draw-indexed checks see only what the action
        // sent.
        device.ClearCalls();
        size_t before = log.Lines().size();
        EXPECT_EQ(c.action(), c.expected);
        // The vector comparison fails on a missing line as well as on an extra one.
        EXPECT_EQ(NewLines(log, before), std::vector<std::string>{c.line});
        // Closes any frame the setup or action left open before the next case rebuilds the
        // renderer.
        if (renderer->IsDrawing())
        {
            renderer->EndDraw();
        }
    }
}

// The refusals here and EndDraw's unchecked flags produce no log line at all, unlike the misuses
// in the previous test.
TEST_F(RendererTest, CallsThatAreRefusedOrUncheckedLogNothing)
{
    size_t before = log.Lines().size();

    // A render target can only begin outside a frame.
    ASSERT_TRUE(renderer->BeginDraw());
    auto target = RenderTargetTexture(16, 16);
    // Refused inside a frame. No GetRenderTarget call follows, so the refusal comes before the
    // device is asked for its current target.
    EXPECT_FALSE(renderer->BeginRenderTarget(target));
    EXPECT_EQ(device.CountCalls("GetRenderTarget"), 0u);
    EXPECT_TRUE(renderer->IsDrawingToScreen());

    // SetEffect inside a 2D block changes nothing.
    ASSERT_TRUE(renderer->Begin2d());
    auto other = std::make_shared<TBasicEffect>();
    // Refused silently: in a 2D block the default effect stays current.
    renderer->SetEffect(other);
    EXPECT_EQ(renderer->GetEffect(), std::static_pointer_cast<TEffect>(renderer->GetDefaultEffect()));

    // EndDraw looks at no flag: the 2D flag survives the frame.
    EXPECT_TRUE(renderer->EndDraw());
    EXPECT_TRUE(renderer->IsIn2d());
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(NewLines(log, before), std::vector<std::string>{});

    // A second EndDraw answers that no frame was open and leaves the mutex alone.
    EXPECT_FALSE(renderer->EndDraw());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Frames and render targets.

TEST_F(RendererTest, FrameHoldsTheMutexAndDrawsTheLastBatchAtItsEnd)
{
    // A frame holds the renderer mutex exactly once, on this thread, and begins the device scene.
    ASSERT_TRUE(renderer->BeginDraw());
    EXPECT_TRUE(renderer->IsDrawing());
    EXPECT_TRUE(renderer->GetMutex().IsHeldByCurrentThread());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 1);
    EXPECT_TRUE(device.InScene());

    ASSERT_TRUE(renderer->Begin2d());
    // Ten untextured quads with the same effect go into one batch.
    for (int i = 0; i < 10; ++i)
    {
        DrawQuad(nullptr, float(i * 10), 0.0f);
    }
    renderer->End2d();
    // End2d only clears the block. The batch stays pending until something flushes it.
    EXPECT_EQ(Draws(), 0u) << "End2d draws nothing";

    // EndDraw flushes the batch before ending the scene: one indexed triangle list of 10 quads x 2
    // = 20 primitives (args[3]). It then releases the mutex.
    EXPECT_TRUE(renderer->EndDraw());
    auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], double(kPrimTriangleList));
    EXPECT_EQ(draws[0].args[3], 20.0);
    EXPECT_FALSE(device.InScene());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    EXPECT_FALSE(renderer->IsDrawing());
}

TEST_F(RendererTest, FailedFrameLeavesTheRendererIdleAndTheMutexFree)
{
    // Device loss makes BeginScene fail, so BeginDraw answers false, logs once and releases the
    // mutex it took. The later Begin2d then counts as outside any block.
    device.SimulateDeviceLoss();
    EXPECT_FALSE(renderer->BeginDraw());
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    EXPECT_EQ(log.Count("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"), 1u);
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_EQ(log.Count("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"), 1u);
}

TEST_F(RendererTest, RenderTargetBlockDrawsIntoTheTextureAndRestoresTheScreen)
{
    auto target = RenderTargetTexture(64, 32);
    auto effect = std::make_shared<TBasicEffect>();
    // Kept so the tests can check that the device's target is switched and then put back.
    TDeviceSurfacePtr backBuffer = device.CurrentRenderTarget();

    // With an effect given, the block makes it current. The viewport becomes the texture's size,
    // 64 x 32.
    ASSERT_TRUE(renderer->BeginRenderTarget(target, effect));
    EXPECT_TRUE(renderer->IsDrawing());
    EXPECT_FALSE(renderer->IsDrawingToScreen());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 1);
    EXPECT_NE(device.CurrentRenderTarget(), backBuffer);
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 64, 32));
    EXPECT_EQ(renderer->GetEffect(), std::static_pointer_cast<TEffect>(effect));
    // The last Clear clears only the depth buffer (flags in args[1]) to a depth of 1.0 (args[3]).
    auto clears = device.CallsNamed("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(uint32_t(clears.back().args[1]), uint32_t(CLEAR_ZBUFFER));
    EXPECT_EQ(clears.back().args[3], 1.0);

    // A second target cannot begin inside the first.
    EXPECT_FALSE(renderer->BeginRenderTarget(target));

    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad();
    renderer->End2d();
    // EndRenderTarget flushes the target's batch while the texture is still the device target. It
    // then restores the back buffer and pops the target's viewport, so one base entry remains.
    renderer->EndRenderTarget();
    EXPECT_EQ(Draws(), 1u) << "the target's batch is drawn before the switch back";
    EXPECT_EQ(device.CurrentRenderTarget(), backBuffer);
    EXPECT_TRUE(renderer->IsDrawingToScreen());
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 1u);
}

TEST_F(RendererTest, RenderTargetBeforeTheFirstFrameGivesTheScreenItsWholeViewportBack)
{
    // The vector drawer calibrates into a target when the display mode is set, before the frame
    // loop has pushed the base viewport.
    Make(false);
    // Make(false) leaves the stack empty. GetViewport still reports a viewport, which is captured
    // and expected back afterwards.
    ASSERT_TRUE(renderer->GetState().viewportStack.empty());
    const TRect screen = renderer->GetViewport();
    auto target = RenderTargetTexture(64, 32);

    ASSERT_TRUE(renderer->BeginRenderTarget(target));
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 64, 32));
    renderer->EndRenderTarget();
    EXPECT_EQ(renderer->GetViewport(), screen);
    // The target's viewport was pushed and popped again, leaving no entry behind.
    EXPECT_TRUE(renderer->GetState().viewportStack.empty());

    // The same when the target cannot begin its scene.
    device.FailNext("BeginScene", DEV_E_FAIL);
    EXPECT_FALSE(renderer->BeginRenderTarget(target));
    EXPECT_EQ(renderer->GetViewport(), screen);
    EXPECT_TRUE(renderer->GetState().viewportStack.empty());
}

TEST_F(RendererTest, RenderTargetThatCannotBeginLeavesTheRendererIdle)
{
    // No device texture is made, so this texture cannot become a render target.
    auto plain = std::make_shared<TFakeTexture>(16, 16);
    EXPECT_FALSE(renderer->BeginRenderTarget(plain));
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_TRUE(renderer->IsDrawingToScreen());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    // The depth clear runs in both outcomes.
    EXPECT_EQ(device.CountCalls("Clear"), 1u);
}

TEST_F(RendererTest, RenderTargetWhoseSceneFailsPutsTheScreenBack)
{
    auto target = RenderTargetTexture(64, 32);
    TDeviceSurfacePtr backBuffer = device.CurrentRenderTarget();
    // The switch to the target happens before the scene fails. The failure path must restore the
    // back buffer, the viewport stack and the mutex, which the lines below check.
    device.FailNext("BeginScene", DEVERR_INVALIDCALL);
    EXPECT_FALSE(renderer->BeginRenderTarget(target));
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_TRUE(renderer->IsDrawingToScreen());
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    EXPECT_EQ(device.CurrentRenderTarget(), backBuffer);
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 1u);

    // The next frame draws to the screen as usual.
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad();
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(device.CurrentRenderTarget(), backBuffer);
}

TEST_F(RendererTest, LeavingARenderTargetGivesTheScreenViewportItsLetterboxOffset)
{
    // The platform's letterbox offset is added to the device viewport's origin on the screen. The
    // renderer's own viewport stays at (0, 0).
    platform.letterbox = TScreenPoint{10, 6};
    renderer->PushViewport(TRect(0, 0, 700, 500));
    auto viewportOrigin = [&]
    {
        TDevViewport viewport;
        device.GetViewport(&viewport);
        return std::make_pair(viewport.X, viewport.Y);
    };
    // The push sets the device viewport at (10, 6) while the renderer's rectangle starts at (0,
    // 0).
    ASSERT_EQ(viewportOrigin(), std::make_pair(10u, 6u));

    auto target = RenderTargetTexture(64, 32);
    ASSERT_TRUE(renderer->BeginRenderTarget(target));
    EXPECT_EQ(viewportOrigin(), std::make_pair(0u, 0u)) << "no offset inside a texture";
    renderer->EndRenderTarget();
    EXPECT_EQ(viewportOrigin(), std::make_pair(10u, 6u));

    // The failed begin also leaves the offset device viewport in place.
    device.FailNext("BeginScene", DEVERR_INVALIDCALL);
    EXPECT_FALSE(renderer->BeginRenderTarget(target));
    EXPECT_EQ(viewportOrigin(), std::make_pair(10u, 6u));
}

TEST_F(RendererTest, FillRectIntoARenderTargetOutsideAFrame)
{
    auto target = RenderTargetTexture(32, 32);
    // Outside a frame, FillRect into a device-backed texture opens its own render target block,
    // draws one quad and closes it. No frame, extra stack entry or mutex lock is left behind.
    renderer->FillRect(TRect(4, 4, 12, 12), TColor(1, 0, 0, 1), target);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 1u);
    EXPECT_EQ(renderer->GetState().clipStack.size(), 1u);
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetMutex().GetLockCount(), 0);
    EXPECT_FALSE(log.Contains("Attempt to draw"));
}

// ---------------------------------------------------------------------------------------------
// 2D and 3D blocks.

TEST_F(RendererTest, Begin2dSetsTheDefaultEffectUpForTwoDimensions)
{
    // Every state is first set to a value Begin2d must change. Each expectation below then shows a
    // reset rather than a default.
    auto effect = renderer->GetDefaultEffect();
    auto texture = std::make_shared<TFakeTexture>(4, 4);
    effect->SetTexture(texture);
    effect->SetBlendMode(kBlendReplace);
    effect->SetColourWrite(false);
    effect->SetAlphaWrite(false);
    effect->SetAddressModes(2, 1);
    effect->SetFilter(0);
    effect->SetDepthTest(true);
    effect->SetDepthWrite(true);
    effect->SetCullMode(kCullClockwise);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Begin2d makes the default effect current and sets normal blending, alpha test, both writes,
    // address modes 0, filter 1, no depth test or write and no culling. Its texture is kept.
    EXPECT_EQ(renderer->GetEffect(), std::static_pointer_cast<TEffect>(effect));
    EXPECT_EQ(effect->GetBlendMode(), kBlendNormal);
    EXPECT_TRUE(effect->GetAlphaTest());
    EXPECT_TRUE(effect->GetColourWrite());
    EXPECT_TRUE(effect->GetAlphaWrite());
    EXPECT_EQ(effect->GetAddressU(), 0);
    EXPECT_EQ(effect->GetAddressV(), 0);
    EXPECT_EQ(effect->GetFilter(), 1);
    EXPECT_FALSE(effect->GetDepthTest());
    EXPECT_FALSE(effect->GetDepthWrite());
    EXPECT_EQ(effect->GetCullMode(), kCullNone);
    EXPECT_EQ(effect->GetTexture(), std::static_pointer_cast<TTexture>(texture)) << "the texture stays";
    renderer->End2d();
    renderer->EndDraw();
}

TEST_F(RendererTest, ConsecutiveTwoDimensionalBlocksSetTheirTransformsOnce)
{
    ASSERT_TRUE(renderer->BeginDraw());
    // The first 2D block of the frame sends each of the three transforms once.
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_EQ(TransformsSent(TS_VIEW), 1u);
    EXPECT_EQ(TransformsSent(TS_WORLD), 1u);
    EXPECT_EQ(TransformsSent(TS_PROJECTION), 1u);
    renderer->End2d();

    // A second block with nothing changed sends no transform and no render state: Begin2d only
    // sends what differs from what was last set.
    device.ClearCalls();
    ASSERT_TRUE(renderer->Begin2d());
    renderer->End2d();
    EXPECT_EQ(device.CountCalls("SetTransform"), 0u);
    EXPECT_EQ(device.CountCalls("SetRenderState"), 0u);

    // A view changed inside a block is reset at its end and set again by the next block.
    ASSERT_TRUE(renderer->Begin2d());
    device.ClearCalls();
    // SetViewMatrix sends the view once and End2d sends the identity back, hence two. The next
    // block resends only the view, because world and projection were untouched.
    renderer->SetViewMatrix(TMat4::Translation(5, 0, 0));
    renderer->End2d();
    EXPECT_EQ(TransformsSent(TS_VIEW), 2u);
    TMat4 view;
    renderer->GetViewMatrix(view);
    EXPECT_EQ(view, kIdentityMat4);
    device.ClearCalls();
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_EQ(TransformsSent(TS_VIEW), 1u);
    EXPECT_EQ(TransformsSent(TS_WORLD), 0u);
    EXPECT_EQ(TransformsSent(TS_PROJECTION), 0u);
    renderer->End2d();

    // A 3D block resets all three and the device's 2D states.
    ASSERT_TRUE(renderer->Begin3d());
    auto effect3d = std::make_shared<TBasicEffect>();
    renderer->SetEffect(effect3d);
    EXPECT_EQ(renderer->GetEffect(), std::static_pointer_cast<TEffect>(effect3d));
    renderer->SetProjectionMatrix(TMat4::Scaling(2, 2, 1));
    renderer->End3d();
    device.ClearCalls();
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_EQ(TransformsSent(TS_VIEW), 1u);
    EXPECT_EQ(TransformsSent(TS_WORLD), 1u);
    EXPECT_EQ(TransformsSent(TS_PROJECTION), 1u);
    // Starts at 1, so reading 0 shows the device holds specular switched off.
    uint32_t specular = 1;
    device.GetRenderState(RS_SPECULARENABLE, &specular);
    EXPECT_EQ(specular, 0u);
    renderer->End2d();
    renderer->EndDraw();
}

TEST_F(RendererTest, Begin2dScopeEndsTheBlockItBegan)
{
    ASSERT_TRUE(renderer->BeginDraw());
    {
        // The scope holds Begin2d's answer and ends the block when it goes out of scope, but only
        // if the block began.
        TBegin2dScope scope(renderer->Begin2d());
        EXPECT_TRUE(renderer->IsIn2d());
        // The refused Begin2d gives began false, so this scope calls no End2d on destruction and
        // logs nothing. Being destroyed first, it also leaves the outer block open for the other
        // scope to close.
        TBegin2dScope refused(renderer->Begin2d());
        EXPECT_FALSE(refused.began);
    }
    EXPECT_FALSE(renderer->IsIn2d());
    EXPECT_EQ(log.Count("End2d called when not in Begin2d state"), 0u);
    renderer->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Clip rectangles and viewports.

TEST_F(RendererTest, EmptyStacksAndTheirBottomEntries)
{
    // With empty stacks GetClipRect answers an all-zero rectangle.
    Make(false);
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 0, 0));
    // On an empty stack SetClipRect leaves one entry. PopClipRect never removes the bottom one.
    renderer->SetClipRect(TRect(0, 0, 800, 600));
    renderer->PopClipRect();
    EXPECT_EQ(renderer->GetState().clipStack.size(), 1u);
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 800, 600));

    renderer->SetViewport(TRect(0, 0, 800, 600));
    device.ClearCalls();
    // Popping the bottom viewport neither removes it nor sends a SetViewport.
    renderer->PopViewport();
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 1u);
    EXPECT_EQ(device.CountCalls("SetViewport"), 0u);
}

TEST_F(RendererTest, ClipStackFlushesOnRealChangesAndAppliesTheScissor)
{
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad();

    // The same rectangle again: applied, nothing drawn early.
    renderer->SetClipRect(TRect(0, 0, 800, 600));
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(device.CountCalls("SetScissorRect"), 1u);

    // A different rectangle flushes the pending quad first, so it is drawn under the old clip. The
    // scissor is then set to the new rectangle and switched on.
    renderer->PushClipRect(TRect(10, 20, 110, 220));
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(renderer->GetClipRect(), TRect(10, 20, 110, 220));
    TDevRect scissor{};
    device.GetScissorRect(&scissor);
    EXPECT_EQ(scissor.left, 10);
    EXPECT_EQ(scissor.bottom, 220);
    uint32_t on = 0;
    device.GetRenderState(RS_SCISSORTESTENABLE, &on);
    EXPECT_EQ(on, 1u);

    DrawQuad();
    // SetClipRect replaces the top entry in place, so the stack stays at two, and a change
    // flushes.
    renderer->SetClipRect(TRect(10, 20, 110, 200));
    EXPECT_EQ(Draws(), 2u);
    EXPECT_EQ(renderer->GetState().clipStack.size(), 2u);

    DrawQuad();
    // Popping back to the full-screen bottom entry flushes and leaves the scissor test off.
    renderer->PopClipRect();
    EXPECT_EQ(Draws(), 3u);
    device.GetRenderState(RS_SCISSORTESTENABLE, &on);
    EXPECT_EQ(on, 0u);
    renderer->End2d();
    renderer->EndDraw();
}

TEST_F(RendererTest, ViewportStackPushesTheDevicesViewportAndFlushesOnlyOnChange)
{
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad();

    // An equal viewport is pushed but flushes nothing and keeps the 2D projection marked as set.
    renderer->PushViewport(TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 2u);
    EXPECT_EQ(Draws(), 0u) << "an equal viewport flushes nothing";
    EXPECT_TRUE(renderer->GetState().projection2dSet);

    // A different viewport flushes the pending quad and clears projection2dSet, so the next
    // Begin2d must build a projection for the new size.
    renderer->PushViewport(TRect(100, 50, 300, 250));
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(renderer->GetViewport(), TRect(100, 50, 300, 250));
    EXPECT_FALSE(renderer->GetState().projection2dSet);
    renderer->End2d();

    device.ClearCalls();
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_EQ(TransformsSent(TS_PROJECTION), 1u) << "the next block projects onto the new viewport";
    renderer->End2d();

    // Two pops undo the two pushes and leave the base entry.
    renderer->PopViewport();
    renderer->PopViewport();
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetState().viewportStack.size(), 1u);
    renderer->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Texture resolution and the draw calls.

TEST_F(RendererTest, RegionsOfOnePageShareABatchAndPlainTexturesDoNot)
{
    // A proxy region resolves to the texture in its shown field. Both regions resolve to one page,
    // so their quads can share a batch.
    auto page = std::make_shared<TFakeTexture>(256, 256);
    auto regionA = std::make_shared<TFakeTexture>(16, 16);
    auto regionB = std::make_shared<TFakeTexture>(16, 16);
    regionA->proxy = regionB->proxy = true;
    regionA->shown = regionB->shown = page;
    auto plainX = std::make_shared<TFakeTexture>(16, 16);
    auto plainY = std::make_shared<TFakeTexture>(16, 16);
    // Marked pending, so drawing with it must wait for it first.
    plainY->pending = true;

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad(regionA);
    DrawQuad(regionB);
    DrawQuad(regionA);
    EXPECT_EQ(Draws(), 0u);
    // The resolved texture is the page that batches by. The requested texture is the last one
    // asked for, regionA: 3 quads give 12 vertices.
    EXPECT_EQ(renderer->GetState().resolvedTexture, std::static_pointer_cast<TTexture>(page));
    EXPECT_EQ(renderer->GetState().requestedTexture, std::static_pointer_cast<TTexture>(regionA));
    EXPECT_EQ(renderer->GetDrawCache()->GetVertexCount(), 12);

    // plainX resolves to itself, not the page, so the regions' batch is drawn first.
    DrawQuad(plainX);
    EXPECT_EQ(Draws(), 1u);
    DrawQuad(plainX);
    EXPECT_EQ(Draws(), 1u) << "the same texture again keeps the batch";
    DrawQuad(plainY);
    // The change to plainY flushes plainX's batch and waits once for plainY. Returning to plainX
    // flushes again, and EndDraw draws the last batch: four draws in all.
    EXPECT_EQ(Draws(), 2u);
    EXPECT_EQ(plainY->waits, 1) << "a pending texture is waited for";
    DrawQuad(plainX);
    EXPECT_EQ(Draws(), 3u);
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 4u);
}

TEST_F(RendererTest, ChangedEffectFlushesBeforeTheNextDraw)
{
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    DrawQuad();
    DrawQuad();
    EXPECT_EQ(Draws(), 0u);
    // Changing a state of the current effect is enough to flush the two pending quads, 2 x 2 = 4
    // primitives, before the third is added.
    renderer->GetDefaultEffect()->SetBlendMode(kBlendAdditiveAlpha);
    DrawQuad();
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(device.CallsNamed("DrawIndexedPrimitiveUP")[0].args[3], 4.0);
    renderer->End2d();
    renderer->EndDraw();
}

// An effect that draws its geometry itself.
class TSelfDrawingEffect : public TEffect
{
public:
    // Answers false from Apply. The pass-chain test shows the renderer then hands the geometry to
    // Draw and keeps it out of the cache.
    bool Apply(TRendererImpl*, TRendererState*) override { return false; }
    void Draw(TRendererState*, int32_t kind, TVertexArray* vertices, const uint16_t* indices,
              int32_t indexCount) override
    {
        // Records the primitive kind, the vertex count (-1 for no array), whether indices came and
        // their count.
        calls.push_back(
            {kind, vertices != nullptr ? vertices->GetCount() : -1, indices != nullptr, indexCount});
    }
    struct TCall
    {
        int32_t kind;
        int32_t count;
        bool hasIndices;
        int32_t indexCount;
    };
    std::vector<TCall> calls;
};

TEST_F(RendererTest, PassChainDrawsEachPassWithItsOwnStates)
{
    // Two passes: the first pass's geometry is drawn before the second is applied.
    auto second = std::make_shared<TBasicEffect>();
    // first is opaque and chains to an additive second pass, so the two need different device
    // states.
    second->SetBlendMode(kBlendAdditiveAlpha);
    auto first = std::make_shared<TBasicEffect>();
    first->SetBlendMode(kBlendOpaque);
    first->SetNextPass(second);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetEffect(first);
    TColourVertex v[3] = {{0, 0, 0.5f, TColor32(0xFFFFFFFFu), 0, 0},
                          {1, 0, 0.5f, TColor32(0xFFFFFFFFu), 0, 0},
                          {0, 1, 0.5f, TColor32(0xFFFFFFFFu), 0, 0}};
    TVertexArray array;
    array.InitFormat1(v, 3);
    // Every pass but the last is drawn at once with its own states, here with alpha blending off.
    // The last pass's three vertices stay batched.
    renderer->DrawVertices(kPrimTriangleList, &array);
    EXPECT_EQ(Draws(), 1u);
    uint32_t blending = 1;
    device.GetRenderState(RS_ALPHABLENDENABLE, &blending);
    EXPECT_EQ(blending, 0u) << "the opaque first pass";
    EXPECT_TRUE(renderer->GetDrawCache()->IsPending()) << "the last pass stays batched";
    EXPECT_EQ(renderer->GetDrawCache()->GetVertexCount(), 3);

    // A pass that draws by itself gets the geometry and the indices; nothing reaches the cache.
    auto self = std::make_shared<TSelfDrawingEffect>();
    // Changing the effect flushes the second pass's batch, making two draws.
    renderer->SetEffect(self);
    EXPECT_EQ(Draws(), 2u) << "changing the effect flushes";
    uint16_t indices[3] = {0, 1, 2};
    renderer->DrawIndexedVertices(kPrimTriangleList, &array, indices, 3);
    renderer->DrawVertices(kPrimTriangleList, &array);
    // Both the indexed and the plain draw reach the effect's Draw. The cache stays empty and
    // EndDraw adds no device draw.
    ASSERT_EQ(self->calls.size(), 2u);
    EXPECT_EQ(self->calls[0].count, 3);
    EXPECT_TRUE(self->calls[0].hasIndices);
    EXPECT_EQ(self->calls[0].indexCount, 3);
    EXPECT_FALSE(self->calls[1].hasIndices);
    EXPECT_FALSE(renderer->GetDrawCache()->IsPending());
    renderer->End3d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 2u);
}

TEST_F(RendererTest, IndexedDrawsAreBatchedAndDrawnWithTheirIndices)
{
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    TColourVertex v[4] = {};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    TVertexArray array;
    array.InitFormat2(v, 4);
    // Two indexed draws of the same 4 vertices batch into one device call. The second copy's
    // indices are shifted by the 4 vertices already in the batch: {0,1,2,0,2,3} becomes
    // {4,5,6,4,6,7}.
    renderer->DrawIndexedVertices(kPrimTriangleList, &array, indices, 6);
    renderer->DrawIndexedVertices(kPrimTriangleList, &array, indices, 6);
    renderer->End2d();
    renderer->EndDraw();
    ASSERT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 1u);
    std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(device.LastDrawIndices(), expected);
}

TEST_F(RendererTest, DrawWithoutAnEffectOrVerticesDoesNothing)
{
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    // A null vertex array is logged and dropped.
    renderer->DrawVertices(kPrimTriangleList, nullptr);
    EXPECT_EQ(log.Count("DrawVertices called without vertices"), 1u);
    TColourVertex v[3] = {};
    TVertexArray array;
    array.InitFormat1(v, 3);
    // Begin3d leaves no effect current here, so the draw is logged and dropped.
    renderer->DrawVertices(kPrimTriangleList, &array);
    EXPECT_EQ(log.Count("DrawVertices called with no current effect"), 1u);
    // Said once: a model drawn every frame without an effect would fill the log.
    uint16_t indices[3] = {0, 1, 2};
    // After the first report, neither a repeat nor an indexed draw logs again, and nothing is
    // drawn.
    renderer->DrawVertices(kPrimTriangleList, &array);
    renderer->DrawIndexedVertices(kPrimTriangleList, &array, indices, 3);
    EXPECT_EQ(log.Count("DrawVertices called with no current effect"), 1u);
    EXPECT_EQ(log.Count("DrawIndexedVertices called with no current effect"), 0u);
    renderer->End3d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 0u);
}

// ---------------------------------------------------------------------------------------------
// FillRect.

TEST_F(RendererTest, FillRectMovesIntoTheViewportAndClipsToItAndTheScreen)
{
    // The viewport to push, the rectangle in viewport coordinates and where the fill must land on
    // screen.
    struct Case
    {
        TRect viewport;
        TRect rect;
        std::optional<TRect> filled; // in screen pixels; none: nothing drawn
    };
    // Worked case one: (-10, -10, 50, 50) is clipped to (0, 0, 50, 50) inside the 200 x 200
    // viewport, then moved by its origin to (100, 100, 150, 150). A zero-width rectangle, or one
    // wholly outside the viewport or screen, draws nothing. The INT32_MAX case would pass int32 if
    // the viewport's 200 were added, and expects nothing drawn.
    const Case cases[] = {
        {TRect(100, 100, 300, 300), TRect(-10, -10, 50, 50), TRect(100, 100, 150, 150)},
        {TRect(0, 0, 800, 600), TRect(700, 500, 900, 700), TRect(700, 500, 800, 600)},
        {TRect(0, 0, 800, 600), TRect(-50, -50, -10, -10), std::nullopt},
        {TRect(0, 0, 800, 600), TRect(900, 0, 1000, 10), std::nullopt},
        {TRect(100, 100, 300, 300), TRect(250, 250, 400, 400), std::nullopt},
        {TRect(0, 0, 800, 600), TRect(10, 10, 10, 50), std::nullopt},
        {TRect(0, 0, 800, 600), TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), TRect(0, 0, 800, 600)},
        {TRect(200, 100, 800, 600), TRect(INT32_MAX - 5, 0, INT32_MAX, 10), std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rect " << c.rect.left << "," << c.rect.top << "," << c.rect.right
                                        << "," << c.rect.bottom);
        // Each case starts from a fresh renderer with only the base entries, then pushes its own
        // viewport.
        Make();
        ASSERT_TRUE(renderer->BeginDraw());
        renderer->PushViewport(c.viewport);
        device.ClearCalls();
        renderer->FillRect(c.rect, TColor(0, 1, 0, 1));
        if (c.filled)
        {
            ASSERT_EQ(Draws(), 1u);
            EXPECT_EQ(LastFillInScreen(), *c.filled);
            // A fill leaves the 2D projection marked unset, so the next Begin2d projects again.
            EXPECT_FALSE(renderer->GetState().projection2dSet);
        }
        else
        {
            EXPECT_EQ(Draws(), 0u);
        }
        renderer->EndDraw();
    }
}

TEST_F(RendererTest, FillRectIntoAPlainTextureWritesOnlyItsPixels)
{
    auto texture = std::make_shared<TFakeTexture>(4, 4);
    // A texture without a device texture is filled by writing its pixels directly. Right and
    // bottom are exclusive, so (1, 1, 3, 2) covers row 1, columns 1 and 2, at indices row x 4 +
    // column.
    renderer->FillRect(TRect(1, 1, 3, 2), TColor(1, 0, 0, 1), texture);
    EXPECT_EQ(texture->pixels[1 * 4 + 1], TColor32(255, 0, 0, 255));
    EXPECT_EQ(texture->pixels[1 * 4 + 2], TColor32(255, 0, 0, 255));
    EXPECT_EQ(texture->pixels[0], TColor32());
    EXPECT_EQ(texture->pixels[2 * 4 + 1], TColor32());

    // Reaching past the texture fills what lies inside and nothing beyond.
    renderer->FillRect(TRect(2, 2, 100, 100), TColor(0, 0, 1, 1), texture);
    EXPECT_EQ(texture->pixels[3 * 4 + 3], TColor32(0, 0, 255, 255));
    EXPECT_EQ(texture->pixels[1 * 4 + 3], TColor32());
    EXPECT_EQ(Draws(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Statistics.

TEST_F(RendererTest, FramesPerSecondComesFromTheRingOfSixtyFrameEnds)
{
    // Frame k ends at 1000 + 2000 (k - 1) / 59: the first and the sixtieth are 2 s apart.
    for (int k = 1; k <= 60; ++k)
    {
        // Integer division places frame 1 at 1000 and frame 60 at 3000. The rate is 60 frames over
        // the 2000 ms between the first and last of the ring: 60000 / 2000 = 30.
        time.Set(uint32_t(1000 + 2000 * (k - 1) / 59));
        ASSERT_TRUE(renderer->BeginDraw());
        renderer->EndDraw();
        if (k < 60)
        {
            // Until the ring holds sixty frame ends the rate stays 0.
            ASSERT_EQ(renderer->GetFramesPerSecond(), 0.0f) << "frame " << k;
        }
    }
    EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 30.0f);
    // The last frame time is the gap between the last two ends: 3000 - (1000 + 116000 / 59) = 3000
    // - 2966 = 34 ms.
    EXPECT_EQ(renderer->GetLastFrameTime(), 3000u - uint32_t(1000 + 2000 * 58 / 59));

    // The next value needs another sixty frames; a stopped clock keeps the last one.
    for (int k = 0; k < 60; ++k)
    {
        ASSERT_TRUE(renderer->BeginDraw());
        renderer->EndDraw();
    }
    EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 30.0f);
}

TEST_F(RendererTest, ThrashIsAveragedOnASixtiethFrameAtMostOnceASecond)
{
    // Frame k brings in k kB of textures (a budget of 0 keeps none of them).
    std::vector<std::shared_ptr<TFakeTexture>> textures;
    // Each frame advances the clock by step and touches a new texture of 16 x bytesFactor by 16 x
    // k device pixels. The expected values count that as bytesFactor x k kB. The vector keeps each
    // texture alive after the tracker drops it.
    auto runFrames = [&](int count, uint32_t step, int bytesFactor)
    {
        for (int k = 1; k <= count; ++k)
        {
            time.Advance(step);
            ASSERT_TRUE(renderer->BeginDraw());
            auto texture = std::make_shared<TFakeTexture>(16, 16);
            texture->deviceWidth = 16 * bytesFactor;
            texture->deviceHeight = 16 * k;
            textures.push_back(texture);
            TTextureTracker::Instance()->Touch(texture);
            renderer->EndDraw();
        }
    };

    // 60 frames x 30 ms = 1.8 s, enough for an average: the 1830 kB total over 60 frames, with 60
    // kB as the largest.
    runFrames(60, 30, 1); // 1.8 s
    // Sum of k kB for k = 1..60 is 1830 kB; the largest is 60 kB.
    EXPECT_FLOAT_EQ(renderer->GetAverageThrash(), 1830.0f * 1024.0f / 60.0f);
    EXPECT_EQ(renderer->GetMaximumThrash(), 60u * 1024u);

    runFrames(60, 15, 2); // 0.9 s: too soon for a new average
    EXPECT_EQ(renderer->GetMaximumThrash(), 60u * 1024u);
    // The ring now spans 59 intervals of 15 ms, so the rate is 60000 / 885.
    EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 60000.0f / (59.0f * 15.0f));

    // The 0.9 s of the previous run plus 60 x 20 ms = 1.2 s makes 2.1 s. Twice the bytes per frame
    // give a 120 kB maximum and twice the average.
    runFrames(60, 20, 2); // 2.1 s since the last averaging
    EXPECT_EQ(renderer->GetMaximumThrash(), 120u * 1024u);
    EXPECT_FLOAT_EQ(renderer->GetAverageThrash(), 2.0f * 1830.0f * 1024.0f / 60.0f);

    // A screen's pictures arriving in sixty frames that come too soon for an average are counted in the
    // next one all the same: at sixty frames a second that is every other sixty.
    auto quietFrames = [&](int count, uint32_t step, int spikeAt)
    {
        for (int k = 1; k <= count; ++k)
        {
            time.Advance(step);
            ASSERT_TRUE(renderer->BeginDraw());
            if (k == spikeAt)
            {
                auto texture = std::make_shared<TFakeTexture>(16, 16);
                texture->deviceWidth = 256;
                texture->deviceHeight = 480;
                textures.push_back(texture);
                TTextureTracker::Instance()->Touch(texture);
            }
            renderer->EndDraw();
        }
    };
    // 60 x 16 ms = 0.96 s is too soon for an average, so the maximum stays 120 kB. The next sixty
    // frames average all 120: the 480 kB spike is kept, averaging to 480 / 120 kB.
    quietFrames(60, 16, 30); // 0.96 s
    EXPECT_EQ(renderer->GetMaximumThrash(), 120u * 1024u);
    quietFrames(60, 16, 0);
    EXPECT_EQ(renderer->GetMaximumThrash(), 480u * 1024u);
    EXPECT_FLOAT_EQ(renderer->GetAverageThrash(), 480.0f * 1024.0f / 120.0f);
}

TEST_F(RendererTest, SpritesAreTheTexturedDrawsOntoTheScreenOfTheLastFrame)
{
    // One frame's draws and the sprite count expected after it ends.
    struct TFrame
    {
        const char* what;
        int textured;
        int plain;
        // Textured draws into a texture before the frame.
        int intoTarget;
        int sprites;
    };
    // Only textured draws onto the screen count. Untextured fills and draws into a texture before
    // the frame do not, and forty batched quads count as forty though the device draws once.
    const TFrame frames[] = {
        {"pictures and fills", 3, 2, 0, 3},
        {"a frame of nothing after them", 0, 0, 0, 0},
        {"drawing into a texture is no part of the frame", 1, 0, 2, 1},
        {"many pictures of one texture, batched into one device draw", 40, 0, 0, 40},
    };
    auto picture = std::make_shared<TFakeTexture>(8, 8);
    auto target = RenderTargetTexture(64, 64);
    for (const TFrame& frame : frames)
    {
        if (frame.intoTarget > 0)
        {
            // Outside a frame, so the target block can begin.
            ASSERT_TRUE(renderer->BeginRenderTarget(target));
            {
                TBegin2dScope scope(renderer->Begin2d());
                for (int k = 0; k < frame.intoTarget; ++k)
                    DrawQuad(picture);
            }
            renderer->EndRenderTarget();
        }
        ASSERT_TRUE(renderer->BeginDraw());
        {
            TBegin2dScope scope(renderer->Begin2d());
            for (int k = 0; k < frame.textured; ++k)
                DrawQuad(picture, float(k));
            for (int k = 0; k < frame.plain; ++k)
                DrawQuad(nullptr, float(k));
        }
        renderer->EndDraw();
        EXPECT_EQ(renderer->GetFrameSprites(), frame.sprites) << frame.what;
    }

    // Until a frame ends the last one's count stands.
    ASSERT_TRUE(renderer->BeginDraw());
    {
        TBegin2dScope scope(renderer->Begin2d());
        DrawQuad(picture);
    }
    EXPECT_EQ(renderer->GetFrameSprites(), 40);
    renderer->EndDraw();
    EXPECT_EQ(renderer->GetFrameSprites(), 1);
}

// A layout that records how it was made and used; asked to, it draws a quad as the real layout draws
// its glyphs: into the draw cache, which holds it until something flushes.
class TRecordingLayout : public TTextLayoutLink
{
public:
    // Holds pointers to the test's event list and flag, so the test can switch quad drawing on
    // after the layout has been made.
    TRecordingLayout(std::vector<std::string>* events, const bool* drawsQuad)
        : mEvents(events), mDrawsQuad(drawsQuad)
    {
    }
    void SetText(const str& text) override { mEvents->push_back(std::string("text ") + text.CStr()); }
    void Draw(float x, float y, int32_t width, float sx, float sy, int32_t flags, int32_t alignment) override
    {
        mEvents->push_back("draw " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                           std::to_string(width) + " " + std::to_string(sx) + " " + std::to_string(sy) + " " +
                           std::to_string(flags) + " " + std::to_string(alignment));
        // With the flag off only the event is recorded and nothing is drawn.
        if (!*mDrawsQuad) return;
        // An 8 x 8 red quad at the draw position in screen-space vertices, drawn indexed through
        // the singleton like any other geometry.
        TScreenVertex quad[4] = {{x, y, 0.0f, 1.0f, TColor32(0xFFFF0000u), 0.0f, 0.0f},
                                 {x + 8.0f, y, 0.0f, 1.0f, TColor32(0xFFFF0000u), 1.0f, 0.0f},
                                 {x + 8.0f, y + 8.0f, 0.0f, 1.0f, TColor32(0xFFFF0000u), 1.0f, 1.0f},
                                 {x, y + 8.0f, 0.0f, 1.0f, TColor32(0xFFFF0000u), 0.0f, 1.0f}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        TVertexArray array;
        array.InitFormat3(quad, 4);
        TRenderer::Instance()->DrawIndexedVertices(kPrimTriangleList, &array, indices, 6);
    }

private:
    std::vector<std::string>* mEvents;
    const bool* mDrawsQuad;
};

TEST_F(RendererTest, OverlayFillsItsCornerAndWritesTheStatistics)
{
    std::vector<std::string> events;
    bool drawsQuad = false;
    int made = 0;
    // The factory checks every argument the overlay passes: empty text and font, 512 x 512, flags
    // 0, size 16 and red. It counts how often it is called.
    SetTextLayoutFactory(
        [&](const str& text, int32_t w, int32_t h, int32_t flags, const str& font, int32_t size,
            const TColor& colour) -> std::unique_ptr<TTextLayoutLink>
        {
            ++made;
            EXPECT_EQ(std::string(text.CStr()), "");
            EXPECT_EQ(w, 512);
            EXPECT_EQ(h, 512);
            EXPECT_EQ(flags, 0);
            EXPECT_EQ(std::string(font.CStr()), "");
            EXPECT_EQ(size, 16);
            EXPECT_EQ(colour, TColor(1, 0, 0, 1));
            return std::make_unique<TRecordingLayout>(&events, &drawsQuad);
        });
    // The overlay text reports this setting, which the test resets at its end because settings are
    // global.
    SetSetting("cheatmode", "1");
    auto picture = std::make_shared<TFakeTexture>(8, 8);

    renderer->ToggleDebugInfo();
    EXPECT_TRUE(renderer->IsDebugInfoOn());
    // Sixty frames 20 ms apart fill the rate ring. Only the last frame draws two textured quads,
    // giving a sprite count of 2.
    for (int k = 0; k < 60; ++k)
    {
        time.Advance(20);
        ASSERT_TRUE(renderer->BeginDraw());
        if (k == 59)
        {
            TBegin2dScope scope(renderer->Begin2d());
            DrawQuad(picture);
            DrawQuad(picture, 10.0f);
        }
        renderer->EndDraw();
    }
    // One layout serves every frame. Each frame sets its text and draws it, so 60 frames give 120
    // events.
    EXPECT_EQ(made, 1) << "the layout is made once";
    ASSERT_EQ(events.size(), 120u);
    EXPECT_EQ(events[1], "draw 0 0 512 1.000000 1.000000 0 0");
    const std::string text = renderer->GetOverlayText().CStr();
    EXPECT_EQ(events.back(), "draw 0 0 512 1.000000 1.000000 0 0");
    EXPECT_EQ(events[events.size() - 2], "text " + text);
    // The memory the program holds is measured: never 0, its largest no smaller than it.
    std::smatch figures;
    // The first frame ends at 1020 and the sixtieth at 2200, so the rate is 60000 / 1180 = 50.8.
    // The last gap is 20 ms, and both thrash figures are 0 because no texture was touched.
    ASSERT_TRUE(std::regex_match(
        text, figures,
        std::regex(
            "Kelvane Version 5\\.0\\.4\\.4 CHEAT<br>50\\.8 FPS<tab pos='75'>20ms<tab pos='140'>Sprites: 2<br>"
            "Mem: ([0-9]+)kB<tab pos='140'>AvgTexThrash: 0kB<br>MaxMem: ([0-9]+)kB<tab "
            "pos='140'>MaxTexThrash: 0kB<br>")))
        << text;
    EXPECT_GT(std::stoll(figures[1]), 0);
    EXPECT_GE(std::stoll(figures[2]), std::stoll(figures[1]));

    // The corner is filled with transparent black in a 2D block that ends with it.
    EXPECT_EQ(LastFillInScreen(), TRect(0, 0, 320, 64));
    auto bytes = device.LastDrawVertices();
    TColourVertex corner{};
    std::memcpy(&corner, bytes.data(), sizeof(corner));
    EXPECT_EQ(corner.colour, TColor32());
    EXPECT_FALSE(renderer->IsIn2d());

    // The text's glyphs reach the device in the frame they are drawn in, before it ends.
    drawsQuad = true;
    device.ClearCalls();
    ASSERT_TRUE(renderer->BeginDraw());
    renderer->EndDraw();
    std::vector<std::string> frame;
    // Only the two calls that show the order are kept: one indexed draw for the glyph quad, then
    // EndScene.
    for (const TRecordedCall& call : device.Calls())
        if (call.name == "DrawIndexedPrimitiveUP" || call.name == "EndScene") frame.push_back(call.name);
    EXPECT_EQ(frame, (std::vector<std::string>{"DrawIndexedPrimitiveUP", "EndScene"}));

    // Switched off, the overlay draws nothing in an empty frame.
    renderer->ToggleDebugInfo();
    device.ClearCalls();
    ASSERT_TRUE(renderer->BeginDraw());
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 0u);
    SetSetting("cheatmode", "0");
}

// ---------------------------------------------------------------------------------------------
// Settings, capture, life.

TEST_F(RendererTest, SettingsReachTheCacheTheScreenSizeAndTheDeviceLayer)
{
    Make(false);
    renderer->OnSettingChanged("width", "640");
    renderer->OnSettingChanged("height", "480");
    // The width and height settings reach the renderer state directly.
    EXPECT_EQ(renderer->GetState().width, 640);
    EXPECT_EQ(renderer->GetState().height, 480);
    // The cache buffer was sized by Make's initcache setting to 65535 x 28 bytes.
    EXPECT_EQ(renderer->GetDrawCache()->GetBufferSize(), 65535u * 28u);

    // A "failure" setting is logged once with its value after the fixed prefix.
    renderer->OnSettingChanged("failure", "reset refused");
    EXPECT_EQ(log.Count("DirectX Failure: reset refused"), 1u);
    EXPECT_EQ(renderer->GetInfo("gfxnull"), str("0"));
    // The ambient value this renderer reports.
    EXPECT_EQ(renderer->GetSceneAmbient(), TColor(0, 0, 0, -1.0f));
}

class TFixedRoot : public TRootWindowLink
{
public:
    // A root window of 320 x 200, smaller than the 800 x 600 screen.
    TRect GetRootRect() override { return TRect(0, 0, 320, 200); }
};

TEST_F(RendererTest, CaptureTakesOnlyASurfaceOfTheRootWindowsSize)
{
    TFixedRoot root;
    SetRootWindowLink(&root);
    auto wrongSize = std::make_shared<TFakeTexture>(800, 600);
    auto region = std::make_shared<TFakeTexture>(320, 200);
    region->proxy = true;
    auto surface = std::make_shared<TFakeTexture>(320, 200);

    // A texture of the wrong size, or a proxy region even of the right size, is refused and leaves
    // the current capture unchanged. A plain texture of the root size is kept, and nullptr clears
    // it.
    renderer->SetCaptureTexture(wrongSize);
    EXPECT_FALSE(renderer->GetCaptureTexture());
    renderer->SetCaptureTexture(region);
    EXPECT_FALSE(renderer->GetCaptureTexture());
    renderer->SetCaptureTexture(surface);
    EXPECT_EQ(renderer->GetCaptureTexture(), std::static_pointer_cast<TTexture>(surface));
    renderer->SetCaptureTexture(wrongSize);
    EXPECT_EQ(renderer->GetCaptureTexture(), std::static_pointer_cast<TTexture>(surface));
    renderer->SetCaptureTexture(nullptr);
    EXPECT_FALSE(renderer->GetCaptureTexture());

    // Without a root window the screen size decides.
    SetRootWindowLink(nullptr);
    renderer->SetCaptureTexture(wrongSize);
    EXPECT_EQ(renderer->GetCaptureTexture(), std::static_pointer_cast<TTexture>(wrongSize));
}

TEST_F(RendererTest, DestroyingTheRendererReleasesEverything)
{
    // While the renderer lives, the current state, the current mutex and the core's hooks all lead
    // to its members.
    EXPECT_EQ(TRendererState::Current(), &renderer->GetState());
    EXPECT_EQ(TRendererState::CurrentMutex(), &renderer->GetMutex());
    // The core's asset code finds the mutex and the device through its hooks.
    EXPECT_EQ(GetRendererMutex(), &renderer->GetMutex());
    EXPECT_FALSE(IsRendererNull());
    EXPECT_TRUE(IsRendererDeviceUsable());
    auto texture = std::make_shared<TFakeTexture>(8, 8);
    texture->deviceWidth = texture->deviceHeight = 8;
    // A budget larger than the texture's size, so the tracker keeps it, unlike the zero budget of
    // the thrash test.
    SetSetting("virtualvram", "100000");
    ASSERT_TRUE(renderer->BeginDraw());
    TTextureTracker::Instance()->Touch(texture);
    EXPECT_EQ(TTextureTracker::Instance()->GetCount(), 1);
    // A frame left open is let go with the renderer.
    TRenderer::DestroyInstance();
    // Destroying with a frame open clears the instance, state, mutex and hooks. It also empties
    // the tracker, so the test's pointer is the texture's only owner.
    EXPECT_EQ(TRenderer::InstanceIfAny(), nullptr);
    EXPECT_EQ(TRendererState::Current(), nullptr);
    EXPECT_EQ(TRendererState::CurrentMutex(), nullptr);
    EXPECT_EQ(GetRendererHooks(), nullptr);
    EXPECT_TRUE(IsRendererNull());
    EXPECT_EQ(TTextureTracker::Instance()->GetCount(), 0);
    EXPECT_EQ(texture.use_count(), 1);
    // Restores the global setting that SetUp also sets to 0.
    SetSetting("virtualvram", "0");
}

} // namespace
} // namespace KV50::test
