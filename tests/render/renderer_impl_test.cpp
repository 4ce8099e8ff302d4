/*
 * Tests the renderer implementation against a recording fake device, fake platform and fake
 * renderer supplied by TDeviceLayerFixture. Each test drives impl through its public calls (device
 * events, viewport and clip changes, fills, draws, render targets, frame-end capture, cursor and
 * statistics), then reads back what reached the device, the log, the platform counters or the
 * renderer's call list. The fixture adds helpers that read the device's current viewport and
 * scissor, build render-target textures, and count logged DirectX errors. CaptureTest derives from
 * it and leaves every capture test inside an open frame whose call record has been cleared.
 */
#include "render/renderer_impl.h"

#include "core/settings.h"
#include "device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV50;
using namespace KV50::test;

namespace
{

// Shared fixture; device, log, platform, renderer and impl come from TDeviceLayerFixture and are
// reset for every test.
class RendererImplTest : public TDeviceLayerFixture
{
protected:
    // Reads back the viewport the device currently holds, so tests check what was actually sent
    // rather than what impl remembers.
    TDevViewport DeviceViewport()
    {
        TDevViewport viewport;
        device.GetViewport(&viewport);
        return viewport;
    }

    // Reads back the device's current scissor rectangle, which may differ from the clip impl
    // stores because of clamping and letterbox offsets.
    TDevRect DeviceScissor()
    {
        TDevRect rect;
        device.GetScissorRect(&rect);
        return rect;
    }

    // A render-target texture of the given image and device size.
    std::shared_ptr<TFakeTexture> MakeTarget(int32_t w, int32_t h, int32_t deviceW, int32_t deviceH)
    {
        // The fake texture holds the image size; MakeDeviceTexture gives it a device texture of a
        // possibly larger size, which lets tests build padded targets such as 100x60 inside
        // 128x64.
        auto texture = std::make_shared<TFakeTexture>(w, h);
        texture->MakeDeviceTexture(device, deviceW, deviceH, true);
        return texture;
    }

