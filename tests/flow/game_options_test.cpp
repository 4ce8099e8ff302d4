/*
 * Tests the options object's Lua globals: player profiles, each profile's sound, tips, display and
 * saved-game entries, high scores and medals, all checked through the preferences database, the
 * sound manager's group volumes and the fake display. Each test gets a fresh options singleton,
 * and the game-state singleton is destroyed afterwards. Lua goes in through Run and Eval, and
 * stored text comes back out through Stored. The checks show that user -1 addresses the
 * installation-wide entries and -2 the current profile. Tests that need game.lua constants create
 * a GGameSession and call Init before the globals that read them.
 */
#include "game/flow/game_options.h"

#include "core/prefs_db.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "media/services/game_state.h"
#include "media/services/hiscores.h"
#include "media/sound/sound_manager.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50::Test
{
namespace
{

class GameOptionsTest : public TGameFixture
{
protected:
    // The game state is destroyed afterwards because LogHighScore writes "LastGameHiScore" into
    // it, and that value must not reach the next test.
    GameOptionsTest() { GGameOptions::Create(); }
    ~GameOptionsTest() override { TGameState::DestroyInstance(); }

    GGameOptions& Options() { return *GGameOptions::Instance(); }
    TPrefsDB& Prefs() { return Options().GetPrefs(); }
    // The default "absent" lets a missing entry be told apart from an empty one; for example, a
    // new game stores saved_data as "" rather than removing it.
    std::string Stored(const char* key, int user) { return Prefs().GetString(key, "absent", user).CStr(); }
};

TEST_F(GameOptionsTest, ProfilesAreCreatedSelectedRenamedAndDeletedFromLua)
{
    // Before any profile exists, the count is 0 and the current index is -1.
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(Eval("GetCurrentUser()"), "-1");
    // The first profile takes the installation's sound values and gets no "tips" entry.
    Prefs().SetInt("soundlevel", 33, -1, true);
    Prefs().SetInt("soundoff", 1, -1, true);
    // The first profile becomes current at index 0.
    Run("CreateNewUser('Ann')");
    EXPECT_EQ(Eval("GetNumUsers()"), "1");
    EXPECT_EQ(Eval("GetCurrentUser()"), "0");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    EXPECT_EQ(Stored("soundlevel", 0), "33");
    // No installation music level was set, so the profile gets the default of 50.
    EXPECT_EQ(Stored("musiclevel", 0), "50");
    EXPECT_EQ(Stored("soundoff", 0), "1");
    // Tips read as allowed even though this first profile has no "tips" entry at all.
    EXPECT_EQ(Eval("CPP_IsCanTips()"), "true");
    // soundoff is 1, so the effects group (0) is silent although the level is 33.
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(0), 0.0f); // muted
    // Ann's level goes to 100 before more profiles are made; profile 1 still stores 60, so new
    // profiles do not copy the current profile's values.
    Run("SetSfxVolume(100)");

    // Later profiles get the defaults and "tips" = 1; names are values, quotes and all.
    Run("CreateNewUser([[a'b]]) CreateNewUser([['),os.exit(3),(']])");
    EXPECT_EQ(Eval("GetNumUsers()"), "3");
    EXPECT_EQ(Eval("GetCurrentUser()"), "2");
    EXPECT_EQ(Eval("GetUserName(1)"), "a'b");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "'),os.exit(3),('");
    // The high-score data follows the current profile's name.
    EXPECT_EQ(std::string(Options().GetHiscores().GetData()->user.CStr()), "'),os.exit(3),('");
    // (Read while another profile is current: the current profile's texts are cached with defaults.)
    EXPECT_EQ(Stored("tips", 0), "absent");
    // Profile 1 got the defaults: effects 60, not muted.
    EXPECT_EQ(Stored("soundlevel", 1), "60");
    EXPECT_EQ(Stored("soundoff", 1), "0");
    EXPECT_EQ(Stored("tips", 1), "1");
    // These are the current profile's defaults: effects (group 0) at 0.6 and music (group 1) at
    // 0.5.
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(0), 0.6f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(1), 0.5f);
    EXPECT_EQ(Eval("IsNameInUse([[a'b]])"), "true");
    // Names are compared case by case: 'ann' is free while 'Ann' exists.
    EXPECT_EQ(Eval("IsNameInUse('ann')"), "false");
    // An index below 0 or past the last profile gives an empty name on both sides of the
    // separator.
    EXPECT_EQ(Eval("GetUserName(-1) .. '|' .. GetUserName(3)"), "|");

    // An index past the last profile is ignored, and the current profile stays 2.
    Run("SetCurrentUser(5)");
    EXPECT_EQ(Eval("GetCurrentUser()"), "2");
    Run("SetCurrentUser(0)");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    // Renaming changes the current profile, which is profile 0 here.
    Run("ChangeCurrentUserName('Anna')");
    EXPECT_EQ(Eval("GetUserName(0)"), "Anna");

    // Deleting profile 0 selects the last one left; deleting 2 of 2 the one before.
    Run("DeleteUser(0)");
    EXPECT_EQ(Eval("GetNumUsers()"), "2");
    EXPECT_EQ(Eval("GetCurrentUser()"), "1");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "'),os.exit(3),('");
    // Deleting the current profile when it is the last of two selects index 0.
    Run("DeleteUser(1)");
    EXPECT_EQ(Eval("GetCurrentUser()"), "0");
    // Deleting the only profile leaves no current profile (-1).
    Run("DeleteUser(0)");
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(Eval("GetCurrentUser()"), "-1");
}

