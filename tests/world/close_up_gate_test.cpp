// Over a close-up a press on the HUD where nothing of it answers is no press beside the close-up. Presses
// come through the control window, as a player's do.

#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/right_panel.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// The hall's door opens the desk's close-up (262, 108 to 762, 608).
constexpr TPoint kDoor{140, 200};

class CloseUpGateTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    void PressAt(TPoint p)
    {
        ctrl->OnMouseDown(p);
        ctrl->OnMouseUp(p);
    }
    GGameScreen* OpenDesk()
    {
        PressAt(kDoor);
        Tick();
        return Screen("desk_cu");
    }
};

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
