// The window manager: the road of mouse and key events (trackers, top-level windows, the deepest window,
// the windows below, the parents, the focus on a press), the messages of unhandled input, the modal
// stack with its clocks, the message queue, deferred destruction, and handlers that change the window
// system while they run.

#include "ui/window_manager.h"

#include "core/clock.h"
#include "support/window_fixture.h"
#include "ui/lua/message.h"
#include "ui/modal_window.h"
#include "ui/xsell_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::TProbeWindow;
using TJournal = std::vector<std::string>;

// A probe that takes the keyboard focus when pressed.
class TFocusableProbe : public TProbeWindow
{
public:
    // The flag is protected, so it is set here in the constructor; a press can then move the focus
    // to this probe.
    TFocusableProbe(const std::string& name, TJournal& journal) : TProbeWindow(name, journal)
    {
        SetProtectedFlags(kWindowFocusable, true);
    }
};

// Counts the lines that contain part anywhere: {"6 a", "6 b", "1 "} with "6 " gives 2.
int CountOf(const std::vector<std::string>& lines, const std::string& part)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The fixture gives Probe, Send, Key, journal, script, platform and manager; each probe writes
// lines of the form "name.op args".
class WindowManagerTest : public Test::TWindowFixture
{
};

// ---- Mouse road -------------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, UnhandledPressesFallToTheWindowsBelowThenToTheParents)
{
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 400, 400));
    Probe("a", TRect(10, 10, 110, 110), panel);
    TProbeWindow* b = Probe("b", TRect(50, 50, 150, 150), panel);
    Probe("b1", TRect(0, 0, 20, 20), b);
    Probe("other", TRect(500, 500, 600, 600));

    // At (60,60) the deepest window b1 gets the press first at (10,10), then its parent b at
    // (10,10). Next comes a, the sibling below, in its own coordinates (50,50), then panel at
    // (60,60). No one handles it, so Send returns false. "other" is not under the pointer.
    EXPECT_FALSE(Send(kEventMouseDown, 60, 60));
    EXPECT_EQ(TakeJournal(), (TJournal{"b1.down 10,10", "b.down 10,10", "a.down 50,50", "panel.down 60,60"}));

    // A window that handles the event ends the road.
    b->answer = true;
    // b handles the move, so a and panel see nothing, and Send returns true.
    EXPECT_TRUE(Send(kEventMouseMove, 60, 60));
    EXPECT_EQ(TakeJournal(), (TJournal{"b1.move 10,10", "b.move 10,10"}));
}

TEST_F(WindowManagerTest, AnUnhandledReleasePostsOneMouseUpThatReachesTheScript)
{
    Probe("w", TRect(0, 0, 100, 100));
    // The unhandled release is posted as a type 4 "mouse:up" message, which reaches the script.
    EXPECT_FALSE(Send(kEventMouseUp, 10, 10));
    EXPECT_EQ(script->messages, TJournal{"4 mouse:up"});

    // Delivered to the focus window first, and up from there.
    TProbeWindow* focus = Probe("focus", TRect(200, 200, 210, 210));
    manager.SetFocus(focus);
    TakeJournal();
    Send(kEventMouseUp, 10, 10);
    // The window under the pointer gets the release; the message then goes to the focus and,
    // unhandled there, on to the script.
    EXPECT_EQ(TakeJournal(), (TJournal{"w.up 10,10", "focus.message 4 mouse:up"}));
    EXPECT_EQ(script->messages, (TJournal{"4 mouse:up", "4 mouse:up"}));

    // A handled release posts nothing.
    Probe("taker", TRect(0, 0, 100, 100), nullptr, true);
    // taker is added last over w's rectangle, so the hit test finds it first; the count stays at
    // two.
    Send(kEventMouseUp, 10, 10);
    EXPECT_EQ(script->messages.size(), 2u);
}

