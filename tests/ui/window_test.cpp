// The window base: placement from styles with encoded positions and sizes, flags and serials, the tree
// (attach, detach, destruction, walks), visibility and hit tests, window timers on their modal window's
// clock, and messages climbing to the modal root.

#include "ui/window.h"

#include "core/clock.h"
#include "support/window_fixture.h"
#include "ui/lua/message.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KV50
{
namespace
{

using Test::TProbeWindow;
using Test::TStyle;

// Returns true as soon as any log line contains part as a substring, so a check can match a
// message without its full prefix; an empty log gives false.
bool LogHas(const std::vector<std::string>& log, const std::string& part)
{
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

class WindowTest : public Test::TWindowFixture
{
protected:
    // Lua state that each TStyle in these tests uses to build its style table from a field string.
    TScript lua;
};

// One placement case: the style fields, the width of the parent the child is placed in, and the
// rect the child must have after Init.
struct TLayoutCase
{
    const char* fields;
    int parentWidth;
    TRect expected;
};

TEST_F(WindowTest, StylesPlaceWindowsWithCentredAndFarEdgeEncodings)
{
    // In a 500-wide parent, x = 80000 with w = 100 gives left 200, which is (500 - 100) / 2, so
    // the window is centred. x = 159990 gives 490, ten before the far edge, and align = 2 then
    // makes that the right edge. align = 1 centres on x: 250 - 100 / 2 = 200. With y, align = 8
    // and align = 4 do the same for the vertical axis.
    const TLayoutCase cases[] = {
        {"x = 80000, w = 100, h = 10", 500, TRect(200, 0, 300, 10)},
        {"x = 80001, w = 101, h = 10", 500, TRect(200, 0, 301, 10)},
        {"x = 159990, w = 100, h = 10", 500, TRect(490, 0, 590, 10)},
        {"x = 159990, w = 100, h = 10, align = 2", 500, TRect(390, 0, 490, 10)},
        {"x = 10, w = 159990, h = 10", 500, TRect(10, 0, 490, 10)},
        {"x = 400, w = 100, h = 10, align = 2", 500, TRect(300, 0, 400, 10)},
        {"x = 250, w = 100, h = 10, align = 1", 500, TRect(200, 0, 300, 10)},
        {"x = -5, w = 10, h = 10", 500, TRect(-5, 0, 5, 10)},
        // A negative size ends at the position.
        {"x = 300, w = -100, h = 10", 500, TRect(200, 0, 300, 10)},
        // Both encoded: margins of 10 on a centred window; a far-edge window up to 10 before the edge.
        {"x = 80000, w = 159980, h = 10", 500, TRect(10, 0, 490, 10)},
        {"x = 159900, w = 159990, h = 10", 500, TRect(400, 0, 490, 10)},
        {"y = 80000, h = 100, w = 10", 500, TRect(0, 150, 10, 250)},
        {"y = 400, h = 50, w = 10, align = 8", 500, TRect(0, 350, 10, 400)},
        {"y = 200, h = 100, w = 10, align = 4", 500, TRect(0, 150, 10, 250)},
        // Unresolvable axes stay as they are: no width yet in the first pass, a parent without width, a
        // negated far-edge size.
        {"x = 80000, h = 10", 500, TRect(0, 0, 0, 10)},
        {"x = 80000, w = 100, h = 10", 0, TRect(0, 0, 0, 10)},
        {"x = 80000, w = -120000, h = 10", 500, TRect(0, 0, 0, 10)},
    };
    // Each case gets a fresh parent, so no earlier child affects the placement.
    for (const TLayoutCase& c : cases)
    {
        auto parent = std::make_unique<TWindow>();
        parent->SetSize(c.parentWidth, 400);
        auto* child = new TWindow();
        parent->AddChild(child, false);
        TStyle style(lua, c.fields);
        // Init is the first placement pass, so the parent's width must already be set when it
        // runs.
        child->Init(*style);
        EXPECT_EQ(child->GetRect(), c.expected) << c.fields << " in a parent " << c.parentWidth << " wide";
    }
}

TEST_F(WindowTest, SecondPassPlacesAFittedWindowAndKeepsWhatWasPlacedBefore)
{
    TWindow parent;
    parent.SetSize(500, 400);
    auto* box = new TWindow();
    parent.AddChild(box, false);
    // Marking both init steps pending makes Init leave the fitted box unplaced, because its size
    // depends on children that are not attached yet.
    box->SetFlags(box->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    TStyle fitted(lua, "x = 80000, y = 80000, fit = true");
    box->Init(*fitted);
    EXPECT_EQ(box->GetRect(), TRect());
    auto* inner = new TWindow();
    inner->SetPosition(250, 150);
    inner->SetSize(50, 50);
    box->AddChild(inner, false);
    // The child reaches (300, 200), so the box becomes 300 x 200 and is centred in 500 x 400: left
    // (500 - 300) / 2 = 100 and top (400 - 200) / 2 = 100.
    box->PostChildrenInit(*fitted);
    EXPECT_EQ(box->GetRect(), TRect(100, 100, 400, 300));
    // Both pending bits are cleared by the second pass, and a first pass run in order logs
    // nothing.
    EXPECT_FALSE(box->GetFlags() & (kWindowInitPending | kWindowPostInitPending));
    EXPECT_TRUE(Log().empty());

    // A window that already has a left edge or a size keeps them; the other values still apply.
    auto* placed = new TWindow();
    placed->SetPosition(5, 0);
    parent.AddChild(placed, false);
    TStyle centred(lua, "x = 80000, y = 80000, w = 100, h = 10");
    placed->Init(*centred);
    // The left edge 5 set beforehand stays; y is still centred: (400 - 10) / 2 = 195.
    EXPECT_EQ(placed->GetRect(), TRect(5, 195, 105, 205));

    // A second PostChildrenInit is carried out and reported.
    box->PostChildrenInit(*fitted);
    // The log line names both the method and the class of the window it ran on.
    EXPECT_TRUE(LogHas(Log(), "::PostChildrenInit()"));
    EXPECT_TRUE(LogHas(Log(), ":TWindow:"));
}

TEST_F(WindowTest, FittingGrowsAWindowToItsChildrenButNeverShrinksIt)
{
    TWindow box;
    box.SetSize(100, 300);
    auto* child = new TWindow();
    child->SetPosition(200, 20);
    child->SetSize(100, 100);
    box.AddChild(child, false);
    // The child's right edge 200 + 100 = 300 exceeds the box width 100, so the width grows to 300.
    // The height 300 already covers the child's bottom 120, so it is kept.
    box.FitToChildren();
    EXPECT_EQ(box.GetRect(), TRect(0, 0, 300, 300));
}

TEST_F(WindowTest, SerialsCountUpAndTheirLowByteLivesInTheFlags)
{
    std::vector<std::unique_ptr<TWindow>> windows;
    // 300 windows take the serials past 255, so the low byte stored in the flags must wrap.
    for (int i = 0; i < 300; ++i)
        windows.push_back(std::make_unique<TWindow>());
    for (size_t i = 1; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->GetSerial(), windows[i - 1]->GetSerial() + 1);
    for (const auto& window : windows)
    {
        // The top 8 bits of the flags hold the serial's low byte; a new window has only the active
        // and visible bits in the low 24.
        EXPECT_EQ(window->GetFlags() >> 24, uint32_t(window->GetSerial()) & 0xff);
        EXPECT_EQ(window->GetFlags() & 0xffffff, uint32_t(kWindowActive | kWindowVisible));
        // FormatHexId gives the same text as "%8x", which pads the serial with spaces to eight
        // places.
        EXPECT_EQ(std::string(window->FormatHexId().CStr()), str::Format("%8x", window->GetSerial()).CStr());
    }
}

TEST_F(WindowTest, SetFlagsRefusesProtectedBitsWithAWarningAndAppliesTheRest)
{
    TWindow* window = Probe("w", TRect(0, 0, 10, 10));
    const uint32_t before = window->GetFlags();
    // The XOR flips the modal root and focusable bits. These come back at their old values and are
    // listed as 00000003 in the warning, while the cancel and group bits are applied.
    window->SetFlags((before ^ kWindowModalRoot ^ kWindowFocusable) | kWindowCancel | kWindowBeginGroup);
    EXPECT_EQ(window->GetFlags(), before | kWindowCancel | kWindowBeginGroup);
    EXPECT_TRUE(LogHas(Log(), ":w] will ignore your attempt to change these unchangeable flags: 00000003"));
}

TEST_F(WindowTest, VisibilityNeedsActiveAndVisibleUpToTheModalRoot)
{
    TWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    TWindow* inner = Probe("inner", TRect(10, 10, 50, 50), panel);
    EXPECT_TRUE(inner->IsVisible());
    // Clearing active on the panel hides its child too, because IsVisible checks every ancestor.
    panel->SetFlags(panel->GetFlags() & ~uint32_t(kWindowActive));
    EXPECT_FALSE(inner->IsVisible());
    // Drawn but never hit.
    EXPECT_EQ(screen->FindWindowAt({20, 20}, -1), screen);
    panel->SetFlags(panel->GetFlags() | kWindowActive);
    EXPECT_EQ(screen->FindWindowAt({20, 20}, -1), inner);

    // A tree that does not reach a modal root is not visible.
    TWindow detached;
    EXPECT_FALSE(detached.IsVisible());
}

TEST_F(WindowTest, HitTestsFindTheNewestChildAndHonourTheDepth)
{
    TWindow* first = Probe("first", TRect(0, 0, 100, 100));
    TWindow* second = Probe("second", TRect(50, 50, 150, 150));
    TWindow* deep = Probe("deep", TRect(10, 10, 40, 40), second);
    // second was added after first and overlaps it at (60, 60). deep spans (60, 60) to (90, 90) on
    // screen, so the full search reaches it.
    EXPECT_EQ(screen->FindWindowAt({60, 60}, -1), deep);
    // Depth 1 answers a direct child or the window itself.
    EXPECT_EQ(screen->FindWindowAt({60, 60}, 1), second);
    EXPECT_EQ(screen->FindWindowAt({700, 500}, 1), screen);
    // Depth 0 allows not even the window itself and answers nullptr.
    EXPECT_EQ(screen->FindWindowAt({60, 60}, 0), nullptr);
    EXPECT_EQ(screen->FindWindowAt({20, 20}, -1), first);
    // Right and bottom edges are outside.
    EXPECT_EQ(screen->FindWindowAt({150, 100}, -1), screen);
    // Both children contain (99, 99), and ChildAt answers the newer one.
    EXPECT_EQ(screen->ChildAt({99, 99}), second);
}

TEST_F(WindowTest, UseBeforeInitIsReportedOncePerBit)
{
    TWindow* window = Probe("early", TRect(0, 0, 10, 10));
    window->SetFlags(window->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    // Two hit tests with two pending bits give two lines in all: each bit is reported the first
    // time only.
    window->FindWindowAt({1, 1}, -1);
    window->FindWindowAt({1, 1}, -1);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(LogHas(log, "TWindow[early]["));
    // The Init warning comes before the PostChildrenInit warning.
    EXPECT_TRUE(LogHas({log[0]}, "before TWindow::Init() was called in the base class."));
    EXPECT_TRUE(LogHas({log[1]}, "before TWindow::PostChildrenInit() was called in the base class."));
}

TEST_F(WindowTest, TreeQueriesAndCoordinates)
{
    TModalWindow* dialog = PushDialog("dialog");
    TWindow* panel = Probe("panel", TRect(100, 50, 300, 250), dialog);
    TWindow* button = Probe("button", TRect(10, 20, 60, 40), panel);
    EXPECT_EQ(button->GetModalParent(), dialog);
    EXPECT_EQ(dialog->GetModalParent(), screen);
    EXPECT_EQ(screen->GetModalParent(), nullptr);
    EXPECT_EQ(dialog->FindChild("button"), button);
    // button is two levels below dialog, so depth 1 misses it; depth 0 matches only the dialog
    // itself.
    EXPECT_EQ(dialog->FindChild("button", 1), nullptr);
    EXPECT_EQ(dialog->FindChild("button", 2), button);
    EXPECT_EQ(dialog->FindChild("dialog", 0), dialog);
    // Offsets add up the chain: the panel at (100, 50) plus the button at (10, 20) gives (110,
    // 70).
    EXPECT_EQ(button->GetScreenRect(), TRect(110, 70, 160, 90));
    EXPECT_EQ(button->ClientToScreen({1, 2}), (TPoint{111, 72}));
    EXPECT_EQ(button->ScreenToClient({111, 72}), (TPoint{1, 2}));

    // Clipped by the parents and by the screen, never above or left of 0.
    panel->SetPosition(-20, 580);
    // The button would span (-10, 600) to (40, 620) on screen. The left is clipped to 0, and the
    // top and bottom are clipped to 600, the screen's bottom edge in these expected rects, which
    // leaves an empty height.
    EXPECT_EQ(button->GetClippedScreenRect(), TRect(0, 600, 40, 600));
    EXPECT_EQ(panel->GetClippedScreenRect(), TRect(0, 580, 180, 600));
}

TEST_F(WindowTest, AttachingMovesAChildAndARefusedChildIsDestroyedLater)
{
    TWindow* a = Probe("a", TRect(0, 0, 10, 10));
    TWindow* b = Probe("b", TRect(0, 0, 10, 10));
    TWindow* child = Probe("child", TRect(0, 0, 5, 5), a);
    // Adding to b takes the child out of a's list first.
    EXPECT_TRUE(b->AddChild(child, false));
    EXPECT_EQ(child->GetParent(), b);
    EXPECT_TRUE(a->GetChildren().empty());

    bool deleted = false;
    auto* refuser = new TProbeWindow("refuser", journal);
    refuser->attaches = false;
    refuser->deleted = &deleted;
    // The refusal comes from the probe's attaches flag. Called with true, the refused window is
    // not deleted at once but only when the deferred destroys are processed.
    EXPECT_FALSE(a->AddChild(refuser, true));
    EXPECT_EQ(refuser->GetParent(), nullptr);
    EXPECT_TRUE(a->GetChildren().empty());
    EXPECT_FALSE(deleted);
    manager.ProcessDeferredDestroys();
    EXPECT_TRUE(deleted);
}

TEST_F(WindowTest, DestroyChildrenAndDestructionLeaveNoDanglingChild)
{
    TWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    bool firstDeleted = false;
    bool secondDeleted = false;
    Probe("first", TRect(0, 0, 10, 10), panel)->deleted = &firstDeleted;
    Probe("second", TRect(0, 0, 10, 10), panel)->deleted = &secondDeleted;
    // The children leave the list at once, but they are only deleted when the deferred destroys
    // run.
    panel->DestroyChildren();
    EXPECT_TRUE(panel->GetChildren().empty());
    EXPECT_FALSE(firstDeleted || secondDeleted);
    manager.ProcessDeferredDestroys();
    EXPECT_TRUE(firstDeleted && secondDeleted);

    // A window destroyed while still attached leaves its parent's list.
    TWindow* attached = Probe("attached", TRect(0, 0, 10, 10), panel);
    manager.SafeDestroyWindow(attached);
    manager.ProcessDeferredDestroys();
    EXPECT_TRUE(panel->GetChildren().empty());
    // The destroyed child covered (5, 5); now the panel itself answers.
    EXPECT_EQ(screen->FindWindowAt({5, 5}, -1), panel);
}

TEST_F(WindowTest, WalksVisitInBothOrdersAndSkipChildrenTakenOut)
{
    TWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    TWindow* first = Probe("first", TRect(0, 0, 10, 10), panel);
    TWindow* second = Probe("second", TRect(0, 0, 10, 10), panel);
    TWindow* third = Probe("third", TRect(0, 0, 10, 10), panel);

    // Records each visited name, may detach one window during the visit, and stops the walk by
    // returning false on the stop window.
    struct TCollect : TWindowSpider
    {
        bool Visit(TWindow* window) override
        {
            names += window->GetName().CStr();
            if (remove && remove->GetParent()) remove->GetParent()->RemoveChild(remove);
            return window != stop;
        }
        std::string names;
        TWindow* remove = nullptr;
        TWindow* stop = nullptr;
    };
    TCollect front;
    EXPECT_TRUE(panel->Walk(front, false));
    // A walk started with false visits the children newest first and does not visit the panel
    // itself.
    EXPECT_EQ(front.names, "thirdsecondfirst");
    TCollect back;
    back.stop = second;
    // With true the order is oldest first. Visit returning false on second ends the walk, and Walk
    // then returns false.
    EXPECT_FALSE(panel->Walk(back, true));
    EXPECT_EQ(back.names, "firstsecond");
    TCollect removing;
    removing.remove = second;
    panel->Walk(removing, false);
    // second is taken out while third is being visited, and the walk then skips it.
    EXPECT_EQ(removing.names, "thirdfirst");
    // second is detached now, so it has to be destroyed here.
    manager.SafeDestroyWindow(second);
    (void)first;
    (void)third;
}

TEST_F(WindowTest, TimersRunOnTheModalClockAndStopWhileItIsCovered)
{
    TModalWindow* dialog = PushDialog("dialog");
    TProbeWindow* window = Probe("w", TRect(0, 0, 10, 10), dialog, true);
    // The timer is due 100 units from now on the dialog's clock, not on the screen's.
    window->StartTimer(100, TAnimTask::kDelayFromNow);
    EXPECT_EQ(static_cast<TAnimTask*>(window->GetWindowTimer())->GetClock(), dialog->GetClock());
    // At 99 it has not fired; one more unit makes exactly 100.
    clock.Advance(99);
    manager.Update();
    EXPECT_TRUE(TakeJournal().empty());
    clock.Advance(1);
    manager.Update();
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"w.timer"});

    PushDialog("cover");
    // Pushing a modal window above the dialog pauses the dialog's clock.
    EXPECT_TRUE(dialog->GetClock()->IsPaused());
    clock.Advance(1000);
    manager.Update();
    manager.DoPopModal("cover");
    manager.Update();
    // The 1000 units passed while covered do not count toward the timer.
    EXPECT_TRUE(TakeJournal().empty()) << "the covered time does not count";
    clock.Advance(100);
    manager.Update();
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"w.timer"});

    // Outside every modal window a timer has nowhere to run; it goes with its window.
    auto detached = std::make_unique<TProbeWindow>("detached", journal, true);
    detached->StartTimer(0, TAnimTask::kDelayFromNow);
    clock.Advance(100);
    manager.Update();
    // The only entry is w's timer, due again 100 units after it last fired; the detached window's
    // timer gives nothing.
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"w.timer"});
}

