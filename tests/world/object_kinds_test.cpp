#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/acid_pipette.h"
#include "game/world/active_zone.h"
#include "game/world/chr_hole_box.h"
#include "game/world/find_items_set.h"
#include "game/world/game_screen.h"
#include "game/world/lizard.h"
#include "game/world/tv.h"
#include "support/world_fixture.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

class ObjectKindsTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    // The object in the hand, then pressed on the target's visual.
    void DropOn(const std::string& dragged, const std::string& target)
    {
        level->SetDragObject(Object(dragged));
        PressOn(target);
    }
    void PressOn(const std::string& name)
    {
        const GObjVData& world = Object(name)->GetRootVisual()->GetWorld();
        Press(int(world.delta_x) + 5, int(world.delta_y) + 5);
    }
    static std::string CurrentState(GGameObject* object)
    {
        GVStateData* state = object->GetRootVisual()->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
};

TEST_F(ObjectKindsTest, AWrongKeyBlocksTheBoxUntilItIsTakenBack)
{
    auto* box = TypeCast<GCHRHoleBox>(Object("box"));
    ASSERT_NE(box, nullptr);
    GGameObject* wrong = Object("chr_key_1");
    // Without a key in its hole a click is an object's plain click: a remark when the content gives one.
    TakeJournal();
    PressOn("box");
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(ActionLog(), "");
    box->SetEnterCursor(8);
    box->SetDisabledText("box_locked");
    PressOn("box");
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text box_locked"});
    EXPECT_EQ(ActionLog(), "") << "its drop action is not run by a click";
    DropOn("chr_key_1", "box");
    EXPECT_EQ(ActionLog(), "box;");
    EXPECT_EQ(box->GetInsertedKey(), wrong->GetNameId());
    EXPECT_EQ(level->GetDragObject(), nullptr);
    // The key sits on the box, a little above it, in the box's state.
    EXPECT_FLOAT_EQ(wrong->GetRootVisual()->GetWorld().delta_x, 100.0f);
    EXPECT_FLOAT_EQ(wrong->GetRootVisual()->GetLocal().delta_z, 0.1f);
    EXPECT_EQ(CurrentState(wrong), "box");
    EXPECT_EQ(wrong->GetStartState(), str("box"));
    ASSERT_EQ(level->GetPlacements().size(), 1u);

    // Every other key is refused while it sits there, the right one too.
    DropOn("chr_key_2", "box");
    EXPECT_EQ(LastDropReason(), 1);
    EXPECT_FALSE(box->IsOpened());
    level->ClearDragObject();

    // A click gives it back; the box takes nothing while the pointer stays over it.
    Move(130, 680);
    Press(130, 680);
    EXPECT_EQ(level->GetDragObject(), wrong);
    EXPECT_EQ(CurrentState(wrong), "normal_inv");
    EXPECT_TRUE(box->GetInsertedKey().IsNull());
    EXPECT_TRUE(level->GetPlacements().empty());
    EXPECT_FALSE(box->CanAccept(Object("chr_key_2")->GetNameId()));
    Move(5, 5);
    EXPECT_TRUE(box->CanAccept(Object("chr_key_2")->GetNameId()));
    EXPECT_FALSE(box->CanAccept(Object("vase")->GetNameId())) << "only the ten keys";
}

TEST_F(ObjectKindsTest, TheRightKeyOpensTheBoxAndIsUsedUpOnceTheDropIsOver)
{
    auto* box = TypeCast<GCHRHoleBox>(Object("box"));
    const GNameId keyId = Object("chr_key_2")->GetNameId();
    // The box's accepting action runs, then the key's using action: the key is still there for it.
    DropOn("chr_key_2", "box");
    EXPECT_EQ(ActionLog(), "box;key;");
    EXPECT_TRUE(box->IsOpened());
    EXPECT_EQ(box->GetDisableFlags(), GGameObject::kFullyDisabled);
    EXPECT_TRUE(box->GetAcceptList().empty());
    EXPECT_EQ(CurrentState(box), "pre_open");
    EXPECT_EQ(box->GetStartState(), str("pre_open"));
    EXPECT_EQ(level->FindObject(keyId), nullptr);
    EXPECT_EQ(cursor->GetCursorType(), 0);
    ASSERT_EQ(level->GetDeletedObjects().size(), 1u);
    EXPECT_EQ(level->GetDeletedObjects()[0], keyId);
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_FALSE(box->CanAccept(Object("chr_key_1")->GetNameId()));

    TiXmlElement element("box");
    box->SaveState(&element);
    EXPECT_STREQ(element.Attribute("open"), "1");
    EXPECT_STREQ(element.Attribute("key"), "");
}