TEST_F(WindowManagerTest, APressFocusesTheFirstFocusableAncestorAndStopsThere)
{
    // The probe is built directly, since Probe would not make a focusable window.
    auto* edit = new TFocusableProbe("edit", journal);
    edit->SetSize(100, 100);
    screen->AddChild(edit, true);
    Probe("inside", TRect(10, 10, 50, 50), edit);
    TakeJournal();
    EXPECT_TRUE(Send(kEventMouseDown, 20, 20));
    // inside leaves the press unhandled. It climbs to edit, which takes the focus instead of
    // receiving "down", and the road stops there, so Send returns true.
    EXPECT_EQ(TakeJournal(), (TJournal{"inside.down 10,10", "edit.focus"}));
    EXPECT_EQ(manager.GetFocus(), edit);
    // Already focused: no new focus call, but the press still stops there.
    EXPECT_TRUE(Send(kEventMouseDown, 20, 20));
    EXPECT_EQ(TakeJournal(), TJournal{"inside.down 10,10"});
    // A hidden focusable window does not take the focus.
    manager.SetFocus(screen);
    edit->SetFlags(edit->GetFlags() & ~uint32_t(kWindowActive));
    TakeJournal();
    // The inactive window is passed over; Send returns false and the focus stays on the screen.
    EXPECT_FALSE(Send(kEventMouseDown, 20, 20));
    EXPECT_EQ(manager.GetFocus(), screen);
}

TEST_F(WindowManagerTest, TrackersGetEventsFirstAndALeaveWhenThePointerIsOutside)
{
    TProbeWindow* slider = Probe("slider", TRect(100, 100, 200, 200));
    TProbeWindow* hover = Probe("hover", TRect(300, 300, 400, 400));
    Probe("under", TRect(0, 0, 50, 50));
    slider->SetMouseTracking(true);
    hover->SetMouseTracking(true);
    // The slider keeps tracking after the leave (a drag) and takes the moves; the hover window stops.
    slider->hook = [](TProbeWindow&, const std::string& op) { return op.rfind("move", 0) == 0; };
    hover->hook = [](TProbeWindow& self, const std::string& op)
    {
        if (op == "leave") self.SetMouseTracking(false);
        return false;
    };
    TakeJournal();
    EXPECT_TRUE(Send(kEventMouseMove, 10, 10));
    // The pointer at (10,10) is outside both trackers. The slider gets its leave, then takes the
    // move in its own coordinates (-90,-90), which ends the road before hover is reached.
    EXPECT_EQ(TakeJournal(), (TJournal{"slider.leave", "slider.move -90,-90"}));

    slider->SetMouseTracking(false);
    EXPECT_FALSE(Send(kEventMouseMove, 10, 10));
    // hover gets its leave and stops tracking; the unhandled move then falls to under, the window
    // under the pointer.
    EXPECT_EQ(TakeJournal(), (TJournal{"hover.leave", "under.move 10,10"}));
    EXPECT_FALSE(screen->IsTracked(hover));

    // Inside its rectangle a tracker gets the event without a leave; unhandled, the event goes on.
    hover->SetMouseTracking(true);
    Send(kEventMouseHover, 310, 320);
    // hover gets the event once as a tracker and once as the window under the pointer, both at
    // (10,20) in its coordinates.
    EXPECT_EQ(TakeJournal(), (TJournal{"hover.hover 10,20", "hover.hover 10,20"}));

    // The leave of the pointer from the program window reaches every tracker.
    hover->hook = nullptr;
    slider->SetMouseTracking(true);
    // The leave reaches the trackers in the order they started tracking here: hover first, then
    // slider.
    Send(kEventMouseLeave, 0, 0);
    EXPECT_EQ(TakeJournal(), (TJournal{"hover.leave", "slider.leave"}));
}

TEST_F(WindowManagerTest, RelativeMouseMovesGoToTrackersOnlyAndUnconverted)
{
    TProbeWindow* tracker = Probe("tracker", TRect(100, 100, 200, 200));
    Probe("under", TRect(0, 0, 50, 50));
    tracker->SetMouseTracking(true);
    // In relative mode, the move (5,-3) is a delta; it reaches only the tracker, unchanged, and
    // under gets nothing.
    platform.relativeMouse = true;
    TakeJournal();
    EXPECT_FALSE(Send(kEventMouseMove, 5, -3));
    EXPECT_EQ(TakeJournal(), TJournal{"tracker.move 5,-3"});
}