TEST_F(WindowTest, MessagesClimbToTheModalRootThenTheFocusWindowThenTheScript)
{
    TModalWindow* dialog = PushDialog("dialog");
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100), dialog);
    TProbeWindow* leaf = Probe("leaf", TRect(0, 0, 10, 10), panel);
    TProbeWindow* edit = Probe("edit", TRect(50, 50, 60, 60), dialog);
    dialog->SetFocusWindow(edit);
    TakeJournal();

    // The message goes from leaf through panel up to the modal root. It then goes to the focus
    // window edit and last to the script.
    TWindow::DeliverMessage(leaf, new TMessage(1000, "hello", nullptr));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"leaf.message 1000 hello", "panel.message 1000 hello",
                                                       "edit.message 1000 hello"}));
    EXPECT_EQ(script->messages, std::vector<std::string>{"1000 hello"});

    panel->answer = true;
    // panel answering true ends the climb, so edit and the script get nothing.
    TWindow::DeliverMessage(leaf, new TMessage(1001, "taken", nullptr));
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"leaf.message 1001 taken", "panel.message 1001 taken"}));
    EXPECT_EQ(script->messages.size(), 1u);

    // A detached tree delivers nowhere.
    panel->answer = false;
    dialog->RemoveChild(panel);
    // Once panel is detached, no chain from leaf reaches a modal root, and the script gets no
    // message.
    TWindow::DeliverMessage(leaf, new TMessage(1002, "lost", nullptr));
    EXPECT_EQ(script->messages.size(), 1u);
    // panel left the tree, so it has to be destroyed here.
    manager.SafeDestroyWindow(panel);
}