TEST_F(GameOptionsTest, TheCurrentProfileSurvivesANewOptionsObject)
{
    // SaveOptions(false) writes Ann as current together with her music level of 20.
    Run("CreateNewUser('Ann') CreateNewUser('Bo') SetCurrentUser(0) SetMusicVolume(20) SaveOptions(false)");
    // The replacement object knows only what the preferences hold, yet it restores Ann and sends
    // her 0.2 to the music group.
    GGameOptions::Create();
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(1), 0.2f);
}

TEST_F(GameOptionsTest, MuteAndVolumesReachTheSoundGroups)
{
    Run("CreateNewUser('Ann')");
    Run("ToggleSoundMute()");
    // Muting is stored for the current profile, and the global group (-1) drops to 0 and comes
    // back to 1.
    EXPECT_EQ(Stored("soundoff", -2), "1");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.0f);
    Run("ToggleSoundMute()");
    EXPECT_EQ(Stored("soundoff", -2), "0");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 1.0f);

    // Every percentage reads back as itself.
    for (int percent = 0; percent <= 100; ++percent)
    {
        // Every step from 0 to 100 must come back unchanged, so storing a volume loses nothing to
        // rounding.
        Run("SetMusicVolume(" + std::to_string(percent) + ") SetSfxVolume(" + std::to_string(100 - percent) +
            ")");
        EXPECT_EQ(Eval("GetMusicVolume() .. ',' .. GetSfxVolume()"),
                  std::to_string(percent) + "," + std::to_string(100 - percent));
    }
    Run("SetMusicVolume(53) SetSfxVolume(29)");
    // Music goes to group 1 and effects to group 0.
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(1), 0.53f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(0), 0.29f);
    // SaveOptions(false) returns true and writes both levels to the current profile.
    EXPECT_EQ(Eval("SaveOptions(false)"), "true");
    EXPECT_EQ(Stored("musiclevel", -2), "53");
    EXPECT_EQ(Stored("soundlevel", -2), "29");

    // The dialog's changes act at once; RestoreOptions takes them back.
    Run("SetMusicVolume(90) SetSfxVolume(10) CPP_SetTipsCB(false)");
    // RestoreOptions returns to the last saved state: 53, 29 and tips on.
    Run("RestoreOptions()");
    EXPECT_EQ(Eval("GetMusicVolume() .. ',' .. GetSfxVolume()"), "53,29");
    EXPECT_EQ(Eval("CPP_IsCanTips()"), "true");

    // Applying the dialog stores the tips choice and the volumes, and unmutes.
    Run("ToggleSoundMute() SetSfxVolume(40) CPP_SetTipsCB(false)");
    // SaveOptions(true) stores the tips choice as 0 and soundoff as 0, although the sound was
    // muted just before.
    EXPECT_EQ(Eval("SaveOptions(true)"), "true");
    EXPECT_EQ(Stored("tips", -2), "0");
    EXPECT_EQ(Stored("soundoff", -2), "0");
    EXPECT_FALSE(Options().GetStoredTips());
}

