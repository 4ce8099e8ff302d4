// Drawing the window tree on the recording device: each window under its own viewport and clip
// rectangle, kept as offsets so that images inside their windows batch, children oldest first, modal
// windows as layers of their own from the topmost opaque one that covers the screen, the modal loop
// stopped by a pop, the screen's fill.

#include "ui/window_manager.h"

#include "core/clock.h"
#include "render/device_test_support.h"
#include "render/root_window_link.h"
#include "render/surface_texture.h"
#include "support/window_fixture.h"
#include "tools/support/renderer_start.h"
#include "ui/image.h"
#include "ui/modal_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::TProbeWindow;
using TJournal = std::vector<std::string>;

// Formats a rectangle as "left,top,right,bottom", so TRect(100, 50, 300, 250) gives
// "100,50,300,250", the form the journal lines compare against.
std::string RectText(const TRect& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) +
           "," + std::to_string(rect.bottom);
}

// The fake platform's graphics point at a recording device of 800 by 600 and the renderer starts
// on it, so the device calls of each draw can be counted.
class WindowDrawTest : public Test::TWindowFixture
{
protected:
    WindowDrawTest()
    {
        // The device is set on graphics before StartRenderer receives graphics.
        graphics.device = &device;
        renderer = StartRenderer(graphics, 800, 600);
        // Calls made while starting are dropped, so the counts in each test start at zero.
        device.ClearCalls();
    }

    ~WindowDrawTest() override
    {
        // owned is reset while the renderer still exists; then the renderer instance and its
        // platform link are cleared for the next test.
        owned.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // A probe whose draw notes the viewport and clip rectangle it draws under.
    TProbeWindow* Viewer(const std::string& name, TRect rect, TWindow* parent = nullptr)
    {
        TProbeWindow* probe = Probe(name, rect, parent);
        // The hook adds a line "name viewport clip" for each draw, taken from the renderer while
        // that window draws.
        probe->hook = [this](TProbeWindow& self, const std::string& op)
        {
            if (op == "draw")
                journal.push_back(std::string(self.GetName().CStr()) + " " +
                                  RectText(renderer->GetViewport()) + " " +
                                  RectText(renderer->GetClipRect()));
            return false;
        };
        return probe;
    }

    // Draws of the screen's fill.
    size_t Fills() const { return device.CountCalls("DrawPrimitiveUP"); }

    // Members are built in the order declared: device, then graphics, then renderer. The
    // constructor body then links them.
    TRecordingDevice device{800, 600};
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
};

TEST_F(WindowDrawTest, EachWindowDrawsUnderItsViewportAndClipAndTheStacksComeBack)
{
    screen->SetNoFill(true);
    TProbeWindow* panel = Viewer("panel", TRect(100, 50, 300, 250));
    Viewer("child", TRect(150, 10, 250, 50), panel);
    TakeJournal();
    EXPECT_TRUE(manager.Draw());
    // The child's offsets add to the panel's corner: 150 + 100 = 250 and 10 + 50 = 60 give the
    // viewport 250,60,350,100. The panel's right edge at 300 cuts the clip to 250,60,300,100.
    EXPECT_EQ(TakeJournal(), (TJournal{"panel.draw", "panel 100,50,300,250 100,50,300,250", "child.draw",
                                       "child 250,60,350,100 250,60,300,100"}));
    // After Draw, the viewport and clip stacks are back at the whole screen.
    EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 800, 600));
    // Windows that draw nothing leave the device's scissor alone.
    EXPECT_EQ(device.CountCalls("SetScissorRect"), 0u);
    // A finished draw leaves the manager not invalid.
    EXPECT_FALSE(manager.IsInvalid());
}

