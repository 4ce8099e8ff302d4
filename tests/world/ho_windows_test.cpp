// The hidden-object mode's small windows and its location table: the map's location statuses and
// best times, its back button and its Lua functions; the base window's call-outs in pointer order and
// its object handles; the reload window's first call on its third tick; a missing call-out ending
// the program; best times kept by the recording rule and written to the player's preferences; what
// the windows' scripts can reach.

#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_map_window.h"
#include "game/world/hidden_object/ho_reload_window.h"
#include "support/ho_fixture.h"
#include "support/script_state_checks.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

class HOWindowsTest : public THOFixture
{
protected:
    std::string Calls(GHOBaseWindow* window)
    {
        window->GetScript().DoLuaString("return table.concat(calls, ';')", -1, 1);
        const std::string calls = window->GetScript().PopString().CStr();
        window->GetScript().DoLuaString("calls = {}");
        return calls;
    }
    std::string Lua(GHOBaseWindow* window, const std::string& expression)
    {
        window->GetScript().DoLuaString(("return tostring(" + expression + ")").c_str(), -1, 1);
        return window->GetScript().PopString().CStr();
    }
    GVObject* Find(GHOBaseWindow* window, const char* name) { return window->FindObject(name); }
};

TEST_F(HOWindowsTest, ScriptsReachOnlyTheAllowedLibrariesAndAreWatched)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ScriptStateProblems(map->GetScript().GetRootState()), std::vector<std::string>{});
    ExpectWatchdogEndsSpinningFinalizer(map->GetScript());
}

TEST_F(HOWindowsTest, TheMapShowsEachLocationsStatusAndBestTime)
{
    struct TCase
    {
        int reached;
        std::vector<std::string> states;
        std::vector<std::string> texts;
    };
    // Locations 0 and 1 were completed in 5:07 and 12:59; page 1's text was already shown.
    SetProfileInt("min_0", 5);
    SetProfileInt("sec_0", 7);
    SetProfileInt("min_1", 12);
    SetProfileInt("sec_1", 59);
    const TCase cases[] = {
        {0, {"un_locked", "locked", "locked"}, {"", "", ""}},
        {2, {"complite", "show", "un_locked"}, {"05:07", "12:59", ""}},
        {3, {"complite", "show", "complite"}, {"05:07", "12:59", "100:59"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.reached);
        SetProfileInt("ho_level_id", c.reached);
        GHOLocationTable::Reset();
        // The map's own script sets a text's state before the statuses are applied.
        WriteAsset("scripts/ho_map_test.lua", R"(
            calls = {}
            function OnInit(page) SetStateObject(GetObject("time_loc1"), "show") end
            function OnMouseDown() return true end
            function OnMouseUp() end function OnMouseIn() end function OnMouseOut() end)");
        GHOMapWindow* map = OpenMap();
        ASSERT_NE(map, nullptr);
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            GVObject* text = Find(map, ("time_loc" + std::to_string(i)).c_str());
            EXPECT_EQ(StateOf(text), c.states[i]) << i;
            if (int(i) < c.reached) EXPECT_EQ(TextOf(text), c.texts[i]) << i;
        }
        EXPECT_EQ(StateOf(Find(map, "time_loc8")), "locked");
        CloseAll();
    }
}

TEST_F(HOWindowsTest, TheBackButtonClosesOpenPagesBeforeItLeavesForTheMenu)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    GVObject::SetState(Find(map, "journal0"), "show", -1);
    GVObject::SetState(Find(map, "journal2"), "show", -1);
    map->OnBackMouseUp();
    EXPECT_EQ(StateOf(Find(map, "journal0")), "complite");
    EXPECT_EQ(StateOf(Find(map, "journal1")), "normal") << "a page in any other state keeps it";
    EXPECT_EQ(StateOf(Find(map, "journal2")), "complite");
    EXPECT_EQ(Global(), "");
    // Through the script's own press and release on the back button.
    map->OnMouseDown(TPoint{920, 710});
    map->OnMouseUp(TPoint{920, 710});
    EXPECT_EQ(Global(), "SwapToModal('scripts/mainmenu.lua');");
}

TEST_F(HOWindowsTest, EscapeOnTheMapGoesBackAsTheBackButtonDoes)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    GVObject::SetState(Find(map, "journal0"), "show", -1);
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(StateOf(Find(map, "journal0")), "complite");
    EXPECT_EQ(Global(), "");
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(Global(), "SwapToModal('scripts/mainmenu.lua');");
}

TEST_F(HOWindowsTest, TheMapsLuaFunctionsReadAndWriteTheLevelReached)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Lua(map, "GetCurrentLocation()"), "0");
    map->GetScript().DoLuaString("SetCurrentLocation(2.9)");
    EXPECT_EQ(ProfileInt("ho_level_id"), 2);
    EXPECT_EQ(Lua(map, "GetCurrentLocation()"), "2");
    EXPECT_EQ(Lua(map, "GetCountLocation() .. ',' .. GetCountReadyLocation()"), "9,9");
}