TEST_F(ObjectKindsTest, APipetteIsFilledAtTheSourceAndEmptiedAtTheReceiver)
{
    auto* pipette = TypeCast<GAcidPipette>(Object("pipette"));
    auto* jar = TypeCast<GAcceptorAcidPipette>(Object("acid_jar"));
    ASSERT_NE(pipette, nullptr);
    ASSERT_NE(jar, nullptr);
    const GNameId id = pipette->GetNameId();
    EXPECT_TRUE(pipette->IsEmpty());
    EXPECT_EQ(pipette->GetInventoryState(), str("empty"));

    // A receiver refuses an empty pipette; the source is empty and takes nothing.
    EXPECT_FALSE(Object("beaker")->CanAccept(id));
    EXPECT_FALSE(jar->CanAccept(id));
    DropOn("pipette", "acid_jar");
    EXPECT_EQ(LastDropReason(), 1);
    EXPECT_EQ(items->putBack, std::vector<std::string>{"pipette"}) << "refused, it went back";
    // Any message refills the source and comes back unchanged.
    EXPECT_EQ(jar->OnMessage(7), 7);
    EXPECT_FALSE(jar->IsEmpty());
    EXPECT_EQ(CurrentState(jar), "full");
    EXPECT_FALSE(jar->CanAccept(Object("hammer")->GetNameId())) << "only pipettes";

    // Three portions for a pipette that stays in the hand: the third fill ends its multi-drag.
    pipette->SetMultiDrag(true);
    level->SetDragObject(pipette);
    for (int fill = 1; fill <= 3; ++fill)
    {
        PressOn("acid_jar");
        EXPECT_FALSE(pipette->IsEmpty()) << fill;
        EXPECT_EQ(jar->GetPortionsLeft(), 3 - fill);
        EXPECT_EQ(CurrentState(jar), "recharge");
        EXPECT_EQ(level->GetDragObject(), pipette);
        EXPECT_EQ(pipette->IsMultiDrag(), fill < 3) << fill;
        EXPECT_FALSE(jar->CanAccept(id)) << "a source refuses a full pipette";
        PressOn("beaker");
        EXPECT_TRUE(pipette->IsEmpty()) << fill;
    }
    EXPECT_EQ(level->GetDragObject(), nullptr) << "the last one left the hand";
    EXPECT_EQ(ActionLog(), "jar;beaker;jar;beaker;jar;beaker;");

    TiXmlElement element("acid_jar");
    jar->SaveState(&element);
    EXPECT_STREQ(element.Attribute("cur_acid_portion"), "0");
    EXPECT_STREQ(element.Attribute("empty"), "0");

    // The hall shown again (its tree back to "normal") shows each as it was left.
    level->CloseScreen(Screen("hall_scr"));
    level->OpenScreen(Screen("hall_scr"));
    EXPECT_EQ(CurrentState(jar), "recharge");
    EXPECT_EQ(CurrentState(Object("beaker")), "empty");
    // A state the level gives for whenever the hall is shown holds over it.
    jar->SetStartState("normal");
    level->CloseScreen(Screen("hall_scr"));
    level->OpenScreen(Screen("hall_scr"));
    EXPECT_EQ(CurrentState(jar), "normal");
}

