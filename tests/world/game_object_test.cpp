#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/world_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <functional>

namespace KV50::Test
{
namespace
{

class GameObjectTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    // An action made from Lua fields in the level's own state.
    std::unique_ptr<GGameAction> Action(const std::string& fields, bool oneUse)
    {
        level->GetScript().DoLuaString(("made_action = {" + fields + "}").c_str());
        std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("made_action")};
        return GGameClassFactory::Instance().CreateAction(table.get(), oneUse);
    }
    static std::string CurrentState(GGameObject* object)
    {
        GVStateData* state = object->GetRootVisual()->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    static std::string Names(const std::vector<GNameId>& ids)
    {
        std::string out;
        for (GNameId id : ids)
            out += (out.empty() ? "" : ",") + std::string(id.IsNull() ? "<null>" : id.GetName().CStr());
        return out;
    }
};

TEST_F(GameObjectTest, AClickThatTakesNothingShowsTheObjectsRemark)
{
    hints.SetHintText("lever");
    const struct
    {
        const char* name;
        std::function<void(GGameObject&)> setUp;
        bool listing;
        std::vector<std::string> shown;
    } cases[] = {
        // Disabled clicks and an accept list: hit, no action, the object's own remark.
        {"statue", nullptr, false, {"text statue_locked"}},
        // Without a remark of its own: the hint's, as a find-items remark while the row lists items.
        {"statue", [](GGameObject& o) { o.SetDisabledText(""); }, false, {"text dc_lever"}},
        {"statue", [](GGameObject& o) { o.SetDisabledText(""); }, true, {"text dcfi_lever"}},
        // Nothing to take, no accept list and no cursor of its own: nothing at all.
        {"vase", nullptr, false, {}},
        // An enter cursor above 0 makes it answer.
        {"vase", [](GGameObject& o) { o.SetEnterCursor(3); }, false, {"text dc_lever"}},
        // A cursor 0 does not.
        {"vase", [](GGameObject& o) { o.SetEnterCursor(0); }, false, {}},
    };
    for (const auto& c : cases)
    {
        StartLevel();
        TiXmlElement noRow("saved_data");
        findItems->LoadState(&noRow);
        if (c.listing) findItems->AddItems({GNameIdRegistry::Instance().GetId("ruby")});
        GGameObject* object = Object(c.name);
        if (c.setUp) c.setUp(*object);
        const TPoint at{static_cast<int32_t>(object->GetRootVisual()->GetWorld().delta_x) + 5,
                        static_cast<int32_t>(object->GetRootVisual()->GetWorld().delta_y) + 5};
        TakeJournal();
        Press(at.x, at.y);
        EXPECT_EQ(TakeJournal(), c.shown) << c.name;
        EXPECT_EQ(ActionLog(), "") << c.name;
    }
}

TEST_F(GameObjectTest, AnObjectTransparentToClicksStillHovers)
{
    // The lamp takes no clicks, has no accept list and no cursor: the press falls through to the
    // screen, but hover plays its states.
    GGameObject* lamp = Object("lamp");
    EXPECT_FALSE(lamp->HitTest(TPoint{510, 110}, true));
    EXPECT_TRUE(lamp->HitTest(TPoint{510, 110}, false));
    Move(510, 110);
    EXPECT_EQ(level->GetCurrentScreen()->GetHoverObject(), lamp);
    EXPECT_EQ(CurrentState(lamp), "lit");
    Move(5, 5);
    EXPECT_EQ(level->GetCurrentScreen()->GetHoverObject(), nullptr);
    EXPECT_EQ(CurrentState(lamp), "normal");
    // An invisible object is never hit.
    GVObject::SetVisible(lamp->GetRootVisual(), false);
    EXPECT_FALSE(lamp->HitTest(TPoint{510, 110}, false));
}

TEST_F(GameObjectTest, TheCursorFollowsWhatThePointerIsOver)
{
    const struct
    {
        const char* dragged;
        int x, y;
        int before;
        int over;
        int after;
    } cases[] = {
        // An enter cursor of its own (the door), an accept list without one (the chest), nothing.
        {"", 110, 110, 0, 7, 0},
        {"", 110, 510, 0, 7, 0},
        {"", 810, 110, 3, 3, 0},
        // Carrying: an object that takes it on hover shows 4, leaving shows "carries".
        {"hammer", 710, 110, 5, 4, 5},
        {"hammer", 110, 510, 5, 4, 5},
        {"hammer", 810, 110, 5, 5, 5},
        // An active point shows its enter cursor and nothing else.
        {"", 965, 625, 0, 8, 0},
    };
    for (const auto& c : cases)
    {
        StartLevel();
        if (*c.dragged) level->SetDragObject(Object(c.dragged));
        cursor->SetCursorType(c.before);
        Move(c.x, c.y);
        EXPECT_EQ(cursor->GetCursorType(), c.over) << c.x << "," << c.y << " " << c.dragged;
        Move(5, 5);
        EXPECT_EQ(cursor->GetCursorType(), c.after) << c.x << "," << c.y << " " << c.dragged;
    }
}

TEST_F(GameObjectTest, ClickTakeAndRefusedDropsShowTheirCursor)
{
    Press(305, 305);
    EXPECT_EQ(cursor->GetCursorType(), 2) << "taken: positive";
    // An object with an enter cursor of its own keeps it on a take.
    cursor->SetCursorType(8);
    Press(965, 625);
    EXPECT_EQ(cursor->GetCursorType(), 8);
    // A refused drop on an object with an accept list shows 9; on one without, nothing changes.
    level->SetDragObject(Object("hammer"));
    cursor->SetCursorType(5);
    Press(810, 110);
    EXPECT_EQ(cursor->GetCursorType(), 5);
    level->SetDragObject(Object("hammer"));
    Press(710, 110);
    EXPECT_EQ(cursor->GetCursorType(), 9);
    // An accepted drop that empties the hand returns to normal.
    level->SetDragObject(Object("hammer"));
    Press(150, 540);
    EXPECT_EQ(cursor->GetCursorType(), 0);
}

TEST_F(GameObjectTest, HoverAcceptsMoreThanADropDoes)
{
    GGameObject* statue = Object("statue");
    const GNameId hammer = Object("hammer")->GetNameId();
    EXPECT_TRUE(statue->AcceptsOnHover(hammer));
    EXPECT_FALSE(statue->CanAccept(hammer));
    level->SetDragObject(Object("hammer"));
    Press(710, 110);
    EXPECT_EQ(LastDropReason(), 1) << "the drop is refused";
    // Without a hover list the accept list answers.
    EXPECT_FALSE(Object("chest")->AcceptsOnHover(Object("ring")->GetNameId()));
    EXPECT_TRUE(Object("chest")->AcceptsOnHover(hammer));
}

TEST_F(GameObjectTest, ReceivingTakesEveryEntryOfTheDroppedObjectOffTheList)
{
    GGameObject* chest = Object("chest");
    GGameObject* hammer = Object("hammer");
    const GNameId vase = Object("vase")->GetNameId();
    chest->GetAcceptList() = {hammer->GetNameId(), vase, hammer->GetNameId()};
    chest->Receive(hammer);
    EXPECT_EQ(Names(chest->GetAcceptList()), "vase");
    EXPECT_FALSE(chest->CanAccept(hammer->GetNameId()));
    EXPECT_EQ(chest->GetLastAccepted(), hammer->GetNameId());

    // A multi-drag object stays acceptable.
    chest->GetAcceptList() = {hammer->GetNameId()};
    hammer->SetMultiDrag(true);
    chest->Receive(hammer);
    EXPECT_TRUE(chest->CanAccept(hammer->GetNameId()));
    chest->Receive(nullptr);
    EXPECT_TRUE(chest->GetLastAccepted().IsNull());
}

TEST_F(GameObjectTest, AOneUseActionIsReplacedWithoutBeingRemembered)
{
    GGameObject* vase = Object("vase");
    GGameAction* own = Action("action = function() end, action_type = 1", false).release();
    vase->SetAction(own);
    GGameAction* goal = Action("action = function() end, action_type = 1", true).release();
    vase->SetAction(goal);
    EXPECT_EQ(vase->GetAction(), goal);
    EXPECT_EQ(vase->GetPreviousAction(), own);
    // The one-use action is dropped (and deleted) by the next; the remembered one stays.
    GGameAction* next = Action("action = function() end, action_type = 2", false).release();
    vase->SetAction(next);
    EXPECT_EQ(vase->GetAction(), next);
    EXPECT_EQ(vase->GetPreviousAction(), own);
    // Taking the current one out brings the remembered one back; the caller owns what it took.
    std::unique_ptr<GGameAction> taken(vase->GetAction());
    vase->SetAction(nullptr);
    EXPECT_EQ(vase->GetAction(), own);
    EXPECT_EQ(vase->GetPreviousAction(), nullptr);
}

TEST_F(GameObjectTest, SavedStateComesBackAndNullEntriesKeepTheirPlace)
{
    GGameObject* chest = Object("chest");
    chest->GetAcceptList() = {Object("hammer")->GetNameId(), GNameId(), Object("vase")->GetNameId()};
    chest->SetStartState("open");
    chest->SetDescriptionIndex(2);
    chest->SetUsed(true);
    chest->SetDisableFlags(2);
    chest->Receive(Object("ring"));
    GVObject::SetVisible(chest->GetRootVisual(), false);
    TiXmlElement element("chest");
    chest->SaveState(&element);
    const TiXmlElement* accepts = element.FirstChildElement("can_acc");
    ASSERT_NE(accepts, nullptr);
    EXPECT_STREQ(accepts->Attribute("a1"), "hammer");
    EXPECT_EQ(accepts->Attribute("a2"), nullptr);
    EXPECT_STREQ(accepts->Attribute("a3"), "vase");
    EXPECT_STREQ(element.Attribute("last_acc"), "ring");
    EXPECT_STREQ(element.Attribute("v"), "0");
    EXPECT_STREQ(element.Attribute("nns"), "open");
    EXPECT_STREQ(element.Attribute("adac"), "1");

    StartLevel();
    GGameObject* fresh = Object("chest");
    ASSERT_NE(fresh->GetAction(), nullptr);
    ASSERT_TRUE(fresh->LoadState(&element));
    EXPECT_EQ(Names(fresh->GetAcceptList()), "hammer,vase");
    EXPECT_EQ(fresh->GetLastAccepted(), Object("ring")->GetNameId());
    EXPECT_EQ(fresh->GetDisableFlags(), 2);
    EXPECT_EQ(fresh->GetStartState(), str("open"));
    EXPECT_EQ(fresh->GetDescriptionIndex(), 2);
    EXPECT_FALSE(fresh->GetRootVisual()->GetLocal().visible);
    EXPECT_TRUE(fresh->IsUsed());
    EXPECT_EQ(fresh->GetAction(), nullptr) << "its one-use action ran before the save";
}

TEST_F(GameObjectTest, OutOfRangeSavedNumbersAreSanitised)
{
    const struct
    {
        const char* attribute;
        const char* value;
        int32_t flags;
        int32_t cursor;
    } cases[] = {
        {"en", "-4", 0, -1},  {"en", "99999999999", 0, -1}, {"en", "2x", 0, -1},
        {"emc", "12", 0, -1}, {"emc", "-7", 0, -1},         {"emc", "9", 0, 9},
    };
    for (const auto& c : cases)
    {
        GGameObject* vase = Object("vase");
        vase->SetEnterCursor(-1);
        TiXmlElement element("vase");
        element.SetAttribute(c.attribute, c.value);
        vase->LoadState(&element);
        EXPECT_EQ(vase->GetDisableFlags(), c.flags) << c.attribute << "=" << c.value;
        EXPECT_EQ(vase->GetEnterCursor(), c.cursor) << c.attribute << "=" << c.value;
    }
}

TEST_F(GameObjectTest, AnObjectWithoutVisualLoadsButIsNeverHitNorSavesVisibility)
{
    GGameObject* phantom = Object("phantom");
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->GetRootVisual(), nullptr);
    EXPECT_FALSE(phantom->HitTest(TPoint{0, 0}, false));
    phantom->ApplyStartState();
    phantom->SetVisualState("normal");
    EXPECT_EQ(phantom->FindChildVisual("x"), nullptr);
    TiXmlElement element("phantom");
    phantom->SaveState(&element);
    EXPECT_EQ(element.Attribute("v"), nullptr);
    element.SetAttribute("v", 1);
    EXPECT_TRUE(phantom->LoadState(&element));
}

TEST_F(GameObjectTest, ASelfContainedObjectHasAVisualOfItsOwnOnTheHud)
{
    GGameObject* note = Object("map_note");
    ASSERT_NE(note->GetRootVisual(), nullptr);
    EXPECT_TRUE(note->IsSelfContained());
    EXPECT_EQ(note->GetRootVisual()->GetParent(), nullptr);
    EXPECT_TRUE(ctrl->GetVisualManager().IsKnown(note->GetRootVisual()));
    // Hidden when it loads, then shown by "visible" (true unless the description says otherwise).
    EXPECT_TRUE(note->GetRootVisual()->GetLocal().visible);
}

} // namespace
} // namespace KV50::Test
