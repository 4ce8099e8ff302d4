// A close-up between the player and the room behind it: the room a close-up uncovered takes no press in
// the frame after it went, however it went; a close-up holding its moment takes no press, right press
// or Escape and closes when the moment ends; over a close-up a press on the HUD where nothing of it
// answers is no press beside the close-up; and a press anywhere on a firefly drawn in its hint place,
// seated or just spent, is the right panel's, over a close-up and over a room. Presses come through the
// control window, as a player's do.

#include "core/event.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "game/world/hud/right_panel.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// A firefly drawn as the demo's: a 24-pixel picture centred on its point, half as large again when
// pressed; its hit area covers it at that size.
constexpr const char* kPicturedFirefly = R"(<obj name="hint_firefly">
  <images path="images/"><img name="panel.png"/></images>
  <frames><frame w="24" h="24" cx="12" cy="12"/></frames>
  <hit_test class="GHTRect" dx1="-18" dy1="-18" dx2="18" dy2="18"/>
  <states>
    <state name="normal"><anim frame="0"/></state>
    <state name="appear"><anim alpha="0,1" time="1,32" transition="Linear"/></state>
    <state name="on_scene_clicked"><anim time="32"/></state>
    <state name="fly_to_panel"><anim time="16"/><anim time="16"/><anim obj_x="0" obj_y="0" time="100" transition="Linear"/></state>
    <state name="on_panel"><anim frame="0"/></state>
    <state name="selected"><anim frame="0"/><anim scale_x="1.3" scale_y="1.3" time="100" transition="Linear"/></state>
    <state name="clicked"><anim frame="0"/><anim scale_x="1.5" scale_y="1.5" time="100" transition="Linear"/></state>
    <state name="begin_fly"><anim scale_x="1.5" scale_y="1.5" time="150" transition="Linear"/></state>
    <state name="fly_from_panel"><anim obj_x="0" obj_y="0" time="500" transition="Linear"/></state>
    <state name="fly_around"><anim alpha="1,0" time="1,100" transition="Linear"/></state>
    <state name="disappear"><anim alpha="0" time="100" transition="Linear"/></state>
    <state name="open_close"><anim alpha="0" time="300" transition="Linear"/></state>
    <state name="hall_scr_1" delta_x="450" delta_y="300"><anim frame="0"/></state>
  </states>
</obj>)";

// The hall's door opens the desk's close-up (262, 108 to 762, 608; its close box at the top right); the
// door lies beside the close-up.
constexpr TPoint kDoor{140, 200};
constexpr TPoint kDrawer{400, 330};
constexpr TPoint kCloseBox{745, 120};

class CloseUpGateTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    void PressAt(TPoint p)
    {
        ctrl->OnMouseDown(p);
        ctrl->OnMouseUp(p);
    }
    void Escape() { ctrl->OnChar(str::FromCodePoint(kKeyCodeEscape)); }
    // How many times the door opened the desk.
    int DoorPresses() const
    {
        const std::string log = ActionLog();
        int count = 0;
        for (size_t at = log.find("door;"); at != std::string::npos; at = log.find("door;", at + 1))
            ++count;
        return count;
    }
    bool DeskShown() const { return level->GetCurrentScreen() == Screen("desk_cu"); }
    GGameScreen* OpenDesk()
    {
        PressAt(kDoor);
        Tick();
        return Screen("desk_cu");
    }
};

