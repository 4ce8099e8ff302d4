// The window script and its dialog library: windows built from Lua tables, modal dialogs that return a
// value, messages and commands delivered to a waiting dialog or queued for it, calls injected into a
// waiting dialog, the chain of deferred commands, a dialog swapped from a button's own command,
// content text spliced into Lua, and what the script can reach.

#include "ui/window_script.h"

#include "core/settings.h"
#include "support/dialog_fixture.h"
#include "support/script_state_checks.h"
#include "support/test_data.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"
#include "ui/lua/script.h"
#include "ui/modal_window.h"
#include "ui/slider.h"
#include "ui/text_edit.h"
#include "ui/text_window.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

int CountOf(const std::vector<std::string>& lines, const std::string& part)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// A window that refuses to be attached.
TWindow* MakeRefuser()
{
    class TRefuser : public TWindow
    {
    public:
        bool OnAttach() override { return false; }
    };
    return new TRefuser();
}

// A dialog with a window of each engine type; "close" ends it.
const char* const kDialog = R"(
MakeDialog {
    Window {
        name = "panel", x = 10, y = 20, w = 400, h = 300,
        Text { name = "title", x = 0, y = 0, w = 300, h = 30, label = "Hello <b>there</b>" },
        TextEdit { name = "entry", x = 0, y = 40, w = 200, h = 24, label = "abc" },
        Bitmap { name = "picture", x = 0, y = 70 },
        Slider { name = "volume", x = 0, y = 100, w = 200, h = 20 },
        Button {
            name = "close", x = 0, y = 200, w = 100, h = 30, close = true,
            Text { name = "label", x = 0, y = 0, w = 100, h = 30, label = "Close" },
        },
        Button { name = "toggle", x = 120, y = 200, w = 100, h = 30, type = kToggle },
    },
}
)";

class WindowScriptTest : public Test::TDialogFixture
{
protected:
    WindowScriptTest() { WriteAsset("dialogs/main.lua", kDialog); }

    // Hands a message (and a command made from Lua text, when given) to the script as the window
    // manager does with what no window handled.
    void Deliver(int type, const std::string& name, const std::string& command = "")
    {
        TLuaFunction* function = nullptr;
        if (!command.empty())
        {
            Run("gTestCommand = function() " + command + " end");
            lua_State* state = windowScript->GetRootState();
            lua_getglobal(state, "gTestCommand");
            function = new TLuaFunction(state);
        }
        manager.OnScriptMessage(type < 0 ? nullptr : new TMessage(type, name.c_str(), nullptr), function);
    }

    TWindow* Find(const std::string& name) { return screen->FindChild(name.c_str(), -1); }