    // Counts log lines that start with "DX Error: ", telling errors reported through the DirectX
    // path apart from plain messages.
    size_t DxErrors() const
    {
        size_t count = 0;
        for (auto& line : log.Lines())
        {
            // rfind with start position 0 can only match at index 0, so this is a prefix test that
            // never scans the rest of the line.
            count += line.rfind("DX Error: ", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

// ---------------------------------------------------------------------------------------------
// Life, queries and device events.

TEST_F(RendererImplTest, ConstructionSetsUpTheFrameworkAndTheInstance)
{
    // Constructing impl registers it as the global instance; destroying it clears the instance and
    // shuts the platform down once with code 0.
    EXPECT_EQ(impl.get(), TRendererImpl::Instance());
    EXPECT_EQ((std::vector<bool>{true, false, true}), platform.initArgs);
    impl.reset();
    EXPECT_EQ(nullptr, TRendererImpl::Instance());
    EXPECT_EQ(1, platform.shutdownCalls);
    EXPECT_EQ(0, platform.shutdownCode);
}

TEST_F(RendererImplTest, GfxNullAnswersFromGraphicsSystemAndShutdown)
{
    // "gfxnull" answers "0" only while the graphics system exists and the "shutdown" setting is
    // not "1"; an unknown key answers an empty string.
    EXPECT_EQ(str("0"), impl->GetInfo("gfxnull"));
    EXPECT_EQ(str(""), impl->GetInfo("other"));
    SetSetting("shutdown", "1");
    EXPECT_EQ(str("1"), impl->GetInfo("gfxnull"));
    SetSetting("shutdown", "0");
    platform.hasGraphics = false;
    EXPECT_EQ(str("1"), impl->GetInfo("gfxnull"));
}

TEST_F(RendererImplTest, FailureSettingIsLogged)
{
    // Only the "failure" setting produces a log line; the "width" change afterwards must add
    // nothing.
    impl->OnSettingChanged("failure", "texture:create");
    impl->OnSettingChanged("width", "800");
    EXPECT_EQ((std::vector<std::string>{"DirectX Failure: texture:create"}), log.Lines());
}

TEST_F(RendererImplTest, CapabilitiesComeFromTheDevice)
{
    // Limits are read from the device caps on every query, so replacing the caps afterwards
    // changes the answers without any event to impl.
    EXPECT_EQ(65535u, impl->GetMaxPrimitiveCount());
    EXPECT_FALSE(impl->RequiresPow2Textures());
    TDevCaps caps = DevDefaultCaps();
    caps.maxPrimitiveCount = 1000;
    caps.textureCaps |= PTEXTURECAPS_POW2 | PTEXTURECAPS_SQUAREONLY;
    device.SetCaps(caps);
    EXPECT_EQ(1000u, impl->GetMaxPrimitiveCount());
    EXPECT_TRUE(impl->RequiresPow2Textures());
    EXPECT_TRUE(impl->RequiresSquareTextures());
}

TEST_F(RendererImplTest, TwoLossesPauseTheLoaderOnceAndTheResetResumesItOnce)
{
    // The second loss must not suspend the loader again, so one suspend is paired with the one
    // resume from "reset done".
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    EXPECT_EQ(1, platform.suspends);
    EXPECT_TRUE(impl->IsLoaderPaused());
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    EXPECT_EQ(1, platform.resumes);
    EXPECT_FALSE(impl->IsLoaderPaused());

    // Destroyed while paused: the loader is let go on destruction.
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    // Destruction while the loader is still paused must resume it, which brings both counters to
    // 2.
    impl->OnDeviceEvent(TRendererImpl::kDeviceDestroyed);
    impl.reset();
    EXPECT_EQ(2, platform.suspends);
    EXPECT_EQ(2, platform.resumes);
}

TEST_F(RendererImplTest, CubeMapLivesFromResetToLossAndIsNormalised)
{
    // Right after construction the normalisation cube map already exists: a 128-wide X8R8G8B8
    // texture.
    auto cube = impl->GetNormalisationCubeMap();
    ASSERT_TRUE(cube);
    TDevSurfaceDesc desc;
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(128u, desc.Width);
    EXPECT_EQ(FMT_X8R8G8B8, desc.Format);

    // The centre texels of +X and -Z point along their axes: 127c + 127 per channel.
    TDevLockedRect locked;
    ASSERT_EQ(DEV_OK, cube->LockRect(CUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, LOCK_READONLY));
    uint32_t pixel = 0;
    // Texel (64, 64) sits at the middle of a 128-wide face; 4 bytes per X8R8G8B8 texel give the
    // byte offset.
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + 64 * locked.Pitch + 64 * 4, 4);
    cube->UnlockRect(CUBEMAP_FACE_POSITIVE_X, 0);
    // Red carries x; along +X it is near the top of the range, while green and blue stay at the
    // zero point, 127 within one.
    EXPECT_EQ(253u, (pixel >> 16) & 0xFF);
    EXPECT_NEAR(127.0, double((pixel >> 8) & 0xFF), 1.0);
    EXPECT_NEAR(127.0, double(pixel & 0xFF), 1.0);
    ASSERT_EQ(DEV_OK, cube->LockRect(CUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, LOCK_READONLY));
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + 64 * locked.Pitch + 64 * 4, 4);
    cube->UnlockRect(CUBEMAP_FACE_NEGATIVE_Z, 0);
    // On -Z the blue channel carries z = -1, and 127 * -1 + 127 = 0.
    EXPECT_EQ(0u, pixel & 0xFF);

    // A second "reset done" without "reset begins" builds nothing; a loss releases it.
    device.ClearCalls();
    // "Reset done" builds the cube map only after a "reset begins", so calling it again alone must
    // create no cube texture.
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    EXPECT_EQ(0u, device.CountCalls("CreateCubeTexture"));
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    EXPECT_FALSE(impl->GetNormalisationCubeMap());
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    EXPECT_TRUE(impl->GetNormalisationCubeMap());
    impl->OnDeviceEvent(TRendererImpl::kDeviceDestroyed);
    EXPECT_FALSE(impl->GetNormalisationCubeMap());
}

TEST_F(RendererImplTest, ResetBeginsRestoresTheWholeScreenViewport)
{
    // The viewport is set to a small rectangle first so the test can see "reset begins" replace it
    // with the whole 800x600 screen.
    impl->SetViewport(10, 10, 20, 20);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    EXPECT_EQ(TRect(0, 0, 800, 600), impl->GetViewportRect());
    EXPECT_EQ(800u, DeviceViewport().Width);
}

TEST_F(RendererImplTest, DeviceLostFlagEndsWithTheReset)
{
    device.SimulateDeviceLoss();
    // A lost device makes BeginDraw fail, log the loss and mark the device unusable until the next
    // reset.
    EXPECT_FALSE(impl->BeginDraw());
    EXPECT_EQ(1u, log.Count("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"));
    EXPECT_FALSE(impl->IsDeviceUsable());

    // While lost nothing is applied or drawn.
    device.ClearCalls();
    float vertices[4 * 6] = {};
    impl->Draw(PT_TRIANGLEFAN, 2, vertices, 4);
    // While the device is marked unusable, Draw must reach the device with no call at all, not
    // even state changes.
    EXPECT_TRUE(device.Calls().empty());

    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    device.Reset(0, 0);
    // Textures restore between the two reset events: the device must already count as usable.
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    // Usable is set at "reset begins", not at "reset done", because textures restore between the
    // two events.
    EXPECT_TRUE(impl->IsDeviceUsable());
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    EXPECT_TRUE(impl->IsDeviceUsable());
    EXPECT_TRUE(impl->BeginDraw());
    impl->EndDraw(true);

    // A new device also starts usable.
    device.SimulateDeviceLoss();
    EXPECT_FALSE(impl->BeginDraw());
    device.Reset(0, 0);
    impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
    EXPECT_TRUE(impl->BeginDraw());
    impl->EndDraw(true);
}

TEST_F(RendererImplTest, BeginDrawWithoutDeviceOrWithAFailureAnswersFalse)
{
    // A BeginScene failure other than a loss is reported as one DX error but leaves the device
    // usable.
    device.FailNext("BeginScene", DEV_E_FAIL);
    EXPECT_FALSE(impl->BeginDraw());
    EXPECT_EQ(1u, DxErrors());
    // Without a device BeginDraw answers false as well.
    EXPECT_TRUE(impl->IsDeviceUsable());
    platform.device = nullptr;
    EXPECT_FALSE(impl->BeginDraw());
}

// ---------------------------------------------------------------------------------------------
// Viewport, scissor, projection.

struct TViewportCase
{
    TRect rect;
    TDevViewport expected;
};

// Each case sets a viewport in screen coordinates and checks both the clamped rectangle the device
// got and the unclamped rectangle impl keeps.
TEST_F(RendererImplTest, ViewportIsClampedToTheScreen)
{
    const TViewportCase cases[] = {
        {{0, 0, 800, 600}, {0, 0, 800, 600}},
        {{-10, -20, 100, 50}, {0, 0, 100, 50}},
        {{100, 100, 900, 700}, {100, 100, 700, 500}},
        // Entirely right of the screen: starts at the last column, one pixel wide.
        {{900, 10, 1000, 20}, {799, 10, 1, 10}},
        {{10, 700, 20, 800}, {10, 599, 10, 1}},
        {{50, 50, 40, 40}, {50, 50, 0, 0}},
    };
    for (const TViewportCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
        // Clamping keeps a device viewport of at least one pixel when the rectangle lies wholly
        // off screen (900..1000 becomes X 799, width 1); an inverted rectangle gives width and
        // height 0.
        EXPECT_EQ(DEV_OK, impl->SetViewport(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
        TDevViewport v = DeviceViewport();
        EXPECT_EQ(c.expected.X, v.X);
        EXPECT_EQ(c.expected.Y, v.Y);
        EXPECT_EQ(c.expected.Width, v.Width);
        EXPECT_EQ(c.expected.Height, v.Height);
        // GetViewportRect returns the rectangle as requested, so later code keeps the caller's
        // coordinates even when the device got a smaller one.
        EXPECT_EQ(c.rect, impl->GetViewportRect());
    }
}

TEST_F(RendererImplTest, LetterboxOffsetMovesTheViewportAndARefusalKeepsThePrevious)
{
    // The back buffer is 832x616 = 800x600 plus 16 and 8 pixels on each side, the room the
    // letterbox offset needs.
    device.Reset(832, 616);
    platform.letterbox = TScreenPoint{16, 8};
    ASSERT_EQ(DEV_OK, impl->SetViewport(0, 0, 800, 600));
    EXPECT_EQ(16u, DeviceViewport().X);
    EXPECT_EQ(8u, DeviceViewport().Y);

    // Inside a render target the offset does not apply.
    renderer.toScreen = false;
    impl->SetViewport(0, 0, 100, 100);
    EXPECT_EQ(0u, DeviceViewport().X);
    renderer.toScreen = true;

    // A viewport the device refuses: the previous rectangle stays.
    device.Reset(800, 600);
    impl->SetViewport(0, 0, 400, 300);
    // After Reset(800, 600) the screen region shifted by the letterbox no longer fits, so the
    // device refuses the full-size viewport and impl keeps 0,0,400,300.
    EXPECT_TRUE(DevFailed(impl->SetViewport(0, 0, 800, 600)));
    EXPECT_EQ(TRect(0, 0, 400, 300), impl->GetViewportRect());
    EXPECT_EQ(1u, DxErrors());
}

TEST_F(RendererImplTest, HostedViewportIsScaledAndCutToTheClient)
{
    device.Reset(2000, 2000);
    platform.hosted = true;
    platform.viewScale = 2.0f;
    platform.windowWidth = 700;
    platform.windowHeight = 500;
    // Hosted with view scale 2: the corner (10, 20) becomes (20, 40) and the size (290, 180)
    // becomes (580, 360).
    impl->SetViewport(10, 20, 300, 200);
    TDevViewport v = DeviceViewport();
    EXPECT_EQ(20u, v.X);
    EXPECT_EQ(40u, v.Y);
    EXPECT_EQ(580u, v.Width);
    EXPECT_EQ(360u, v.Height);
    // A full 800x600 viewport would scale to 1600x1200 but is cut to the 700x500 window times 2,
    // giving 1400x1000.
    impl->SetViewport(0, 0, 800, 600);
    v = DeviceViewport();
    EXPECT_EQ(1400u, v.Width);
    EXPECT_EQ(1000u, v.Height);
}

TEST_F(RendererImplTest, ScissorTestOnlyWhileTheClipIsSmallerThanTheScreen)
{
    struct
    {
        TRect clip;
        uint32_t enabled;
    } cases[] = {{{0, 0, 800, 600}, 0}, {{1, 0, 800, 600}, 1}, {{0, 1, 800, 600}, 1},
                 {{0, 0, 799, 600}, 1}, {{0, 0, 800, 599}, 1}, {{-5, -5, 900, 900}, 0}};
    for (auto& c : cases)
    {
        // The scissor test is on only when the clip lies strictly inside 800x600; the same size or
        // larger switches it off.
        impl->SetClipRect(c.clip);
        EXPECT_EQ(c.enabled, DeviceRenderState(RS_SCISSORTESTENABLE)) << c.clip.left << "," << c.clip.top;
    }
    // The device got the larger rectangle cut to the target, without an error.
    EXPECT_EQ(800, DeviceScissor().right);
    EXPECT_EQ(0u, DxErrors());

    // Sent once per change only.
    device.ClearCalls();
    // The test state is already off, so setting the full clip again sends no scissor render state.
    impl->SetClipRect(TRect(0, 0, 800, 600));
    EXPECT_TRUE(RenderStatesSent(RS_SCISSORTESTENABLE).empty());

    platform.letterbox = TScreenPoint{16, 8};
    impl->SetClipRect(TRect(10, 10, 20, 20));
    // On the screen the scissor is moved by the letterbox offset: 10 + 16 = 26 and 10 + 8 = 18.
    EXPECT_EQ(26, DeviceScissor().left);
    EXPECT_EQ(18, DeviceScissor().top);
    renderer.toScreen = false;
    impl->SetClipRect(TRect(10, 10, 20, 20));
    EXPECT_EQ(10, DeviceScissor().left);
}

TEST_F(RendererImplTest, TwoDimensionalProjectionPutsPixelCentresOnIntegers)
{
    // Half a pixel is added to each edge so that integer coordinates map to pixel centres:
    // 0.5..800.5 across, 600.5..0.5 down.
    impl->Set2dProjection(0.0f, 1.0f);
    TDevMatrix m;
    device.GetTransform(TS_PROJECTION, &m);
    TMat4 expected = TMat4::OrthoOffCenter(0.5f, 800.5f, 600.5f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(0, std::memcmp(expected.m, m.m, sizeof(m.m)));

    // A viewport reaching past the screen on each side.
    impl->SetViewport(-100, -50, 900, 650);
    impl->Set2dProjection(0.0f, 1.0f);
    device.GetTransform(TS_PROJECTION, &m);
    // The device viewport is clamped to 0..800 and 0..600, which starts 100 and 50 pixels into the
    // requested one, so the projection runs from 100.5 to 900.5 and from 50.5 to 650.5 in the
    // viewport's own coordinates.
    expected = TMat4::OrthoOffCenter(100.5f, 900.5f, 650.5f, 50.5f, 0.0f, 1.0f);
    EXPECT_EQ(0, std::memcmp(expected.m, m.m, sizeof(m.m)));
}

TEST_F(RendererImplTest, ClearDepthCoversTheScreenAndKeepsTheViewport)
{
    // ClearDepth must clear the whole screen even under a small viewport, so it widens the
    // viewport for the clear and then sends the old one again.
    impl->SetViewport(10, 10, 50, 50);
    device.ClearCalls();
    impl->ClearDepth(1.0f);
    auto viewports = device.CallsNamed("SetViewport");
    ASSERT_EQ(2u, viewports.size());
    EXPECT_EQ("SetViewport(0, 0, 800, 600, 0, 1)", viewports[0].ToString());
    EXPECT_EQ("SetViewport(10, 10, 40, 40, 0, 1)", viewports[1].ToString());
    // Depth 1 appears as the fourth argument of the single Clear call.
    EXPECT_EQ("Clear(0, 2, 0, 1, 0)", device.CallsNamed("Clear")[0].ToString());
}

TEST_F(RendererImplTest, ModeSwitchesSendSpecularAndClippingOnChangeOnly)
{
    impl->Begin2d();
    impl->Begin2d();
    // Two Begin2d calls in a row send specular and clipping once each, because the state is sent
    // only when it changes.
    EXPECT_EQ((std::vector<uint32_t>{0}), RenderStatesSent(RS_SPECULARENABLE));
    EXPECT_EQ((std::vector<uint32_t>{0}), RenderStatesSent(RS_CLIPPING));
    impl->Begin3d();
    // Begin3d switches clipping back on, so the clipping history grows to 0 then 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), RenderStatesSent(RS_CLIPPING));
}

// ---------------------------------------------------------------------------------------------
// Fills and draws.

TEST_F(RendererImplTest, EmptyOrNegativeFillRectanglesFillNothing)
{
    auto texture = std::make_shared<TFakeTexture>(4, 4);
    // Zero-width, zero-height and negative-corner rectangles; each is tried with a texture (CPU
    // path) and without one (drawn path).
    const TRect cases[] = {{5, 0, 5, 10}, {0, 5, 10, 5}, {-1, 0, 10, 10}, {0, -3, 10, 10}};
    for (const TRect& r : cases)
    {
        impl->FillRect(r.left, r.top, r.right, r.bottom, TColor(1, 1, 1, 1), texture);
        impl->FillRect(r.left, r.top, r.right, r.bottom, TColor(1, 1, 1, 1), nullptr);
    }
    EXPECT_TRUE(texture->lockModes.empty());
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
}

TEST_F(RendererImplTest, CpuFillIsClippedToTheTexture)
{
    auto texture = std::make_shared<TFakeTexture>(4, 3);
    // The rectangle reaches past the 4x3 texture, so only columns 2..3 of rows 1..2 are written,
    // through one lock in mode 0 and one unlock.
    impl->FillRect(2, 1, 10, 10, TColor(1.0f, 0.0f, 0.0f, 1.0f), texture);
    EXPECT_EQ((std::vector<int32_t>{0}), texture->lockModes);
    EXPECT_EQ(1, texture->unlocks);
    for (int32_t y = 0; y < 3; ++y)
    {
        for (int32_t x = 0; x < 4; ++x)
        {
            // TColor(1, 0, 0, 1) packs as opaque red, 0xFFFF0000; every other pixel stays 0.
            uint32_t expected = x >= 2 && y >= 1 ? 0xFFFF0000u : 0u;
            EXPECT_EQ(expected, texture->pixels[size_t(y) * 4 + x].GetValue()) << x << "," << y;
        }
    }
    // Right edge negative (a huge unsigned value) after a valid left: nothing inside the texture.
    auto other = std::make_shared<TFakeTexture>(4, 3);
    // The right edge -1 read as unsigned is huge, yet the fill still writes nothing, so the test
    // guards against a wrap that would fill the whole row.
    impl->FillRect(1, 0, -1, 3, TColor(1, 1, 1, 1), other);
    for (auto& p : other->pixels)
    {
        EXPECT_EQ(0u, p.GetValue());
    }
}

TEST_F(RendererImplTest, DrawnFillUsesBlendFiveAndRestoresEverything)
{
    impl->SetBlendMode(2);
    impl->SetDepthTest(true);
    impl->SetAlphaRef(7);
    auto texture = std::make_shared<TFakeTexture>(4, 4);
    impl->SetTexture(texture);
    TRenderStateCache before = impl->GetPendingState();
    impl->SetViewport(100, 50, 400, 300);
    renderer.in3d = true;
    renderer.world = TMat4::Translation(1, 2, 3);
    device.ClearCalls();

    // Fill without a texture while 3D is active and no frame is open: the fill opens its own
    // frame, leaves 3D, draws in 2D, then restores 3D and the matrices.
    impl->FillRect(110, 60, 130, 70, TColor(0.0f, 0.0f, 1.0f, 0.5f), nullptr);

    // The frame was begun and ended for the fill, 3D left and entered again.
    EXPECT_EQ((std::vector<std::string>{"BeginDraw", "End3d", "Begin2d", "End2d", "Begin3d", "SetViewMatrix",
                                        "SetWorldMatrix", "SetProjectionMatrix", "EndDraw"}),
              renderer.calls);
    EXPECT_EQ(TMat4::Translation(1, 2, 3), renderer.world);
    auto draws = device.CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    // Two triangles from the 4 vertices with a 24-byte stride, matching the 4 * 24 bytes read back
    // below.
    EXPECT_EQ("DrawPrimitiveUP(6, 2, 24)", draws[0].ToString());
    EXPECT_EQ(1u, DeviceRenderState(RS_SEPARATEALPHABLENDENABLE));
    EXPECT_EQ(uint32_t(BLEND_ONE), DeviceRenderState(RS_SRCBLEND));
    EXPECT_EQ(0u, DeviceRenderState(RS_ALPHATESTENABLE));
    EXPECT_EQ(0u, DeviceRenderState(RS_ZENABLE));
    TDeviceBaseTexturePtr stage0;
    device.GetTexture(0, stage0);
    EXPECT_FALSE(stage0);

    // Vertices are moved by minus the viewport's corner.
    std::vector<uint8_t> bytes = device.LastDrawVertices();
    ASSERT_EQ(4u * 24, bytes.size());
    float corner[3];
    uint32_t colour;
    std::memcpy(corner, bytes.data() + 2 * 24, sizeof(corner));
    std::memcpy(&colour, bytes.data() + 2 * 24 + 12, 4);
    // Vertex 2 is the corner (130, 70) moved by the viewport corner (100, 50), giving (30, 20).
    EXPECT_EQ(30.0f, corner[0]);
    EXPECT_EQ(20.0f, corner[1]);
    // Alpha 0.5 * 255 = 127.5 becomes 0x7F and full blue gives 0xFF, so the packed colour is
    // 0x7F0000FF.
    EXPECT_EQ(0x7F0000FFu, colour);

    const TRenderStateCache& after = impl->GetPendingState();
    // The fill changes blend mode, alpha reference, depth test and texture on the device only;
    // impl's pending state must come back as it was before.
    EXPECT_EQ(before.blendMode, after.blendMode);
    EXPECT_EQ(before.alphaRef, after.alphaRef);
    EXPECT_EQ(before.depthTest, after.depthTest);
    EXPECT_EQ(before.texture, after.texture);
}

TEST_F(RendererImplTest, DrawnFillInsideARenderTargetDrawsAtViewScaleOne)
{
    platform.hosted = true;
    platform.viewScale = 2.0f;
    renderer.toScreen = false;
    renderer.in2d = true;
    ASSERT_TRUE(renderer.BeginDraw());
    impl->FillRect(0, 0, 10, 10, TColor(1, 1, 1, 1), nullptr);
    renderer.EndDraw(true);
    // Inside a render target the fill draws at view scale 1, then puts the hosted scale 2 back.
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), platform.scaleHistory);
    // Already drawing and in 2D: no frame or mode brackets of its own.
    EXPECT_EQ((std::vector<std::string>{"BeginDraw", "EndDraw"}), renderer.calls);
    EXPECT_EQ(1u, device.CountCalls("DrawPrimitiveUP"));
}

TEST_F(RendererImplTest, DrawnFillWithoutAFrameGivesUp)
{
    impl->SetBlendMode(3);
    device.SimulateDeviceLoss();
    impl->FillRect(0, 0, 10, 10, TColor(1, 1, 1, 1), nullptr);
    // With the device lost the fill cannot begin a frame, so it draws nothing and the pending
    // blend mode 3 stays untouched.
    EXPECT_EQ(3, impl->GetPendingState().blendMode);
    EXPECT_EQ(0u, device.CountCalls("DrawPrimitiveUP"));
}

TEST_F(RendererImplTest, OutOfVideoMemoryOnDraws)
{
    float vertices[4 * 6] = {};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    device.BeginScene();
    device.FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
    // Out of video memory on a plain draw is only logged: no DX error and no device error are
    // counted.
    impl->Draw(PT_TRIANGLEFAN, 2, vertices, 4);
    EXPECT_EQ(1u, log.Count("DrawVertices out of video memory"));
    EXPECT_EQ(0u, DxErrors());
    EXPECT_EQ(0, platform.deviceErrors);

    device.FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
    // The same failure on an indexed draw counts as a DX error and as a device error.
    impl->DrawIndexed(PT_TRIANGLELIST, 2, vertices, 4, indices, 6);
    EXPECT_EQ(1u, DxErrors());
    EXPECT_EQ(1, platform.deviceErrors);

    impl->DrawIndexed(PT_TRIANGLELIST, 2, vertices, 4, indices, 6);
    // Element 1 is this successful draw; 4 vertices, 2 primitives and a 24-byte stride pass
    // through, and the indices arrive unchanged.
    EXPECT_EQ("DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 24)",
              device.CallsNamed("DrawIndexedPrimitiveUP")[1].ToString());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), device.LastDrawIndices());
    device.EndScene();
}

// ---------------------------------------------------------------------------------------------
// Render targets.

TEST_F(RendererImplTest, RenderTargetRefusalsAndMessages)
{
    auto plain = std::make_shared<TFakeTexture>(64, 64);
    // A texture without a device texture, or a null one, is refused without any log line.
    EXPECT_FALSE(impl->BeginRenderTarget(plain));
    EXPECT_FALSE(impl->BeginRenderTarget(nullptr));
    EXPECT_TRUE(log.Lines().empty());

    auto target = MakeTarget(64, 64, 64, 64);
    platform.device = nullptr;
    // Without a device both calls log their own message; the End call runs even though Begin
    // failed.
    EXPECT_FALSE(impl->BeginRenderTarget(target));
    impl->EndRenderTarget();
    EXPECT_EQ((std::vector<std::string>{"BeginRenderTarget called with no D3D device active.",
                                        "EndRenderTarget called with no D3D device active."}),
              log.Lines());
}

TEST_F(RendererImplTest, RenderTargetOfExactSizeKeepsTheDeviceDepthBuffer)
{
    auto target = MakeTarget(64, 32, 64, 32);
    TDeviceSurfacePtr depth = device.CurrentDepthStencil();
    // A target whose image and device sizes match shares the device's depth buffer, so no depth
    // surface is created.
    ASSERT_TRUE(impl->BeginRenderTarget(target));
    EXPECT_EQ(0u, device.CountCalls("CreateDepthStencilSurface"));
    EXPECT_EQ(depth, device.CurrentDepthStencil());
    // While the target is bound the screen rectangle is the target's 64x32, and the viewport is
    // pushed and then set to it.
    EXPECT_EQ(TRect(0, 0, 64, 32), impl->GetScreenRect());
    TDeviceSurfacePtr level;
    target->deviceTexture->GetSurfaceLevel(0, level);
    EXPECT_EQ(level, device.CurrentRenderTarget());
    EXPECT_EQ(64u, DeviceViewport().Width);
    EXPECT_EQ((std::vector<std::string>{"PushViewport", "SetViewport"}), renderer.calls);

    // Ending the target ends its scene, binds the back buffer again, pops the viewport and
    // restores the 800x600 screen rectangle.
    impl->EndRenderTarget();
    EXPECT_FALSE(device.InScene());
    EXPECT_EQ(device.BackBuffer(), device.CurrentRenderTarget());
    EXPECT_EQ(TRect(0, 0, 800, 600), impl->GetScreenRect());
    EXPECT_EQ("PopViewport", renderer.calls.back());
    EXPECT_EQ(800u, DeviceViewport().Width);
}

TEST_F(RendererImplTest, PaddedOrAntialiasedRenderTargetGetsItsOwnDepthBuffer)
{
    TDeviceSurfacePtr depth = device.CurrentDepthStencil();
    // The 100x60 image inside a 128x64 device texture needs a depth surface of the padded 128x64
    // size.
    auto padded = MakeTarget(100, 60, 128, 64);
    ASSERT_TRUE(impl->BeginRenderTarget(padded));
    // The first attempt is refused by the fake, so a second request is made with D32, which is
    // what the device then holds.
    EXPECT_EQ("CreateDepthStencilSurface(128, 64, 80, 0, 0, 1)",
              device.CallsNamed("CreateDepthStencilSurface")[0].ToString());
    EXPECT_NE(depth, device.CurrentDepthStencil());
    impl->EndRenderTarget();
    EXPECT_EQ(depth, device.CurrentDepthStencil());

    // D16 refused: D32 instead.
    device.ClearCalls();
    device.FailNext("CreateDepthStencilSurface.80", DEVERR_NOTAVAILABLE);
    ASSERT_TRUE(impl->BeginRenderTarget(padded));
    auto created = device.CallsNamed("CreateDepthStencilSurface");
    ASSERT_EQ(2u, created.size());
    EXPECT_EQ(double(FMT_D32), created[1].args[2]);
    TDevSurfaceDesc desc;
    device.CurrentDepthStencil()->GetDesc(&desc);
    EXPECT_EQ(FMT_D32, desc.Format);
    impl->EndRenderTarget();

    device.ClearCalls();
    // With antialiasing on, even an exact-size target gets its own depth surface.
    platform.antialiasing = 2;
    auto exact = MakeTarget(64, 64, 64, 64);
    ASSERT_TRUE(impl->BeginRenderTarget(exact));
    EXPECT_EQ(1u, device.CountCalls("CreateDepthStencilSurface"));
    impl->EndRenderTarget();
    EXPECT_EQ(depth, device.CurrentDepthStencil());
}

TEST_F(RendererImplTest, FailedBeginOfARenderTargetPutsTheScreenBack)
{
    auto padded = MakeTarget(100, 60, 128, 64);
    TDeviceSurfacePtr depth = device.CurrentDepthStencil();
    // The padded target has already swapped the render target and the depth buffer before
    // BeginScene fails, so all of it must be rolled back.
    device.FailNext("BeginScene", DEV_E_FAIL);
    EXPECT_FALSE(impl->BeginRenderTarget(padded));
    EXPECT_EQ(device.BackBuffer(), device.CurrentRenderTarget());
    EXPECT_EQ(depth, device.CurrentDepthStencil());
    EXPECT_EQ(TRect(0, 0, 800, 600), impl->GetScreenRect());
    // An empty viewport stack shows the push was undone along with the targets.
    EXPECT_TRUE(renderer.stack.empty());
    EXPECT_EQ(800u, DeviceViewport().Width);

    // The next frame draws to the screen again.
    EXPECT_TRUE(impl->BeginDraw());
    impl->EndDraw(true);
    EXPECT_EQ(device.BackBuffer(), device.CurrentRenderTarget());
}

TEST_F(RendererImplTest, SavedRenderTargetIsDroppedOnLoss)
{
    auto target = MakeTarget(64, 64, 64, 64);
    ASSERT_TRUE(impl->BeginRenderTarget(target));
    TDeviceSurfacePtr level;
    target->deviceTexture->GetSurfaceLevel(0, level);
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    // The loss discarded the saved back buffer, so EndRenderTarget has nothing to rebind and only
    // resets the screen rectangle.
    impl->EndRenderTarget();
    // Nothing saved to go back to: the device keeps its target, only the screen rectangle returns.
    EXPECT_EQ(level, device.CurrentRenderTarget());
    EXPECT_EQ(TRect(0, 0, 800, 600), impl->GetScreenRect());
}

// ---------------------------------------------------------------------------------------------
// Capture at the end of a frame.

class CaptureTest : public RendererImplTest
{
protected:
    void SetUp() override
    {
        RendererImplTest::SetUp();
        // An 800x600 capture image inside a 1024x1024 device texture leaves room past the image's
        // edge.
        capture = std::make_shared<TFakeTexture>(800, 600);
        capture->MakeDeviceTexture(device, 1024, 1024, false);
        renderer.capture = capture;
        // Something that is not what the capture writes.
        TDevLockedRect locked;
        capture->deviceTexture->LockRect(0, &locked, nullptr, 0);
        // 0x11 filler in every byte lets each test tell written texels (0xFF000000) from untouched
        // ones (0x11111111).
        std::memset(locked.pBits, 0x11, size_t(locked.Pitch) * 1024);
        capture->deviceTexture->UnlockRect(0);
        // Each capture test starts inside an open frame, with earlier device calls cleared so the
        // counts cover EndDraw only.
        ASSERT_TRUE(impl->BeginDraw());
        device.ClearCalls();
    }