TEST_F(ObjectKindsTest, AnActiveZoneShowsTheHintArrowAndTakesOnlyItsTakeAction)
{
    // The control window's hint arrow, with both arrows and a text.
    WriteAsset("xml/level_1/arrows.xml", R"(<obj name="panel"><childs>
      <obj name="arrow_dir_1"><states><state name="show_arrow"/></states></obj>
      <obj name="arrow_dir_2"><states><state name="show_arrow"/></states></obj>
      <obj class="GVTextObject" name="arrow_dir_text"><frames w="200" h="30"><text value=""/>
        <textframes><textframe font="__DEFAULT" size="18"/></textframes></frames></obj></childs></obj>)");
    std::unique_ptr<GVObject> arrows = GQWVFactory::Instance().Load("level_1/arrows.xml", false);
    ASSERT_NE(arrows, nullptr);
    GHintArrow arrow;
    arrow.Bind(arrows.get());
    SetHintArrowProvider([&] { return &arrow; });

    auto* zone = TypeCast<GActiveZone>(Object("window_zone"));
    ASSERT_NE(zone, nullptr);
    Move(860, 310);
    ASSERT_NE(arrow.GetText(), nullptr);
    EXPECT_EQ(arrow.GetText()->GetText(), str("zone_text"));
    EXPECT_FLOAT_EQ(arrow.GetText()->GetLocal().delta_x, 910.0f) << "the arrow point plus the offset";
    EXPECT_FLOAT_EQ(arrow.GetText()->GetLocal().delta_y, 330.0f);
    EXPECT_TRUE(arrow.GetFirst()->GetLocal().visible);
    Move(5, 5);
    EXPECT_FALSE(arrow.GetFirst()->GetLocal().visible);
    // A hover-disabled zone still shows the arrow, but leaves the cursor alone.
    Move(860, 310);
    EXPECT_EQ(cursor->GetCursorType(), 7) << "no enter cursor: 7";
    Move(5, 5);
    EXPECT_EQ(cursor->GetCursorType(), 0);
    zone->SetDisableFlags(GGameObject::kHoverDisabled);
    cursor->SetCursorType(3);
    Move(860, 310);
    EXPECT_TRUE(arrow.GetFirst()->GetLocal().visible);
    EXPECT_EQ(cursor->GetCursorType(), 3);
    Move(5, 5);

    // A click runs the take action, without the found sound or the positive cursor of plain objects.
    zone->SetDisableFlags(0);
    Press(860, 310);
    EXPECT_EQ(ActionLog(), "zone;");
    // With clicks disabled and no remark of its own, the hint's remark shows, accept list or not.
    zone->SetDisableFlags(GGameObject::kClicksDisabled);
    hints.SetHintText("glass");
    TakeJournal();
    EXPECT_TRUE(zone->HitTest(TPoint{860, 310}, true)) << "no click-flag rule";
    Press(860, 310);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text dc_glass"});
    SetHintArrowProvider(nullptr);
}

TEST_F(ObjectKindsTest, AnActivePointOnlyTakes)
{
    GGameObject* button = Object("button");
    ASSERT_NE(TypeCast<GActivePoint>(button), nullptr);
    Press(965, 625);
    EXPECT_EQ(ActionLog(), "button;");
    // Pressed with a thing in the hand, it takes all the same, and the thing goes back unanswered: the
    // press was of use.
    level->SetDragObject(Object("hammer"));
    TakeJournal();
    Press(965, 625);
    EXPECT_EQ(ActionLog(), "button;button;");
    EXPECT_EQ(items->putBack, std::vector<std::string>{"hammer"});
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_TRUE(TakeJournal().empty());
    button->SetDisableFlags(GGameObject::kClicksDisabled);
    hints.SetHintText("knob");
    TakeJournal();
    Press(965, 625);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text dc_knob"});
    EXPECT_EQ(ActionLog(), "button;button;");
}