    // The centre of a window on the screen.
    TPoint Centre(const std::string& name)
    {
        const TRect rect = Find(name)->GetScreenRect();
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    void ClickOn(const std::string& name)
    {
        const TPoint point = Centre(name);
        Click(point.x, point.y);
    }
};

// ---- What scripts reach -------------------------------------------------------------------------------

TEST_F(WindowScriptTest, ScriptsReachOnlyTheAllowedLibrariesAndAreWatched)
{
    using Lines = std::vector<std::string>;
    // As the program makes it: before the game's start sets "nojit".
    SetSetting("nojit", "");
    {
        TWindowScript early(0);
        EXPECT_EQ(KV50::Test::ScriptStateProblems(early.GetRootState()), Lines{});
    }
    SetSetting("nojit", "1");
    KV50::Test::ExpectWatchdogEndsSpinningFinalizer(*windowScript);
    // A dialog coroutine opens the libraries again.
    StartDialog("WaitForMessage()");
    EXPECT_EQ(KV50::Test::ScriptStateProblems(windowScript->GetRootState()), Lines{});
}

// ---- Windows from tables ------------------------------------------------------------------------------

TEST_F(WindowScriptTest, ConstructorsBuildWindowTreesFromTables)
{
    StartDialog("DoModal('dialogs/main.lua')");
    TWindow* panel = Find("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRect(), TRect(10, 20, 410, 320));
    EXPECT_EQ(panel->GetParent(), manager.GetTopModal());
    const std::pair<const char*, const char*> kinds[] = {
        {"title", "TText"},    {"entry", "TTextEdit"}, {"picture", "TImage"},
        {"volume", "TSlider"}, {"close", "TButton"},   {"toggle", "TButton"},
    };
    for (const auto& [name, kind] : kinds)
    {
        TWindow* window = Find(name);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_STREQ(window->GetClassName(), kind) << name;
        EXPECT_EQ(window->GetParent(), panel) << name;
        EXPECT_FALSE(window->GetFlags() & (kWindowInitPending | kWindowPostInitPending)) << name;
    }
    EXPECT_EQ(Eval("GetLabel('title')"), "Hello <b>there</b>");
    EXPECT_EQ(Eval("GetLabel('close')"), "Close");
    EXPECT_EQ(Eval("GetLabel('entry')"), "abc");
    EXPECT_EQ(Eval("gDialogWidth .. 'x' .. gDialogHeight"), "100x30") << "the last window made";
    // The modal took the size of the screen, and the parent stack is back at it.
    EXPECT_EQ(windowScript->GetParentStack(), std::vector<TWindow*>{manager.GetTopModal()});
}

TEST_F(WindowScriptTest, AWindowItsParentRefusesIsReplacedByAPlainOneThatTakesTheChildren)
{
    manager.RegisterWindowType("Refuser", &MakeRefuser);
    Run("MakeDialog { Refuser { name = 'r', w = 50, h = 50, Text { name = 'inside', w = 10, h = 10 } } }");
    TWindow* inside = Find("inside");
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(inside->GetParent(), screen);
    EXPECT_STREQ(inside->GetParent()->GetClassName(), "TWindow");
    EXPECT_EQ(inside->GetParent()->GetParent(), screen);
    EXPECT_EQ(windowScript->GetParentStack(), std::vector<TWindow*>{screen});
    // Type names are Lua names: anything else is refused before it reaches Lua.
    manager.RegisterWindowType("Bad(name", &TWindow::Create);
    EXPECT_FALSE(windowScript->HasWindowType("Bad(name"));
    EXPECT_EQ(CountOf(Log(), "'Bad(name' is no Lua name"), 1);
}

// ---- Modal dialogs ------------------------------------------------------------------------------------

TEST_F(WindowScriptTest, DoModalReturnsTheNameOfTheCloseButtonThatEndedIt)
{
    StartDialog("gResult = DoModal('dialogs/main.lua')");
    TWindow* dialog = manager.GetTopModal();
    ASSERT_NE(dialog, screen);
    Frames(2);
    ClickOn("close");
    Frames(3);
    EXPECT_EQ(Eval("gResult"), "close");
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_EQ(manager.GetTopModal(), screen);
    EXPECT_EQ(Find("panel"), nullptr);
}

TEST_F(WindowScriptTest, ModalsClosedWhileAnotherIsAwaitedAreRemembered)
{
    StartDialog("WaitForCloseMessage('b'); gFirst = true");
    Deliver(TMessage::kModalClosed, "a");
    EXPECT_EQ(Eval("gClosedWindows.a"), "true");
    EXPECT_EQ(Eval("gFirst"), "nil");
    Deliver(TMessage::kModalClosed, "b");
    EXPECT_EQ(Eval("gFirst"), "true");
    StartDialog("WaitForCloseMessage('a'); gSecond = true");
    Frames(1);
    EXPECT_EQ(Eval("gSecond"), "true");
    EXPECT_EQ(Eval("gClosedWindows.a"), "nil");
}

// ---- Messages and commands ----------------------------------------------------------------------------

TEST_F(WindowScriptTest, MessagesQueuedWhileNoDialogWaitsComeNewestFirst)
{
    Deliver(1000, "older");
    Deliver(1000, "newer");
    EXPECT_EQ(Eval("#gMessageQueue"), "2");
    StartDialog("gA = WaitForMessage().name; gB = WaitForMessage().name");
    EXPECT_EQ(Eval("gA"), "newer");
    EXPECT_EQ(Eval("gB"), "older");
    EXPECT_EQ(Eval("message.name"), "older");
}

TEST_F(WindowScriptTest, ACommandRunsInsideWaitForMessageAndItsMessageIsDropped)
{
    StartDialog("gGot = WaitForMessage().name");
    Deliver(TMessage::kCommandOnly, "LuaAction:x", "gRan = (gRan or 0) + 1; return 'done'");
    EXPECT_EQ(Eval("gRan"), "1");
    EXPECT_EQ(Eval("gYieldResult"), "done");
    EXPECT_EQ(Eval("gGot"), "nil") << "the dialog still waits";
    EXPECT_EQ(windowScript->GetWaitState(), TWindowScript::kWaitForMessage);

    // A queued command runs when the dialog wakes; the message of that step is queued and comes next.
    Run("table.insert(gCommandQueue, function() gQueued = true end)");
    Deliver(1000, "after");
    EXPECT_EQ(Eval("gQueued"), "true");
    EXPECT_EQ(Eval("gGot"), "after");

    // A message posted from Lua comes back as the very same object.
    StartDialog("local m = CreateNamedMessage(1001, 'mine'); PostMessage(m); local got; "
                "repeat got = WaitForMessage() until got; gSame = rawequal(got, m)");
    Frames(2);
    EXPECT_EQ(Eval("gSame"), "true");
    Run("PostMessage('not a message')");
    EXPECT_EQ(CountOf(Log(), "PostMessage: the argument is no message"), 1);
}

TEST_F(WindowScriptTest, TimeoutsWakeTheDialogAndPausesKeepTheirMessagesForLater)
{
    StartDialog("local start = GetTimer(); gMessage = WaitForMessage(100); gWaited = GetTimer() - start");
    Frames(5);
    EXPECT_EQ(Eval("gWaited"), "nil");
    Frames(3);
    EXPECT_EQ(Eval("gMessage"), "nil");
    EXPECT_EQ(Eval("gWaited >= 100"), "true");

    StartDialog("Pause(200); gPaused = true; gAfter = WaitForMessage().name");
    Frames(2);
    Deliver(1000, "during");
    EXPECT_EQ(Eval("gPaused"), "nil");
    Frames(15);
    EXPECT_EQ(Eval("gPaused"), "true");
    EXPECT_EQ(Eval("gAfter"), "during");
}

// ---- Injected calls and deferred commands -------------------------------------------------------------

TEST_F(WindowScriptTest, ACallInjectedIntoAWaitingDialogRunsThereOnceEvenWhenItEndsTheDialog)
{
    StartDialog("while not gDone do WaitForMessage() end; gFinished = true");
    EXPECT_EQ(windowScript->GetWaitState(), TWindowScript::kWaitForMessage);
    // The call hands the dialog a message, so its wait ends and so does the dialog.
    windowScript->DoLuaString(
        "gCount = (gCount or 0) + 1; gDone = true; table.insert(gMessageQueue, 'wake')");
    EXPECT_EQ(Eval("gCount"), "1");
    EXPECT_EQ(Eval("gFinished"), "true");
    EXPECT_EQ(windowScript->GetWaitState(), TWindowScript::kWaitEnded);
    EXPECT_FALSE(windowScript->IsYielded());

    // A dialog that is not waiting for a message gets the call through its command queue.
    StartDialog("Yield(); gGot = WaitForMessage(nil)");
    windowScript->DoLuaString("gQueuedRuns = (gQueuedRuns or 0) + 1");
    EXPECT_EQ(Eval("#gCommandQueue"), "1");
    EXPECT_EQ(Eval("gQueuedRuns"), "nil");
    Frames(3);
    EXPECT_EQ(Eval("gQueuedRuns"), "1");
}

TEST_F(WindowScriptTest, DeferredCommandsRunOutsideTheDialogAndChainWithinOneStep)
{
    StartDialog(
        "gDeferredCommand = function() gDeferredCommand = function() return 'second' end return 'first' end; "
        "gA = Yield(); gB = Yield(); gMovie = StartMovie('intro.swf', false, false)");
    EXPECT_EQ(Eval("gA"), "first");
    EXPECT_EQ(Eval("gB"), "second");
    EXPECT_EQ(Eval("gMovie"), "false") << "no movie player here";
    EXPECT_EQ(Eval("gDeferredCommand"), "nil");

    // A dialog that never stops asking is cut off, not followed into the ground.
    StartDialog("while true do gDeferredCommand = function() return 1 end; Yield() end");
    EXPECT_EQ(CountOf(Log(), "deferred commands without end"), 1);
}

TEST_F(WindowScriptTest, AButtonCommandThatSwapsTheDialogLeavesThePressUnharmed)
{
    WriteAsset("dialogs/first.lua", R"(
MakeDialog {
    Button { name = "next", x = 0, y = 0, w = 100, h = 30,
             command = function() gPressedBy = GetButtonName(); SwapToModal("dialogs/second.lua") end },
}
)");
    WriteAsset("dialogs/second.lua",
               "MakeDialog { Text { name = 'second', w = 100, h = 20, label = 'two' } }");
    StartDialog("gResult = DoModal('dialogs/first.lua')");
    TWindow* dialog = manager.GetTopModal();
    bool deleted = false;
    auto* probe = new KV50::Test::TProbeWindow("probe", journal);
    probe->deleted = &deleted;
    Find("next")->AddChild(probe, false);
    ClickOn("next");
    EXPECT_EQ(Eval("gPressedBy"), "next");
    EXPECT_EQ(manager.GetTopModal(), dialog);
    EXPECT_NE(Find("second"), nullptr);
    EXPECT_EQ(Find("next"), nullptr) << "taken out at once";
    EXPECT_FALSE(deleted) << "deleted only at the next safe point";
    Frames(1);
    EXPECT_TRUE(deleted);
    // The press message of a button that left the screen is dropped.
    EXPECT_EQ(Eval("gLastMessage"), "nil");
}

// ---- Dialogs that fail or loop as they load ------------------------------------------------------------

// With an instruction budget small enough to run out within the test.
class WindowScriptBudgetTest : public WindowScriptTest
{
protected:
    static void SetUpTestSuite()
    {
        sBudget = GetLuaInstructionBudget();
        SetLuaInstructionBudget(1000000);
    }
    static void TearDownTestSuite() { SetLuaInstructionBudget(sBudget); }

    static inline uint64_t sBudget = 0;
};

TEST_F(WindowScriptBudgetTest, ADialogThatFailsOrLoopsAsItLoadsEndsTheDialogWithOneLineAndNothingSpins)
{
    const struct
    {
        const char* name;
        std::string dialog;
        // How the dialog opens: in the dialog coroutine, or swapped in by a call injected into the
        // waiting dialog (as a screen change behind a fade does).
        bool swapped;
        // The reason in the one line logged, which names the dialog, or null when the dialog loads.
        const char* error;
    } cases[] = {
        {"a loop", KV50::Test::ReadTestData("hostile/scripts/dialog_loop_on_load.lua"), false,
         "script ran too long"},
        {"a loop swapped in", KV50::Test::ReadTestData("hostile/scripts/dialog_loop_on_load.lua"), true,
         "script ran too long"},
        {"a loop in xpcall whose handler loops",
         KV50::Test::ReadTestData("hostile/scripts/xpcall_loop_and_handler_loop.lua"), false,
         "script ran too long"},
        {"an error", "MakeDialog {}\nerror('broken')", true, "broken"},
        // Busy within the budget: it loads.
        {"a long loop that ends",
         "for i = 1, 100000 do end\nMakeDialog { Text { name = 'hostile_title', w = 100, h = 20 } }", false,
         nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteAsset("dialogs/hostile.lua", c.dialog);
        log.Clear();
        if (c.swapped)
        {
            StartDialog("DoModal('dialogs/main.lua')");
            windowScript->DoLuaString("SwapToModal('dialogs/hostile.lua')");
        }
        else
            StartDialog("DoModal('dialogs/hostile.lua')");
        const std::vector<std::string> lines = Log();
        if (!c.error)
        {
            EXPECT_TRUE(windowScript->IsYielded());
            EXPECT_NE(Find("hostile_title"), nullptr);
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        EXPECT_FALSE(windowScript->IsYielded());
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind("Lua error: dialogs/hostile.lua:", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];

        // Without the dialog coroutine a wait fails at once, once, where it spun and logged without end.
        log.Clear();
        windowScript->DoLuaString("DoModal('dialogs/main.lua')");
        Frames(3);
        const std::vector<std::string> after = Log();
        ASSERT_EQ(after.size(), 1u) << testing::PrintToString(after);
        EXPECT_TRUE(after[0].rfind("Lua error: [string \"gScreenInit\"]:", 0) == 0 &&
                    after[0].find(": HandleGetMessage called outside a dialog coroutine") !=
                        std::string::npos)
            << after[0];
        manager.PopModal();
    }
}

// ---- Content text in Lua source -----------------------------------------------------------------------

TEST_F(WindowScriptTest, QuotesAndBracketsInNamesStayText)
{
    const std::string name = "a\"]]..os.exit()--[[\\";
    WriteAsset("dialogs/odd.lua", "MakeDialog { Button { name = gOddName, w = 50, h = 50, "
                                  "command = function() gName = GetButtonName() end } }");
    Run("gOddName = " + std::string(LuaStringLiteral(name.c_str()).CStr()));
    StartDialog("DoModal('dialogs/odd.lua')");
    Click(10, 10);
    EXPECT_EQ(Eval("gName"), name);
    EXPECT_EQ(CountOf(Log(), "Lua"), 0);
}

// ---- Globals ------------------------------------------------------------------------------------------

TEST_F(WindowScriptTest, GlobalsFindChangeAndCloseWindows)
{
    StartDialog("DoModal('dialogs/main.lua')");
    struct TCase
    {
        const char* lua;
        const char* expected;
    };
    const TCase cases[] = {
        {"GetLabel('nothing')", "nothing_is_not_found"},
        {"GetLabel('panel')", "panel_is_not_a_TText_window_or_TButton"},
        {"(function() SetLabel('title', 'New') return GetLabel('title') end)()", "New"},
        {"(function() SetLabel('close', 'Done') return GetLabel('close') end)()", "Done"},
        {"SetWindowVisible('nothing', false)", "false"},
        {"SetWindowVisible('picture', false)", "true"},
        {"GetButtonToggleState('toggle')", "false"},
        {"(function() SetButtonToggleState('toggle', 1) return GetButtonToggleState('toggle') end)()",
         "true"},
        {"GetButtonToggleState('title')", "false"},
        {"ImageLoaded('picture')", "false"},
        {"GetWindowDepth()", "2"},
        {"TagHotKey('x', 'Exit', '')", "E<u>x</u>it"},
        {"TagHotKey('ctrl-X', 'Exit', '')", "E<u>x</u>it"},
        {"TagHotKey('q', 'Exit', '')", "Exit"},
        {"TagHotKey('', 'Exit', '')", "Exit"},
        {"table.concat({StripKeyFromLabel('E&xit')}, ',')", "Exit,@x"},
        {"table.concat({StripKeyFromLabel('Exit')}, ',')", "Exit,"},
        {"table.concat({StripKeyFromLabel('&\xc3\xa9t\xc3\xa9')}, ',')", "\xc3\xa9t\xc3\xa9,"},
        {"_GetString('#literal', '', '', '', '', '')", "literal"},
        {"GetConfig('nosuchsetting', 'fallback')", "fallback"},
        {"IsEnabled('nojit')", "true"},
        {"Color(255, 0, 0)[1] .. Color(255, 0, 0)[4]", "11"},
        {"FColor(0.5, 0, 0)[4]", "1"},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(Eval(test.lua), test.expected) << test.lua;

    EXPECT_FALSE(Find("picture")->HasFlags(kWindowVisible));
    Run("SetPosition('picture', kCenter, 0)");
    EXPECT_EQ(Find("picture")->GetRect().left, (400 - Find("picture")->GetWidth()) / 2);
    Run("RealSetFocus('entry')");
    EXPECT_EQ(manager.GetFocus(), Find("entry"));
    Run("StringToClipboard('copied')");
    EXPECT_EQ(platform.clipboard, "copied");
    Run("SetTopModalOnly(true)");
    EXPECT_TRUE(manager.IsTopModalOnly());
    Run("DestroyWindow('toggle')");
    EXPECT_EQ(Find("toggle"), nullptr);

    // The parent stack keeps its first entry.
    Run("PopWindow(); PopWindow()");
    EXPECT_EQ(windowScript->GetParentStack().size(), 1u);
    const str id = manager.GetTopModal()->FormatHexId();
    Run("PostMessage(CreateCloseMessage())");
    Frames(2);
    EXPECT_EQ(manager.GetTopModal(), screen);
    (void)id;
}

TEST_F(WindowScriptTest, StylesResolveAsGetTagDoes)
{
    Run("gGrand = { colour = 'grand' }; gParentStyle = { parent = gGrand, size = 'parent' }; "
        "SetDefaultStyle({ parent = gParentStyle, flag = 'default' }); "
        "gOwn = { parent = { own = 'no' }, flag = false, size = 'own' }");
    const std::pair<const char*, const char*> cases[] = {
        {"GetTag(gOwn, 'size')", "own"},
        {"GetTag(gOwn, 'flag')", "default"},
        {"GetTag(gOwn, 'colour')", "grand"},
        {"GetTag(gOwn, 'own')", "nil"},
    };
    for (const auto& [lua, expected] : cases)
        EXPECT_EQ(Eval(lua), expected) << lua;

    // DelayedUnload keeps pairs until Flush hands them to Unload in order.
    Run("gUnloaded = {}; Unload = function(s, g) table.insert(gUnloaded, s .. ':' .. g) end; "
        "DelayedUnload('a.lua', 'one'); DelayedUnload('b.lua', 'two'); Flush(); Flush()");
    EXPECT_EQ(Eval("table.concat(gUnloaded, ',')"), "a.lua:one,b.lua:two");
}

} // namespace
} // namespace KV50
