// The right panel with fireflies seated in its hint places: hover lights the last one under the
// pointer, a press selects the first and the release over it spends it; leaving it between press and
// release spends nothing; one spent with an item in the inventory flies to where the item is used;
// with no fireflies every event passes on to the level.

#include "game/flow/custom_cursor.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "support/hud_fixture.h"
#include "support/world_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class HudRightPanelTest : public THudFixture
{
protected:
    void SetUp() override
    {
        WriteAsset("xml/level_2/hint_firefly.xml", FireflyDescription());
        GHintSystem::Instance().Reset();
        GLogicalMediator::Instance().SetHintSystem(&GHintSystem::Instance());
        OpenGame();
    }
    void TearDown() override
    {
        ReleaseLevel();
        GLogicalMediator::Instance().SetHintSystem(nullptr);
        GHintSystem::Instance().Reset();
    }

    // A caught firefly of the level centred on (x, y), seated in the place.
    GHintFirefly& Seat(int place, float x, float y)
    {
        GHintFirefly* firefly = GHintFirefly::Create(GHintFirefly::kCaught);
        level->AddObject(firefly);
        GVObject::SetPositionXY(firefly->GetRootVisual(), x, y);
        ctrl->GetRightPanel()->SetFirefly(place, firefly);
        return *firefly;
    }
};

TEST_F(HudRightPanelTest, HoverLightsTheHigherSlotAPressAndReleaseSpendTheLowerOne)
{
    GRightPanel& panel = *ctrl->GetRightPanel();
    EXPECT_EQ(panel.GetPlacePosition(0).x, -300.0f);
    EXPECT_EQ(panel.GetPlacePosition(4).x, -140.0f);
    EXPECT_EQ(panel.GetFreePlacePosition().x, 1024.0f - 300.0f);
    EXPECT_TRUE(panel.HasFreeFireflyPlace());
    GHintFirefly& low = Seat(3, 810, 510);
    GHintFirefly& high = Seat(1, 825, 515);
    GHintFirefly& far = Seat(4, 110, 110);
    EXPECT_EQ(panel.FirstFreePlace(), 0);
    GHintSystem::Instance().SetHintText("hint_room");

    // Both lie under (818, 512): slot 3 last for hover, slot 1 first for clicks.
    Move(818, 512);
    EXPECT_EQ(low.GetVisualState(), str("selected"));
    EXPECT_EQ(high.GetVisualState(), str("on_panel"));
    Press(818, 512);
    EXPECT_EQ(high.GetVisualState(), str("clicked"));
    Release(818, 512);
    EXPECT_EQ(high.GetVisualState(), str("open_close")) << "spent: the hint text shows instead";
    EXPECT_EQ(panel.GetFirefly(1), nullptr);
    Move(805, 505);
    EXPECT_EQ(low.GetVisualState(), str("selected")) << "the same one again changes nothing";
    Move(500, 500);
    EXPECT_EQ(low.GetVisualState(), str("on_panel"));
    EXPECT_EQ(level->GetPointer().x, 500) << "no firefly under the last move: the level got it";

    // Leaving between press and release: back to rest, nothing spent.
    Move(112, 112);
    Press(112, 112);
    EXPECT_EQ(far.GetVisualState(), str("clicked"));
    Move(500, 500);
    Release(500, 500);
    EXPECT_EQ(far.GetVisualState(), str("on_panel"));
    EXPECT_EQ(panel.GetFirefly(4), &far);
    for (int place = 0; place < GRightPanel::kPlaces; ++place)
        if (!panel.GetFirefly(place)) Seat(place, 0, 0);
    EXPECT_FALSE(panel.HasFreeFireflyPlace());
    EXPECT_EQ(panel.FirstFreePlace(), -1);
}

TEST_F(HudRightPanelTest, AFireflySpentWithAnItemInTheInventoryPointsAtWhereItIsUsed)
{
    // The first gem flies into the inventory; the chest takes it.
    Press(300, 100);
    Release(300, 100);
    Tick(60);
    ASSERT_TRUE(Items().HasItem(Object("gem_1")->GetNameId()));
    GHintFirefly& firefly = Seat(0, 700, 700);
    firefly.OnClick();
    firefly.OnClick();
    EXPECT_EQ(firefly.GetVisualState(), str("begin_fly"));
    float x = 0;
    float y = 0;
    Room().GetObjectHintPoint(x, y, Object("chest"));
    EXPECT_EQ(firefly.GetFlightTarget().x, x);
    EXPECT_EQ(firefly.GetFlightTarget().y, y);
    EXPECT_EQ(ctrl->GetRightPanel()->GetFirefly(0), nullptr);
}

TEST_F(HudRightPanelTest, AHoverDisabledActiveZoneShowsTheControlWindowsArrowAndLeavesTheCursor)
{
    GHintArrow& arrow = ctrl->GetHintArrow();
    ASSERT_NE(arrow.GetFirst(), nullptr) << "bound to the right panel's arrows";
    ASSERT_FALSE(arrow.GetFirst()->GetLocal().visible);
    GLogicalMediator::Instance().GetCursor()->SetCursorType(3);
    Move(850, 250);
    EXPECT_TRUE(arrow.GetFirst()->GetLocal().visible);
    ASSERT_NE(arrow.GetText(), nullptr);
    EXPECT_EQ(arrow.GetText()->GetText(), str("zone_text"));
    EXPECT_EQ(GLogicalMediator::Instance().GetCursor()->GetCursorType(), 3);
    Move(500, 600);
    EXPECT_FALSE(arrow.GetFirst()->GetLocal().visible);
}

TEST_F(HudRightPanelTest, WithNoFirefliesEveryPointerEventPassesThrough)
{
    GRightPanel& panel = *ctrl->GetRightPanel();
    for (const TPoint p : {TPoint{700, 700}, TPoint{1000, 760}})
    {
        EXPECT_FALSE(panel.OnMouseDown(p));
        EXPECT_FALSE(panel.OnMouseUp(p));
        EXPECT_FALSE(panel.OnMouseMove(p));
    }
}

} // namespace
} // namespace KV50::Test
