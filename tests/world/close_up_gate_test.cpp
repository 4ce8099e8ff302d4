// A close-up between the player and the room behind it: the room a close-up uncovered takes no press in
// the frame after it went, however it went; a close-up holding its moment takes no press, right press
// or Escape and closes when the moment ends; and over a close-up a press on the HUD where nothing of it
// answers is no press beside the close-up. Presses come through the control window, as a player's do.

#include "core/event.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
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

} // namespace
} // namespace KV50::Test