void* CreatorMakingAWindow()
{
    // A creator: CallWindowCreator returns what this function returns.
    return new TWindow();
}

void* ClassTokenFunction()
{
    // Returns its own address. CallWindowCreator treats this as a class token and answers nullptr
    // instead of a window.
    return reinterpret_cast<void*>(&ClassTokenFunction);
}

TEST(WindowClassTest, CallWindowCreatorTellsCreatorsFromClassTokens)
{
    std::unique_ptr<TWindow> made(static_cast<TWindow*>(CallWindowCreator(&CreatorMakingAWindow)));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(CallWindowCreator(&ClassTokenFunction), nullptr);
    EXPECT_EQ(CallWindowCreator(nullptr), nullptr);
}

TEST(WindowClassTest, KindTestsFollowTheClassChain)
{
    std::unique_ptr<TWindow> screen(TScreen::Create());
    std::unique_ptr<TWindow> modal(TModalWindow::Create());
    std::unique_ptr<TWindow> plain(TWindow::Create());
    // A class id is the address of that class's own ClassId function.
    EXPECT_EQ(TScreen::ClassId(), reinterpret_cast<TClassToken>(&TScreen::ClassId));
    EXPECT_EQ(TScreen::StaticTypeId(), TScreen::ClassId());
    EXPECT_TRUE(screen->IsKindOf(TScreen::ClassId()));
    // The screen also counts as a modal window, because TModalWindow lies on its class chain.
    EXPECT_TRUE(screen->IsA(TModalWindow::ClassId()));
    EXPECT_TRUE(screen->IsKindOf(TWindow::ClassId()));
    EXPECT_FALSE(modal->IsKindOf(TScreen::ClassId()));
    EXPECT_FALSE(plain->IsKindOf(TModalWindow::ClassId()));
    EXPECT_STREQ(screen->GetClassName(), "TScreen");
    EXPECT_STREQ(modal->GetClassName(), "TModalWindow");
    EXPECT_STREQ(plain->GetClassName(), "TWindow");
}

} // namespace
} // namespace KV50