TEST_F(WindowDrawTest, ImagesInsideTheirWindowsBatchIntoOneDrawAndOneReachingOutSetsTheScissor)
{
    screen->SetNoFill(true);
    TTexturePtr texture = TSurfaceTexture::Create(16, 16, true, TTexture::kBlankPlain, true);
    ASSERT_TRUE(texture);
    // Each image becomes a child of the given window at the given offset.
    auto addImage = [&](TWindow* parent, int x, int y)
    {
        auto* image = new TImage(true);
        image->SetImage(texture, 1.0f);
        image->SetPosition(x, y);
        parent->AddChild(image, true);
    };
    // Viewports other than the whole screen (which the depth clear of each frame sets).
    auto windowViewports = [this]
    {
        size_t count = 0;
        for (const TRecordedCall& call : device.CallsNamed("SetViewport"))
            count += call.args[2] != 800 || call.args[3] != 600 ? 1 : 0;
        return count;
    };
    auto draws = [this]
    { return device.CountCalls("DrawPrimitiveUP") + device.CountCalls("DrawIndexedPrimitiveUP"); };
    TWindow* panel = nullptr;
    // There are four 120 by 100 panels at (20,40), (170,70), (320,100) and (470,130). Each holds
    // five 16-pixel images at (0,0) to (80,60), ending at (96,76), inside the panel.
    for (int p = 0; p < 4; ++p)
    {
        panel = new TWindow();
        panel->SetPosition(20 + p * 150, 40 + p * 30);
        panel->SetSize(120, 100);
        screen->AddChild(panel, true);
        for (int i = 0; i < 5; ++i)
            addImage(panel, i * 20, i * 15);
    }
    device.ClearCalls();
    ASSERT_TRUE(manager.Draw());
    // All twenty images go out in one draw, with no window viewport and no scissor.
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(windowViewports(), 0u);
    EXPECT_EQ(device.CountCalls("SetScissorRect"), 0u);

    // One cut by its window's clip: the scissor goes on for it, and back to the whole screen for the
    // next one, which lies inside its window.
    addImage(panel, 110, 0);
    // At y 80 this image spans 80 to 96 inside the panel's 100, so the scissor goes back to 800 by
    // 600 for it.
    addImage(panel, 0, 80);
    device.ClearCalls();
    ASSERT_TRUE(manager.Draw());
    // There are three draws: the batch of twenty, the cut image, and the last image after the
    // scissor changes.
    EXPECT_EQ(draws(), 3u);
    const std::vector<TRecordedCall> scissors = device.CallsNamed("SetScissorRect");
    ASSERT_EQ(scissors.size(), 2u);
    EXPECT_EQ(scissors[0].args, (std::vector<double>{580, 130, 590, 146}));
    EXPECT_EQ(scissors[1].args, (std::vector<double>{0, 0, 800, 600}));
    EXPECT_EQ(windowViewports(), 0u);
}

TEST_F(WindowDrawTest, ChildrenDrawOldestFirstAndHiddenOrClippedAwaySubtreesNotAtAll)
{
    screen->SetNoFill(true);
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    Probe("old", TRect(0, 0, 10, 10), panel);
    Probe("new", TRect(0, 0, 10, 10), panel);
    TProbeWindow* hidden = Probe("hidden", TRect(0, 0, 10, 10), panel);
    Probe("underHidden", TRect(0, 0, 5, 5), hidden);
    // Clearing kWindowVisible skips the window and its whole subtree; clearing only kWindowActive,
    // below, still lets the window draw.
    hidden->SetFlags(hidden->GetFlags() & ~uint32_t(kWindowVisible));
    TProbeWindow* inactive = Probe("inactive", TRect(0, 0, 10, 10), panel);
    inactive->SetFlags(inactive->GetFlags() & ~uint32_t(kWindowActive));
    // "outside" starts at x 200, past the panel's 100-pixel width, so it and its child are clipped
    // away.
    TProbeWindow* outside = Probe("outside", TRect(200, 0, 300, 10), panel);
    Probe("underOutside", TRect(0, 0, 5, 5), outside);
    TakeJournal();
    manager.Draw();
    EXPECT_EQ(TakeJournal(), (TJournal{"panel.draw", "old.draw", "new.draw", "inactive.draw"}));
}

