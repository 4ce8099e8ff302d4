// The developer's cheat window over the world's test level: the saved games of "cheats/" from the
// assets folder and a package in one name order, the rows of each level with the level arrows, the
// window opened once at a time (by the cheat key in cheat mode), and a press that replaces the level by
// a saved game, or is refused with a log line for a file that is no saved game.

#include "core/event.h"
#include "core/file.h"
#include "core/file_table.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/cheat_wnd.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// The window's description: its buttons, the level's number and a hit area over the screen that
// reaches the rows.
const std::string kWindow =
    R"(<obj name="cheat_wnd"><hit_test class="GHTRect" dx1="0" dy1="0" dx2="1024" dy2="768" depth="1"/>
    <states><state name="normal"/><state name="active"/></states><childs>)" +
    VisualObject("btn_close", 900, 20, 40, 40) + VisualObject("btn_left_scroll", 400, 650, 40, 40) +
    VisualObject("btn_right_scroll", 600, 650, 40, 40) +
    R"(<obj class="GVTextObject" name="level_num" delta_x="512" delta_y="60"><frames w="200" h="30">
    <text value=""/><textframes><textframe font="__DEFAULT" size="18"/></textframes></frames></obj>
    </childs></obj>)";

// A row: a text object hit on its top two pixels (rows may lie 3 px apart).
constexpr const char* kRow = R"(<obj class="GVTextObject" name="cheat_row">
    <hit_test class="GHTRect" dx1="0" dy1="0" dx2="200" dy2="2"/>
    <states><state name="normal"/><state name="active"/></states><frames w="200" h="30"><text value=""/>
    <textframes><textframe font="__DEFAULT" size="18"/></textframes></frames></obj>)";

std::string CheatFile(int number)
{
    // Numbers below 10 get a leading zero: 3 gives "cheats/save_03.xml" and 17 gives
    // "cheats/save_17.xml", so name order matches number order.
    return "cheats/save_" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".xml";
}

std::string SavedGame(int level)
{
    // The smallest saved game, naming only its level.
    return "<saved_data level=\"" + std::to_string(level) + "\"/>";
}

class CheatWndTest : public TWorldFixture
{
protected:
    CheatWndTest()
    {
        // The open flag is static, so it is cleared before each test and again in the destructor;
        // otherwise a window left open by one test would make Open fail in the next.
        GCheatWnd::ResetOpenFlag();
        RegisterGameWindowTypes(manager);
        WriteAsset("xml/cheat_wnd.xml", kWindow);
        WriteAsset("xml/cheat_lb_elem.xml", kRow);
        // Twenty saved games; two of them come from a package and sort among the others.
        for (int number = 1; number <= 20; ++number)
            if (number != 3 && number != 17) tree.Write("assets/" + CheatFile(number), SavedGame(number));
        // Files 3 and 17 exist only in the package, so the listing must merge them in among the
        // loose files.
        tree.WritePackage("assets/more_cheats.qwp",
                          {{CheatFile(3), SavedGame(3)}, {CheatFile(17), SavedGame(17)}});
        // A saved game in a subfolder of cheats must not be listed.
        tree.Write("assets/cheats/old/save_00.xml", SavedGame(1));
        MountAssetRoots();
        // Lua stubs record each call in gCalls, and Calls() joins them with spaces. An empty
        // string therefore means nothing was called.
        Run("gCalls = {} "
            "function DoModal(file) table.insert(gCalls, 'modal ' .. file) end "
            "function LoadCheatSavedState() table.insert(gCalls, 'load') end "
            "function CloseCheatWnd() table.insert(gCalls, 'close') end");
        StartLevel();
    }
    ~CheatWndTest() override { GCheatWnd::ResetOpenFlag(); }

    // A cheat window in a dialog of its own, as "scripts/cheat_wnd.lua" makes it.
    GCheatWnd* Make(const std::string& levels = "level_1 = 1, level_2 = 6, level_3 = 14")
    {
        // The level values give the number of each level's first file: 1, 6 and 14 make level 1
        // files 1–5, level 2 files 6–13 and level 3 files 14–20.
        Run("PushModal('cheat_dialog'); MakeDialog { GCheatWnd { name = 'cheat_layer', w = 1024, h = 768, "
            "mouse_handle = true, " +
            levels + ", objects = { { file = 'cheat_wnd.xml', name = 'cheat_wnd' } } } }");
        return static_cast<GCheatWnd*>(manager.GetTopModal()->FindChild("cheat_layer", -1));
    }
    std::string Calls() { return Eval("table.concat(gCalls, ' ')"); }
    // The move comes first so the window knows what lies under the pointer before the button goes
    // down and up.
    static void ClickAt(GCheatWnd* window, TPoint point)
    {
        window->OnMouseMove(point);
        window->OnMouseDown(point);
        window->OnMouseUp(point);
    }
    static TPoint RowPoint(const GVObject* row)
    {
        // 5 px right and 1 px down from the row's origin lies inside its 2 px high hit area, which
        // keeps the point clear of a neighbouring row even when rows are 3 px apart.
        return TPoint{int(row->GetWorld().delta_x) + 5, int(row->GetWorld().delta_y) + 1};
    }
    // The row texts shown, top first.
    static std::vector<std::string> ShownRows(const GCheatWnd* window)
    {
        std::vector<std::string> shown;
        // Rows the current level does not fill are hidden and left out.
        for (const GVTextObject* row : window->GetRows())
            if (row->GetLocal().visible) shown.push_back(row->GetText().CStr());
        return shown;
    }
    static std::vector<std::string> Descriptions(int from, int to)
    {
        std::vector<std::string> texts;
        for (int number = from; number <= to; ++number)
            texts.push_back("cheat_description_" + std::to_string(number));
        return texts;
    }
};

