// The inventory in the running HUD: takes that fly into slot 0 and push the others along, picking up,
// putting back and swapping with the pointer, dragging off the panel onto the room, what the hand carries
// going back (saying so where it was dropped on what does not use it), pieces collected into their item
// with its counter, the slide, a full inventory, the hover text, removal by script, and the demo's closed
// inventory, which shows its newest row inside the screen.

#include "core/str.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/hud_text.h"
#include "game/world/player_feedback.h"
#include "support/hud_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class HudInventoryTest : public THudFixture
{
protected:
    void SetUp() override { OpenGame(); }

    std::string Gem(int i) const { return "gem_" + std::to_string(i); }

    // The names of the held items in slot order.
    std::vector<std::string> Slots() const
    {
        std::vector<std::string> names;
        for (const auto& slot : ctrl->GetItemPanel()->GetSlots())
            names.push_back(slot->object ? slot->object->GetName().CStr() : "-");
        return names;
    }

    // Where the item sits in the middle part (its local position there).
    static TVec2 LocalOf(const GGameObject* object)
    {
        const GVObject* visual = object->GetRootVisual();
        return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
    }

    // Takes the gems into the inventory and waits until they sit in their slots.
    void TakeAndLand(const std::vector<int>& gems)
    {
        for (int i : gems)
            ASSERT_TRUE(Items().TakeObject(Object(Gem(i)), "found"));
        Tick(120);
    }

    // The panel open and the slide over.
    void OpenPanel()
    {
        Items().SetOpened(true);
        Tick(25);
    }

    // The screen point of slot i of the open panel.
    TPoint SlotPoint(int i)
    {
        const TVec2 at = GItemPanel::SlotPosition(i);
        const GVObject* middle = Items().GetMiddlePart();
        return TPoint{int(middle->GetWorld().delta_x + at.x), int(middle->GetWorld().delta_y + at.y)};
    }

    // Where the hover text's rendered glyphs land on the screen: the texture is drawn with its
    // anchor at the object's position.
    static GVBoundingBox HoverTextOnScreen(const GVITextObject& hover)
    {
        const auto& text = static_cast<const GVTextObject&>(hover);
        const GVTextExtent glyphs = text.GetTextBounds();
        const float left = text.GetWorld().delta_x - float(text.GetAnchorX());
        const float top = text.GetWorld().delta_y - float(text.GetAnchorY());
        return GVBoundingBox{left + glyphs.left, top + glyphs.top, left + glyphs.right, top + glyphs.bottom};
    }
};