TEST_F(WindowManagerTest, TopLevelWindowsComeBeforeTheModalLayers)
{
    Probe("dialog", TRect(0, 0, 100, 100));
    auto* cursor = new TProbeWindow("cursor", journal, true);
    cursor->SetSize(800, 600);
    auto* hidden = new TProbeWindow("hidden", journal, true);
    hidden->SetSize(800, 600);
    hidden->SetFlags(hidden->GetFlags() & ~uint32_t(kWindowVisible));
    EXPECT_TRUE(manager.AddTopLevelWindow(cursor));
    EXPECT_TRUE(manager.AddTopLevelWindow(hidden));
    TakeJournal();
    EXPECT_TRUE(Send(kEventMouseDown, 10, 10));
    // The cursor takes the press before the dialog; the invisible top-level window gets nothing.
    EXPECT_EQ(TakeJournal(), TJournal{"cursor.down 10,10"});
    cursor->answer = false;
    Send(kEventMouseDown, 10, 10);
    // Left unhandled by the cursor, the press goes on to the modal layer's windows.
    EXPECT_EQ(TakeJournal(), (TJournal{"cursor.down 10,10", "dialog.down 10,10"}));
}

// ---- Keys -------------------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, KeysGoToTheFocusAndUnhandledKeyDownsPostARawMessage)
{
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    TProbeWindow* edit = Probe("edit", TRect(10, 10, 20, 20), panel);
    manager.SetFocus(edit);
    TakeJournal();
    // The pointer is away from both windows, so only the focus chain sees the keys.
    pointerX = 500;
    pointerY = 500;
    EXPECT_FALSE(Key(kEventKeyDown, 'A', kModShift));
    EXPECT_FALSE(Key(kEventChar, 'a'));
    EXPECT_FALSE(Key(kEventKeyUp, 'A'));
    EXPECT_FALSE(Key(kEventKeyDown, kKeyCodeUp, kModExtended));
    // Each key goes to edit, then to its parent panel. Only the unhandled key downs post "raw:"
    // plus the key as a type 4 message, which goes through the focus chain and then to the script;
    // chars and key ups post nothing.
    EXPECT_EQ(TakeJournal(),
              (TJournal{"edit.key 65 1", "panel.key 65 1", "edit.message 4 raw:A", "panel.message 4 raw:A",
                        "edit.char a", "panel.char a", "edit.keyup 65", "panel.keyup 65", "edit.key -128 8",
                        "panel.key -128 8", "edit.message 4 raw:\xc2\x80", "panel.message 4 raw:\xc2\x80"}));
    EXPECT_EQ(script->messages, (TJournal{"4 raw:A", "4 raw:\xc2\x80"}));

    // Without a focus window the top modal window gets the key, and nothing is posted.
    manager.SetFocus(nullptr);
    // With no focus the key goes to the top modal, the screen; it logs nothing and posts no
    // message.
    EXPECT_FALSE(Key(kEventKeyDown, 'B'));
    EXPECT_EQ(script->messages.size(), 2u);
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(WindowManagerTest, ATopModalWhoseInputIsTakenGetsNoKeysUntilItIsGivenBack)
{
    TProbeWindow* edit = Probe("edit", TRect(0, 0, 10, 10));
    manager.SetFocus(edit);
    TWindow* top = manager.GetTopModal();
    // Clearing kWindowActive on the top modal takes its input away.
    top->SetFlags(top->GetFlags() & ~uint32_t(kWindowActive));
    TakeJournal();
    for (int type : {kEventKeyDown, kEventChar, kEventKeyUp})
        EXPECT_FALSE(Key(type, kKeyCodeEscape));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_TRUE(script->messages.empty()) << "no raw key message either";

    top->SetFlags(top->GetFlags() | kWindowActive);
    // Once the flag is set again, keys reach the focus again.
    Key(kEventChar, kKeyCodeEscape);
    EXPECT_EQ(CountOf(TakeJournal(), "edit.char"), 1);
}

TEST_F(WindowManagerTest, KeyEventsFallToTheSiblingUnderThePointer)
{
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 300, 300));
    Probe("below", TRect(100, 100, 200, 200), panel);
    TProbeWindow* edit = Probe("edit", TRect(0, 0, 50, 50), panel);
    manager.SetFocus(edit);
    TakeJournal();
    // The pointer is over "below", a sibling of the focused edit.
    pointerX = 150;
    pointerY = 150;
    Key(kEventChar, 'x');
    // After the focus, the key goes to the sibling under the pointer and only then to the shared
    // parent.
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.char x", "below.char x", "panel.char x"}));
}

