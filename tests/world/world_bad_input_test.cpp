// Broken content and saves never crash the world: what cannot load is skipped with a log line that
// names it, and the rest of the level goes on.

#include "core/xml_document.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_system.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

class WorldBadInputTest : public TWorldFixture
{
protected:
    // Level 2 from the script (with the functions every level defines), with the hall's description
    // of the fixture.
    GLevel& LoadLevel2(const std::string& script)
    {
        WriteAsset("scripts/levels/level_2.lua",
                   script + "\nfunction OnStartGame() end\nfunction GetSoundScheme() return '' end\n");
        for (const auto& [path, bytes] : WorldContentFiles())
            if (path == "xml/level_1/hall_scr.xml") WriteAsset("xml/level_2/hall_scr.xml", bytes);
        return LoadLevel(2);
    }
    bool Logged(const std::string& part) const
    {
        const std::vector<std::string> lines = Log();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

TEST_F(WorldBadInputTest, TheFixtureContentLoadsWithoutComplaint)
{
    StartLevel();
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Screen"), std::string::npos) << line;
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Object"), std::string::npos) << line;
}

TEST_F(WorldBadInputTest, AScreenThatDoesNotLoadIsNamedAndTheRestGoesOn)
{
    LoadLevel2(R"(screens = {
        cellar_scr = { items = { rat = {} } },
        hall_scr = { items = { vase = {} }, small_screens = { attic_cu = {} } },
        broken_scr = 5,
      })");
    EXPECT_TRUE(Logged("Screen \"cellar_scr\": its description level_2/cellar_scr.xml does not load"));
    EXPECT_TRUE(Logged("Screen \"attic_cu\": its description level_2/attic_cu.xml does not load"));
    EXPECT_EQ(Screen("cellar_scr"), nullptr);
    EXPECT_EQ(Object("rat"), nullptr);
    ASSERT_NE(Screen("hall_scr"), nullptr);
    EXPECT_NE(Object("vase"), nullptr);
    EXPECT_TRUE(Screen("hall_scr")->GetChildScreens().empty());
}

TEST_F(WorldBadInputTest, MissingNodesFilesAndClassesNeverCrash)
{
    LoadLevel2(R"(screens = { hall_scr = { items = {
        nowhere = {},
        lost_note = { self_contained = true },
        odd = { class = "GNoSuchObject" },
        zone_less = 3,
      }, active_zones = { no_zone = {} } } })");
    EXPECT_TRUE(Logged("Object \"lost_note\": its description level_2/lost_note.xml does not load"));
    EXPECT_TRUE(Logged("the object \"odd\" has an unknown class"));
    ASSERT_NE(Object("nowhere"), nullptr);
    EXPECT_EQ(Object("nowhere")->GetRootVisual(), nullptr);
    ASSERT_NE(Object("lost_note"), nullptr);
    EXPECT_EQ(Object("lost_note")->GetRootVisual(), nullptr);
    EXPECT_FALSE(Object("lost_note")->HitTest(TPoint{0, 0}, false));
    EXPECT_EQ(Object("no_zone"), nullptr) << "a zone without its visual is dropped";
    Tick();
    level->OpenScreen(Screen("hall_scr"));
    Tick();
    Click(5, 5);
}

TEST_F(WorldBadInputTest, OutOfRangeNumbersBecomeTheirDefaults)
{
    LoadLevel2(R"(screens = { hall_scr = { default_scroll_index = 1e300, open_items_panel = -1e300, items = {
        vase = { mouse_enter_cursor = 12, disable = 7, mouse_takeinv_cursor = -3, fi_priority = 1e20,
                 sub_items = -1e20, delta_cursor_x = "abc", delta_cursor_y = 0/0 },
        statue = { mouse_enter_cursor = 9.9, disable = 3.5 },
      } } })");
    GGameObject* vase = Object("vase");
    ASSERT_NE(vase, nullptr);
    EXPECT_EQ(vase->GetEnterCursor(), -1);
    EXPECT_EQ(vase->GetDisableFlags(), 0);
    EXPECT_EQ(vase->GetTakeCursor(), -1);
    EXPECT_EQ(vase->GetFindItemsPriority(), 2147483647);
    EXPECT_EQ(vase->GetSubItemsNeeded(), -2147483647 - 1);
    EXPECT_EQ(vase->GetGripOffset(), (TPoint{0, 0}));
    EXPECT_EQ(Object("statue")->GetEnterCursor(), 9);
    EXPECT_EQ(Object("statue")->GetDisableFlags(), 3);
    EXPECT_TRUE(Screen("hall_scr")->OpensInventoryOnShow());
}