TEST_F(HudInventoryTest, AClickedItemFliesIntoSlotZeroAndASecondTakePushesItToSlotOne)
{
    GGameObject* first = Object(Gem(1));
    GGameObject* second = Object(Gem(2));
    const TVec2 at = WorldOf(first);
    Press(int(at.x), int(at.y));
    Release(int(at.x), int(at.y));
    EXPECT_EQ(Slots(), std::vector<std::string>{"gem_1"});
    EXPECT_EQ(first->GetOwnerScreen(), nullptr);
    EXPECT_EQ(first->GetDisableFlags(), GGameObject::kFullyDisabled) << "while it travels";
    EXPECT_EQ(StateOf(first->GetRootVisual()), "found");
    Tick(4);
    EXPECT_EQ(StateOf(first->GetRootVisual()), "fly_inv");
    // The second take comes while the first still flies.
    const TVec2 secondAt = WorldOf(second);
    Press(int(secondAt.x), int(secondAt.y));
    Release(int(secondAt.x), int(secondAt.y));
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_2", "gem_1"}));
    Tick(120);
    EXPECT_EQ(first->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    EXPECT_EQ(second->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    EXPECT_FLOAT_EQ(first->GetRootVisual()->GetLocal().delta_z, GItemPanel::kHeldDepth);
    const TVec2 slot0 = GItemPanel::SlotPosition(0);
    const TVec2 slot1 = GItemPanel::SlotPosition(1);
    EXPECT_EQ(LocalOf(second).x, slot0.x);
    EXPECT_EQ(LocalOf(second).y, slot0.y);
    EXPECT_EQ(LocalOf(first).x, slot1.x) << "landed at slot 0, then glided to slot 1";
    EXPECT_EQ(LocalOf(first).y, slot1.y);
    EXPECT_EQ(first->GetDisableFlags(), 0);
    EXPECT_EQ(StateOf(GVObject::FindChild(Items().GetRoot(), "open_item_panel_btn")), "new_item");
    for (const auto& slot : Items().GetSlots())
        EXPECT_EQ(slot->flags, 0);
}

TEST_F(HudInventoryTest, GlidingSlotsTravelAlongTheRowsInReadingOrder)
{
    // Halfway from slot 0 to 1 is right of slot 0; halfway from 1 to 2 is down-left of slot 1.
    const struct
    {
        float position;
        float x, y;
    } cases[] = {{0.0f, 50, 45}, {0.5f, 81, 45}, {1.0f, 112, 45},
                 {1.5f, 81, 70}, {2.0f, 50, 95}, {17.0f, 112, 445}};
    for (const auto& c : cases)
    {
        const TVec2 at = GItemPanel::GlidePosition(c.position);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.position;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.position;
    }
}

TEST_F(HudInventoryTest, PickUpLiftsOnReleasePutBackAndSwap)
{
    TakeAndLand({1, 2, 3});
    OpenPanel();
    ASSERT_EQ(Slots(), (std::vector<std::string>{"gem_3", "gem_2", "gem_1"}));
    GGameObject* gem2 = Object(Gem(2));
    const TPoint slot1 = SlotPoint(1);

    // A press arms the pick-up; the release lifts it into the hand and the later slot glides back, and the
    // description of the item under the pointer goes with the item.
    Move(slot1.x, slot1.y);
    ASSERT_TRUE(Items().GetHoverText()->GetLocal().visible);
    Press(slot1.x, slot1.y);
    EXPECT_EQ(Items().GetHeldObject(), gem2);
    EXPECT_FALSE(Items().IsLifted());
    Release(slot1.x, slot1.y);
    EXPECT_TRUE(Items().IsLifted());
    EXPECT_EQ(level->GetDragObject(), gem2);
    EXPECT_EQ(gem2->GetRootVisual()->GetParent(), nullptr);
    EXPECT_EQ(StateOf(gem2->GetRootVisual()), "take_inv");
    EXPECT_EQ(GetCursorKind(), int(kCursorCarries));
    EXPECT_FALSE(Items().GetHoverText()->GetLocal().visible);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_3", "gem_1"}));
    Tick(17);
    EXPECT_EQ(LocalOf(Object(Gem(1))).x, GItemPanel::SlotPosition(1).x);

    // A press on an empty place of the open panel puts it back as the last slot.
    const TPoint empty = SlotPoint(5);
    Press(empty.x, empty.y);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_3", "gem_1", "gem_2"}));
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(Items().GetHeldObject(), nullptr);
    EXPECT_EQ(gem2->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    Release(empty.x, empty.y);

    // Moving more than 5 pixels off an armed item lifts it too; a press on another item swaps them.
    const TPoint slot0 = SlotPoint(0);
    Press(slot0.x, slot0.y);
    Move(slot0.x + 3, slot0.y);
    EXPECT_FALSE(Items().IsLifted());
    Move(slot0.x + 8, slot0.y + 1);
    EXPECT_TRUE(Items().IsLifted());
    Tick(20);
    const TPoint last = SlotPoint(1);
    Press(last.x, last.y);
    EXPECT_EQ(Items().GetHeldObject(), gem2) << "the clicked item goes into the hand";
    EXPECT_TRUE(Items().IsLifted());
    EXPECT_EQ(level->GetDragObject(), gem2);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_1", "gem_3"})) << "the carried one takes its slot";
    EXPECT_EQ(Object(Gem(3))->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    EXPECT_EQ(LocalOf(Object(Gem(3))).x, GItemPanel::SlotPosition(1).x);
    EXPECT_EQ(gem2->GetRootVisual()->GetParent(), nullptr);
}

TEST_F(HudInventoryTest, AnItemDraggedOffThePanelLiftsOnTheWayAndDropsWhereReleased)
{
    TakeAndLand({1, 2});
    OpenPanel();
    ASSERT_EQ(Slots(), (std::vector<std::string>{"gem_2", "gem_1"}));
    GGameObject* gem2 = Object(Gem(2));
    const TPoint chest{650, 440};
    auto putBack = [&]
    {
        const TPoint empty = SlotPoint(5);
        Press(empty.x, empty.y);
        Release(empty.x, empty.y);
        Tick(20);
    };

    // Lifted by a click and put back by a press on an empty place, gem_2 goes to the last slot: the
    // right column, nearer the panel's edge.
    const TPoint slot0 = SlotPoint(0);
    Press(slot0.x, slot0.y);
    Release(slot0.x, slot0.y);
    putBack();
    ASSERT_EQ(Slots(), (std::vector<std::string>{"gem_1", "gem_2"}));

    // Pressed there and carried onto the chest in one quick move, off the panel at once: the move lifts
    // it, and the release is the level's drop. The chest refuses it: it goes back to the last slot at
    // once, the refusing cursor still showing.
    const TPoint slot1 = SlotPoint(1);
    Press(slot1.x, slot1.y);
    Move(chest.x, chest.y);
    EXPECT_TRUE(Items().IsLifted());
    EXPECT_EQ(level->GetDragObject(), gem2);
    Release(chest.x, chest.y);
    EXPECT_EQ(GetCursorKind(), int(kCursorRefused));
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(Items().GetHeldObject(), nullptr);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_1", "gem_2"}));
    EXPECT_EQ(gem2->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    EXPECT_EQ(StateOf(gem2->GetRootVisual()), "normal_inv");
    Tick(20);

    // Pressed on gem_1 and released on the chest with no move between: lifted and dropped, and taken.
    Press(slot0.x, slot0.y);
    Release(chest.x, chest.y);
    level->GetScript().DoLuaString("return log", -1, 1);
    EXPECT_EQ(std::string(level->GetScript().PopString().CStr()), "chest;");
    EXPECT_EQ(Items().GetHeldObject(), nullptr);
    EXPECT_EQ(Slots(), std::vector<std::string>{"gem_2"});
}

TEST_F(HudInventoryTest, AThingDraggedWhereNothingUsesItGoesBackAtOnceAndSaysSo)
{
    TakeAndLand({1, 2});
    OpenPanel();
    const struct
    {
        const char* name;
        TPoint at;
        bool remark;
        bool fading = false;
    } cases[] = {
        {"on a thing that refuses it", {650, 440}, true},
        {"on a thing that takes no drops", {390, 100}, true},
        {"on a zone that does nothing", {850, 250}, true},
        {"on nothing in the room", {500, 600}, true},
        {"while the room takes no input", {390, 100}, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TPoint slot = SlotPoint(0);
        GGameObject* gem = Items().GetSlots().front()->object;
        const int32_t remarks = Hints().GetTextsGiven();
        Press(slot.x, slot.y);
        Move(c.at.x, c.at.y);
        ASSERT_EQ(level->GetDragObject(), gem);
        if (c.fading) Room().Activate(true);
        Release(c.at.x, c.at.y);
        EXPECT_EQ(level->GetDragObject(), nullptr);
        EXPECT_EQ(Items().GetHeldObject(), nullptr);
        EXPECT_EQ(Slots().size(), 2u);
        EXPECT_EQ(gem->GetRootVisual()->GetParent(), Items().GetMiddlePart());
        EXPECT_EQ(Hints().GetTextsGiven(), remarks + (c.remark ? 1 : 0));
        if (c.remark)
            EXPECT_EQ(std::string(Hints().GetLines().front()->text->GetText().CStr()),
                      HudText(kWrongDropRemark).CStr());
        Tick(20);
    }
}

TEST_F(HudInventoryTest, WhatTheHandCarriesGoesBackByAPressThatDoesNotUseItOrByARightPress)
{
    // The amulet, complete with its two pieces, and a gem.
    GGameObject* amulet = Object("amulet");
    for (const char* shard : {"shard_1", "shard_2"})
        ASSERT_TRUE(Items().TakeItemToItem(Object(shard), amulet->GetNameId()));
    TakeAndLand({2});
    OpenPanel();
    ASSERT_EQ(Slots(), (std::vector<std::string>{"gem_2", "amulet"}));
    const GVObject* goalButton = GVObject::FindChild(ctrl->GetRightPanel()->GetRoot(), "goal_btn");
    ASSERT_NE(goalButton, nullptr);
    const GVBoundingBox& goal = goalButton->GetBoundingBox();
    // Only the press on a thing says that it does not fit there: the others put it away.
    const struct
    {
        const char* name;
        std::function<void()> press;
        bool remark;
    } cases[] = {
        {"a press on nothing in the room", [&] { Press(500, 600); }, false},
        {"a press on a thing that takes no drops", [&] { Press(850, 250); }, true},
        {"a press on a HUD button",
         [&] { Press(int(goal.left + goal.right) / 2, int(goal.top + goal.bottom) / 2); }, false},
        {"a right press", [&] { Send(kEventMouseButton, 500, 600, kRightButtonDown); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lifted by a click on its slot and carried into the room.
        const TPoint slot = SlotPoint(1);
        Press(slot.x, slot.y);
        Release(slot.x, slot.y);
        Move(500, 600);
        ASSERT_EQ(level->GetDragObject(), amulet);
        const int32_t remarks = Hints().GetTextsGiven();
        c.press();
        EXPECT_EQ(Hints().GetTextsGiven(), remarks + (c.remark ? 1 : 0));
        EXPECT_EQ(level->GetDragObject(), nullptr);
        EXPECT_EQ(Items().GetHeldObject(), nullptr);
        ASSERT_EQ(Slots(), (std::vector<std::string>{"gem_2", "amulet"}));
        EXPECT_EQ(Items().GetSlots().back()->subItems.size(), 2u) << "its pieces came back with it";
        EXPECT_EQ(amulet->GetRootVisual()->GetParent(), Items().GetMiddlePart());
        EXPECT_EQ(StateOf(amulet->GetRootVisual()), "normal_inv");
        EXPECT_EQ(GetCursorKind(), int(kCursorNormal));
        Release(500, 600);
        Tick(20);
    }

    // A thing the level puts into the hand from where it lies is drawn at the pointer at once, and goes
    // back to the inventory too.
    GLogicalMediator::Instance().GetCursor()->OnMouseMove(TPoint{520, 610});
    ASSERT_TRUE(level->Take(Object("gem_5")->GetNameId()));
    EXPECT_EQ(WorldOf(Object("gem_5")).x, 520.0f);
    EXPECT_EQ(WorldOf(Object("gem_5")).y, 610.0f);
    Send(kEventMouseButton, 520, 610, kRightButtonDown);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_2", "amulet", "gem_5"}));
    EXPECT_EQ(level->GetDragObject(), nullptr);
}

TEST_F(HudInventoryTest, PiecesAreCollectedIntoTheirItemWithACounterAndAnIncompleteItemStaysPut)
{
    GGameObject* amulet = Object("amulet");
    ASSERT_TRUE(Items().TakeItemToItem(Object("shard_1"), amulet->GetNameId()));
    EXPECT_EQ(Slots(), std::vector<std::string>{"amulet"}) << "the item gets its slot with the first piece";
    EXPECT_EQ(amulet->GetReceivingMark(), 1);
    Tick(120);
    EXPECT_EQ(level->Object("shard_1"), nullptr) << "the piece object is gone from the level";
    EXPECT_EQ(amulet->GetSubItemsAdded(), 1);
    EXPECT_EQ(amulet->GetReceivingMark(), 0);
    auto* counter = TypeCast<GVITextObject>(GVObject::FindChild(amulet->GetRootVisual(), "ict"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(std::string(counter->GetText().CStr()), "1 / 2");
    EXPECT_EQ(StateOf(amulet->GetRootVisual()), "show_numbers");
    EXPECT_EQ(amulet->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    ASSERT_EQ(Items().GetSlots().front()->subItems.size(), 1u);

    OpenPanel();
    const TPoint slot0 = SlotPoint(0);
    Press(slot0.x, slot0.y);
    Release(slot0.x, slot0.y);
    EXPECT_EQ(Items().GetHeldObject(), nullptr) << "an incomplete item cannot be picked up";

    // The second piece joins the same slot; the item is complete and can be picked up.
    ASSERT_TRUE(Items().TakeItemToItem(Object("shard_2"), amulet->GetNameId()));
    EXPECT_EQ(Slots(), std::vector<std::string>{"amulet"});
    Tick(120);
    EXPECT_EQ(std::string(counter->GetText().CStr()), "2 / 2");
    Press(slot0.x, slot0.y);
    Release(slot0.x, slot0.y);
    EXPECT_EQ(Items().GetHeldObject(), amulet);
    ASSERT_NE(Items().GetDragRecord(), nullptr);
    EXPECT_EQ(Items().GetDragRecord()->subItems.size(), 2u) << "the pieces travel with the item";
}

TEST_F(HudInventoryTest, TheSlideTakes300MsAndAToggleMidwayTakesItsShare)
{
    GItemPanel& items = Items();
    const float closed = float(GItemPanel::kClosedY);
    ASSERT_EQ(items.GetTopPart()->GetLocal().delta_y, closed);
    ASSERT_TRUE(items.SetOpened(true));
    EXPECT_FALSE(items.SetOpened(true)) << "unchanged";
    EXPECT_FLOAT_EQ(items.GetSlideDuration(), 300.0f);
    EXPECT_TRUE(items.GetMiddlePart()->GetLocal().visible);
    for (int i = 0; i < 6; ++i)
        ctrl->OnTimer();
    // Linear: 96 of 300 ms is 32 % of the 462 pixels.
    const float y = items.GetTopPart()->GetLocal().delta_y;
    EXPECT_NEAR(y, closed - 462.0f * 96.0f / 300.0f, 0.01f);
    ASSERT_TRUE(items.SetOpened(false));
    EXPECT_NEAR(items.GetSlideDuration(),
                std::fabs(std::fabs(closed) - std::fabs(float(int(y)))) * 300.0f / 462.0f, 0.01f);
    int steps = 0;
    while (items.IsSliding() && steps < 100)
    {
        ctrl->OnTimer();
        ++steps;
    }
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(items.GetTopPart()->GetLocal().delta_y, closed);
    EXPECT_TRUE(items.GetMiddlePart()->GetLocal().visible) << "shown after closing: its first row is in view";
}

TEST_F(HudInventoryTest, OpenAndCloseWithinOneTickEndsTheSlideAtTheNextStep)
{
    GItemPanel& items = Items();
    ASSERT_TRUE(items.SetOpened(true));
    ASSERT_TRUE(items.SetOpened(false));
    EXPECT_EQ(items.GetSlideDuration(), 0.0f);
    ctrl->OnTimer();
    EXPECT_FALSE(items.IsSliding());
    EXPECT_EQ(items.GetTopPart()->GetLocal().delta_y, float(GItemPanel::kClosedY));
    EXPECT_TRUE(items.GetMiddlePart()->GetLocal().visible);
}

TEST_F(HudInventoryTest, ANineteenthTakeChangesNothing)
{
    for (int i = 1; i <= GItemPanel::kCapacity; ++i)
        ASSERT_TRUE(Items().TakeObject(Object(Gem(i)), "found")) << i;
    GGameObject* extra = Object(Gem(19));
    GGameScreen* screen = extra->GetOwnerScreen();
    const std::string state = StateOf(extra->GetRootVisual());
    log.Clear();
    EXPECT_FALSE(Items().TakeObject(extra, "found"));
    EXPECT_FALSE(Items().TakeObjectWithState(extra, "found"));
    EXPECT_EQ(Items().GetSlots().size(), size_t(GItemPanel::kCapacity));
    EXPECT_EQ(extra->GetOwnerScreen(), screen);
    EXPECT_EQ(extra->GetDisableFlags(), 0);
    EXPECT_EQ(StateOf(extra->GetRootVisual()), state);
    EXPECT_EQ(extra->GetRootVisual()->GetStates().GetNotifyCount("found"), 0);
    EXPECT_EQ(Log().size(), 2u);
    Tick(150);
    EXPECT_EQ(Items().GetSlots().size(), size_t(GItemPanel::kCapacity));
    // A piece whose item can get no slot is refused the same way.
    EXPECT_FALSE(Items().TakeItemToItem(Object("shard_1"), Object("amulet")->GetNameId()));
    EXPECT_NE(Object("shard_1")->GetOwnerScreen(), nullptr);
}

TEST_F(HudInventoryTest, HoverNamesTheItemAndRemovalByScriptClosesTheGap)
{
    TakeAndLand({1, 2, 3});
    OpenPanel();
    const TPoint slot1 = SlotPoint(1);
    Move(slot1.x, slot1.y);
    EXPECT_EQ(Items().GetHoveredObject(), Object(Gem(2)));
    EXPECT_EQ(StateOf(Object(Gem(2))->GetRootVisual()), "active_inv");
    EXPECT_EQ(GetCursorKind(), 6);
    GVITextObject* hover = Items().GetHoverText();
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(std::string(hover->GetText().CStr()), "lev2_gem_2");
    EXPECT_TRUE(hover->GetLocal().visible);
    // The text sits centred over the item, above it.
    const GVBoundingBox item = Object(Gem(2))->GetRootVisual()->GetBoundingBox();
    GVBoundingBox shown = HoverTextOnScreen(*hover);
    EXPECT_GT(shown.right - shown.left, 40.0f);
    EXPECT_NEAR((shown.left + shown.right) / 2.0f, (item.left + item.right) / 2.0f, 2.0f);
    EXPECT_LE(shown.bottom, item.top);
    EXPECT_GT(shown.bottom, item.top - 20.0f);
    // A description longer than the room left of an item in the first column is pushed inside the
    // screen, not cut off at its edge.
    Object(Gem(3))->SetDescriptionIndex(1234567890);
    const TPoint slot0 = SlotPoint(0);
    Move(slot0.x, slot0.y);
    EXPECT_EQ(std::string(hover->GetText().CStr()), "lev2_gem_3_1234567890");
    shown = HoverTextOnScreen(*hover);
    const GVBoundingBox first = Object(Gem(3))->GetRootVisual()->GetBoundingBox();
    EXPECT_GT(shown.right - shown.left, 2.0f * (first.left + first.right) / 2.0f)
        << "wider than twice the item's x";
    EXPECT_GE(shown.left, 0.0f);
    EXPECT_LT(shown.left, 10.0f);
    EXPECT_LE(shown.bottom, first.top);
    EXPECT_EQ(StateOf(Object(Gem(2))->GetRootVisual()), "normal_inv");
    Move(900, 300);
    EXPECT_EQ(Items().GetHoveredObject(), nullptr);
    EXPECT_FALSE(hover->GetLocal().visible);
    EXPECT_EQ(GetCursorKind(), int(kCursorNormal));

    // Removal deletes the item; the later ones jump back one slot at the next step.
    EXPECT_TRUE(Items().RemoveItem(Object(Gem(2))));
    EXPECT_EQ(Object(Gem(2)), nullptr);
    EXPECT_FALSE(Items().RemoveItem(Object(Gem(5)))) << "not held";
    ctrl->OnTimer();
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_3", "gem_1"}));
    EXPECT_EQ(LocalOf(Object(Gem(1))).x, GItemPanel::SlotPosition(1).x);
    EXPECT_TRUE(Items().HasItem(Object(Gem(1))->GetNameId()));
    Items().ResetIteration();
    EXPECT_EQ(Items().NextItem(), Object(Gem(3)));
    EXPECT_EQ(Items().NextItem(), Object(Gem(1)));
    EXPECT_EQ(Items().NextItem(), nullptr);
}

TEST_F(HudInventoryTest, SlotsPiecesTheOpenPanelAndTheItemInHandSurviveSaveAndRestore)
{
    TakeAndLand({1, 2, 3});
    ASSERT_TRUE(Items().TakeItemToItem(Object("shard_1"), Object("amulet")->GetNameId()));
    ASSERT_TRUE(Items().TakeItemToItem(Object("shard_2"), Object("amulet")->GetNameId()));
    Tick(120);
    OpenPanel();
    Goals().SetGoalTexts({"goal_a", "goal_b"});
    // gem_2 is lifted into the hand.
    const TPoint slot2 = SlotPoint(2);
    Press(slot2.x, slot2.y);
    Release(slot2.x, slot2.y);
    ASSERT_EQ(Items().GetHeldObject(), Object(Gem(2)));
    ASSERT_EQ(Slots(), (std::vector<std::string>{"amulet", "gem_3", "gem_1"}));
    const std::string text = SaveText();
    EXPECT_NE(text.find("<item_panel visible=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<shard_2 />"), std::string::npos) << text;
    EXPECT_NE(text.find("<drag_obj id=\"gem_2\" as_item=\"1\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<task2 text=\"goal_b\" />"), std::string::npos) << text;

    RestoreInNewGame(text);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"amulet", "gem_3", "gem_1"}));
    EXPECT_TRUE(Items().IsOpened()) << "opened again after the screens were shown";
    GGameObject* amulet = Object("amulet");
    EXPECT_EQ(amulet->GetSubItemsAdded(), 2);
    EXPECT_EQ(level->Object("shard_1"), nullptr);
    EXPECT_EQ(amulet->GetRootVisual()->GetParent(), Items().GetMiddlePart());
    EXPECT_EQ(amulet->GetDisableFlags(), 0);
    EXPECT_EQ(Items().GetSlots().front()->subItems.size(), 2u);
    EXPECT_EQ(Items().GetHeldObject(), Object(Gem(2)));
    EXPECT_TRUE(Items().IsLifted());
    EXPECT_EQ(level->GetDragObject(), Object(Gem(2)));
    EXPECT_EQ(Goals().GetTexts(), (std::vector<str>{"goal_a", "goal_b"}));
    EXPECT_NE(StateOf(GVObject::FindChild(ctrl->GetRightPanel()->GetRoot(), "goal_btn")), "new_goal");
    // The restored hand puts its item back like any other, once the panel has slid open.
    Tick(25);
    const TPoint empty = SlotPoint(6);
    Press(empty.x, empty.y);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"amulet", "gem_3", "gem_1", "gem_2"}));
}

TEST_F(HudInventoryTest, ALevelObjectInTheHandIsSavedAsTheLevelsAndNamesNoObjectOrTwiceAreSkippedWithALine)
{
    level->SetDragObject(Object(Gem(4)));
    const std::string text = SaveText();
    EXPECT_NE(text.find("<drag_obj id=\"gem_4\" as_item=\"0\" />"), std::string::npos) << text;
    std::string edited = text;
    edited.replace(
        edited.find("<item_panel visible=\"0\" />"), 27,
        "<item_panel visible=\"0\"><nothing_here /><gem_5 /><gem_5 /><gem_6><gem_6 /></gem_6></item_panel>");
    log.Clear();
    RestoreInNewGame(edited);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"gem_5", "gem_6"}));
    std::vector<std::string> lines;
    for (const std::string& line : log.Messages())
        if (line.rfind("Saved game", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Saved game \"saved_data\": \"item_panel/nothing_here\" names no object of the level; "
                  "it is left out",
                  "Saved game \"saved_data\": \"item_panel/gem_5\" is written twice; the first is kept"}));
    EXPECT_EQ(level->GetDragObject(), Object(Gem(4)));
    EXPECT_FALSE(Items().IsLifted());
}

TEST_F(HudInventoryTest, TheSavedPanelFlagAndHandAreTakenAtTheirBoundsAndRefusedPastThem)
{
    level->SetDragObject(Object(Gem(4)));
    const std::string text = SaveText();
    const struct
    {
        const char* visible;
        const char* asItem;
        const char* state;
        std::vector<std::string> refused;
    } cases[] = {
        {"1", "1", "open, gem_4 lifted", {}},
        {"0", "0", "closed, gem_4 dragged", {}},
        {"2",
         "2",
         "closed, empty hand",
         {"\"item_panel\" \"visible\" is 2, outside 0..1", "\"drag_obj\" \"as_item\" is 2, outside 0..1"}},
        {"-1",
         "-1",
         "closed, empty hand",
         {"\"item_panel\" \"visible\" is -1, outside 0..1", "\"drag_obj\" \"as_item\" is -1, outside 0..1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.visible);
        std::string edited = text;
        edited.replace(edited.find("<item_panel visible=\"0\" />"), 27,
                       std::string("<item_panel visible=\"") + c.visible + "\" />");
        edited.replace(edited.find("as_item=\"0\""), 12, std::string("as_item=\"") + c.asItem + "\"");
        log.Clear();
        RestoreInNewGame(edited);
        EXPECT_EQ(log.RefusedSavedValues(), c.refused);
        const std::string hand = Items().GetHeldObject() == Object(Gem(4))  ? "gem_4 lifted"
                                 : level->GetDragObject() == Object(Gem(4)) ? "gem_4 dragged"
                                                                            : "empty hand";
        EXPECT_EQ(std::string(Items().IsOpened() ? "open, " : "closed, ") + hand, c.state);
    }
}

TEST_F(HudInventoryTest, AnObjectTheLevelDeletesLeavesItsSlot)
{
    TakeAndLand({1, 2});
    ASSERT_TRUE(level->DeleteObject(Object(Gem(2))));
    EXPECT_EQ(Slots(), std::vector<std::string>{"gem_1"});
    ctrl->OnTimer();
    EXPECT_EQ(LocalOf(Object(Gem(1))).x, GItemPanel::SlotPosition(0).x);
}

// The HUD with the demo's own inventory description.
class DemoInventoryTest : public HudInventoryTest
{
protected:
    void SetUp() override
    {
        WriteAsset("xml/items_panel.xml", ReadTestData("../../assets/xml/items_panel.xml"));
        OpenGame();
    }
};

// Closed, the panel shows the bar and its first row, the two newest things, inside the 768-pixel screen;
// the other rows lie below its bottom edge. A thing to take is at most 48 pixels high, so the row's band
// is the slot's place 24 pixels up and down.
TEST_F(DemoInventoryTest, ClosedTheBarAndTheNewestRowLieInsideTheScreenAndTheOtherRowsBelowIt)
{
    const GVObject* bar = GVObject::FindChild(Items().GetRoot(), "bar");
    ASSERT_NE(bar, nullptr);
    auto check = [&](const char* when, const std::vector<std::string>& newest)
    {
        SCOPED_TRACE(when);
        ASSERT_EQ(Items().GetTopPart()->GetLocal().delta_y, float(GItemPanel::kClosedY));
        const GVBoundingBox& box = bar->GetBoundingBox();
        EXPECT_TRUE(box.left >= 0.0f && box.top >= 0.0f && box.right <= 1024.0f && box.bottom <= 768.0f)
            << "the bar at " << box.top << ".." << box.bottom;
        const std::vector<std::string> names = Slots();
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), newest);
        size_t i = 0;
        for (const auto& slot : Items().GetSlots())
        {
            const GVObject* visual = slot->object->GetRootVisual();
            const float y = visual->GetWorld().delta_y;
            if (i < 2)
            {
                EXPECT_TRUE(visual->GetWorld().visible) << names[i];
                EXPECT_GE(y - 24.0f, box.bottom) << names[i] << " clear of the bar";
                EXPECT_LE(y + 24.0f, 768.0f) << names[i] << " inside the screen";
            }
            else
                EXPECT_GE(y - 24.0f, 768.0f) << names[i] << " below the screen";
            ++i;
        }
    };
    TakeAndLand({1, 2, 3});
    check("as the level starts", {"gem_3", "gem_2"});
    OpenPanel();
    ASSERT_TRUE(Items().SetOpened(false));
    Tick(25);
    check("opened and closed again", {"gem_3", "gem_2"});
    TakeAndLand({4});
    check("a thing taken into the closed panel", {"gem_4", "gem_3"});
}

} // namespace
} // namespace KV50::Test