TEST_F(HOWindowsTest, PointerCallOutsComeInOrderAndOnlyForTheirObject)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Calls(map), "init 0");
    // Press on one page, release over another: no OnMouseUp.
    map->OnMouseDown(TPoint{510, 110});
    map->OnMouseUp(TPoint{510, 210});
    map->OnMouseDown(TPoint{510, 110});
    map->OnMouseUp(TPoint{515, 115});
    EXPECT_EQ(Calls(map), "down journal0;down journal0;up journal0");
    // From one page to the next: out before in; a move within the page says nothing.
    map->OnMouseMove(TPoint{510, 110});
    map->OnMouseMove(TPoint{512, 112});
    map->OnMouseMove(TPoint{510, 210});
    EXPECT_EQ(Calls(map), "in journal0;out journal0;in journal1");
    // "OnInit" receives the window script's page number.
    CloseAll();
    Run("ho_OpenPageBook = 1");
    map = OpenMap();
    EXPECT_EQ(Calls(map), "init 1");
}

TEST_F(HOWindowsTest, ScriptsKnowObjectsByIdsThatNeverReachAnythingElse)
{
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    map->GetScript().DoLuaString("page = GetObject('journal0') SetZ(page, 2.7) SetStateObject(page, 'show')");
    GVObject* page = Find(map, "journal0");
    EXPECT_EQ(page->GetLocal().delta_z, 2.0f);
    EXPECT_EQ(StateOf(page), "show");
    EXPECT_EQ(Lua(map, "GetStateObject(page)"), "show");
    EXPECT_EQ(Lua(map, "GetObject('journal0') == page"), "true");
    EXPECT_EQ(Lua(map, "GetObject('nothing')"), "0");
    // 0, a number never handed out, a negative one: nothing happens, "" comes back.
    for (const char* forged : {"0", "page + 1000", "-page", "'page'"})
    {
        SCOPED_TRACE(forged);
        const std::string id = forged;
        map->GetScript().DoLuaString(("SetStateObject(" + id + ", 'complite') SetZ(" + id + ", 9)").c_str());
        EXPECT_EQ(Lua(map, "GetStateObject(" + id + ")"), "");
    }
    EXPECT_EQ(StateOf(page), "show");
    EXPECT_EQ(page->GetLocal().delta_z, 2.0f);
    // An id of a window that is gone names nothing in the next.
    const std::string old = Lua(map, "page");
    CloseAll();
    map = OpenMap();
    EXPECT_EQ(Lua(map, "GetStateObject(" + old + ")"), "");
}

TEST_F(HOWindowsTest, TheReloadWindowFirstCallsItsScriptOnTheThirdTick)
{
    Run("PushModal('ho_reload'); MakeDialog { GHOReloadWindow { name = 'reload', w = 10, h = 10 } }");
    auto* reload = dynamic_cast<GHOReloadWindow*>(manager.GetTopModal()->FindChild("reload", -1));
    ASSERT_NE(reload, nullptr);
    std::vector<int> callsAtTick;
    for (int frame = 0; frame < 40 && callsAtTick.size() < 2; ++frame)
    {
        const int before = reload->GetTicks();
        const std::string global = Global();
        RunFrames(1);
        if (Global() != global) callsAtTick.push_back(reload->GetTicks());
        EXPECT_LE(reload->GetTicks(), before + 1);
    }
    EXPECT_EQ(callsAtTick, (std::vector<int>{3, 4})) << "and again on every later tick";
}

TEST_F(HOWindowsTest, AMissingCallOutEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteAsset("scripts/ho_map_test.lua", "function OnInit(page) end");
    GHOMapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EXIT(map->OnMouseDown(TPoint{510, 110}), testing::ExitedWithCode(1),
                "Cannot run function: OnMouseDown");
    EXPECT_EXIT(map->OnMouseMove(TPoint{510, 110}), testing::ExitedWithCode(1),
                "Cannot run function: OnMouseIn");
}

TEST_F(HOWindowsTest, BestTimesFollowTheRecordingRuleAndAreKept)
{
    struct TCase
    {
        int minutes, seconds;
        int expectMinutes, expectSeconds;
    };
    // Stored 5:10; then 4:50 replaces it whole, 4:55 does not, 4:45 does.
    const TCase cases[] = {{4, 50, 4, 50}, {4, 55, 4, 50}, {4, 45, 4, 45}, {4, 45, 4, 45}};
    SetProfileInt("min_2", 5);
    SetProfileInt("sec_2", 10);
    GHOLocationTable::Reset();
    GHOLocationTable& table = GHOLocationTable::Instance();
    EXPECT_TRUE(table.IsNotCompleted(2));
    for (const TCase& c : cases)
    {
        table.RecordTime(2, c.minutes, c.seconds);
        int32_t minutes = 0, seconds = 0;
        ASSERT_TRUE(table.GetTime(2, minutes, seconds));
        EXPECT_EQ(minutes, c.expectMinutes);
        EXPECT_EQ(seconds, c.expectSeconds);
        EXPECT_FALSE(table.IsNotCompleted(2));
    }
    table.SaveTimers();
    EXPECT_EQ(ProfileInt("min_2"), 4);
    EXPECT_EQ(ProfileInt("sec_2"), 45);
    EXPECT_EQ(ProfileInt("isFOL_2"), 0);
    EXPECT_EQ(ProfileInt("isFOL_3"), 1);
    // Outside the table nothing is read or written.
    int32_t minutes = 100, seconds = 59;
    EXPECT_FALSE(table.GetTime(9, minutes, seconds));
    table.RecordTime(-1, 0, 0);
    table.RecordTime(9, 0, 0);
    EXPECT_EQ(ProfileInt("min_9"), -7);
}

} // namespace
} // namespace KV50::Test
