/*
 * Tests GGameSession: it runs scripts/levels/game.lua in a Lua state of its own and reads its
 * constants, takes the cheat and language switches from settings.xml, starts and destroys levels,
 * and holds the save slot's level number. MakeSession creates the session with new and calls Init.
 * The first test shows the session registers itself with GLogicalMediator, and the level test
 * shows that destroying the mediator takes the session and its level with it. Logged scans the
 * fixture's log for a substring, so a check needs only part of a message.
 */
#include "game/flow/game_session.h"

#include "core/settings.h"

#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/save_slot.h"
#include "support/game_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// Valid and unusable entries are mixed. The fonts have a missing file, a table and a number; the
// version 3.9 is read as 3; the skip time 1500.7 is read as 1500; the goal colours have a
// three-part value, a number, a table, zeros and out-of-range parts.
const char* const kGameLua = R"(
preload_fonts = { "fonts/digits.rxm", "fonts/missing.rxm", {}, 12 }
glPROFILE_VERSION = 3.9
delay_between_remark_and_task = 2500
DefMusicVolume = 70
DefSoundVolume = 30
preMainMenuVideo = { videoName = "intro", minSkipTime = 1500.7 }
goal_colors = { "255,128,0,255", "255,0,0", 7, {}, "0,0,0,0", "300,-5,16,15" }
)";

class GameSessionTest : public TGameFixture
{
protected:
    GGameSession& MakeSession()
    {
        auto* session = new GGameSession();
        session->Init();
        return *session;
    }

