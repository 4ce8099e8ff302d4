// The framework object: device life order, frames, mode changes, loss and reset, shutdown; with the
// recording device (no window, no GL) and with the OpenGL device in a headless window.

#include "core/platform/desktop.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/device/recording/recording_device.h"
#include "render/gl_test_support.h"
#include "shell/framework.h"
#include "shell/shell_test_support.h"
#include "support/gl_required.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Callbacks that write down what happened, in order.
struct TEventLog
{
    // Callback names in the order the framework made the calls; Take empties it so each check sees
    // only what happened since the last one.
    std::vector<std::string> events;

    // Installs one callback per hook on the given framework, replacing any already set; each
    // appends its name, and the two that return a verdict read acceptable and resetResult, so a
    // test can steer them before the call it checks.
    void Attach(TFramework& framework)
    {
        TFrameworkCallbacks& c = framework.GetCallbacks();
        c.isDeviceAcceptable = [this](const TDevCaps&, TDevFormat, TDevFormat, bool)
        {
            events.push_back("acceptable?");
            // When false, CreateDevice gives up with DEVERR_NOTAVAILABLE and no created or reset
            // follows, as RefusedDeviceAndMultisamplingAnswers shows.
            return acceptable;
        };
        c.modifyDeviceSettings = [this](TDeviceSettings& settings)
        {
            events.push_back("modify");
            // A visible change, so a test can see that the modified settings, not the ones passed
            // in, are what GetDeviceSettings reports afterwards.
            settings.lockableBackBuffer = true;
            return true;
        };
        c.onDeviceCreated = [this](TDevice&, const TDevSurfaceDesc& desc)
        {
            // The size is written down so a test can tell which back-buffer size the device was
            // created or reset with, for example 800x600 after a mode change.
            events.push_back("created " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height));
            return DEV_OK;
        };
        c.onDeviceReset = [this](TDevice&, const TDevSurfaceDesc& desc)
        {
            events.push_back("reset " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height));
            return resetResult;
        };
        c.onDeviceLost = [this] { events.push_back("lost"); };
        c.onDeviceDestroyed = [this] { events.push_back("destroyed"); };
        c.onFrameMove = [this](double, float) { events.push_back("move"); };
        c.onFrameRender = [this](TDevice& device, double, float)
        {
            events.push_back("render");
            // A frame as the game's renders it: the scene may be refused while the device is lost.
            if (device.BeginScene() == DEV_OK) device.EndScene();
        };
        // Kept apart from "lost": this hook runs when Present notices the loss, while the game's
        // onDeviceLost runs at the start of the next frame, just before the reset.
        c.onFrameworkDeviceLost = [this] { events.push_back("framework lost"); };
        c.onFrameworkShutdown = [this] { events.push_back("shutdown"); };
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    bool acceptable = true;
    // Returned from every reset callback; DEV_OK by default.
    TDevResult resetResult = DEV_OK;
};

using TEvents = std::vector<std::string>;

using test::RecordingFactory;

// Only the back-buffer size is set; every other setting keeps its default.
TDeviceSettings Mode(uint32_t width, uint32_t height)
{
    TDeviceSettings settings;
    settings.backBufferWidth = width;
    settings.backBufferHeight = height;
    return settings;
}

class FrameworkTest : public testing::Test
{
protected:
    void SetUp() override { log.Attach(framework); }

    // The log outlives the framework, whose destructor still calls back.
    TEventLog log;
    // Read only after CreateDevice; through RecordingFactory(&device) it gives the tests the
    // recording device, whose calls such as Present and Reset they count.
    std::shared_ptr<TRecordingDevice> device;
    TFramework framework{RecordingFactory(&device)};
};

TEST_F(FrameworkTest, DeviceLifeRunsCreatedResetFramesLostDestroyed)
{
    // Without a device RenderFrame returns false and runs no callback.
    EXPECT_FALSE(framework.RenderFrame(0, 0)) << "no frame before a device";
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(800, 600)));
    EXPECT_TRUE(framework.HasGraphicsSystem());
    EXPECT_TRUE(framework.HasWindow());
    EXPECT_TRUE(framework.GetDeviceSettings().lockableBackBuffer);
    EXPECT_TRUE(framework.RenderFrame(0.0, 0.0f));
    EXPECT_TRUE(framework.RenderFrame(0.016, 0.016f));
    // modify runs before acceptable?, and a new device gets created then reset at the same size;
    // each RenderFrame adds move then render.
    EXPECT_EQ((TEvents{"modify", "acceptable?", "created 800x600", "reset 800x600", "move", "render", "move",
                       "render"}),
              log.Take());
    // One Present per RenderFrame, two in all.
    EXPECT_EQ(2u, device->CountCalls("Present"));

    framework.Shutdown(3);
    // Shutdown calls the game's shutdown hook first, then tears the device down as lost then
    // destroyed.
    EXPECT_EQ((TEvents{"shutdown", "lost", "destroyed"}), log.Take());
    EXPECT_FALSE(framework.HasGraphicsSystem());
    EXPECT_EQ(3, framework.GetExitCode());
    EXPECT_FALSE(framework.RenderFrame(0, 0));
    framework.Shutdown(5);
    // The second call runs no callback and leaves the exit code at 3.
    EXPECT_EQ(3, framework.GetExitCode()) << "only the first shutdown counts";
    EXPECT_TRUE(log.Take().empty());
}