// ---- Modal stack ------------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, PushedModalsTakeTheFocusAndTheSizeOfTheOneBelowWhoseClockPauses)
{
    TModalWindow* first = PushDialog("first");
    EXPECT_EQ(first->GetParent(), screen);
    // The first dialog takes the screen's 800 by 600 rectangle and the focus. The screen's clock
    // pauses while the dialog's runs, and the script's parent stack holds the dialog.
    EXPECT_EQ(first->GetRect(), TRect(0, 0, 800, 600));
    EXPECT_EQ(manager.GetFocus(), first);
    EXPECT_TRUE(screen->GetClock()->IsPaused());
    EXPECT_FALSE(first->GetClock()->IsPaused());
    EXPECT_EQ(script->GetParentStack(), std::vector<TWindow*>{first});

    TModalWindow* second = PushDialog("second");
    clock.Advance(500);
    // The first clock is paused while second is on top, so 500 ms later it still reads 0.
    EXPECT_EQ(first->GetClock()->GetTime(), 0);
    manager.PopModal();
    EXPECT_EQ(manager.GetTopModal(), first);
    EXPECT_EQ(manager.GetFocus(), first);
    EXPECT_TRUE(first->GetClock()->IsPaused()) << "PopModal leaves the clock to DoPopModal";
    // The popped dialog is detached from the screen.
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(script->GetParentStack(), std::vector<TWindow*>{first});
}

TEST_F(WindowManagerTest, DoPopModalClosesTheNamedModalAndAllAboveAndResumesTheNext)
{
    TModalWindow* first = PushDialog("first");
    TModalWindow* second = PushDialog("second");
    PushDialog("third");
    manager.DoPopModal("nowhere");
    // An unknown name pops nothing: the screen and three dialogs are still stacked.
    EXPECT_EQ(manager.GetModalCount(), 4u);

    // Popping "second" also closes "third" above it and resumes the clock of first, now on top.
    manager.DoPopModal("second");
    EXPECT_EQ(manager.GetTopModal(), first);
    EXPECT_FALSE(first->GetClock()->IsPaused());
    (void)second;

    // By id string; a popped modal posts a closed message named with its id once it is deleted.
    const str id = first->FormatHexId();
    manager.DoPopModal(id);
    EXPECT_EQ(manager.GetTopModal(), screen);
    // Update deletes the popped dialogs and ProcessMessages delivers their messages: three type 6
    // messages, one carrying first's id.
    manager.Update();
    manager.ProcessMessages();
    EXPECT_EQ(CountOf(script->messages, "6 "), 3);
    EXPECT_EQ(CountOf(script->messages, std::string("6 ") + id.CStr()), 1);
}

TEST_F(WindowManagerTest, PoppingTellsTheWindowsOfTheModalChildrenFirst)
{
    TModalWindow* dialog = PushDialog("dialog");
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 10, 10), dialog);
    Probe("inner", TRect(0, 0, 5, 5), panel);
    TakeJournal();
    manager.PopModal();
    // The windows of the popped modal are told deepest first: inner before panel.
    EXPECT_EQ(TakeJournal(), (TJournal{"inner.popped", "panel.popped"}));
}

TEST_F(WindowManagerTest, CloseAndLinkMessagesOfModalWindows)
{
    TModalWindow* dialog = PushDialog("dialog");
    manager.PostMessage(new TMessage(TMessage::kCloseWindow, "", nullptr));
    manager.PostMessage(new TMessage(1000, "http=", nullptr));
    manager.PostMessage(new TMessage(1000, "http=example.org/x", nullptr));
    manager.ProcessMessages();
    // The close with an empty id leaves the dialog on top and reaches the script with empty text.
    EXPECT_EQ(manager.GetTopModal(), dialog);
    EXPECT_EQ(script->messages, TJournal{"1 "});
    // Of the two link messages, only the one with an address opens a URL, and it opens without the
    // "http=" prefix; neither one reaches the script.
    EXPECT_EQ(platform.urls, std::vector<std::string>{"example.org/x"});

    // A close that carries the dialog's id pops it.
    manager.PostMessage(new TMessage(TMessage::kCloseWindow, dialog->FormatHexId(), nullptr));
    manager.ProcessMessages();
    EXPECT_EQ(manager.GetTopModal(), screen);
}

// ---- Messages, destruction, frames ------------------------------------------------------------------------

