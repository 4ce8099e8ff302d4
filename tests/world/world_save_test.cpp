/*
 * Tests saving a level's world as XML text and restoring it on a fresh level through the world
 * fixture. One test plays a little, saves, restores and compares each changed value, then saves
 * again and compares the two texts. Other tests feed an empty save, a save naming things the level
 * lacks, saves with elements doubled, and forged numbers at and past their ranges. They check the
 * "Saved game" log lines each restore writes. Unknown names and doubled elements are skipped one
 * by one, while a value out of range leaves the level as it was.
 */
#include "game/flow/game_action.h"
#include "game/visual/visual_object.h"
#include "game/world/acid_pipette.h"
#include "game/world/chr_hole_box.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/tv.h"
#include "support/test_data.h"
#include "support/world_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class WorldSaveTest : public TWorldFixture
{
protected:
    // Each test starts from a started level, so Object and Screen lookups find the fixture's
    // things before any test step runs.
    void SetUp() override { StartLevel(); }

    void PressOn(const std::string& name)
    {
        // Presses five pixels inside the root visual's world offset. For example, an object at
        // 100,40 is pressed at 105,45, so its hit area must cover that point.
        const GObjVData& world = Object(name)->GetRootVisual()->GetWorld();
        Press(int(world.delta_x) + 5, int(world.delta_y) + 5);
    }
};