// Present reports the loss (the framework's hook runs); the next frame finds the device waiting for a
// reset and runs lost then reset before its frame.
TEST_F(FrameworkTest, SimulatedLossIsNoticedAtPresentAndResetBeforeTheNextFrame)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(640, 480)));
    log.Take();
    // Without an argument the loss is not held, so the next frame may reset at once.
    framework.SimulateDeviceLoss();
    EXPECT_TRUE(framework.RenderFrame(0, 0));
    EXPECT_TRUE(framework.IsDeviceLost());
    // The frame still moves and renders; only its Present finds the loss, and the game's lost
    // waits for the next frame.
    EXPECT_EQ((TEvents{"move", "render", "framework lost"}), log.Take());
    EXPECT_TRUE(framework.RenderFrame(0, 0));
    EXPECT_FALSE(framework.IsDeviceLost());
    EXPECT_EQ((TEvents{"lost", "reset 640x480", "move", "render"}), log.Take());
    EXPECT_EQ(1u, device->CountCalls("Reset"));
}

TEST_F(FrameworkTest, HeldLossRunsNoFramesUntilReleased)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(640, 480)));
    // Held: the device stays lost until ReleaseDeviceLoss, however many frames are tried.
    framework.SimulateDeviceLoss(true);
    framework.RenderFrame(0, 0);
    log.Take();
    // While held, RenderFrame returns false and no callback runs, not even lost.
    EXPECT_FALSE(framework.RenderFrame(0, 0));
    EXPECT_FALSE(framework.RenderFrame(0, 0));
    EXPECT_TRUE(log.Take().empty());
    framework.ReleaseDeviceLoss();
    EXPECT_TRUE(framework.RenderFrame(0, 0));
    EXPECT_EQ((TEvents{"lost", "reset 640x480", "move", "render"}), log.Take());
}

// A failed reset leaves the device lost and is tried again at the next frame; lost is not repeated.
TEST_F(FrameworkTest, FailedResetIsRetried)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(640, 480)));
    framework.SimulateDeviceLoss();
    framework.RenderFrame(0, 0);
    log.Take();
    // Only the next reset fails, with this error; the one after succeeds.
    framework.FailNextReset(DEVERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(framework.RenderFrame(0, 0));
    // lost runs on the failed attempt, but no reset callback and no frame do.
    EXPECT_EQ((TEvents{"lost"}), log.Take());
    EXPECT_TRUE(framework.RenderFrame(0, 0));
    EXPECT_EQ((TEvents{"reset 640x480", "move", "render"}), log.Take());
}

TEST_F(FrameworkTest, NewModeOnTheDeviceRunsLostThenResetWithTheNewBackBuffer)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(1024, 768)));
    log.Take();
    TDeviceSettings windowed = Mode(800, 600);
    // A second CreateDevice on a live device is a mode change: no acceptable? and no created, only
    // modify, lost and a reset at 800x600.
    ASSERT_EQ(DEV_OK, framework.CreateDevice(windowed));
    EXPECT_EQ((TEvents{"modify", "lost", "reset 800x600"}), log.Take());
    EXPECT_EQ(800u, framework.GetBackBufferDesc().Width);
    int width = 0, height = 0;
    // With the recording device the client size follows the new back buffer, 800x600.
    framework.GetClientSize(width, height);
    EXPECT_EQ(800, width);
    EXPECT_EQ(600, height);
}

TEST_F(FrameworkTest, RefusedDeviceAndMultisamplingAnswers)
{
    log.acceptable = false;
    EXPECT_EQ(DEVERR_NOTAVAILABLE, framework.CreateDevice(Mode(640, 480)));
    EXPECT_FALSE(framework.HasGraphicsSystem());
    EXPECT_EQ((TEvents{"modify", "acceptable?"}), log.Take());
    log.acceptable = true;
    TDeviceSettings settings = Mode(640, 480);
    settings.multisample = 4;
    ASSERT_EQ(DEV_OK, framework.CreateDevice(settings));
    // 4 samples were asked for; the recording device offers none, so the settings read back 0.
    EXPECT_EQ(0, framework.GetDeviceSettings().multisample) << "the device reports what it really has";
}