TEST_F(WindowDrawTest, ModalLayersDrawBottomUpAndNotBelowAnOpaqueFullScreenModal)
{
    Probe("onScreen", TRect(0, 0, 10, 10));
    TModalWindow* first = PushDialog("first");
    Probe("inFirst", TRect(0, 0, 10, 10), first);
    TModalWindow* second = PushDialog("second");
    TProbeWindow* inSecond = Probe("inSecond", TRect(0, 0, 10, 10), second);
    // A top-level window draws after every modal layer.
    auto* cursor = new TProbeWindow("cursor", journal);
    cursor->SetSize(5, 5);
    manager.AddTopLevelWindow(cursor);
    TakeJournal();
    device.ClearCalls();
    manager.Draw();
    // A modal window is not drawn by its parent, only as its own layer.
    EXPECT_EQ(TakeJournal(), (TJournal{"onScreen.draw", "inFirst.draw", "inSecond.draw", "cursor.draw"}));
    // The screen's fill is drawn once, under the first layer.
    EXPECT_EQ(Fills(), 1u);

    // With top-modal-only set, only the top dialog's layer and the top-level windows draw.
    manager.SetTopModalOnly(true);
    manager.Draw();
    EXPECT_EQ(TakeJournal(), (TJournal{"inSecond.draw", "cursor.draw"}));
    manager.SetTopModalOnly(false);

    // Pass 1 leaves the top out.
    manager.DrawModals(1);
    // Neither the top dialog nor the top-level cursor draws in this pass.
    EXPECT_EQ(TakeJournal(), (TJournal{"onScreen.draw", "inFirst.draw"}));

    // An opaque window covering the first dialog hides everything below it: the screen issues no draw.
    TProbeWindow* cover = Probe("cover", TRect(0, 0, 800, 600), first);
    cover->SetFlags(cover->GetFlags() | kWindowOpaque);
    TakeJournal();
    device.ClearCalls();
    manager.Draw();
    // Drawing starts at the first dialog's layer: the screen's children and its fill are both
    // skipped.
    EXPECT_EQ(TakeJournal(), (TJournal{"inFirst.draw", "cover.draw", "inSecond.draw", "cursor.draw"}));
    EXPECT_EQ(Fills(), 0u);

    // The same for a cover on the top dialog.
    cover->SetSize(10, 10);
    inSecond->SetFlags(inSecond->GetFlags() | kWindowOpaque);
    inSecond->SetSize(800, 600);
    TakeJournal();
    manager.Draw();
    EXPECT_EQ(TakeJournal(), (TJournal{"inSecond.draw", "cursor.draw"}));
}

TEST_F(WindowDrawTest, APopDuringDrawingEndsTheModalLoopOfThatFrame)
{
    TModalWindow* first = PushDialog("first");
    TProbeWindow* popper = Probe("popper", TRect(0, 0, 10, 10), first);
    TModalWindow* second = PushDialog("second");
    Probe("inSecond", TRect(0, 0, 10, 10), second);
    // While it draws, the probe in the lower dialog pops the top one.
    popper->hook = [this](TProbeWindow&, const std::string& op)
    {
        if (op == "draw") manager.PopModal();
        return false;
    };
    TakeJournal();
    EXPECT_TRUE(manager.Draw());
    // The second dialog's children are told they were popped, its layer is not drawn that frame,
    // and Draw still returns true.
    EXPECT_EQ(TakeJournal(), (TJournal{"popper.draw", "inSecond.popped"}));
    popper->hook = nullptr;
    // With the hook gone and Update run, the next frame draws only the first dialog's probe.
    manager.Update();
    manager.Draw();
    EXPECT_EQ(TakeJournal(), TJournal{"popper.draw"});
}