TEST_F(WorldSaveTest, ASavedWorldComesBackOnAFreshLevel)
{
    // Play a little: the ring taken (goal 1 moves on), a wrong key left in the box, the right one
    // used up in a second box state, the statue's list with a gap, the pipette filled, flags changed.
    PressOn("ring");
    // With the first key dragged, pressing the box leaves that key in it. The later checks treat
    // it as the wrong key, which still blocks the box.
    level->SetDragObject(Object("chr_key_1"));
    PressOn("box");
    // The empty GNameId in the middle makes a gap. The save writes a1 and a3 and skips a2, as the
    // find below checks.
    Object("statue")->GetAcceptList() = {Object("ring")->GetNameId(), GNameId(),
                                         Object("hammer")->GetNameId()};
    Object("lamp")->SetDisableFlags(2);
    Object("vase")->SetStartState("lit");
    Object("vase")->SetMultiDrag(true);
    Object("door")->SetEnterCursor(4);
    GVObject::SetVisible(Object("coin_a")->GetRootVisual(), false);
    TypeCast<GTV>(Object("tv"))->SetTvState(GTV::kNotTuned);
    RunLevelLua("CPP_SendMessageObject('acid_jar', 1)");
    level->SetDragObject(Object("pipette"));
    PressOn("acid_jar");
    Screen("shelf_cu")->SetCanClose(true);
    Screen("hall_scr")->SetHintKey("hint_hall_late");
    level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"))
        ->OnItemTaken(Object("ruby")->GetNameId());
    level->OpenScreen(Screen("desk_cu"));
    Tick();
    // Deleted after the tick; the save lists coin_b as an empty element under the deleted objects.
    level->DeleteObject(Object("coin_b"));

    // These finds match the writer's exact spelling, attribute order and spacing, so any change to
    // the output format breaks them.
    const std::string text = SaveText();
    EXPECT_NE(text.find("<can_acc a1=\"ring\" a3=\"hammer\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<coin_b />"), std::string::npos) << "deleted objects are listed";
    EXPECT_NE(text.find("<chr_key_1 acceptor=\"box\" start_state=\"normal\" />"), std::string::npos) << text;

    RestoreOnFreshLevel(text);
    EXPECT_EQ(level->GetState(), GIWorldLevel::kRunning);
    // "started" is a script number the level's start sets. It stays 0 after a restore, while the
    // empty save in the next test leaves it at 1.
    EXPECT_EQ(level->GetScript().GetNumber("started"), 0.0) << "a restored level does not start again";
    // Objects.
    EXPECT_EQ(Object("coin_b"), nullptr);
    // Restoring deletes coin_b again and records the deletion, so a later save lists it once more.
    ASSERT_EQ(level->GetDeletedObjects().size(), 1u) << "deleted again, and recorded again";
    EXPECT_EQ(Object("lamp")->GetDisableFlags(), 2);
    EXPECT_EQ(Object("vase")->GetStartState(), str("lit"));
    EXPECT_TRUE(Object("vase")->IsMultiDrag());
    EXPECT_EQ(Object("door")->GetEnterCursor(), 4);
    EXPECT_FALSE(Object("coin_a")->GetRootVisual()->GetLocal().visible);
    const auto& statue = Object("statue")->GetAcceptList();
    ASSERT_EQ(statue.size(), 2u);
    EXPECT_EQ(statue[0], Object("ring")->GetNameId());
    EXPECT_EQ(statue[1], Object("hammer")->GetNameId());
    EXPECT_EQ(TypeCast<GTV>(Object("tv"))->GetTvState(), GTV::kNotTuned);
    auto* pipette = TypeCast<GAcidPipette>(Object("pipette"));
    EXPECT_FALSE(pipette->IsEmpty());
    EXPECT_EQ(pipette->GetInventoryState(), str("full"));
    EXPECT_EQ(TypeCast<GAcceptorAcidPipette>(Object("acid_jar"))->GetPortionsLeft(), 2);
    // The wrong key is back on the box, in the box's state, and still blocks it.
    auto* box = TypeCast<GCHRHoleBox>(Object("box"));
    EXPECT_EQ(box->GetInsertedKey(), Object("chr_key_1")->GetNameId());
    EXPECT_EQ(Object("chr_key_1")->GetStartState(), str("box"));
    // The restored key takes its place on the box: x 100 is where the fixture's box state puts it.
    EXPECT_FLOAT_EQ(Object("chr_key_1")->GetRootVisual()->GetWorld().delta_x, 100.0f);
    EXPECT_FALSE(box->CanAccept(Object("chr_key_2")->GetNameId()));
    // Exactly one placement is recorded, the key in the box, so nothing is added twice on restore.
    ASSERT_EQ(level->GetPlacements().size(), 1u);
    // Screens, the shown stack and the sets.
    EXPECT_TRUE(Screen("shelf_cu")->CanClose());
    EXPECT_EQ(Screen("hall_scr")->GetHintKey(), str("hint_hall_late"));
    EXPECT_EQ(level->GetCurrentScreen(), Screen("desk_cu"));
    // Two screens are on the shown stack, with desk_cu on top as the current screen.
    EXPECT_EQ(level->GetShownScreens().size(), 2u);
    EXPECT_EQ(level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"))->GetTakenCount(), 1);
    // The goal path: the first goal at its second step, which handed its action to the chest again.
    EXPECT_EQ(level->GetGoalIndex(), 0);
    EXPECT_EQ(level->GetGoals()[0]->GetCurrentChild(), 1);
    ASSERT_NE(Object("chest")->GetAction(), nullptr);
    EXPECT_TRUE(Object("chest")->GetAction()->IsOneUse());

    // Saving the restored world gives the same elements (in the order the script's tables yield
    // them), but for the gap in the statue's list, which loading closed.
    auto lines = [](std::string all)
    {
        std::vector<std::string> out;
        // Splits on newlines; text after the last newline is dropped. Both forms of the statue
        // line are skipped: a3 before restoring and a2 after, because loading closed the gap.
        // Sorting makes the comparison ignore element order.
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            if (all.compare(at, end - at, "            <can_acc a1=\"ring\" a3=\"hammer\" />") != 0 &&
                all.compare(at, end - at, "            <can_acc a1=\"ring\" a2=\"hammer\" />") != 0)
                out.push_back(all.substr(at, end - at));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(lines(SaveText()), lines(text));
}

TEST_F(WorldSaveTest, AnEmptySaveRestoresNothing)
{
    // A save with only the root element restores nothing, so the level starts as a new game would.
    RestoreOnFreshLevel("<saved_data/>");
    EXPECT_EQ(level->GetScript().GetNumber("started"), 1.0) << "nothing to restore: a fresh start";
    EXPECT_TRUE(level->GetGoals()[0]->IsStarted());
}

// The lines of the saved game being restored, after its name.
std::vector<std::string> SavedGameLines(const TLogCapture& log)
{
    // rfind at position 0 is a starts-with test, so only lines carrying the save's prefix are
    // kept, without that prefix.
    const std::string prefix = "Saved game \"saved_data\": ";
    std::vector<std::string> lines;
    for (const std::string& line : log.Messages())
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

TEST_F(WorldSaveTest, NamesTheLevelNoLongerHasAreSkippedWithALine)
{
    log.Clear();
    // Each section mixes names the level lacks with ones it has. The known ones, gems take_items
    // 1, vase en 2 and hall_scr, are still applied, and each unknown one gives one log line.
    RestoreOnFreshLevel(R"(<saved_data level="1">
      <find_items_set><gems take_items="1"/><old_set take_items="4"/></find_items_set>
      <placed_objects><gone acceptor="box" start_state="x"/><chr_key_1 acceptor="gone"/></placed_objects>
      <deleted_objects><gone/></deleted_objects>
      <objects><gone en="1"/><vase en="2"/></objects>
      <screens><gone_scr en="0"/></screens>
      <show_screens><gone_scr/><hall_scr/></show_screens>
      <goals><goal index="9"/></goals></saved_data>)");
    EXPECT_EQ(level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"))->GetTakenCount(), 1);
    EXPECT_TRUE(level->GetPlacements().empty());
    EXPECT_TRUE(level->GetDeletedObjects().empty());
    EXPECT_EQ(Object("vase")->GetDisableFlags(), 2);
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
    // Goal index 9 is outside 0..2, so the goals go on from index 0 and start anew.
    EXPECT_EQ(level->GetGoalIndex(), 0);
    EXPECT_TRUE(level->GetGoals()[0]->IsStarted()) << "a goal the level does not have: the goals start anew";
    EXPECT_EQ(
        SavedGameLines(log),
        (std::vector<std::string>{
            "\"find_items_set/old_set\" names no find-items set of the level; it is left out",
            "\"placed_objects/gone\" names no object of the level; it is left out",
            "\"placed_objects/chr_key_1\" \"acceptor\" names no object of the level; the placement is left "
            "out",
            "\"deleted_objects/gone\" names no object of the level; it is left out",
            "\"objects/gone\" names no object of the level; it is left out",
            "\"screens/gone_scr\" names no screen of the level; it is left out",
            "\"show_screens/gone_scr\" names no screen of the level; it is left out",
            "\"goals/goal\" \"index\" is 9, outside 0..2; the goals go on at index 0, past those the level "
            "shows done"}));
}

// Every object, screen, set, goal and target is written once by the game: one written again, the second
// other than the first, keeps the first with a line.
TEST_F(WorldSaveTest, ElementsWrittenTwiceKeepTheFirstWithALine)
{
    PressOn("ring");
    const std::string saved = SaveText();
    // Inserts the second element right after the first match of element. If there is no match, the
    // test records a failure and returns the save unchanged.
    const auto twice = [&](const std::string& element, const std::string& second)
    {
        std::string text = saved;
        const size_t at = text.find(element);
        EXPECT_NE(at, std::string::npos) << element << " in " << saved;
        return at == std::string::npos ? text : text.insert(at + element.size(), second);
    };
    // The vase exactly as the game writes it after the ring press, so the match hits the vase's
    // own element.
    const std::string vase = "<vase en=\"0\" emc=\"-1\" v=\"1\" md=\"0\" dis_txt=\"\" />";
    // Each case doubles one element with different values. The shelf case closes the first element
    // early and opens a second one that takes the original's remaining attributes.
    const struct
    {
        std::string save;
        const char* logged;
    } cases[] = {
        {twice(vase, "<vase en=\"3\" emc=\"-1\" v=\"0\" md=\"0\" dis_txt=\"\" />"),
         "\"objects/vase\" is written twice; the first is kept"},
        {twice("<shelf_cu csl=\"0\" can_s=\"0\" en=\"1\" can_cl=\"0\"", " /><shelf_cu can_cl=\"1\""),
         "\"screens/shelf_cu\" is written twice; the first is kept"},
        {twice("<gems take_items=\"0\" />", "<gems take_items=\"2\" />"),
         "\"find_items_set/gems\" is written twice; the first is kept"},
        {twice("\n        </goal>", "<goal index=\"2\" />"),
         "\"goals/goal\" is written twice; the first is kept"},
        {twice("<chest action_used=\"0\" active=\"1\" />", "<chest action_used=\"1\" active=\"0\" />"),
         "\"goals/goal/goal/chest\" is written twice; the first is kept"},
    };
    RestoreOnFreshLevel(saved);
    // The text the game writes after restoring its own save; every doubled save must restore to
    // this same text.
    const std::string own = SaveText();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        // Cleared so that only this restore's lines are compared against the single expected line.
        log.Clear();
        RestoreOnFreshLevel(c.save);
        EXPECT_EQ(SavedGameLines(log), std::vector<std::string>{c.logged});
        EXPECT_EQ(SaveText(), own) << "as the game's own save";
    }
}

// Every number of the find-items set, an object, a screen and the level data, at the end of its range,
// one past its highest and one below its lowest.
TEST_F(WorldSaveTest, ForgedNumbersAreTakenAtTheirBoundsAndRefusedPastThemWithTheSaveAndTheKey)
{
    // Puts every checked value into one string. The Lua call pushes the "loaded" global, or an
    // empty string when it is nil, for PopString to take.
    const auto states = [&]
    {
        const GGameObject* vase = Object("vase");
        const GGameScreen* shelf = Screen("shelf_cu");
        level->GetScript().DoLuaString("return loaded or ''", -1, 1);
        return "gems " +
               std::to_string(
                   level->FindFindItemsSet(GNameIdRegistry::Instance().GetId("gems"))->GetTakenCount()) +
               ", vase " + std::to_string(vase->GetDisableFlags()) + " " +
               std::to_string(vase->GetEnterCursor()) + " " +
               std::to_string(vase->GetRootVisual()->GetLocal().visible) + " " +
               std::to_string(vase->IsMultiDrag()) + " " + std::to_string(vase->GetDescriptionIndex()) + " " +
               std::to_string(vase->IsUsed()) + ", shelf " + std::to_string(shelf->IsShowingLeft()) +
               std::to_string(shelf->CanScroll()) + std::to_string(shelf->IsEnabled()) +
               std::to_string(shelf->CanClose()) + std::to_string(shelf->OpensInventoryOnShow()) +
               std::to_string(shelf->IsNoWayOut()) + ", loaded " + level->GetScript().PopString().CStr();
    };
    // Every value sits at an end of its range and nothing is refused. For example, emc 9 is the
    // top of -1..9, desc_ind is the largest int and count is the largest float.
    EXPECT_EQ(RestoreRefusing("hostile/saves/level_values_at_bounds.xml"), std::vector<std::string>{});
    EXPECT_EQ(states(),
              "gems 2, vase 3 9 1 1 2147483647 1, shelf 111111, loaded count=3.4028234663853e+38;note=x;");

    const struct
    {
        const char* file;
        // The refused lines, in the order the restore logs them, one for each bad value.
        std::vector<std::string> refused;
    } cases[] = {
        {"hostile/saves/level_values_past_high.xml",
         {"\"level_data/count\" \"value\" is 3.5e+38, outside -3.40282e+38..3.40282e+38",
          "\"level_data/note\" \"type\" is 2, outside 0..1",
          "\"find_items_set/gems\" \"take_items\" is 3, outside 0..2",
          "\"objects/vase\" \"en\" is 4, outside 0..3", "\"objects/vase\" \"emc\" is 10, outside -1..9",
          "\"objects/vase\" \"v\" is 2, outside 0..1", "\"objects/vase\" \"md\" is 2, outside 0..1",
          "\"objects/vase\" \"desc_ind\" holds no number", "\"objects/vase\" \"adac\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"csl\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"can_s\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"en\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"can_cl\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"oip\" is 2, outside 0..1",
          "\"screens/shelf_cu\" \"nwo\" is 2, outside 0..1"}},
        {"hostile/saves/level_values_past_low.xml",
         {"\"level_data/count\" \"value\" is -3.5e+38, outside -3.40282e+38..3.40282e+38",
          "\"level_data/note\" \"type\" is -1, outside 0..1",
          "\"find_items_set/gems\" \"take_items\" is -1, outside 0..2",
          "\"objects/vase\" \"en\" is -1, outside 0..3", "\"objects/vase\" \"emc\" is -2, outside -1..9",
          "\"objects/vase\" \"v\" is -1, outside 0..1", "\"objects/vase\" \"md\" is -1, outside 0..1",
          "\"objects/vase\" \"desc_ind\" holds no number", "\"objects/vase\" \"adac\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"csl\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"can_s\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"en\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"can_cl\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"oip\" is -1, outside 0..1",
          "\"screens/shelf_cu\" \"nwo\" is -1, outside 0..1"}},
    };
    // The level is started again, and its state becomes the baseline that each refused save must
    // leave untouched.
    StartLevel(false);
    const std::string start = states();
    for (const auto& c : cases)
    {
        EXPECT_EQ(RestoreRefusing(c.file), c.refused) << c.file;
        // A save with any value out of range is refused as a whole: every bad value gets its own
        // line, and no value from the save is applied, not even the valid ones.
        EXPECT_EQ(states(), start);
    }
}

} // namespace
} // namespace KV50::Test