TEST_F(FrameworkTest, OutOfVideoMemoryHookFailsTheNextDraw)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(64, 64)));
    // Fails exactly one draw: the first returns DEVERR_OUTOFVIDEOMEMORY, the second DEV_OK.
    framework.SimulateOutOfVideoMemory();
    // Three vertices of 24 bytes each, 72 bytes, are one triangle, the primitive count of 1 passed
    // below.
    float vertices[6 * 3] = {};
    device->SetFVF(FVF_XYZ_DIFFUSE_TEX1);
    ASSERT_EQ(DEV_OK, device->BeginScene());
    EXPECT_EQ(DEVERR_OUTOFVIDEOMEMORY, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, 24));
    EXPECT_EQ(DEV_OK, device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, 24));
    device->EndScene();
}

TEST_F(FrameworkTest, SettingsWithoutSdlEffectAreRecorded)
{
    // Going by the checks, the three flags are Alt+Enter toggling full screen, Escape quitting and
    // Pause pausing time; they are only recorded here, and FrameworkHasNoHotKeys shows the loop
    // does not act on them.
    framework.Init(true, false, true);
    framework.SetCursorSettings(true, true);
    framework.SetShortcutKeys(true, true);
    const auto& recorded = framework.GetRecordedSettings();
    EXPECT_TRUE(recorded.initialised);
    EXPECT_TRUE(recorded.altEnterTogglesFullScreen);
    EXPECT_FALSE(recorded.escapeQuits);
    EXPECT_TRUE(recorded.pausePausesTime);
    EXPECT_TRUE(recorded.cursorClipped);
    EXPECT_TRUE(recorded.shortcutsFullScreen);
}

TEST_F(FrameworkTest, PausedRenderingRunsNoFrame)
{
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(64, 64)));
    // The second flag pauses rendering alone; time keeps running.
    framework.Pause(false, true);
    EXPECT_FALSE(framework.RenderFrame(0, 0));
    framework.Pause(false, false);
    EXPECT_TRUE(framework.RenderFrame(0, 0));
}

// The same object on the OpenGL device, in a window of the offscreen driver.
TEST(GlFrameworkTest, CreatesWindowAndGlDevicePresentsAndShutsDownCleanly)
{
    // Skips the test when no GL context can be made here.
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TEventLog log;
    // Default-built, the framework is expected to make an OpenGL device, as the cast below checks.
    TFramework framework;
    log.Attach(framework);
    uint32_t cleared = 0;
    // Replaces the log's render callback with one that also clears; cleared counts only scenes the
    // device accepted.
    framework.GetCallbacks().onFrameRender = [&](TDevice& device, double, float)
    {
        log.events.push_back("render");
        if (device.BeginScene() == DEV_OK)
        {
            device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF336699, 1.0f, 0);
            device.EndScene();
            ++cleared;
        }
    };
    // The window must exist before the device is created on it.
    ASSERT_TRUE(framework.CreateWindow("framework test", 320, 240));
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(320, 240)));
    ASSERT_NE(nullptr, framework.GetWindow());
    auto* gl = dynamic_cast<TGlDevice*>(framework.GetDevice());
    ASSERT_NE(nullptr, gl);
    EXPECT_TRUE(framework.RenderFrame(0, 0));
    EXPECT_EQ(1u, cleared);
    TPixelImage frame;
    ASSERT_TRUE(gl->ReadBackBuffer(frame));
    // The bottom-right pixel of the 320x240 buffer holds the clear colour, so the clear covered
    // the whole buffer.
    EXPECT_EQ(0xFF336699u, frame.GetArgb(319, 239));

    // Loss and reset on GL follow the same order.
    log.Take();
    framework.SimulateDeviceLoss();
    framework.RenderFrame(0, 0);
    framework.RenderFrame(0, 0);
    // The same order as on the recording device: framework lost at Present, then lost, reset and
    // the frame.
    EXPECT_EQ((TEvents{"move", "render", "framework lost", "lost", "reset 320x240", "move", "render"}),
              log.Take());

    // A new mode: the back buffer takes the new size; window points map onto it through Present's fit.
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(160, 120)));
    EXPECT_EQ(160u, framework.GetBackBufferDesc().Width);
    int x = 80, y = 60;
    int windowWidth = 0, windowHeight = 0;
    framework.GetClientSize(windowWidth, windowHeight);
    // A round trip from back buffer to window and back should land on (80,60) again; the window
    // may have its own size, so rounding allows an error of 1.
    gl->BackBufferToWindow(x, y);
    framework.WindowToBackBuffer(x, y);
    EXPECT_NEAR(80, x, 1);
    EXPECT_NEAR(60, y, 1);

    // Whoever still holds the device after shutdown gets refusals, never a call into a dead context.
    std::shared_ptr<TDevice> held = framework.GetDevicePtr();
    framework.Shutdown(0);
    EXPECT_EQ(nullptr, framework.GetWindow());
    // After shutdown the held device refuses drawing calls with DEVERR_INVALIDCALL.
    EXPECT_EQ(DEVERR_INVALIDCALL, held->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0));
    TDeviceTexturePtr texture;
    // Texture creation still succeeds on the dead device; the texture is dropped at once.
    EXPECT_EQ(DEV_OK, held->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture));
    texture.reset();
}