TEST_F(ObjectKindsTest, TheTelevisionShowsItsStateAndAsksForTheRemote)
{
    auto* tv = TypeCast<GTV>(Object("tv"));
    ASSERT_NE(tv, nullptr);
    TakeJournal();
    Press(860, 510);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text remark_click_on_tv"});
    tv->SetTvState(GTV::kNotTuned);
    Press(860, 510);
    EXPECT_TRUE(TakeJournal().empty());
    // Switched on, it is clicked as a plain object: a remark given by the content is shown.
    tv->SetEnterCursor(8);
    tv->SetDisabledText("tv_snow");
    Press(860, 510);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text tv_snow"});
    tv->SetTvState(GTV::kOff);
    Press(860, 510);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text remark_click_on_tv"});
    tv->SetTvState(GTV::kNotTuned);
    // Shown with its screen, it takes the state of its own instead of a start state.
    tv->SetStartState("normal_inv");
    tv->ApplyStartState();
    EXPECT_EQ(CurrentState(tv), "not_tuned");
    TiXmlElement element("tv");
    tv->SaveState(&element);
    EXPECT_STREQ(element.Attribute("state"), "1");
    element.SetAttribute("state", 2);
    tv->LoadState(&element);
    EXPECT_EQ(tv->GetTvState(), GTV::kTuned);
    EXPECT_EQ(CurrentState(tv), "normal");
    element.RemoveAttribute("state");
    tv->LoadState(&element);
    EXPECT_EQ(tv->GetTvState(), GTV::kOff);
    // Hover disabled: it cannot be hit at all.
    tv->SetDisableFlags(GGameObject::kHoverDisabled);
    EXPECT_FALSE(tv->HitTest(TPoint{860, 510}, false));
}

TEST_F(ObjectKindsTest, LizardsAskTheScriptOnceAndTheLastCatchPutsTheNetAway)
{
    level->OpenScreen(Screen("garden_scr"));
    Tick();
    auto* lizard = TypeCast<GLizardObj>(Object("lizard_1"));
    ASSERT_NE(lizard, nullptr);
    TakeJournal();
    // The first click asks; state 0 tells the hint screen it is solved.
    Press(405, 405);
    EXPECT_EQ(level->GetScript().GetNumber("lizard_asked"), 1.0);
    EXPECT_EQ(ActionLog(), "hairnet;");
    EXPECT_EQ(lizard->GetLizardState(), 1);
    Press(405, 405);
    EXPECT_EQ(level->GetScript().GetNumber("lizard_asked"), 1.0) << "asked once";
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text lizard_wrong_click"});

    // Anything but the net is the wrong thing to catch it with, and goes back.
    level->SetDragObject(Object("hammer"));
    Press(405, 405);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text lizard_wrong_click"});
    EXPECT_EQ(items->putBack, std::vector<std::string>{"hammer"});

    // The net hits by its shape: the lizard counts when the net covers the lizard's position.
    GGameObject* net = Object("net");
    level->SetDragObject(net);
    GVObject::SetPositionXY(net->GetRootVisual(), 380, 380);
    level->GetScript().DoLuaString("lizard_counter = 1");
    cursor->SetCursorType(5);
    Press(0, 0);
    EXPECT_EQ(cursor->GetCursorType(), 0);
    EXPECT_EQ(ActionLog(), "hairnet;lizard;");
    EXPECT_EQ(level->FindObject(NameIds().net), nullptr) << "the last catch puts the net away";
    EXPECT_EQ(level->GetDragObject(), nullptr);
}

TEST_F(ObjectKindsTest, AFindItemsSetRunsItsActionOnceWhenAllItemsAreCounted)
{
    GFindItemsSet* gems = level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"));
    ASSERT_NE(gems, nullptr);
    EXPECT_EQ(gems->GetItems().size(), 2u);
    EXPECT_FALSE(gems->OnItemTaken(Object("vase")->GetNameId()));
    const GNameId ruby = Object("ruby")->GetNameId();
    level->GetScript().DoLuaString("set_action = { action = function() Log('set') end, action_type = 201 }");
    std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("set_action")};
    gems->SetAction(GGameClassFactory::Instance().CreateAction(table.get(), true).release());
    // An item taken twice counts twice.
    EXPECT_TRUE(gems->OnItemTaken(ruby));
    EXPECT_EQ(ActionLog(), "");
    EXPECT_TRUE(gems->OnItemTaken(ruby));
    EXPECT_EQ(ActionLog(), "set;");
    EXPECT_EQ(gems->GetAction(), nullptr);
    EXPECT_TRUE(gems->OnItemTaken(ruby));
    EXPECT_EQ(gems->GetTakenCount(), 3);
    EXPECT_EQ(ActionLog(), "set;") << "counting goes on without running anything";
}

} // namespace
} // namespace KV50::Test