TEST_F(GameOptionsTest, TheSessionGivesTheVolumeDefaults)
{
    // The game.lua constants come from the session; its session test shows DefMusicVolume feeding
    // the effects default and DefSoundVolume the music default.
    WriteAsset("scripts/levels/game.lua", "DefMusicVolume = 70 DefSoundVolume = 30");
    auto* session = new GGameSession();
    session->Init();
    // Profile 1 is checked because the first profile takes the installation's values instead of
    // the defaults.
    Run("CreateNewUser('Ann') CreateNewUser('Bo')");
    EXPECT_EQ(Stored("soundlevel", 1), "70");
    EXPECT_EQ(Stored("musiclevel", 1), "30");
}

TEST_F(GameOptionsTest, DisplayOptionsAgainstADisplayThatRefuses)
{
    Run("CreateNewUser('Ann')");
    // A fresh installation starts in full screen, stretched.
    Options().ApplyDisplayOptions();
    // The fake display records each request as text; the last one is the full-screen mode.
    EXPECT_EQ(display.calls.back(), "mode 1024x768 1 1");
    EXPECT_EQ(Eval("IsFullScreen()"), "true");

    // With false, the toggle succeeds but stores nothing under "fullscreen"; with true, the choice
    // is stored as 1.
    EXPECT_EQ(Eval("ToggleFullScreen(false)"), "true");
    EXPECT_EQ(Stored("fullscreen", -1), "absent");
    EXPECT_EQ(Eval("ToggleFullScreen(true)"), "true");
    EXPECT_EQ(Stored("fullscreen", -1), "1");
    // Toggling the letterbox away from stretched stores 0.
    EXPECT_EQ(Eval("ToggleLetterbox()"), "true");
    EXPECT_EQ(Stored("letterbox", -1), "0");

    // While the display refuses, both toggles return false and the stored choices stay as they
    // were; the display logs the refused stretch request last.
    display.refuse = true;
    EXPECT_EQ(Eval("ToggleFullScreen(true)"), "false");
    EXPECT_EQ(Eval("ToggleLetterbox()"), "false");
    EXPECT_EQ(Stored("fullscreen", -1), "1");
    EXPECT_EQ(Stored("letterbox", -1), "0");
    EXPECT_EQ(display.calls.back(), "stretch 1 refused");

    // The dialog asks for a window; the display refuses: nothing is stored.
    Run("SaveOptions(false) SetFullScreenCB(false) SetSfxVolume(12)");
    // The dialog now asks for a window while the display is in full screen, so the mode needs
    // changing.
    EXPECT_EQ(Eval("DisplayModeNeedChanged()"), "true");
    // The refused mode change fails the whole apply: the effects level of 12 is not stored either.
    EXPECT_EQ(Eval("SaveOptions(true)"), "false");
    EXPECT_NE(Stored("soundlevel", -2), "12");
    display.refuse = false;
    // Once the display accepts, the apply stores the windowed choice and the level, and the
    // display really leaves full screen.
    EXPECT_EQ(Eval("SaveOptions(true)"), "true");
    EXPECT_EQ(Stored("fullscreen", -1), "0");
    EXPECT_EQ(Stored("soundlevel", -2), "12");
    EXPECT_FALSE(display.fullScreen);
    // Cancelling records the display's mode as both choice and mode.
    EXPECT_EQ(Eval("SaveOptions(false)"), "true");
    EXPECT_EQ(Eval("DisplayModeNeedChanged()"), "false");
    EXPECT_FALSE(Options().GetFullScreenMode());

    display.fullScreen = true;
    // StoreFullScreenMode copies the display's actual mode into the installation entry.
    Options().StoreFullScreenMode();
    EXPECT_EQ(Stored("fullscreen", -1), "1");
}

