// The demo's hidden-object content as the game plays it: the location's own files pass the content check; its
// window chooses eight groups and lists them; a listed thing pressed flies to its entry and is crossed out;
// the cabinet opens its close-up; the developer key finishes the location, whose end swaps to the map; the
// map then shows the location completed with its best time and the journal page, which the back button closes
// before it leaves for the main menu, and which a later map keeps shut. The restart button reaches the
// location script, which leaves without keeping the progress. "well_done" waits until the list is still; the
// fireflies stay inside the panel's frame at their largest; a firefly spent before the location was left is
// not counted when it resumes.

#include "core/file_table.h"
#include "game/flow/game_session.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hidden_object/ho_location_check.h"
#include "game/world/hidden_object/ho_map_window.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "support/ho_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace KV50::Test
{
namespace
{

class HODemoContentTest : public THOFixture
{
protected:
    HODemoContentTest()
    {
        const std::filesystem::path assets = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets";
        for (const char* folder : {"ho", "xml/ho_mod", "xml/oh_mod", "scripts/ho_mod", "fonts", "images"})
            std::filesystem::copy(assets / folder, tree.Path("assets/" + std::string(folder)),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        MountAssetRoots();
    }

    GHOSearchWindow* OpenLocation()
    {
        Run("PushModal('ho_demo'); MakeDialog { GHOSearchWindow { name = 'ho_location', w = 1024, h = 768, "
            "xml = 'ho_mod/loc1_scene.xml', xml_panel = 'ho_mod/panel.xml', xml_sub0 = "
            "'ho_mod/loc1_cabinet.xml', "
            "logic_script = 'scripts/ho_mod/loc1_logic.lua', id_loc = 0, count_need_hidden = 8, "
            "timer_for_screen = 600000 } }");
        return dynamic_cast<GHOSearchWindow*>(manager.GetTopModal()->FindChild("ho_location", -1));
    }
    GHOMapWindow* OpenDemoMap()
    {
        Run("PushModal('ho_demo_map'); MakeDialog { GHOMapWindow { name = 'ho_map', w = 1024, h = 768, "
            "xml = 'ho_mod/map.xml', logic_script = 'scripts/ho_mod/map_logic.lua' } }");
        return dynamic_cast<GHOMapWindow*>(manager.GetTopModal()->FindChild("ho_map", -1));
    }
};

TEST_F(HODemoContentTest, TheLocationsFilesPassTheContentCheck)
{
    const std::vector<str> problems = CheckLocationContent({"scripts/ho_mod/loc1_logic.lua",
                                                            "ho_mod/loc1_scene.xml",
                                                            "ho_mod/panel.xml",
                                                            {"ho_mod/loc1_cabinet.xml"}});
    for (const str& problem : problems)
        ADD_FAILURE() << problem.CStr();
}

TEST_F(HODemoContentTest, TheLocationIsPlayedToItsEndAndTheMapShowsIt)
{
    draws = {0, 4, 6, 10, 1, 2, 3, 9};
    GHOSearchWindow* window = OpenLocation();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetChosenGroups().size(), 8u);
    GVObject* cup = window->FindObject("teacup");
    EXPECT_EQ(TextOf(window->FindObject("ho_text0")), "teacup");
    EXPECT_EQ(TextOf(window->FindObject("ho_text2")), "apple_3");
    EXPECT_EQ(TextOf(window->FindObject("count_hints")), "5 of 5");

    // A listed thing, pressed: found, flown to its entry, crossed out.
    window->OnMouseDown(Centre(cup));
    EXPECT_EQ(StateOf(cup), "found");
    RunFrames(120);
    EXPECT_EQ(StateOf(cup), "invisible");
    EXPECT_EQ(StateOf(window->FindObject("ho_text0")), "invisible") << "no group waits for the entry";

    // The cabinet opens; the bell inside is on the list.
    window->OnMouseDown(TPoint{880, 300});
    EXPECT_EQ(StateOf(window->GetSubLocation(0)), "show");
    GVObject* bell = window->FindObject("bell");
    window->OnMouseDown(Centre(bell));
    EXPECT_EQ(StateOf(bell), "found");
    window->OnMouseDown(TPoint{690, 170});
    EXPECT_EQ(window->GetOpenSubLocation(), nullptr) << "its close button";

    // The developer key finishes the rest; "well_done" then leads to the map.
    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    auto* session = new GGameSession();
    session->Init();
    window->OnKeyDown(67, 0);
    EXPECT_TRUE(window->IsAllFound());
    for (int frame = 0; frame < 200 && Global().empty(); ++frame)
        RunFrames(1);
    EXPECT_EQ(Global(), "SwapToModal('scripts/ho_mod/ho_mod_map.lua');");
    EXPECT_EQ(ProfileInt("ho_level_id"), 1);
    CloseAll();

    Run("gGlobal = {} ho_OpenPageBook = 1");
    GHOMapWindow* map = OpenDemoMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(StateOf(map->FindObject("time_loc0")), "complite");
    const int seconds = ProfileInt("sec_0");
    EXPECT_EQ(ProfileInt("min_0"), 0);
    EXPECT_EQ(TextOf(map->FindObject("time_loc0")), "00:0" + std::to_string(seconds)) << "about two seconds";
    EXPECT_EQ(StateOf(map->FindObject("journal0")), "show");
    const TPoint back{930, 718};
    map->OnMouseDown(back);
    map->OnMouseUp(back);
    EXPECT_EQ(StateOf(map->FindObject("journal0")), "complite");
    EXPECT_EQ(Global(), "");
    map->OnMouseDown(back);
    map->OnMouseUp(back);
    EXPECT_EQ(Global(), "SwapToModal('scripts/mainmenu.lua');");
    CloseAll();

    // The page greets the first completion once: the map opened again starts with it shut.
    map = OpenDemoMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(StateOf(map->FindObject("journal0")), "normal");
    EXPECT_EQ(StateOf(map->FindObject("time_loc0")), "complite");
}

TEST_F(HODemoContentTest, WellDoneWaitsUntilTheLastFindIsCrossedOut)
{
    draws = {0, 4, 6, 10, 1, 2, 3, 9};
    GHOSearchWindow* window = OpenLocation();
    ASSERT_NE(window, nullptr);
    GVObject* ring = window->FindObject("ring");
    GVObject* feather = window->FindObject("feather");
    for (const auto& group : window->GetChosenGroups())
        for (GVObject* object : group)
            if (object != ring && object != feather) window->FoundObject(object);
    RunFrames(200);
    // The ring's entry is crossed out while the feather, found a moment later, still flies to its own.
    window->FoundObject(ring);
    RunFrames(10);
    window->FoundObject(feather);
    int frames = 0;
    for (; frames < 400 && !window->IsInputLocked(); ++frames)
        RunFrames(1);
    ASSERT_TRUE(window->IsInputLocked()) << "\"well_done\" never started";
    EXPECT_EQ(StateOf(feather), "invisible");
    EXPECT_TRUE(window->IsListSettled());
    for (int column = 0; column < GHOSearchWindow::kColumns; ++column)
        for (const GHOFindEntry& entry : window->GetColumn(column).GetEntries())
            EXPECT_NE(StateOf(entry.text), "disappear");
}

TEST_F(HODemoContentTest, TheFirefliesStayInsideThePanelsFrameAndASpentOneStaysSpent)
{
    draws = {0, 4, 6, 10, 1, 2, 3, 9};
    GHOSearchWindow* window = OpenLocation();
    ASSERT_NE(window, nullptr);
    // Pressed, a firefly grows to one and a half times its size; the frame is 6 pixels wide.
    for (int i = 0; i < GHOSearchWindow::kFireflies; ++i)
    {
        const GVObject* visual = window->GetFirefly(i)->GetRootVisual();
        const GVBoundingBox& box = visual->GetBoundingBox();
        const float x = visual->GetWorld().delta_x;
        const float y = visual->GetWorld().delta_y;
        EXPECT_LE(x + (box.right - x) * 1.5f, 1024.0f - 6.0f) << "firefly " << i;
        EXPECT_LE(y + (box.bottom - y) * 1.5f, 768.0f - 6.0f) << "firefly " << i;
    }

    const GVObject* last = window->GetFirefly(4)->GetRootVisual();
    window->OnMouseDown(TPoint{int(last->GetWorld().delta_x), int(last->GetWorld().delta_y)});
    EXPECT_EQ(TextOf(window->FindObject("count_hints")), "4 of 5");
    RunFrames(200);
    CloseAll();
    window = OpenLocation();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CountAvailableHints(), 4);
    EXPECT_EQ(TextOf(window->FindObject("count_hints")), "4 of 5");
}

TEST_F(HODemoContentTest, TheRestartButtonLeavesWithoutKeepingTheProgress)
{
    draws = {0, 4, 6, 10, 1, 2, 3, 9};
    GHOSearchWindow* window = OpenLocation();
    ASSERT_NE(window, nullptr);
    GVObject* restart = window->FindObject("restart_btn");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(window->FindObjectAt(Centre(restart)), restart);
    window->OnMouseDown(Centre(restart));
    EXPECT_TRUE(window->IsProgressDiscarded());
    EXPECT_EQ(Global(), "SwapToModal('scripts/ho_mod/ho_reload.lua');");
}

} // namespace
} // namespace KV50::Test