    bool Logged(const std::string& part) const
    {
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// Converts the session's str lists into std::string so gtest can compare and print them.
std::vector<std::string> Texts(const std::vector<str>& list)
{
    std::vector<std::string> texts;
    for (const str& text : list)
        texts.push_back(text.CStr());
    return texts;
}

TEST_F(GameSessionTest, TheConstantsOfGameLuaAndTheDeveloperSwitches)
{
    // Only the digits font exists with all its files, so only the first preloaded font reports
    // success.
    for (const char* font : {"digits.rxm", "digits.xml", "digits.png"})
        WriteAsset(std::string("fonts/") + font, ReadTestData(std::string("fonts/") + font));
    WriteAsset("scripts/levels/game.lua", kGameLua);
    WriteAsset("settings.xml",
               "<settings><cheatmode>1</cheatmode><annagramma_lang>fr</annagramma_lang></settings>");
    GGameSession& session = MakeSession();

    EXPECT_EQ(GLogicalMediator::Instance().GetSession(), &session);
    EXPECT_EQ(session.GetProfileVersion(), 3);
    EXPECT_EQ(session.GetRemarkDelay(), 2500);
    // Crossed over: "DefMusicVolume" is the sound-effect default.
    EXPECT_EQ(session.GetDefaultSoundLevel(), 70);
    EXPECT_EQ(session.GetDefaultMusicLevel(), 30);
    EXPECT_EQ(std::string(session.GetPreMenuVideoName().CStr()), "intro");
    EXPECT_EQ(session.GetPreMenuVideoMinTime(), 1500);
    // Each part becomes unpadded uppercase hex, clamped to 0..255, and a missing part counts as 0.
    // So "255,0,0" gives FF,0,0,0 = "FF000", the number 7 gives "7000", and "300,-5,16,15" gives
    // FF,0,10,F = "FF010F". The empty table is dropped, which leaves five colours from six.
    EXPECT_EQ(Texts(session.GetGoalColors()),
              (std::vector<std::string>{"FF800FF", "FF000", "7000", "0000", "FF010F"}));
    // Of the four entries, the table is dropped and the number 12 is kept as the text "12".
    ASSERT_EQ(session.GetPreloadFonts().size(), 3u);
    EXPECT_EQ(std::string(session.GetPreloadFonts()[0].first.CStr()), "fonts/digits.rxm");
    EXPECT_TRUE(session.GetPreloadFonts()[0].second);
    EXPECT_FALSE(session.GetPreloadFonts()[1].second);
    EXPECT_EQ(std::string(session.GetPreloadFonts()[2].first.CStr()), "12");
    EXPECT_TRUE(session.IsCheatMode());
    EXPECT_EQ(std::string(session.GetLanguage().CStr()), "fr");
    // The language is also kept as an index; "fr" maps to 3.
    EXPECT_EQ(session.GetLanguageIndex(), 3);
    // A new session's save slot starts at level 1.
    EXPECT_EQ(session.GetSaveSlot().GetLoadLevelNum(), 1);
    // The game script has a state of its own.
    EXPECT_EQ(Eval("glPROFILE_VERSION"), "nil");
}

TEST_F(GameSessionTest, EveryColourComponentSurvivesTheTextForm)
{
    for (int value = 0; value <= 255; ++value)
    {
        // Each value from 0 to 255 in the first part, with three zero parts, must give its
        // unpadded hex followed by "000"; for example, 10 gives "A000".
        const std::string hex = str::Format("%X", unsigned(value)).CStr();
        const std::string text = std::to_string(value) + ",0,0,0";
        EXPECT_EQ(std::string(GGameSession::GoalColorText(text.c_str()).CStr()), hex + "000") << value;
    }
}

TEST_F(GameSessionTest, SettingsFileCases)
{
    WriteAsset("scripts/levels/game.lua", "");
    const struct
    {
        const char* file; // null: no file
        bool cheat;
        const char* language;
        int index;
        const char* logged; // null: nothing about the file
    } cases[] = {
        {"<s><cheatmode>2</cheatmode></s>", false, "en", 0, nullptr},
        {"<s><cheatmode> 1</cheatmode><annagramma_lang>se</annagramma_lang></s>", true, "se", 7, nullptr},
        {"<s><annagramma_lang>pt</annagramma_lang></s>", false, "pt", 0, nullptr},
        {"<s/>", false, "en", 0, nullptr},
        {"<s><cheatmode>1</cheatmode", false, "en", 0, "GGameSession: cannot read assets/settings.xml"},
        {nullptr, false, "en", 0, "GGameSession: cannot read assets/settings.xml"},
    };
    for (const auto& c : cases)
    {
        // Clearing the log makes each case check only its own session's messages.
        log.Clear();
        if (c.file)
            WriteAsset("settings.xml", c.file);
        else
        {
            // A missing file gives the same log line as an unreadable one.
            RemoveAsset("settings.xml");
        }
        GGameSession& session = MakeSession();
        const std::string label = c.file ? c.file : "no file";
        EXPECT_EQ(session.IsCheatMode(), c.cheat) << label;
        EXPECT_EQ(std::string(session.GetLanguage().CStr()), c.language) << label;
        EXPECT_EQ(session.GetLanguageIndex(), c.index) << label;
        EXPECT_EQ(Logged("cannot read assets/settings.xml"), c.logged != nullptr) << label;
    }
}

// The engine's cheat mode (a matching "--cheat" code, or "options=cheatmode=1") turns the game's on
// whatever the settings file says; without it the file decides.
TEST_F(GameSessionTest, TheEnginesCheatModeTurnsTheGamesOn)
{
    WriteAsset("scripts/levels/game.lua", "");
    const struct
    {
        const char* engine;
        const char* file;
        bool cheat;
    } cases[] = {
        {"1", "<s/>", true},  {"1", "<s><cheatmode>0</cheatmode></s>", true},
        {"0", "<s/>", false}, {"0", "<s><cheatmode>1</cheatmode></s>", true},
        {"2", "<s/>", false}, {"", "<s/>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.engine) + " " + c.file);
        // The engine setting "1" forces cheat mode on; "0", "2" and an empty value leave the
        // choice to the settings file.
        SetSetting("cheatmode", c.engine);
        WriteAsset("settings.xml", c.file);
        EXPECT_EQ(MakeSession().IsCheatMode(), c.cheat);
    }
    // The engine setting is put back to 0 so that later tests see the file decide.
    SetSetting("cheatmode", "0");
}

TEST_F(GameSessionTest, ABrokenGameLuaIsLoggedWithFileAndLineAndTheConstantsReadAsAbsent)
{
    const struct
    {
        const char* script;
        const char* logged;
    } cases[] = {
        {"glPROFILE_VERSION = 5\nDefMusicVolume = = 3\n", "scripts/levels/game.lua:2:"},
        {"glPROFILE_VERSION = 5\ngoal_colors = {'1,2,3'}\nerror('boom')\n",
         "scripts/levels/game.lua:3: boom"},
        {nullptr, "Failed to run script scripts/levels/game.lua"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        if (c.script)
            WriteAsset("scripts/levels/game.lua", c.script);
        else
        {
            RemoveAsset("scripts/levels/game.lua");
        }
        GGameSession& session = MakeSession();
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        // In the second case, glPROFILE_VERSION = 5 ran before the error, yet it still reads 0: a
        // failed run yields none of the constants.
        EXPECT_EQ(session.GetProfileVersion(), 0);
        EXPECT_EQ(session.GetRemarkDelay(), 0);
        EXPECT_EQ(session.GetDefaultSoundLevel(), 0);
        EXPECT_EQ(session.GetDefaultMusicLevel(), 0);
        EXPECT_TRUE(session.GetGoalColors().empty());
        EXPECT_TRUE(session.GetPreMenuVideoName().IsEmpty());
    }
}

TEST_F(GameSessionTest, LevelsAreStartedReplacedAndDestroyed)
{
    WriteAsset("scripts/levels/game.lua", "");
    WriteAsset("scripts/levels/level_1.lua", "number = 1");
    GGameSession& session = MakeSession();
    // With no level running, DestroyLevel returns false.
    EXPECT_FALSE(session.DestroyLevel());
    EXPECT_TRUE(session.StartLevel(1));
    GLevel* first = session.GetLevel();
    ASSERT_NE(first, nullptr);
    // The level's script runs in a state of its own, which here holds number = 1.
    EXPECT_EQ(first->GetScript().GetNumber("number"), 1);
    // A level without a script still exists (its failure is logged).
    EXPECT_TRUE(session.StartLevel(2));
    EXPECT_EQ(session.GetLevel()->GetNumber(), 2);
    EXPECT_TRUE(session.DestroyLevel());
    EXPECT_EQ(session.GetLevel(), nullptr);
    // The session goes with the mediator, its level with it.
    EXPECT_TRUE(session.StartLevel(1));
    // The mediator goes while level 1 is still running, so the teardown must destroy both the
    // session and its level.
    GLogicalMediator::DestroyInstance();
}

TEST_F(GameSessionTest, TheSaveSlotsLevelNumberFromLua)
{
    WriteAsset("scripts/levels/game.lua", "");
    GGameSession& session = MakeSession();
    // The fraction is dropped: 4.8 becomes level 4.
    Run("CPP_SetLoadLevelNum(4.8)");
    EXPECT_EQ(session.GetSaveSlot().GetLoadLevelNum(), 4);
    // Without a session the global does nothing.
    GLogicalMediator::DestroyInstance();
    Run("CPP_SetLoadLevelNum(6)");
}

} // namespace
} // namespace KV50::Test