TEST_F(CheatWndTest, TheSavedGamesAreListedLevelByLevelInNameOrder)
{
    GCheatWnd* window = Make();
    ASSERT_NE(window, nullptr);
    std::vector<str> expected;
    for (int number = 1; number <= 20; ++number)
        expected.push_back(CheatFile(number).c_str());
    EXPECT_EQ(window->GetFiles(), expected) << "the package's files in their places, no subfolder";
    // The row count follows the longest level: level 2 has 8 files (6–13), against 5 for level 1
    // and 7 for level 3. Rows are named from 1, and their user values count from 0.
    EXPECT_EQ(window->GetRowCount(), 8) << "the longest level, the second";
    ASSERT_EQ(window->GetRows().size(), 8u);
    EXPECT_EQ(window->GetRows()[7]->GetName(), str("cheat_row_8"));
    EXPECT_EQ(window->GetRows()[7]->GetUserValue(), 7);

    struct TStep
    {
        const char* arrow;
        int level;
        std::vector<std::string> rows;
    };
    // The first step, with no arrow, checks the window as it opened. A right press at level 3 and
    // a left press at level 1 leave the level where it is.
    const TStep steps[] = {
        {nullptr, 1, Descriptions(1, 5)},
        {"btn_right_scroll", 2, Descriptions(6, 13)},
        {"btn_right_scroll", 3, Descriptions(14, 20)},
        {"btn_right_scroll", 3, Descriptions(14, 20)},
        {"btn_left_scroll", 2, Descriptions(6, 13)},
        {"btn_left_scroll", 1, Descriptions(1, 5)},
        {"btn_left_scroll", 1, Descriptions(1, 5)},
    };
    const auto* levelText = TypeCast<GVITextObject>(GVObject::FindChild(window->GetRoot(), "level_num"));
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(std::string(step.arrow ? step.arrow : "opened") + " " + std::to_string(step.level));
        if (step.arrow)
        {
            const GVObject* arrow = GVObject::FindChild(window->GetRoot(), step.arrow);
            ClickAt(window, TPoint{int(arrow->GetWorld().delta_x) + 5, int(arrow->GetWorld().delta_y) + 5});
        }
        EXPECT_EQ(window->GetCurrentLevel(), step.level);
        EXPECT_EQ(levelText->GetText(), str(("LEVEL " + std::to_string(step.level)).c_str()));
        EXPECT_EQ(ShownRows(window), step.rows);
        // Each shown row has exactly one file behind it.
        EXPECT_EQ(window->GetRowFiles().size(), step.rows.size());
    }
    manager.PopModal();
}

TEST_F(CheatWndTest, RowsLightUpUnderThePointerAndTheCloseButtonGivesTheCursorBack)
{
    // Type 8 is set before the window opens; the window shows pointer 0, and closing it brings
    // back 8.
    cursor->SetCursorType(8);
    GCheatWnd* window = Make();
    EXPECT_EQ(cursor->GetCursorType(), 0) << "the window's own pointer";
    GVTextObject* first = window->GetRows()[0];
    GVTextObject* second = window->GetRows()[1];
    window->OnMouseMove(RowPoint(first));
    EXPECT_EQ(first->GetStates().GetCurrentState()->GetName(), str("active"));
    window->OnMouseMove(RowPoint(second));
    EXPECT_EQ(first->GetStates().GetCurrentState()->GetName(), str("normal"));
    EXPECT_EQ(second->GetStates().GetCurrentState()->GetName(), str("active"));

    // (905, 25) lies inside btn_close, which sits at 900, 20 and measures 40 × 40. The press calls
    // the Lua CloseCheatWnd.
    ClickAt(window, TPoint{905, 25});
    EXPECT_EQ(Calls(), "close");
    manager.PopModal();
    EXPECT_EQ(cursor->GetCursorType(), 8) << "the game's, the pointer where it was";
}

