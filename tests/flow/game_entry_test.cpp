// The game's event handler: close requests (the quit dialog, not over itself, not during a movie, once
// per screen swap), Escape and the full-screen toggle, the Alt key, the developer keys by cheat mode and
// level, and deactivation; every event still reaches the window manager. And the fixed settings.

#include "game/flow/game_entry.h"

#include "core/event.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

std::vector<std::string> gCheats;

class GameEntryTest : public Test::TGameFixture
{
protected:
    GameEntryTest()
    {
        // The dialogs the handler opens are only recorded.
        Run("gOpened = {} function DoModal(file) table.insert(gOpened, file) end");
        RegisterCheatKeyAction(GCheatKey::kImportSave, [] { gCheats.push_back("import"); });
        RegisterCheatKeyAction(GCheatKey::kCheatWindow, [] { gCheats.push_back("window"); });
        RegisterCheatKeyAction(GCheatKey::kAddFirefly, [] { gCheats.push_back("firefly"); });
        RegisterCheatKeyAction(GCheatKey::kUnlockHiddenObjectPlay, [] { gCheats.push_back("unlock"); });
        gCheats.clear();
    }

    ~GameEntryTest() override
    {
        for (GCheatKey key : {GCheatKey::kImportSave, GCheatKey::kCheatWindow, GCheatKey::kAddFirefly,
                              GCheatKey::kUnlockHiddenObjectPlay})
            RegisterCheatKeyAction(key, nullptr);
        manager.DestroyAllWindows();
    }

    void Event(int type, int code = 0)
    {
        TEvent event(type, code, 10, 10, 0);
        EXPECT_TRUE(GameHandleEvent(&event));
    }

    std::string Opened() { return Eval("table.concat(gOpened, ' ')"); }

    // A cursor without a description: it still owns the screen fade.
    TCustomCursor& Cursor()
    {
        auto* cursor = new TCustomCursor();
        GLogicalMediator::Instance().SetCursor(cursor);
        manager.AddTopLevelWindow(cursor);
        return *cursor;
    }
};

TEST_F(GameEntryTest, CloseRequestsOpenTheQuitDialogOnlyWhenTheGameAllowsIt)
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // Before the first branding image has ended.
    Event(kQuit);
    EXPECT_EQ(Opened(), "");

    mediator.SetCanClose(true);
    Event(kQuit);
    EXPECT_EQ(Opened(), "scripts/quit.lua");

    // Not over the quit dialog itself.
    Run("gOpened = {}");
    PushDialog("quit");
    Event(kQuit);
    EXPECT_EQ(Opened(), "");
    manager.PopModal();

    // During a movie the movie's dialog is told to quit instead.
    alignas(8) static char movie[8];
    mediator.SetMovieWindow(reinterpret_cast<TDirectShowWindow*>(movie));
    Event(kQuit);
    mediator.SetMovieWindow(nullptr);
    EXPECT_EQ(Opened(), "");
    EXPECT_EQ(platform.quits, std::vector<int>{0});
}

TEST_F(GameEntryTest, TwoClosesDuringOneSwapQueueTheQuitDialogOnce)
{
    GLogicalMediator::Instance().SetCanClose(true);
    TCustomCursor& cursor = Cursor();
    cursor.GetFade().StartReplace("SwapToModal('scripts/mainmenu.lua');", true);
    Event(kQuit);
    Event(kQuit);
    EXPECT_EQ(Opened(), "") << "nothing opens before the screen is black";
    EXPECT_EQ(std::string(cursor.GetFade().GetPendingCommand().CStr()), "DoModal('scripts/quit.lua');");
    EXPECT_TRUE(cursor.GetFade().IsQuitQueued());
    // The pause dialog takes the place of the pending command the same way.
    OpenPauseDialog();
    EXPECT_EQ(std::string(cursor.GetFade().GetPendingCommand().CStr()), "DoModal('scripts/pause.lua');");
}

// Each change is stored, and a dialog that shows the settings (its "SettingsChanged") shows it.
TEST_F(GameEntryTest, EscapeLeavesFullScreenAndTheToggleIsStoredAndShown)
{
    GGameOptions& options = GGameOptions::Create();
    Run("gShown = 0");
    Event(kKeyDown, 27);
    EXPECT_TRUE(display.calls.empty()) << "in a window Escape does nothing";
    Event(kFullScreenToggle);
    EXPECT_EQ(options.GetPrefs().GetInt("fullscreen", -1, -1), 0) << "no dialog shows them: nothing to tell";

    Run("function SettingsChanged() gShown = gShown + 1 end");
    display.fullScreen = true;
    Event(kKeyDown, 27);
    EXPECT_EQ(display.calls, std::vector<std::string>{"apply 0"});
    EXPECT_EQ(options.GetPrefs().GetInt("fullscreen", -1, -1), 0);
    EXPECT_EQ(Eval("gShown"), "1");

    display.fullScreen = true;
    Event(kFullScreenToggle);
    EXPECT_EQ(options.GetPrefs().GetInt("fullscreen", -1, -1), 1);
    EXPECT_EQ(Eval("gShown"), "2");
    Run("SettingsChanged = nil");
}