TEST_F(WindowManagerTest, MessagesAreFirstInFirstOutAndPostingDuringDeliveryJoinsTheLoop)
{
    TProbeWindow* target = Probe("target", TRect(0, 0, 10, 10));
    target->hook = [this](TProbeWindow&, const std::string& op)
    {
        // While it handles "first", the target posts a third message with no target.
        if (op == "message 1000 first") manager.PostMessage(new TMessage(1002, "third", nullptr));
        return true;
    };
    manager.PostMessage(new TMessage(1000, "first", target));
    manager.PostMessage(new TMessage(1001, "second", target));
    manager.ProcessMessages();
    // Messages arrive in the order they were posted. The one posted during delivery is handled in
    // the same ProcessMessages call and, having no target, goes to the script.
    EXPECT_EQ(TakeJournal(), (TJournal{"target.message 1000 first", "target.message 1001 second"}));
    EXPECT_EQ(script->messages, TJournal{"1002 third"});

    manager.PostMessage(new TMessage(TMessage::kQuitNow, "", nullptr));
    manager.ProcessMessages();
    // kQuitNow makes the platform quit with code 0.
    EXPECT_EQ(platform.quits, std::vector<int>{0});
}

TEST_F(WindowManagerTest, SafeDestroyWindowDefersOnceAndUntargetsQueuedMessages)
{
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 10, 10));
    TProbeWindow* inner = Probe("inner", TRect(0, 0, 5, 5), panel);
    bool deleted = false;
    inner->deleted = &deleted;
    // The message is queued for inner before inner's parent is destroyed.
    manager.PostMessage(new TMessage(1000, "for inner", inner));
    manager.SafeDestroyWindow(panel);
    manager.SafeDestroyWindow(panel);
    manager.SafeDestroyWindow(panel);
    // The second and third calls only log a warning; that gives two warnings in all.
    EXPECT_EQ(CountOf(Log(), "Warning:: Calling SafeDestroyWindow twice on the same window["), 2);
    EXPECT_FALSE(deleted);
    manager.ProcessMessages();
    EXPECT_TRUE(TakeJournal().empty()) << "the message went out untargeted";
    EXPECT_EQ(script->messages, TJournal{"1000 for inner"});
    // Only the deferred destroys delete panel and inner, which leaves the screen with no children.
    manager.ProcessDeferredDestroys();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(screen->GetChildren().empty());
}

TEST_F(WindowManagerTest, UpdateRunsTheMainTasksMessagesTopModalTasksAndASafePoint)
{
    struct TStep : TTask
    {
        TStep(TJournal& journal, std::string name) : journal(journal), name(std::move(name)) {}
        bool Execute() override
        {
            journal.push_back(name);
            return true;
        }
        TJournal& journal;
        std::string name;
    };
    // The main task is on the platform, the dialog's task is on the top modal, and a third task is
    // on the screen below it.
    platform.tasks.Add(new TStep(journal, "main"));
    TModalWindow* dialog = PushDialog("dialog");
    dialog->AddTask(new TStep(journal, "dialog"));
    screen->AddTask(new TStep(journal, "covered"));
    TProbeWindow* target = Probe("target", TRect(0, 0, 10, 10), dialog);
    manager.PostMessage(new TMessage(1000, "m", target));
    bool deleted = false;
    target->deleted = &deleted;
    manager.SafeDestroyWindow(target);
    TakeJournal();
    // Update runs the platform's tasks, then the top modal's; the covered screen's task does not
    // run. The message for the destroyed target never reaches it, and the deferred destroy is
    // done.
    EXPECT_TRUE(manager.Update());
    EXPECT_EQ(TakeJournal(), (TJournal{"main", "dialog"}));
    EXPECT_TRUE(deleted);

    SetWindowPlatformLink(nullptr);
    // With no platform link, Update returns false and runs nothing; the link is put back
    // afterwards.
    EXPECT_FALSE(manager.Update());
    EXPECT_TRUE(TakeJournal().empty());
    SetWindowPlatformLink(&platform);
}

TEST_F(WindowManagerTest, CloseEventsResumeTheScriptAndAnEmptyStackTakesNoEvents)
{
    Send(kEventClose, 0, 0);
    // A close event resumes the script once.
    EXPECT_EQ(script->resumes, 1);
    // Before a script is installed there is nothing to resume.
    manager.SetWindowScript(nullptr);
    script = nullptr;
    // With no script, the close event returns false.
    EXPECT_FALSE(Send(kEventClose, 0, 0));
    manager.DestroyAllWindows();
    EXPECT_EQ(manager.GetTopModal(), nullptr);
    EXPECT_EQ(manager.GetScreen(), nullptr);
    // With no top modal and no screen left, every event returns false.
    EXPECT_FALSE(Send(kEventMouseDown, 1, 1));
    EXPECT_FALSE(Send(kEventKeyDown, 'A', 0));
}