    uint32_t CapturedPixel(uint32_t x, uint32_t y)
    {
        TDevLockedRect locked;
        capture->deviceTexture->LockRect(0, &locked, nullptr, LOCK_READONLY);
        uint32_t pixel = 0;
        // Each texel is 4 bytes; rows are Pitch bytes apart, which can exceed 4 * 1024.
        std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        capture->deviceTexture->UnlockRect(0);
        return pixel;
    }

    std::shared_ptr<TFakeTexture> capture;
};

TEST_F(CaptureTest, BackBufferIsCopiedOnceAndTheRequestCleared)
{
    impl->EndDraw(true);
    EXPECT_EQ(1u, device.CountCalls("GetRenderTargetData"));
    // The back buffer is read into an 800x600 offscreen surface once per captured frame.
    EXPECT_EQ("CreateOffscreenPlainSurface(800, 600, 22, 2)",
              device.CallsNamed("CreateOffscreenPlainSurface")[0].ToString());
    // The recording device reads back black; no alpha is taken, so alpha is opaque. The copy
    // repeats the last column and row once.
    EXPECT_EQ(0xFF000000u, CapturedPixel(0, 0));
    // Texel (800, 600) lies outside the 800x600 image but is written as a repeat of the last
    // column and row; (801, 601) stays filler.
    EXPECT_EQ(0xFF000000u, CapturedPixel(800, 600));
    EXPECT_EQ(0x11111111u, CapturedPixel(801, 601));
    EXPECT_FALSE(renderer.capture);
}

TEST_F(CaptureTest, MissingSurfaceKeepsTheRequest)
{
    // Without a device texture the capture is skipped and the request stays for a later frame.
    capture->deviceTexture.reset();
    impl->EndDraw(true);
    EXPECT_EQ(1u, log.Count("Error getting the DX surface for a capture texture!"));
    EXPECT_TRUE(renderer.capture);
}

TEST_F(CaptureTest, MissingBackBufferClearsTheRequest)
{
    // A missing back buffer is logged and counted as a DX error, and the request is dropped
    // instead of retried.
    device.FailNext("GetBackBuffer", DEV_E_FAIL);
    impl->EndDraw(true);
    EXPECT_EQ(1u, log.Count("Failed to get a back buffer surface from DirectX"));
    EXPECT_EQ(1u, DxErrors());
    EXPECT_FALSE(renderer.capture);
}

TEST_F(CaptureTest, FailedLocksSkipTheCaptureAndKeepTheRequest)
{
    // The read-back surface lock fails once, so nothing is written and the request stays.
    device.FailNext("Surface.LockRect", DEVERR_WASSTILLDRAWING);
    impl->EndDraw(true);
    EXPECT_TRUE(renderer.capture);
    EXPECT_EQ(0x11111111u, CapturedPixel(0, 0));
    EXPECT_EQ(1u, DxErrors());

    // The system-memory copy locks, the capture surface does not (someone holds it locked).
    ASSERT_TRUE(impl->BeginDraw());
    TDevLockedRect held;
    // Holding the capture texture's lock makes the second lock fail, again leaving the filler and
    // the request.
    ASSERT_EQ(DEV_OK, capture->deviceTexture->LockRect(0, &held, nullptr, 0));
    impl->EndDraw(true);
    capture->deviceTexture->UnlockRect(0);
    EXPECT_TRUE(renderer.capture);
    EXPECT_EQ(0x11111111u, CapturedPixel(0, 0));

    // Next frame it works.
    ASSERT_TRUE(impl->BeginDraw());
    impl->EndDraw(true);
    EXPECT_FALSE(renderer.capture);
    EXPECT_EQ(0xFF000000u, CapturedPixel(0, 0));
}

// ---------------------------------------------------------------------------------------------
// Cursor, mouse, statistics.

TEST_F(RendererImplTest, CursorImageComesFromLevelZero)
{
    auto cursor = std::make_shared<TFakeTexture>(32, 32);
    cursor->MakeDeviceTexture(device, 32, 32, false);
    cursor->pending = true;
    // A pending texture is waited for once; the hotspot (3, 4) and a non-null surface are passed
    // to the device.
    impl->SetCursorTexture(cursor, 3, 4);
    EXPECT_EQ(1, cursor->waits);
    auto calls = device.CallsNamed("SetCursorProperties");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(3.0, calls[0].args[0]);
    EXPECT_EQ(4.0, calls[0].args[1]);
    EXPECT_NE(0.0, calls[0].args[2]);

    // A null texture sends nothing, while a texture without a surface, or a failed surface lookup,
    // is logged.
    impl->SetCursorTexture(nullptr, 0, 0);
    EXPECT_EQ(1u, device.CountCalls("SetCursorProperties"));
    auto empty = std::make_shared<TFakeTexture>(32, 32);
    impl->SetCursorTexture(empty, 0, 0);
    EXPECT_EQ(1u, log.Count("ERROR setting cursor: Cursor surface null."));
    device.FailNext("Texture.GetSurfaceLevel", DEV_E_FAIL);
    impl->SetCursorTexture(cursor, 0, 0);
    EXPECT_EQ(1u, log.Count("ERROR setting cursor: GetSurfaceLevel failed."));
}

TEST_F(RendererImplTest, MousePositionIsRelativeToThePicture)
{
    platform.cursor = TScreenPoint{100, 80};
    platform.letterbox = TScreenPoint{16, 8};
    // On the screen the position is made relative to the picture: (100 - 16, 80 - 8) = (84, 72).
    EXPECT_EQ((TScreenPoint{84, 72}), impl->GetMousePosition());
    renderer.toScreen = false;
    EXPECT_EQ((TScreenPoint{100, 80}), impl->GetMousePosition());

    // A negative coordinate is ignored and sends no cursor move.
    impl->SetMousePosition(-1, 5);
    EXPECT_EQ(0u, device.CountCalls("SetCursorPosition"));
    impl->SetMousePosition(7, 5);
    EXPECT_EQ("SetCursorPosition(7, 5, 0)", device.CallsNamed("SetCursorPosition")[0].ToString());
}

TEST_F(RendererImplTest, StatisticsQueryAndReport)
{
    // Without the device's query support, creating the query logs that the debug DirectX runtime
    // is needed.
    impl->CreateStatsQuery(true);
    EXPECT_EQ(
        1u, log.Count("Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running "
                      "the debug DX libs."));
    impl->ReportResourceStats();

    TDevResourceManagerStats stats{};
    stats.stats[RTYPE_TEXTURE].bThrashing = 1;
    stats.stats[RTYPE_TEXTURE].ApproxBytesDownloaded = 4096;
    stats.stats[RTYPE_TEXTURE].TotalBytes = 77;
    device.EnableResourceManagerQuery(stats, 3);
    impl->CreateStatsQuery(true);
    impl->ReportResourceStats();
    EXPECT_TRUE(log.Contains("This frame:"));
    // Values are right-aligned in nine columns after the label: "true" and "4096" get 5 spaces,
    // "77" gets 7.
    EXPECT_EQ(1u, log.Count("Thrashing                           " + std::string(5, ' ') + "true"));
    EXPECT_EQ(1u, log.Count("Approx bytes downloaded by DX       " + std::string(5, ' ') + "4096"));
    EXPECT_EQ(1u, log.Count("Total bytes of managed objects      " + std::string(7, ' ') + "77"));

    // A loss drops the query; the report then does nothing.
    impl->OnDeviceEvent(TRendererImpl::kDeviceLost);
    size_t lines = log.Lines().size();
    // After the loss dropped the query, the report adds no log line.
    impl->ReportResourceStats();
    EXPECT_EQ(lines, log.Lines().size());
}

} // namespace