TEST_F(GameOptionsTest, GameModesHighScoresAndMedals)
{
    Run("CreateNewUser('Ann')");
    // A new profile starts in story mode.
    EXPECT_EQ(std::string(Options().GetHiscores().GetData()->gameMode.CStr()), "cp_storymode");
    // Mode 2 is outside the two modes, so the mode stays 0.
    Run("SetCurrentGameMode(2)");
    EXPECT_EQ(Options().GetGameMode(), 0);
    // Index -1 and medal index 2 both lie outside their lists and give empty names.
    EXPECT_EQ(Eval("GetQWGameModeName(0) .. '|' .. GetQWGameModeName(1) .. '|' .. GetQWGameModeName(-1)"),
              "cp_storymode|cp_endlessmode|");
    EXPECT_EQ(Eval("GetQWMedalName(0) .. '|' .. GetQWMedalName(1) .. '|' .. GetQWMedalName(2)"),
              "kelvane-skeleton_medal1|kelvane-skeleton_medal2|");

    // Story mode keeps one score per player; endless mode every score.
    Run("LogHighScore(10, true, false) LogHighScore(20, false, false)");
    // Switching the mode also switches the high-score data to the endless table.
    Run("SetCurrentGameMode(1) LogHighScore(5, false, true) LogHighScore(7, false, false)");
    EXPECT_EQ(Options().GetHiscores().GetData()->gameMode, str("cp_endlessmode"));
    const THiscoreTable* story = Options().GetHiscores().FindScoreTable("cp_storymode");
    const THiscoreTable* endless = Options().GetHiscores().FindScoreTable("cp_endlessmode");
    ASSERT_TRUE(story && endless);
    EXPECT_EQ(story->entries.size(), 1u);
    EXPECT_EQ(endless->entries.size(), 2u);
    // The last logged score (7) is left in the game state.
    EXPECT_EQ(std::string(TGameState::GetInstance()->GetState("LastGameHiScore").CStr()), "7");

    EXPECT_EQ(Eval("NumEarnedMedals()"), "2");
    EXPECT_EQ(Eval("GetMedalName(0) .. '|' .. GetMedalType(0) .. '|' .. GetMedalGameMode(0) .. '|' .. "
                   "GetMedalGameData(0)"),
              "kelvane-skeleton_medal1|0|cp_storymode|12345");
    EXPECT_EQ(Eval("GetMedalName(1) .. '|' .. GetMedalType(1)"), "kelvane-skeleton_medal2|1");
    // Index 9 is outside the earned medals and gives an empty name and type 0.
    EXPECT_EQ(Eval("GetMedalName(9) .. '|' .. GetMedalType(9)"), "|0");
}