TEST_F(WindowManagerTest, DestroyAllWindowsDeletesEverythingOnce)
{
    // The three flags follow three ways a window is held: as a child of the screen, as a top-level
    // window, and as a pending deferred destroy.
    bool modalChild = false;
    bool topLevel = false;
    bool deferred = false;
    PushDialog("dialog");
    Probe("child", TRect(0, 0, 1, 1))->deleted = &modalChild;
    auto* cursor = new TProbeWindow("cursor", journal);
    cursor->deleted = &topLevel;
    manager.AddTopLevelWindow(cursor);
    auto* loose = new TProbeWindow("loose", journal);
    loose->deleted = &deferred;
    manager.SafeDestroyWindow(loose);
    manager.PostMessage(new TMessage(1000, "pending", nullptr));
    // DestroyAllWindows deletes all three, empties the message queue and clears the focus.
    manager.DestroyAllWindows();
    EXPECT_TRUE(modalChild && topLevel && deferred);
    EXPECT_EQ(manager.GetQueuedMessageCount(), 0u);
    EXPECT_EQ(manager.GetFocus(), nullptr);
}

TEST_F(WindowManagerTest, TheWindowScriptLearnsTheManagersTypesFunctionsAndParents)
{
    TModalWindow* dialog = PushDialog("dialog");
    auto* other = new KV50::Test::TRecordingWindowScript();
    // A script installed after a modal exists is given the registered window creators, the
    // manager's functions and the current parent stack.
    manager.SetWindowScript(other);
    EXPECT_EQ(other->GetWindowCreator("XSellWindow"), &TXSellWindow::Create);
    EXPECT_TRUE(other->HasFunction("SetTopModalOnly"));
    EXPECT_EQ(other->GetParentStack(), std::vector<TWindow*>{dialog});
    // A type registered later is passed on to the script already installed.
    manager.RegisterWindowType("Window", &TWindow::Create);
    EXPECT_EQ(other->GetWindowCreator("Window"), &TWindow::Create);
    EXPECT_FALSE(manager.SetTranslateLabels(true));
    EXPECT_TRUE(manager.SetScriptQuiet(false));
    manager.PopModal();
    // Popping the modal brings the script's parent stack back to the screen.
    EXPECT_EQ(other->GetParentStack(), std::vector<TWindow*>{screen});

    // Without a script, unhandled messages are dropped with a line.
    script = nullptr;
    manager.SetWindowScript(nullptr);
    manager.PostMessage(new TMessage(1000, "nobody", nullptr));
    manager.ProcessMessages();
    // With no script, the unaddressed message is logged once and dropped.
    EXPECT_EQ(CountOf(Log(), "TWindowManager::OnScriptMessage dumps message["), 1);
    EXPECT_FALSE(manager.SetTranslateLabels(true));
}

// ---- Handlers that change the window system --------------------------------------------------------------

TEST_F(WindowManagerTest, AButtonThatPopsItsOwnModalGetsNothingMoreOfThatDispatch)
{
    TModalWindow* dialog = PushDialog("dialog");
    TProbeWindow* button = Probe("button", TRect(0, 0, 100, 100), dialog);
    TProbeWindow* under = Probe("under", TRect(0, 0, 100, 100), screen);
    // The button tracks the mouse, so it gets the release before the hit test runs.
    button->SetMouseTracking(true);
    bool deleted = false;
    button->deleted = &deleted;
    button->hook = [this, dialog](TProbeWindow&, const std::string& op)
    {
        // On a release, the button pops its own dialog by that dialog's id.
        if (op.rfind("up", 0) == 0) manager.DoPopModal(dialog->FormatHexId());
        return false;
    };
    TakeJournal();
    EXPECT_TRUE(Send(kEventMouseUp, 10, 10)) << "a changed top modal consumes the event";
    // The pop changes the top modal, so the event goes no further: under gets nothing, and the
    // button is told it was popped.
    EXPECT_EQ(TakeJournal(), (TJournal{"button.up 10,10", "button.popped"}));
    EXPECT_EQ(manager.GetTopModal(), screen);
    // The button outlives this dispatch; the next Send deletes it before the move reaches under.
    EXPECT_FALSE(deleted);
    Send(kEventMouseMove, 10, 10);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(TakeJournal(), TJournal{"under.move 10,10"});
    (void)under;
}