TEST_F(GameEntryTest, TheAltKeyIsHeldBetweenItsPressAndRelease)
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    Event(kKeyDown, kKeyCodeAlt);
    EXPECT_TRUE(mediator.IsAltHeld());
    Event(kKeyUp, 'Q');
    EXPECT_TRUE(mediator.IsAltHeld());
    Event(kKeyUp, kKeyCodeAlt);
    EXPECT_FALSE(mediator.IsAltHeld());
}

TEST_F(GameEntryTest, DeveloperKeysNeedCheatModeAndDependOnTheLevel)
{
    struct TCase
    {
        bool cheatMode;
        bool levelRunning;
        int key;
        GCheatKey action;
    };
    const TCase cases[] = {
        {false, true, 'Q', GCheatKey::kNone},      {false, true, 'C', GCheatKey::kNone},
        {false, true, 'H', GCheatKey::kNone},      {false, false, 'O', GCheatKey::kNone},
        {true, true, 'Q', GCheatKey::kImportSave}, {true, true, 'C', GCheatKey::kCheatWindow},
        {true, true, 'H', GCheatKey::kAddFirefly}, {true, true, 'O', GCheatKey::kNone},
        {true, false, 'Q', GCheatKey::kNone},      {true, false, 'O', GCheatKey::kUnlockHiddenObjectPlay},
        {true, true, 'X', GCheatKey::kNone},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(1, char(c.key)) + (c.cheatMode ? " cheat" : "") +
                     (c.levelRunning ? " level" : ""));
        GCheatContext context;
        context.cheatMode = c.cheatMode;
        context.levelRunning = c.levelRunning;
        EXPECT_EQ(DecideCheatKey(c.key, context), c.action);
    }

    // Through the handler: without a session (cheat mode off) nothing; with one in cheat mode and no
    // level, only 'O'.
    for (int key : {'Q', 'C', 'H', 'O'})
        Event(kKeyUp, key);
    EXPECT_TRUE(gCheats.empty());
    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    GGameClassFactory::Instance().CreateSession();
    ASSERT_TRUE(GLogicalMediator::Instance().GetSession()->IsCheatMode());
    for (int key : {'Q', 'C', 'H', 'O'})
        Event(kKeyUp, key);
    EXPECT_EQ(gCheats, std::vector<std::string>{"unlock"});
}

TEST_F(GameEntryTest, LosingTheFocusPausesTheHiddenObjectDialogAndEveryEventReachesTheWindows)
{
    PushDialog("ho_mod_dialog");
    Event(kActivate, 1);
    EXPECT_EQ(Opened(), "") << "coming back opens nothing";
    Event(kActivate, 0);
    EXPECT_EQ(Opened(), "scripts/ho_pause.lua");
    manager.PopModal();

    // Outside a level deactivation opens nothing.
    Run("gOpened = {}");
    Event(kActivate, 0);
    EXPECT_EQ(Opened(), "");

    KV50::Test::TProbeWindow* probe = Probe("probe", TRect(0, 0, 100, 100));
    manager.SetFocus(probe);
    TakeJournal();
    Event(kKeyDown, 'A');
    Event(kKeyUp, 'O');
    const std::vector<std::string> journal = TakeJournal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "probe.key 65 0"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "probe.keyup 79"), journal.end());
}

TEST_F(GameEntryTest, TheFixedSettingsKeepAConfiguredPreferencesKey)
{
    ClearSettings();
    SetSetting("publisher", "Elsewhere");
    ApplyGameSettings();
    EXPECT_STREQ(GetSetting("publisher").CStr(), "Vellory") << "the game's own settings win";
    EXPECT_STREQ(GetSetting("encryptionkey").CStr(), "kmnpqrsvZZZZ");
    EXPECT_STREQ(GetSetting("softwaretextureculling").CStr(), "1");
    EXPECT_STREQ(GetSetting("qwgamehandle").CStr(), "quenmoor_2");
    EXPECT_STREQ(GetSetting("qwgamemodename2").CStr(), "cp_endlessmode");
    EXPECT_STREQ(GetSetting("qwgamemedalname1").CStr(), "kelvane-skeleton_medal1");

    SetSetting("encryptionkey", "configured12");
    ApplyGameSettings();
    EXPECT_STREQ(GetSetting("encryptionkey").CStr(), "configured12");
}

} // namespace
} // namespace KV50