TEST_F(CheatWndTest, OneWindowOpensAtATimeOverTheGameWindowAlsoByTheCheatKey)
{
    // Open needs the game dialog on top and cursor type 0 (type 3 refuses it). Once it has run
    // DoModal with the script, the open flag refuses another Open.
    EXPECT_FALSE(GCheatWnd::Open()) << "the game window is not on top";
    PushDialog("game");
    cursor->SetCursorType(3);
    EXPECT_FALSE(GCheatWnd::Open()) << "not while the cursor turns somersaults";
    cursor->SetCursorType(0);
    EXPECT_TRUE(GCheatWnd::Open());
    EXPECT_EQ(Calls(), "modal scripts/cheat_wnd.lua");
    EXPECT_FALSE(GCheatWnd::Open());
    // Once the window is gone another can open.
    Make();
    manager.PopModal();
    // The flag clears only after a frame runs with the window popped.
    RunFrames(1);
    EXPECT_FALSE(GCheatWnd::IsOpen());

    // The cheat key does it in cheat mode while the level runs.
    TEvent key(kKeyUp, 'C', 10, 10, 0);
    GameHandleEvent(&key);
    EXPECT_EQ(Calls(), "modal scripts/cheat_wnd.lua") << "no cheat mode";
    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    session->Init();
    GameHandleEvent(&key);
    EXPECT_EQ(Calls(), "modal scripts/cheat_wnd.lua modal scripts/cheat_wnd.lua");
    manager.PopModal();
}

TEST_F(CheatWndTest, APressReplacesTheLevelByTheRowsSavedGame)
{
    GCheatWnd* window = Make();
    // No control and no row there: the window's background counts as the first row.
    ClickAt(window, TPoint{905, 700});
    ASSERT_EQ(session->GetLevel(), nullptr);
    EXPECT_EQ(session->GetSaveSlot().GetImportedText(), str(SavedGame(1).c_str()));
    EXPECT_EQ(Calls(), "load");
    manager.PopModal();
}

TEST_F(CheatWndTest, AFileThatIsNoSavedGameIsLoggedAndTheLevelStays)
{
    // A saved game of level 1 behind a margin of spaces that takes it past the limit.
    const std::string kOversized =
        SavedGame(1) + std::string(size_t(kMaxSavedTextBytes) + 1 - SavedGame(1).size(), ' ');
    struct TCase
    {
        const char* name;
        const char* contents;
        const char* logged;
    };
    const TCase cases[] = {
        {"empty", "", "cheats/save_02.xml cannot be read or is empty"},
        {"not XML", "<saved_data level=", "cheats/save_02.xml"},
        {"no level", "<saved_data/>", "cheats/save_02.xml has no level to load"},
        {"level 0", "<saved_data level=\"0\"/>", "cheats/save_02.xml has no level to load"},
        {"a level that does not exist", "<saved_data level=\"999\"/>",
         "cheats/save_02.xml names level 999, which does not exist"},
        {"larger than a saved game may be", kOversized.c_str(),
         "the saved game cheats/save_02.xml holds 4194305 bytes, more than 4194304; it is not read"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // save_02 is rewritten before each window is made. Row 1 on level 1 is file 2, so the
        // press reads these contents.
        tree.Write("assets/" + CheatFile(2), c.contents);
        GCheatWnd* window = Make();
        // The log is cleared after Make so only lines from the press are searched.
        log.Clear();
        ClickAt(window, RowPoint(window->GetRows()[1]));
        const std::vector<std::string> lines = Log();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line)
                                { return line.find(c.logged) != std::string::npos; }));
        // A refused file leaves the running level in place and calls no Lua.
        EXPECT_EQ(session->GetLevel(), level);
        EXPECT_EQ(Calls(), "");
        manager.PopModal();
    }
}

TEST_F(CheatWndTest, AWindowWithoutLevelsOrRowsListsNothing)
{
    // A first level of 0 gives no level boundaries and no rows.
    GCheatWnd* window = Make("level_1 = 0, level_2 = 6");
    EXPECT_TRUE(window->GetBoundaries().empty());
    EXPECT_TRUE(window->GetRows().empty());
    manager.PopModal();

    // When the row description is not a text object, the row count is still 8 but no rows are
    // made, and a press on the background calls nothing.
    WriteAsset("xml/cheat_lb_elem.xml", "<obj name=\"not_text\"/>");
    window = Make();
    EXPECT_EQ(window->GetRowCount(), 8);
    EXPECT_TRUE(window->GetRows().empty());
    ClickAt(window, TPoint{905, 700});
    EXPECT_EQ(Calls(), "");
    manager.PopModal();
}

} // namespace
} // namespace KV50::Test