TEST_F(WindowManagerTest, ATrackerThatUnregistersInItsLeaveIsPassedOver)
{
    std::vector<TProbeWindow*> trackers;
    for (int i = 0; i < 3; ++i)
    {
        // All three trackers share one rectangle, so a pointer outside it sends each of them a
        // leave.
        trackers.push_back(Probe("t" + std::to_string(i), TRect(100, 100, 200, 200)));
        trackers.back()->SetMouseTracking(true);
    }
    // The first takes itself and the next one out and destroys itself.
    trackers[0]->hook = [this, &trackers](TProbeWindow& self, const std::string& op)
    {
        if (op != "leave") return false;
        self.SetMouseTracking(false);
        trackers[1]->SetMouseTracking(false);
        manager.SafeDestroyWindow(&self);
        return false;
    };
    TakeJournal();
    Send(kEventMouseMove, 0, 0);
    // t0 untracks itself and t1 and is queued for destruction, so t1 is passed over; t2 gets its
    // leave and then the unhandled move in its coordinates (-100,-100).
    EXPECT_EQ(TakeJournal(), (TJournal{"t0.leave", "t2.leave", "t2.move -100,-100"}));
}

TEST_F(WindowManagerTest, AWindowDestroyedInItsOwnPressStaysUntilTheNextSafePoint)
{
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100));
    TProbeWindow* doomed = Probe("doomed", TRect(0, 0, 50, 50), panel);
    bool deleted = false;
    doomed->deleted = &deleted;
    // On a press, the probe removes itself from its parent, asks for deferred destruction and runs
    // the deferred destroys at once.
    doomed->hook = [this](TProbeWindow& self, const std::string& op)
    {
        if (op.rfind("down", 0) != 0) return false;
        self.GetParent()->RemoveChild(&self);
        manager.SafeDestroyWindow(&self);
        manager.ProcessDeferredDestroys();
        return false;
    };
    TakeJournal();
    EXPECT_FALSE(Send(kEventMouseDown, 10, 10));
    EXPECT_EQ(TakeJournal(), TJournal{"doomed.down 10,10"}) << "taken out, it has no parent to bubble to";
    // Even the direct ProcessDeferredDestroys inside the dispatch leaves the window alive.
    EXPECT_FALSE(deleted);
    Send(kEventMouseMove, 10, 10);
    EXPECT_TRUE(deleted);
    // The next Send deletes it, and the move goes to panel, the only window left under the
    // pointer.
    EXPECT_EQ(TakeJournal(), TJournal{"panel.move 10,10"});
}

TEST_F(WindowManagerTest, AModalPushedFromAKeyHandlerTakesTheFollowingInput)
{
    TProbeWindow* edit = Probe("edit", TRect(0, 0, 10, 10));
    manager.SetFocus(edit);
    TModalWindow* pushed = nullptr;
    // On a key down, the focused edit pushes a modal holding a full-screen item and handles the
    // key.
    edit->hook = [this, &pushed](TProbeWindow&, const std::string& op)
    {
        if (op.rfind("key ", 0) != 0) return false;
        pushed = PushDialog("menu");
        Probe("item", TRect(0, 0, 800, 600), pushed);
        return true;
    };
    TakeJournal();
    EXPECT_TRUE(Key(kEventKeyDown, kKeyCodeEscape));
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(manager.GetTopModal(), pushed);
    // The pushed modal becomes the top and takes the focus.
    EXPECT_EQ(manager.GetFocus(), pushed);
    TakeJournal();
    Send(kEventMouseDown, 5, 5);
    // The next press goes to the item in the new modal, not to edit.
    EXPECT_EQ(TakeJournal(), TJournal{"item.down 5,5"});
    manager.DoPopModal("menu");
    Send(kEventMouseMove, 5, 5);
    // item is told it was popped, and the move then reaches edit on the screen.
    EXPECT_EQ(TakeJournal(), (TJournal{"item.popped", "edit.move 5,5"}));
}

} // namespace
} // namespace KV50