TEST_F(GameOptionsTest, SavedStateAndQuitToMainMenu)
{
    Run("CreateNewUser('Ann')");
    EXPECT_EQ(Eval("HasSavedState()"), "false"); // no session
    // The session reads glPROFILE_VERSION 4, which a saved game's stored version must match.
    WriteAsset("scripts/levels/game.lua", "glPROFILE_VERSION = 4");
    auto* session = new GGameSession();
    session->Init();
    EXPECT_EQ(Eval("HasSavedState()"), "false"); // version 0 stored
    Prefs().SetInt("saved_version", 4, -2, true);
    // A matching version alone is not enough without saved data.
    EXPECT_EQ(Eval("HasSavedState()"), "false");
    Prefs().SetString("saved_data", "<saved_data level=\"1\"/>", -2, true);
    EXPECT_EQ(Eval("HasSavedState()"), "true");
    Run("CPP_DeleteSavedState()");
    EXPECT_EQ(Eval("HasSavedState()"), "false");
    // After the delete, setting the load level to 2 on its own makes HasSavedState true again.
    Run("CPP_SetLoadLevelNum(2)");
    EXPECT_EQ(Eval("HasSavedState()"), "true");
    // A stored version of 3 no longer matches 4, so nothing counts as saved.
    Prefs().SetInt("saved_version", 3, -2, true);
    EXPECT_EQ(Eval("HasSavedState()"), "false");
    // After the level number is set to 0 and read back, the slot holds 1, and the stored
    // cur_level_num is 1 too.
    session->GetSaveSlot().SetLoadLevelNum(0);
    session->GetSaveSlot().ReadLoadLevelNum();
    EXPECT_EQ(session->GetSaveSlot().GetLoadLevelNum(), 1);
    EXPECT_EQ(Stored("cur_level_num", -2), "1");

    PushDialog("menu");
    PushDialog("game");
    PushDialog("pause");
    // The fixture's own screen plus the three pushed dialogs make four modals.
    EXPECT_EQ(manager.GetModalCount(), 4u);
    // QuitToMainMenu pops everything above the fixture's screen.
    Run("QuitToMainMenu()");
    EXPECT_EQ(manager.GetTopModal(), screen);
}

TEST_F(GameOptionsTest, ANewGameDropsWhatTheLastGameLeftAndKeepsWhatThePlayerOwns)
{
    WriteAsset("scripts/levels/game.lua", "glPROFILE_VERSION = 1");
    auto* session = new GGameSession();
    session->Init();
    // Ann, created last, is the current player.
    Run("CreateNewUser('Bob') CreateNewUser('Ann')");
    // Each player's last game: left for level 3, two fireflies kept for it. Ann is the current player.
    for (int user : {0, 1})
    {
        Prefs().SetString("saved_data", "<saved_data level=\"3\"/>", user, true);
        Prefs().SetInt("saved_version", 1, user, true);
        Prefs().SetInt("cur_level_num", 3, user, true);
        Prefs().SetInt("panelHintCount", 2, user, true);
    }
    // The tutorial flag and the music level belong to the player, not to the game, and must
    // survive a new game.
    Prefs().SetInt("tutFIND_ITEM", 1, -2, true);
    Prefs().SetInt("musiclevel", 40, -2, true);
    ASSERT_EQ(Eval("HasSavedState()"), "true");

    // The new game empties saved_data (to "", not absent), sets the level back to 1 and the hint
    // count to 0, and leaves the player's own entries alone.
    Run("CPP_StartNewGame()");
    EXPECT_EQ(Eval("HasSavedState()"), "false");
    EXPECT_EQ(session->GetSaveSlot().GetLoadLevelNum(), 1);
    EXPECT_EQ(Stored("saved_data", -2), "");
    EXPECT_EQ(Stored("cur_level_num", -2), "1");
    EXPECT_EQ(Stored("panelHintCount", -2), "0");
    EXPECT_EQ(Stored("tutFIND_ITEM", -2), "1");
    EXPECT_EQ(Stored("musiclevel", -2), "40");
    // Bob's game is his own.
    EXPECT_EQ(Stored("panelHintCount", 0), "2");
    EXPECT_EQ(Stored("cur_level_num", 0), "3");
    EXPECT_EQ(Stored("saved_data", 0), "<saved_data level=\"3\"/>");
}

TEST_F(GameOptionsTest, GlobalsWithoutTheOptionsDoNothing)
{
    GGameOptions::Destroy();
    // Without options, the globals return neutral values: no users, an empty name and false.
    EXPECT_EQ(Eval("GetNumUsers() .. '|' .. GetUserName(0) .. '|' .. tostring(IsFullScreen())"), "0||false");
    // Each of these calls runs with no options and changes nothing.
    Run("CreateNewUser('x') ToggleSoundMute() QuitToMainMenu() CPP_DeleteSavedState()");
    EXPECT_EQ(Eval("HasSavedState()"), "false");
}

} // namespace
} // namespace KV50::Test
