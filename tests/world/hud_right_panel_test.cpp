// The right panel with fireflies seated in its hint places (stand-ins that note their clicks and
// hovers): a press and a release click the one in the lower slot, hover lights the one in the higher
// slot, and with no fireflies every event passes on to the level.

#include "game/flow/custom_cursor.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_firefly.h"
#include "support/hud_fixture.h"
#include "support/world_content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class TNotingFirefly final : public GHintFirefly
{
public:
    TNotingFirefly(std::vector<std::string>& journal_, const std::string& name) : journal(journal_)
    {
        visual = GQWVFactory::Instance().Load("firefly.xml", false);
        Attach(GNameIdRegistry::Instance().GetId(name.c_str()), visual.get());
    }
    ~TNotingFirefly() override { (void)visual.release(); }
    void OnClick() override { journal.push_back(GetName().CStr() + std::string(" click")); }
    void OnPanelHover() override { journal.push_back(GetName().CStr() + std::string(" hover")); }
    void OnPanelUnhover() override { journal.push_back(GetName().CStr() + std::string(" unhover")); }

    std::vector<std::string>& journal;
    std::unique_ptr<GVObject> visual;
};

class HudRightPanelTest : public THudFixture
{
protected:
    void SetUp() override
    {
        WriteAsset("xml/firefly.xml", VisualObject("firefly", 0, 0, 40, 40));
        OpenGame();
    }

    // A firefly over (x, y) .. (x + 40, y + 40) in the place.
    TNotingFirefly& Seat(int place, const std::string& name, float x, float y)
    {
        flies.push_back(std::make_unique<TNotingFirefly>(calls, name));
        GVObject::SetPositionXY(flies.back()->visual.get(), x, y);
        ctrl->GetRightPanel()->SetFirefly(place, flies.back().get());
        return *flies.back();
    }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<TNotingFirefly>> flies;
};

TEST_F(HudRightPanelTest, PressClicksTheLowerSlotHoverLightsTheHigherOne)
{
    GRightPanel& panel = *ctrl->GetRightPanel();
    EXPECT_EQ(panel.GetPlacePosition(0).x, -300.0f);
    EXPECT_EQ(panel.GetPlacePosition(4).x, -140.0f);
    EXPECT_TRUE(panel.HasFreeFireflyPlace());
    Seat(3, "fly_low", 800, 500);
    Seat(1, "fly_high", 820, 510);
    Seat(4, "fly_far", 100, 100);
    // Both first ones lie under (830, 520): slot 1 before slot 3 for clicks, slot 3 last for hover.
    Move(830, 520);
    Press(830, 520);
    Release(830, 520);
    Move(805, 505);
    Move(500, 500);
    EXPECT_EQ(calls, (std::vector<std::string>{"fly_low hover", "fly_high click", "fly_high click",
                                               "fly_low unhover"}));
    EXPECT_EQ(level->GetPointer().x, 500) << "no firefly under the last move: the level got it";
    calls.clear();
    Move(120, 120);
    Move(125, 125);
    EXPECT_EQ(calls, std::vector<std::string>{"fly_far hover"}) << "the same one again changes nothing";
    for (int place = 0; place < GRightPanel::kPlaces; ++place)
        if (!panel.GetFirefly(place)) Seat(place, "fly_" + std::to_string(place), 0, 0);
    EXPECT_FALSE(panel.HasFreeFireflyPlace());
    for (int place = 0; place < GRightPanel::kPlaces; ++place)
        panel.SetFirefly(place, nullptr);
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
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace KV50::Test
