// The saved game of a level: its elements in order in the profile's preferences and in
// "user:save.xml", what a fresh level restores from it, the saves that are refused (another version,
// another level, broken text), the atomic write that a killed process cannot break, the import of a
// saved text and the point attributes the savers share.

#include "core/file.h"
#include "core/prefs_db.h"
#include "core/xml_document.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/lua_calls.h"
#include "game/flow/reload_window.h"
#include "game/flow/save_slot.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/save_attributes.h"
#include "support/world_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace KV50::Test
{
namespace
{

class SavedGameTest : public TWorldFixture
{
protected:
    TPrefsDB& Prefs() { return GGameOptions::Instance()->GetPrefs(); }
    std::string SavedPref() { return Prefs().GetString("saved_data", "", -2).CStr(); }
    std::string SaveFile() const
    {
        std::ifstream file(tree.Path("user/save.xml"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Children(const std::string& text)
    {
        TXmlDocument document;
        document.Parse(text.c_str());
        std::vector<std::string> names;
        if (const TiXmlElement* root = document.RootElement())
            for (const TiXmlElement* child = root->FirstChildElement(); child;
                 child = child->NextSiblingElement())
                names.push_back(child->Value());
        return names;
    }
    bool Logged(const std::string& part) const
    {
        const std::vector<std::string> lines = Log();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    double Global(const char* name) { return level->GetScript().GetNumber(name); }
};

TEST_F(SavedGameTest, TheSaveHoldsTheLevelsElementsInOrderInBothPlaces)
{
    StartLevel();
    RunLevelLua("level_data = { a = 5, b = 'x', c = true, d = '7', e = 0.1234567891 }");
    RunLevelLua("CPP_PutObjectOnAnother('vase', 'chest', 'lit')");
    level->DeleteObject(Object("coin_b"));
    level->OpenScreen(Screen("desk_cu"));
    ASSERT_TRUE(level->Save(session->GetSaveSlot(), *session));

    const std::string text = SavedPref();
    EXPECT_EQ(SaveFile(), text) << "the copy is the same text";
    EXPECT_EQ(Children(text),
              (std::vector<std::string>{"level_data", "find_items_set", "placed_objects", "deleted_objects",
                                        "objects", "screens", "find_items", "find_items_ignore", "item_panel",
                                        "goal_panel", "goals", "show_screens", "hint_system", "sounds"}));
    EXPECT_NE(text.find("<saved_data level=\"1\">"), std::string::npos);
    // In name order, whatever order the table keeps them in, so that a game saves the same bytes every run.
    size_t last = 0;
    for (const char* element : {"<a type=\"0\" value=\"5.000000\" />", "<b type=\"1\" value=\"x\" />",
                                "<d type=\"0\" value=\"7.000000\" />", "<e type=\"0\" value=\"0.123457\" />"})
    {
        const size_t at = text.find(element);
        EXPECT_NE(at, std::string::npos) << element;
        EXPECT_GT(at, last) << element << " comes after the entries before it in name order";
        last = at;
    }
    EXPECT_EQ(text.find("<c "), std::string::npos) << "booleans are not saved";
    EXPECT_EQ(Prefs().GetInt("saved_version", -1, -2), session->GetProfileVersion());
    EXPECT_EQ(Prefs().GetInt("cur_level_num", 0, -2), 1);

    // A fresh level restores it: level data (numbers as single precision of the six decimals), placements,
    // deletions and the shown screens.
    RestoreOnFreshLevel(text);
    EXPECT_EQ(Global("started"), 0.0);
    EXPECT_TRUE(session->GetSaveSlot().IsRestored());
    level->GetScript().DoLuaString("return loaded", -1, 1);
    const std::string loaded = level->GetScript().PopString().CStr();
    for (const char* call : {"a=5;", "b=x;", "d=7;", "e=0.12345699965954;"})
        EXPECT_NE(loaded.find(call), std::string::npos) << call << " in " << loaded;
    EXPECT_EQ(Object("coin_b"), nullptr);
    ASSERT_EQ(level->GetPlacements().size(), 1u);
    EXPECT_EQ(Object("vase")->GetStartState(), str("lit"));
    EXPECT_EQ(level->GetCurrentScreen(), Screen("desk_cu"));
    EXPECT_EQ(level->GetShownScreens().size(), 2u);
}

TEST_F(SavedGameTest, RefusedSavesStartTheLevelFreshAndStayStored)
{
    StartLevel();
    const std::string good = level->SaveToText().CStr();
    std::string otherLevel = good;
    otherLevel.replace(otherLevel.find("level=\"1\""), 9, "level=\"4\"");
    const struct
    {
        std::string text;
        int version;
        const char* logged;
    } cases[] = {
        {good, 9, "Saved game of version 9, the game's is 0; level 1 starts fresh"},
        {otherLevel, 0, "Saved game \"saved_data\" is not of level 1"},
        {"<saved_data level=\"1\"><objects><vase en=\"1\"", 0, "Saved game \"saved_data\" does not parse"},
        {"<saved_data><objects/></saved_data>", 0, "is not of level 1"},
    };
    for (const auto& c : cases)
    {
        session->DestroyLevel();
        Prefs().SetString("saved_data", c.text.c_str(), -2, false);
        Prefs().SetInt("saved_version", c.version, -2, true);
        StartSessionLevel(1);
        Tick();
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_FALSE(session->GetSaveSlot().IsRestored());
        EXPECT_EQ(Global("started"), 1.0) << "a fresh start: " << c.logged;
        EXPECT_TRUE(level->GetGoals()[0]->IsStarted());
        EXPECT_EQ(SavedPref(), c.text) << "the stored save is kept until the next good one";
        level->SetNoSave();
    }
}

// A level whose script failed in a function the game calls (the program is ending over it) saves nothing
// over the game stored before: what the failed function left half done would come back with every
// Continue. A level whose calls all ran saves as ever.
TEST_F(SavedGameTest, ALevelWhoseScriptFailedKeepsTheGameStoredBefore)
{
    static std::vector<std::string> reasons;
    reasons.clear();
    const GScriptFailureHandler previous =
        SetScriptFailureHandler([](const str& reason) { reasons.push_back(reason.CStr()); });
    StartLevel();
    session->DestroyLevel();
    const std::string stored = SavedPref();
    const std::string copy = SaveFile();
    ASSERT_NE(stored.find("<saved_data level=\"1\">"), std::string::npos);

    StartSessionLevel(1);
    Tick();
    level->DeleteObject(Object("coin_b"));
    RunLevelLua("function DeskState() error('the desk is gone', 0) end");
    level->OpenScreen(Screen("desk_cu"));
    EXPECT_EQ(reasons,
              std::vector<std::string>{"the script scripts/levels/level_1.lua failed in its function "
                                       "DeskState: the desk is gone"});
    session->DestroyLevel();
    EXPECT_EQ(SavedPref(), stored);
    EXPECT_EQ(SaveFile(), copy);
    EXPECT_TRUE(
        Logged("Saved game: level 1 is not saved, as its script failed; the game stored before stays"));

    StartSessionLevel(1);
    Tick();
    level->DeleteObject(Object("coin_b"));
    session->DestroyLevel();
    EXPECT_NE(SavedPref(), stored);
    EXPECT_NE(SavedPref().find("coin_b"), std::string::npos);
    SetScriptFailureHandler(previous);
}

// A level script that guards its globals (a strict mode: reading a global it did not define raises an
// error) and keeps no "level_data" saves as any other: its globals are read raw, where an error would end
// the program at once.
TEST_F(SavedGameTest, ALevelScriptGuardingItsGlobalsSavesAsAnyOther)
{
    StartLevel();
    RunLevelLua(
        "level_data = nil setmetatable(_G, { __index = function(_, name) error('no global ' .. name, 0) "
        "end })");
    ASSERT_TRUE(level->Save(session->GetSaveSlot(), *session));
    EXPECT_EQ(SavedPref().find("<level_data"), std::string::npos);
    EXPECT_NE(SavedPref().find("<objects>"), std::string::npos);
}

// A level before its first tick is as its script built it, not yet the game it is to restore: a save
// then, and every way of releasing the level then, keeps the stored game as it was, with a line. Once
// its first tick has restored the game, the level saves as always.
TEST_F(SavedGameTest, ALevelBeforeItsFirstTickKeepsTheStoredGame)
{
    StartLevel();
    level->DeleteObject(Object("coin_b"));
    ASSERT_TRUE(level->Save(session->GetSaveSlot(), *session));
    const std::string stored = SavedPref();
    ASSERT_NE(stored.find("<coin_b />"), std::string::npos);
    const struct
    {
        const char* name;
        std::function<void()> release;
    } roads[] = {
        {"saved", [&] { EXPECT_FALSE(level->Save(session->GetSaveSlot(), *session)); }},
        {"destroyed", [&] { EXPECT_TRUE(session->DestroyLevel()); }},
        {"replaced by another level", [&] { EXPECT_TRUE(session->StartLevel(1)); }},
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.name);
        StartSessionLevel(1);
        EXPECT_FALSE(level->HasBegunPlay());
        log.Clear();
        road.release();
        EXPECT_EQ(SavedPref(), stored);
        EXPECT_EQ(SaveFile(), stored) << "the copy too";
        EXPECT_TRUE(Logged("Level 1 is saved before its first tick: the stored game stays as it was"));
    }
    StartSessionLevel(1);
    Tick();
    EXPECT_TRUE(session->GetSaveSlot().IsRestored());
    EXPECT_EQ(Object("coin_b"), nullptr);
    level->DeleteObject(Object("coin_a"));
    EXPECT_TRUE(level->Save(session->GetSaveSlot(), *session));
    EXPECT_NE(SavedPref().find("<coin_a />"), std::string::npos) << "a restored level saves as always";
}

// A process killed while it saves leaves the previous save readable in both places.
TEST_F(SavedGameTest, AKilledSaveLeavesThePreviousOneReadable)
{
    StartLevel();
    ASSERT_TRUE(level->Save(session->GetSaveSlot(), *session));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Saves as fast as it can, each save larger than the one before, telling the parent after each.
        close(ready[0]);
        for (int round = 0;; ++round)
        {
            level->GetScript().DoLuaString(("level_data = level_data or {}; level_data['k" +
                                            std::to_string(round) + "'] = string.rep('x', 2000)")
                                               .c_str());
            level->Save(session->GetSaveSlot(), *session);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(0);
        }
    }
    close(ready[1]);
    char byte = 0;
    for (int saves = 0; saves < 25; ++saves)
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    TXmlDocument copy;
    EXPECT_TRUE(copy.Parse(SaveFile().c_str()) && !copy.Error()) << "user:save.xml is a whole save";
    // The preferences as another process sees them now.
    TPrefsDB reader(true);
    const std::string stored = reader.GetString("saved_data", "", -2).CStr();
    TXmlDocument document;
    document.Parse(stored.c_str());
    EXPECT_FALSE(document.Error()) << "the stored save parses";
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Attribute("level"), "1");
}

TEST_F(SavedGameTest, AnUnwritableCopyIsLoggedAndThePreferencesStillHoldTheSave)
{
    StartLevel();
    tree.Write("user/save.xml/blocker", "");
    EXPECT_TRUE(level->Save(session->GetSaveSlot(), *session));
    EXPECT_TRUE(Logged("Saved game: user:save.xml cannot be written"));
    EXPECT_FALSE(SavedPref().empty());
}

TEST_F(SavedGameTest, AnImportedSaveReplacesTheStoredOneOnTheThirdReloadTick)
{
    StartLevel();
    WriteAsset("scripts/levels/level_3.lua", "");
    Run("function LoadSavedState(step) reloaded = step end");
    GSaveSlot& slot = session->GetSaveSlot();
    const std::string imported = "<saved_data level=\"3\"><objects/></saved_data>";
    slot.SetImportedText(imported.c_str());
    GReloadWindow window;
    EXPECT_TRUE(window.OnTimer());
    EXPECT_TRUE(window.OnTimer());
    EXPECT_NE(session->GetLevel(), nullptr) << "the level stays for two ticks";
    EXPECT_FALSE(window.OnTimer()) << "the third tick ends the timer";
    level = nullptr;
    EXPECT_EQ(session->GetLevel(), nullptr);
    EXPECT_EQ(SavedPref(), imported);
    EXPECT_EQ(slot.GetLoadLevelNum(), 3);
    EXPECT_EQ(Eval("reloaded"), "2");

    // A text without a level to load imports nothing, nor does one whose level does not exist: the
    // player's saved game stays.
    for (const char* text : {"<saved_data/>", "<saved_data level=\"999\"/>"})
    {
        SCOPED_TRACE(text);
        slot.SetImportedText(text);
        slot.Import();
        EXPECT_EQ(SavedPref(), imported);
        EXPECT_EQ(slot.GetLoadLevelNum(), 3);
    }
    EXPECT_TRUE(Logged("Import: the imported saved game names level 999, which does not exist; nothing is "
                       "imported"));
}

TEST_F(SavedGameTest, AStoredLevelThatDoesNotExistGoesOnInTheHighestThatDoes)
{
    StartLevel();
    WriteAsset("scripts/levels/level_2.lua", "");
    GSaveSlot& slot = session->GetSaveSlot();
    const struct
    {
        int stored;
        int read;
        const char* logged;
    } cases[] = {
        {1, 1, nullptr},
        {2, 2, nullptr},
        {3, 2, "Level 3 does not exist (there is no scripts/levels/level_3.lua); level 2 is played"},
        {999, 2, "Level 999 does not exist (there is no scripts/levels/level_999.lua); level 2 is played"},
        {INT_MAX, 2, "Level 2147483647 does not exist"},
        {0, 1, nullptr},
        {-7, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        log.Clear();
        Prefs().SetInt("cur_level_num", c.stored, -2, true);
        slot.ReadLoadLevelNum();
        EXPECT_EQ(slot.GetLoadLevelNum(), c.read);
        EXPECT_EQ(Prefs().GetInt("cur_level_num", 0, -2), c.read) << "stored too";
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        else
            EXPECT_FALSE(Logged("does not exist"));
    }

    // Without any level the first is played.
    RemoveAsset("scripts/levels/level_1.lua");
    RemoveAsset("scripts/levels/level_2.lua");
    Prefs().SetInt("cur_level_num", 5, -2, true);
    slot.ReadLoadLevelNum();
    EXPECT_EQ(slot.GetLoadLevelNum(), 1);
}

TEST_F(SavedGameTest, TheDevelopersSaveXmlIsImportedUnlessItIsLargerThanASavedGame)
{
    StartLevel();
    Run("calls = '' function LoadSavedState(step) calls = calls .. step end");
    PushDialog("game");
    // "save.xml" of the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(tree.Path("work"));
    std::filesystem::current_path(tree.Path("work"));
    const std::string saved = "<saved_data level=\"1\"><objects/></saved_data>";
    struct TCase
    {
        const char* name;
        std::string file; // none when empty
        bool imported;
        std::string logged;
    };
    const TCase cases[] = {
        {"a saved game", saved, true, ""},
        {"larger than a saved game may be", saved + std::string(size_t(kMaxSavedTextBytes), ' '), false,
         "Import: the saved game ::save.xml holds 4194349 bytes, more than 4194304; it is not read"},
        {"none", "", false, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(tree.Path("work/save.xml"));
        if (!c.file.empty()) tree.Write("work/save.xml", c.file);
        GSaveSlot& slot = session->GetSaveSlot();
        slot.SetImportedText("");
        Run("calls = ''");
        EXPECT_EQ(slot.ImportDebugFile(), c.imported);
        EXPECT_EQ(std::string(slot.GetImportedText().CStr()), c.imported ? saved : "");
        EXPECT_EQ(Eval("calls"), c.imported ? "1" : "");
        if (!c.logged.empty())
        {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
    std::filesystem::current_path(before);
    manager.PopModal();
}

TEST_F(SavedGameTest, PointsAreWrittenAsTwoDecimalsAndReadBack)
{
    TiXmlElement element("piece");
    WritePointAttribute(&element, "at", TVec2{1.5f, -2.0f});
    EXPECT_STREQ(element.Attribute("at"), "1.500000,-2.000000");
    TVec2 point{9, 9};
    EXPECT_TRUE(ReadPointAttribute(&element, "at", point));
    EXPECT_EQ(point.x, 1.5f);
    EXPECT_EQ(point.y, -2.0f);
    EXPECT_FALSE(ReadPointAttribute(&element, "missing", point));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    // A damaged save's numbers that are not finite read as 0.
    element.SetAttribute("at", "nan,inf");
    EXPECT_TRUE(ReadPointAttribute(&element, "at", point));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
}

} // namespace
} // namespace KV50::Test