// A window larger than the desktop's usable area with its frame becomes the largest of its shape that
// fits; one that fits keeps its size. Either is centred in that area; a desktop of unknown size leaves
// the window as asked.
TEST(WindowPlacementTest, AWindowTooLargeForTheDesktopIsScaledDownAndCentred)
{
    struct Case
    {
        const char* what;
        TDesktopInfo desktop;
        TWindowPlacement expected;
    };
    // A desktop whose usable area is the whole screen, with no frame, edge or caption.
    auto desktop = [](int width, int height)
    {
        TDesktopInfo info;
        info.width = info.usableWidth = width;
        info.height = info.usableHeight = height;
        return info;
    };
    TDesktopInfo captioned = desktop(1024, 768);
    captioned.captionHeight = 20;
    TDesktopInfo panelled = desktop(1280, 720);
    panelled.usableY = 40;
    panelled.usableHeight = 680;
    panelled.frameWidth = panelled.frameHeight = 4;
    panelled.captionHeight = 20;
    TDesktopInfo large = desktop(1920, 1080);
    large.edgeWidth = large.edgeHeight = 1;
    large.frameWidth = large.frameHeight = 4;
    large.captionHeight = 23;
    TDesktopInfo usableUnknown;
    usableUnknown.width = 800;
    usableUnknown.height = 600;
    // Each case places a 1024x768 window. "only the caption is too much": 768+20 is over 768, so
    // the height is 748 and the width 748×4/3, about 997; x is (1024−997)/2, 13, and y 20 below
    // the caption. "fits with its frame": the outer size is 1034x801 with edge and frame 5 each
    // side, so x is (1920−1034)/2+5 = 448 and y is 139+5+23 = 167, yet positioned stays false.
    // "wide screen with a panel and a frame": 680−20−8 = 652 high and 869 wide, so y is 40+4+20 =
    // 64.
    const Case cases[] = {
        {"just fits", desktop(1024, 768), {1024, 768, false, 0, 0}},
        {"fits with its frame", large, {1024, 768, false, 448, 167}},
        {"unknown desktop", TDesktopInfo(), {1024, 768, false, 0, 0}},
        {"small screen without a frame", desktop(800, 600), {800, 600, true, 0, 0}},
        {"only the caption is too much", captioned, {997, 748, true, 13, 20}},
        {"wide screen with a panel and a frame", panelled, {869, 652, true, 205, 64}},
        {"tall narrow screen", desktop(600, 1024), {600, 450, true, 0, 287}},
        {"usable area unknown: the whole desktop", usableUnknown, {800, 600, true, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A static function, so placement is checked without a window or a desktop query.
        const TWindowPlacement got = TFramework::PlaceWindow(1024, 768, c.desktop);
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.positioned, c.expected.positioned) << c.what;
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
    }
}

// On a small desktop the window starts, and stays through the device's creation, at the size that fits;
// the back buffer keeps the size asked for and is scaled into the window.
TEST(GlFrameworkTest, AWindowOnASmallDesktopFitsItAndShowsTheWholeBackBuffer)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TDesktopInfo small;
    small.width = small.usableWidth = 800;
    small.height = small.usableHeight = 600;
    // Every desktop query in this scope answers with the 800x600 display, with no frame or
    // caption.
    TScopedFakeDesktop fake(small);
    TFramework framework;
    ASSERT_TRUE(framework.CreateWindow("small desktop", 1024, 768));
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(1024, 768)));
    int width = 0, height = 0;
    // The 1024x768 window is cut down to the usable 800x600.
    framework.GetWindow()->GetWindowSize(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(framework.GetBackBufferDesc().Width, 1024u);
    EXPECT_EQ(framework.GetBackBufferDesc().Height, 768u);
    int x = 1023, y = 767;
    // The back buffer's last pixel maps to the window's last one: 1023×800/1024 is about 799.2 and
    // 767×600/768 about 599.2, both giving the edge pixel.
    framework.BackBufferToWindow(x, y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
}

} // namespace
} // namespace KV50