TEST_F(CloseUpGateTest, TheRoomACloseUpUncoveredTakesPressesFromTheSecondFrameAfterItWent)
{
    const struct
    {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"a press beside it", [this] { PressAt(kDoor); }},
        {"its close box", [this] { PressAt(kCloseBox); }},
        {"Escape", [this] { Escape(); }},
        {"the level script", [this] { RunLevelLua("CPP_HideScreen('desk_cu')"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartLevel();
        OpenDesk();
        ASSERT_TRUE(DeskShown());
        c.close();
        ASSERT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
        // Presses in the frame it went and in the next reach nothing, those after reach the hall.
        PressAt(kDoor);
        Tick();
        PressAt(kDoor);
        EXPECT_EQ(DoorPresses(), 1);
        Tick();
        PressAt(kDoor);
        EXPECT_EQ(DoorPresses(), 2);
        EXPECT_TRUE(DeskShown());
    }
    // A screen opened meanwhile waits only for its own first tick.
    StartLevel();
    OpenDesk();
    PressAt(kDoor);
    level->OpenScreen(Screen("shelf_cu"));
    Tick();
    EXPECT_TRUE(level->TakesPresses());
}

TEST_F(CloseUpGateTest, AHeldCloseUpTakesNoInputAndClosesWhenItsMomentEnds)
{
    GGameScreen* desk = OpenDesk();
    level->HoldScreen(desk, 100);
    EXPECT_FALSE(level->TakesPresses());
    level->SetDragObject(Object("ring"));
    PressAt(kDrawer);
    EXPECT_EQ(items->putBack, std::vector<std::string>{"ring"}) << "a press reaching nothing puts back";
    for (TPoint p : {kDoor, kCloseBox})
        PressAt(p);
    Escape();
    ctrl->OnMouseButton(kDrawer, 1);
    EXPECT_TRUE(DeskShown());
    // The level script closes it: it stays for the rest of its moment (100 ms: the seventh tick).
    RunLevelLua("CPP_HideScreen('desk_cu')");
    Tick(6);
    EXPECT_TRUE(DeskShown());
    Tick();
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
    EXPECT_EQ(DoorPresses(), 1);
    EXPECT_FALSE(level->TakesPresses()) << "the hall it uncovered waits a frame";
    Tick();
    EXPECT_TRUE(level->TakesPresses());

    // A moment that nothing closes ends with the close-up taking input again.
    OpenDesk();
    level->HoldScreen(desk, 32);
    Tick(2);
    EXPECT_TRUE(level->TakesPresses());
    PressAt(kDoor);
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr")) << "a press beside it closes it again";

    // Only the current close-up holds.
    Tick(2);
    level->HoldScreen(Screen("hall_scr"), 100);
    level->HoldScreen(Screen("shelf_cu"), 100);
    EXPECT_TRUE(level->TakesPresses());

    // A screen shown over a held close-up ends the moment, and the close it waited for happens then.
    OpenDesk();
    level->HoldScreen(desk, 1000);
    RunLevelLua("CPP_HideScreen('desk_cu')");
    level->OpenScreen(Screen("shelf_cu"));
    EXPECT_EQ(level->GetShownScreens(), (std::vector<GGameScreen*>{Screen("hall_scr"), Screen("shelf_cu")}));
}

TEST_F(CloseUpGateTest, APressOnTheHudOverACloseUpIsNoPressBesideIt)
{
    // The goal list with a backdrop of its own, open over the top of the screen.
    WriteAsset("xml/goal_panel.xml",
               R"(<obj name="goal_panel"><states><state name="normal"/><state name="show"/></states><childs>
                  <obj name="goal_backdrop" delta_x="212" delta_y="20"><images path="images/"><img name="panel.png"/>
                  </images><frames><frame w="600" h="60"/></frames><states><state name="normal"><anim frame="0"/></state>
                  </states></obj>
                  </childs></obj>)");
    auto goals = std::make_unique<GGoalPanel>();
    goals->Load(ctrl->GetControls(), &ctrl->GetVisualManager());
    goals->SetShown(true);
    ctrl->SetGoalPanel(std::move(goals));
    goalPanel = nullptr;
    RunLevelLua("CPP_AddFindItems({'ruby', 'emerald'})");
    Tick(40);
    ASSERT_FALSE(findItems->GetEntries().empty());
    const GObjVData& entry = findItems->GetEntries().front().visual->GetWorld();
    const TVec2 place = ctrl->GetRightPanel()->GetFreePlacePosition();
    const struct
    {
        const char* name;
        TPoint point;
    } cases[] = {
        {"an empty firefly place", TPoint{int(place.x) + 10, int(place.y) + 10}},
        {"the goal list", TPoint{300, 40}},
        {"an entry of the find list", TPoint{int(entry.delta_x), int(entry.delta_y)}},
    };
    GGameScreen* desk = OpenDesk();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        items->putBack.clear();
        level->SetDragObject(Object("ring"));
        PressAt(c.point);
        EXPECT_EQ(level->GetCurrentScreen(), desk);
        EXPECT_EQ(items->putBack, std::vector<std::string>{"ring"}) << "it uses nothing carried";
    }
    // Beside the close-up and off the HUD a press closes it.
    PressAt(TPoint{100, 650});
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
}

TEST_F(CloseUpGateTest, APressOnAFireflyDrawnInItsPlaceIsTheRightPanelsSeatedOrJustSpent)
{
    WriteAsset("xml/level_1/hint_firefly.xml", kPicturedFirefly);
    ConfigureHints("{ fly_speed = 1, { screen_name = 'hall_scr', state_count = 1 } }");
    // A firefly spent points at the desk's drawer: from the hall it flies to the door, on the desk to the
    // drawer.
    hints.SetPointOfInterest(Object("drawer")->GetNameId());
    GRightPanel& panel = *ctrl->GetRightPanel();
    for (int place = 0; place < GRightPanel::kPlaces; ++place)
        hints.AddFireflyToPanel();
    // The coin, moved under the place pressed, counts the presses that reach the room.
    GVObject* coin = Object("coin_c")->GetRootVisual();
    const auto coinPresses = [this]
    {
        const std::string log = ActionLog();
        int count = 0;
        for (size_t at = log.find("coin_c;"); at != std::string::npos; at = log.find("coin_c;", at + 1))
            ++count;
        return count;
    };
    for (const bool overDesk : {true, false})
    {
        SCOPED_TRACE(overDesk ? "over the desk's close-up" : "over the hall");
        if (overDesk) OpenDesk();
        for (int place = 0; place < GRightPanel::kPlaces; ++place)
        {
            SCOPED_TRACE("place " + std::to_string(place));
            const TVec2 at = panel.GetPlacePosition(place);
            const TPoint middle{1024 + int(at.x), 768 + int(at.y)};
            GVObject::SetPositionXY(coin, float(middle.x - 20), float(middle.y - 20));
            // The firefly's picture as it sits: its middle and four corners.
            const TPoint points[] = {middle,
                                     {middle.x - 11, middle.y - 11},
                                     {middle.x + 11, middle.y - 11},
                                     {middle.x - 11, middle.y + 11},
                                     {middle.x + 11, middle.y + 11}};
            for (const TPoint point : points)
            {
                SCOPED_TRACE(testing::Message() << "at " << point.x << ", " << point.y);
                GHintFirefly* firefly = panel.GetFirefly(place);
                ASSERT_NE(firefly, nullptr);
                ASSERT_EQ(firefly->GetVisualState(), str("on_panel"));
                const GVBoundingBox& box = firefly->GetRootVisual()->GetBoundingBox();
                ASSERT_TRUE(point.x > box.left && point.x < box.right && point.y > box.top &&
                            point.y < box.bottom)
                    << "on the firefly's picture";
                PressAt(point);
                EXPECT_EQ(firefly->GetVisualState(), str("begin_fly")) << "spent";
                EXPECT_EQ(panel.GetFirefly(place), nullptr);
                // Just spent it grows where it sat before it flies: every press on it is still the panel's.
                for (const TPoint again : points)
                    PressAt(again);
                EXPECT_EQ(DeskShown(), overDesk);
                EXPECT_EQ(coinPresses(), 0);
                Tick();
                hints.AddFireflyToPanel();
            }
        }
        // Once the one spent last has flown off, its empty place passes a press to the room, and over a
        // close-up stays the HUD's.
        const TVec2 at = panel.GetPlacePosition(GRightPanel::kPlaces - 1);
        const TPoint middle{1024 + int(at.x), 768 + int(at.y)};
        hints.AddFireflyToPanel();
        PressAt(middle);
        Tick(20);
        ASSERT_EQ(panel.GetFirefly(GRightPanel::kPlaces - 1), nullptr);
        PressAt(middle);
        EXPECT_EQ(DeskShown(), overDesk);
        EXPECT_EQ(coinPresses(), overDesk ? 0 : 1);
        hints.AddFireflyToPanel();
        if (overDesk) PressAt(kCloseBox);
        Tick(2);
    }
}

} // namespace
} // namespace KV50::Test