TEST_F(WorldBadInputTest, FireflyPlaceCountsAreHeldToTheirBound)
{
    // Each place is a state "<screen>_<n>" that choosing, saving and restoring a firefly look through.
    LoadLevel2(R"(screens = { hall_scr = {} }
      level_hints = { { screen_name = "hall_scr", state_count = 2147483647 },
                      { screen_name = "cellar_scr", state_count = -1 },
                      { screen_name = "attic_scr", state_count = 0/0 },
                      { screen_name = "garden_scr", state_count = 64 } })");
    const auto& places = GHintSystem::Instance().GetScreenPlaces();
    ASSERT_EQ(places.size(), 4u);
    const struct
    {
        int32_t count;
        const char* logged;
    } expected[] = {
        {64, "scripts/levels/level_2.lua: \"level_hints\" of \"hall_scr\": \"state_count\" is 2147483647, "
             "outside 0..64; 64 is used"},
        {0, "scripts/levels/level_2.lua: \"level_hints\" of \"cellar_scr\": \"state_count\" is -1, outside "
            "0..64; 0 is used"},
        {0, "scripts/levels/level_2.lua: \"level_hints\" of \"attic_scr\": \"state_count\" is nan, outside "
            "0..64; 0 is used"},
        {64, nullptr},
    };
    for (size_t i = 0; i < places.size(); ++i)
    {
        SCOPED_TRACE(places[i].screenName.CStr());
        EXPECT_EQ(places[i].stateCount, expected[i].count);
        if (expected[i].logged) EXPECT_TRUE(Logged(expected[i].logged));
    }
    EXPECT_FALSE(Logged("garden_scr"));
}

TEST_F(WorldBadInputTest, NamesThatAreNoXmlNamesAreLoggedAndLeftOutOfTheSave)
{
    LoadLevel2(
        R"(screens = { hall_scr = { items = { ["bad name"] = {}, ["1st"] = {}, vase = { disable = 2 } } } })");
    EXPECT_TRUE(Logged("Object \"bad name\": the name is no XML element name"));
    EXPECT_TRUE(Logged("Object \"1st\": the name is no XML element name"));
    const std::string text = SaveText();
    EXPECT_TRUE(Logged("Save: \"bad name\" is no XML element name; its state is not saved"));
    // The rest of the save reads back.
    TXmlDocument document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.Error()) << text;
    ASSERT_NE(document.RootElement(), nullptr);
    const TiXmlElement* objects = document.RootElement()->FirstChildElement("objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_NE(objects->FirstChildElement("vase"), nullptr);
}

TEST_F(WorldBadInputTest, ASecondObjectOrScreenOfTheSameNameIsDropped)
{
    for (const auto& [path, bytes] : WorldContentFiles())
        if (path == "xml/level_1/hall_scr.xml") WriteAsset("xml/level_2/other_scr.xml", bytes);
    LoadLevel2(R"(screens = {
        hall_scr = { items = { vase = { disable = 1 } }, small_screens = { other_scr = {} } },
        other_scr = { items = { vase = { disable = 2 } } },
      })");
    ASSERT_NE(Object("vase"), nullptr);
    EXPECT_TRUE(Logged("is not taken (another object has its name); it is dropped") ||
                Logged("is not taken (another screen has its name); it is dropped"));
    size_t vases = 0;
    for (const auto& object : level->GetObjects())
        vases += object->GetName() == str("vase") ? 1 : 0;
    EXPECT_EQ(vases, 1u);
    for (const auto& screen : level->GetScreens())
        for (GGameObject* object : screen->GetObjects())
            EXPECT_EQ(level->FindObject(object->GetNameId()), object)
                << "every listed object belongs to the level";
}

TEST_F(WorldBadInputTest, AScrollingScreenWithoutWhatItNeedsDoesNotLockTheHud)
{
    // The buttons but no halves: a scroll shows the other side at once instead of waiting for a move
    // that never ends.
    WriteAsset("xml/level_2/bare_scr.xml",
               "<obj name=\"bare_scr\"><states><state name=\"normal\"/></states><childs>" +
                   VisualObject("btn_left_scroll", 10, 384, 30, 30) +
                   VisualObject("btn_right_scroll", 980, 384, 30, 30) + "</childs></obj>");
    WriteAsset("xml/level_2/half_scr.xml", "<obj name=\"half_scr\"><childs>" +
                                               VisualObject("btn_left_scroll", 10, 384, 30, 30) +
                                               "</childs></obj>");
    LoadLevel2(R"(screens = { bare_scr = { scrolling = true }, half_scr = { scrolling = true } })");
    GGameScreen* bare = Screen("bare_scr");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->IsScrolling());
    Tick();
    level->OpenScreen(bare);
    Tick();
    Click(990, 394);
    EXPECT_FALSE(ctrl->IsBusy());
    EXPECT_FALSE(bare->IsShowingLeft());
    EXPECT_TRUE(bare->GetLeftScrollButton()->IsVisible());
    // A missing button: no scrolling at all.
    EXPECT_FALSE(Screen("half_scr")->IsScrolling());
    EXPECT_TRUE(Logged("Screen \"half_scr\": a scroll button is missing; the screen does not scroll"));
}

} // namespace
} // namespace KV50::Test