TEST_F(WindowDrawTest, NothingIsDrawnWithoutModalOrReadyDeviceAndTheDrawTimeTasksRunFirst)
{
    // A task that counts its runs and returns true each time.
    struct TCount : TTask
    {
        explicit TCount(int& runs) : runs(runs) {}
        bool Execute() override
        {
            ++runs;
            return true;
        }
        int& runs;
    };
    int mainRuns = 0;
    int topRuns = 0;
    // One task is on the platform's main list and one on the screen; each runs once, before the
    // frame is drawn.
    platform.tasks.Add(new TCount(mainRuns));
    screen->AddTask(new TCount(topRuns));
    clock.Advance(250);
    EXPECT_TRUE(manager.Draw());
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(topRuns, 1);
    // The time of the last draw is the engine timer after the clock advanced by 250.
    EXPECT_EQ(manager.GetLastDrawTime(), GetEngineTimer());
    EXPECT_EQ(Fills(), 1u);

    // While the device is not ready, Draw runs no task and issues no fill, so mainRuns stays at 1.
    platform.deviceReady = false;
    device.ClearCalls();
    manager.Draw();
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(Fills(), 0u);
    platform.deviceReady = true;

    manager.DestroyAllWindows();
    // With no windows left, Draw returns false.
    EXPECT_FALSE(manager.Draw());
}

TEST_F(WindowDrawTest, TheScreenFillsWhileOnTopOrAlwaysAndNeverWithNoFill)
{
    screen->SetFillColour(TColor(0.0f, 0.5f, 1.0f, 1.0f));
    manager.Draw();
    EXPECT_EQ(Fills(), 1u);
    PushDialog("dialog");
    device.ClearCalls();
    manager.Draw();
    // With always-fill on, the screen fills even under a dialog.
    EXPECT_EQ(Fills(), 1u) << "always-fill fills below a dialog";
    screen->SetAlwaysFill(false);
    device.ClearCalls();
    manager.Draw();
    // With always-fill off, the screen fills only while it is on top; after the pop it fills
    // again, and no-fill stops it either way.
    EXPECT_EQ(Fills(), 0u);
    manager.PopModal();
    device.ClearCalls();
    manager.Draw();
    EXPECT_EQ(Fills(), 1u);
    screen->SetNoFill(true);
    device.ClearCalls();
    manager.Draw();
    EXPECT_EQ(Fills(), 0u);
}

TEST_F(WindowDrawTest, TheScreenTakesTheViewportAndIsTheRenderersRootWindow)
{
    // The viewport is pushed before the second manager is built, and that manager's screen takes
    // 0,0,640,480 as its rectangle.
    renderer->PushViewport(TRect(0, 0, 640, 480));
    auto other = std::make_unique<TWindowManager>();
    TWindowManager::SetInstance(other.get());
    auto* root = new TScreen();
    other->SetScreen(root);
    // A second SetRoot while a root exists leaves GetRoot returning the first screen.
    other->SetRoot(new TScreen());
    EXPECT_EQ(other->GetRoot(), root);
    EXPECT_EQ(other->GetTopModal(), root);
    EXPECT_EQ(other->GetFocus(), root);
    EXPECT_EQ(root->GetRect(), TRect(0, 0, 640, 480));
    EXPECT_FALSE(root->GetClock()->IsPaused());
    // While it has a root, the second manager is the renderer's root window link and reports the
    // root's rectangle; DestroyAllWindows clears both.
    EXPECT_EQ(GetRootWindowLink(), other.get());
    EXPECT_EQ(GetRootWindowLink()->GetRootRect(), TRect(0, 0, 640, 480));
    other->DestroyAllWindows();
    EXPECT_EQ(GetRootWindowLink(), nullptr);
    EXPECT_EQ(other->GetRoot(), nullptr);
    // The second manager is released and the fixture's manager is restored as the instance before
    // the viewport is popped.
    other.reset();
    TWindowManager::SetInstance(&manager);
    renderer->PopViewport();
}

} // namespace
} // namespace KV50
