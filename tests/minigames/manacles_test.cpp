/*
 * Drives the manacles puzzle through the shared minigame test bed, using real pointer moves,
 * presses and releases on its two locks. Open starts the level and opens the screen, and by
 * default sends the start message and the message that makes the left lock active; after that,
 * Enter drags the active hairpin into one of its four zones. The checks cover the combination and
 * its reset, hints, skipping while accessories hold items, saved state with refused values, and a
 * screen description that lacks a hairpin.
 */
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/minigames/manacles.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"
#include "support/minigame_test_bed.h"
#include "ui/lua/lua_wrapper.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <memory>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_manacles_scr";

class ManaclesTest : public TMinigameTestBed
{
protected:
    // The puzzle shown, started and its left lock selected.
    GMinigameManacles* Open(const std::map<std::string, std::string>& overrides = {}, bool start = true)
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameManacles*>(OpenPuzzle(kScreen));
        if (puzzle && start)
        {
            // Message 1000 starts the puzzle and 1002 makes the left lock active; passing start as
            // false leaves the puzzle unstarted, for checks of what happens before the start.
            puzzle->OnMessage(1000);
            puzzle->OnMessage(1002);
        }
        return puzzle;
    }
    // The centre of the side's hairpin (position 0) or of its zone 1 .. 4.
    static TPoint At(int side, int position)
    {
        // The two hairpins sit 200 px apart at y 270, and each zone lies 70 px from its hairpin,
        // so zone 2 of the right lock is (690, 270).
        const int x = side == 0 ? 420 : 620;
        // The row index is the position: 0 is the hairpin itself, then 1 above it, 2 to the right,
        // 3 below and 4 to the left.
        const int offsets[5][2] = {{0, 0}, {0, -70}, {70, 0}, {0, 70}, {-70, 0}};
        return TPoint{x + offsets[position][0], 270 + offsets[position][1]};
    }
    // Presses the active hairpin, drags it to the position and lets go there.
    void Enter(int position)
    {
        const int side = puzzle->GetActive();
        const TPoint from = At(side, 0);
        const TPoint to = At(side, position);
        // The press happens where the pointer already is and the release happens at the target, so
        // the zone under the release decides the position.
        Move(from.x, from.y);
        Press(from.x, from.y);
        Move(to.x, to.y);
        Release(to.x, to.y);
    }
    std::string StateOf(const std::string& name) const
    {
        const GVStateData* state =
            GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    std::string Pins(int side) const
    {
        std::string text;
        for (const GVObject* pin : puzzle->GetPins(side))
        {
            const GVStateData* state = pin->GetStates().GetCurrentState();
            // A pin reads "-" when its current state is not "open" or when it has no state at all.
            text += state && state->GetName() == "open" ? "o" : "-";
        }
        return text;
    }
    int Count(const std::string& sound) const
    {
        return int(std::count(host.sounds.begin(), host.sounds.end(), sound));
    }
    // The accessory holds an item: it carries an action.
    void GiveItem(const char* accessory)
    {
        // The Lua table gives the factory an action and its type; the action logs "held" when it
        // runs.
        RunLevelLua("held_item = { action = function() Log('held') end, action_type = 1 }");
        std::unique_ptr<TLuaTable> table{level->GetScript().GetTable("held_item")};
        // SetAction receives the raw pointer released from the unique_ptr, which makes the action
        // the accessory's held item.
        Object(accessory)->SetAction(
            GGameClassFactory::Instance().CreateAction(table.get(), false).release());
    }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : Log())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    GMinigameManacles* puzzle = nullptr;
};

TEST_F(ManaclesTest, TheLeftCombinationOpensTheLeftLockAndHandsBackToTheScript)
{
    Open();
    EXPECT_EQ(host.tutorial, (std::vector<std::string>{"16,1,0"}));
    EXPECT_EQ(StateOf("hairspin_1"), "hp_center");
    EXPECT_EQ(StateOf("hairspin_2"), "normal");
    // The left lock's combination is the list of zones to enter, in order.
    EXPECT_EQ(puzzle->GetCombination(0), (std::vector<int32_t>{1, 2, 3}));

    // Dragging shows the zone under the pointer; outside the zones the hairpin keeps its position.
    Move(At(0, 0).x, At(0, 0).y);
    EXPECT_EQ(host.cursor, kCursorHand);
    Press(At(0, 0).x, At(0, 0).y);
    Move(At(0, 1).x, At(0, 1).y);
    EXPECT_EQ(StateOf("hairspin_1"), "hp_top");
    EXPECT_EQ(host.cursor, kCursorCarries);
    // (10, 10) is outside every zone, so the hairpin keeps position 1, the last zone it crossed.
    Move(10, 10);
    EXPECT_EQ(puzzle->GetHairpin(0)->position, 1);
    Release(At(0, 1).x, At(0, 1).y);
    // Releasing in the first zone of the combination opens the first pin.
    EXPECT_EQ(Pins(0), "o--");
    EXPECT_EQ(host.cursor, kCursorNormal);

    Enter(2);
    Enter(3);
    EXPECT_EQ(Pins(0), "ooo");
    EXPECT_TRUE(puzzle->IsLockOpen(0));
    EXPECT_EQ(Count("lockpick_correct"), 3);
    EXPECT_EQ(Count("hand_cuff_opens"), 1);
    EXPECT_EQ(StateOf("hairspin_1"), "disappear");
    EXPECT_FALSE(puzzle->GetHairpin(0)->visual->GetWorld().visible);
    // The screen's action runs once, when the left lock opens, even though the puzzle is not yet
    // complete.
    EXPECT_EQ(ActionLog(), "manacles step;");
    EXPECT_FALSE(puzzle->IsComplete());

    // An open lock takes no firefly and no press until the script selects the other one.
    EXPECT_FALSE(SendFirefly(puzzle));
    Enter(3);
    EXPECT_EQ(Count("hand_cuff_opens"), 1);
    EXPECT_EQ(ActionLog(), "manacles step;");

    // Message 1003 makes the right lock active, which asks for a second tutorial message and
    // centres that lock's hairpin.
    puzzle->OnMessage(1003);
    EXPECT_EQ(host.tutorial.size(), 2u);
    EXPECT_EQ(StateOf("hairspin_2"), "hp_center");
    Enter(4);
    Enter(2);
    // Here the right lock opens after two positions, and because the left lock is already open,
    // this completes the puzzle.
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Pins(1), "oo-");
    EXPECT_EQ(Count("hand_cuff_opens"), 3) << "the last check plays it for each open lock";
    EXPECT_EQ(ActionLog(), "manacles step;manacles step;");
}

TEST_F(ManaclesTest, AWrongPositionAfterTwoRightOnesRestartsTheLock)
{
    Open();
    Enter(1);
    Enter(2);
    EXPECT_EQ(Pins(0), "oo-");
    // Zone 4 is not the third entry of {1, 2, 3}, so every pin closes, the index drops to 0 and
    // the hairpin returns to the centre.
    Enter(4);
    EXPECT_EQ(Pins(0), "---");
    EXPECT_EQ(puzzle->GetIndex(0), 0);
    EXPECT_EQ(StateOf("hairspin_1"), "hp_center");
    EXPECT_EQ(Count("lockpick_incorrect"), 1);
    Enter(0);
    EXPECT_EQ(Count("lockpick_incorrect"), 2) << "the centre is a wrong position";
    Enter(1);
    Enter(2);
    Enter(3);
    EXPECT_TRUE(puzzle->IsLockOpen(0));
}

TEST_F(ManaclesTest, HintsOpenPinsAndNoneAfterTheLockOpened)
{
    Open();
    GiveItem("acc_lock_1");
    // The button starts disabled, so the later check shows that opening the lock enabled it again.
    puzzle->GetSkipButton()->SetEnabled(false);
    EXPECT_TRUE(SendFirefly(puzzle));
    // Each accepted firefly opens the next pin of the combination and moves the hairpin into that
    // pin's zone; after two, that is zone 2, shown as hp_right.
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(Pins(0), "oo-");
    EXPECT_EQ(StateOf("hairspin_1"), "hp_right");
    EXPECT_TRUE(puzzle->ShowHint());
    EXPECT_EQ(Pins(0), "ooo");
    EXPECT_EQ(Count("plate_puzzle_correct"), 3);
    EXPECT_TRUE(puzzle->IsLockOpen(0));
    EXPECT_EQ(puzzle->GetHairpin(0)->position, -1);
    EXPECT_TRUE(puzzle->GetSkipButton()->IsEnabled()) << "an accessory holds an item";
    EXPECT_FALSE(puzzle->ShowHint());
    EXPECT_EQ(Count("hand_cuff_opens"), 1);
    EXPECT_EQ(ActionLog(), "manacles step;") << "the action ran once";
}

TEST_F(ManaclesTest, SkipWorksOnTheLevelAndKeepsItsButtonWhenItStopsEarly)
{
    // Each case sets which accessories hold items, whether acc_lock_1 is deleted, whether the
    // script keeps MGManaclesPrepareSkip, and whether Skip should complete the puzzle.
    const struct
    {
        const char* name;
        std::vector<const char*> holders;
        bool deleteFirst;
        bool withGlobal;
        bool completes;
    } cases[] = {
        {"no accessory holds an item", {}, false, true, true},
        {"one holds an item", {"acc_lock_2"}, false, true, true},
        {"both hold items", {"acc_lock_1", "acc_lock_2"}, false, true, false},
        {"an accessory missing", {}, true, true, false},
        {"the script lacks the preparation", {}, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The override sets the global to nil, so the skip finds no preparation function and logs
        // that it is missing.
        Open(c.withGlobal ? std::map<std::string, std::string>{}
                          : std::map<std::string, std::string>{{"level_lua", "MGManaclesPrepareSkip = nil"}});
        for (const char* holder : c.holders)
            GiveItem(holder);
        if (c.deleteFirst) level->DeleteObject(Object("acc_lock_1"));
        // With the right brace hidden, the skip animates manacles_2 open and leaves manacles_1
        // alone, as the checks below show.
        GVObject::SetVisible(Object("br_manacles_right")->GetRootVisual(), false);
        // The inventory holds the hairpin so the skip has an item to remove; the removed list and
        // the log are cleared so only this skip's effects are counted.
        host.inventory = {"hairspin"};
        host.removed.clear();
        log.Clear();
        // The button is enabled before each skip, so its state afterwards tells whether the skip
        // stopped early.
        puzzle->GetSkipButton()->SetEnabled(true);
        puzzle->Skip();
        EXPECT_EQ(puzzle->IsComplete(), c.completes);
        EXPECT_EQ(puzzle->GetSkipButton()->IsEnabled(), !c.completes);
        if (!c.completes) continue;
        EXPECT_EQ(Pins(0) + Pins(1), "oooooo");
        EXPECT_FALSE(puzzle->GetHairpin(0)->visual->GetWorld().visible);
        EXPECT_FALSE(puzzle->GetHairpin(1)->visual->GetWorld().visible);
        const GVStateData* opening = Object("manacles_2")->GetRootVisual()->GetStates().GetCurrentState();
        EXPECT_EQ(opening ? opening->GetName() : str(), str("opening"));
        EXPECT_EQ(Object("manacles_2")->GetStartState(), str("open"));
        EXPECT_EQ(Object("manacles_1")->GetStartState(), str()) << "its brace is still shown";
        EXPECT_EQ(host.removed, (std::vector<std::string>{"hairspin"}));
        // "prepare skip;" appears only when the script has the preparation function, and "manacles
        // step;" only when no accessory held an item.
        EXPECT_EQ(ActionLog(), std::string(c.withGlobal ? "prepare skip;" : "") +
                                   (c.holders.empty() ? "manacles step;" : ""))
            << "a held item takes the screen's action away";
        EXPECT_EQ(LogHas("no function \"MGManaclesPrepareSkip\""), !c.withGlobal);
        for (const char* holder : c.holders)
            EXPECT_EQ(Object(holder)->GetAction(), nullptr) << "the accessory let go of its item";
    }

    // Before the start, an item held by the second accessory starts the puzzle first.
    Open({}, false);
    GiveItem("acc_lock_2");
    // On an unstarted puzzle whose second accessory holds an item, Skip first starts the puzzle
    // and then completes it.
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsStarted());
    EXPECT_TRUE(puzzle->IsComplete());
}

TEST_F(ManaclesTest, TheSaveKeepsTheLocksAndADamagedOneClosesThem)
{
    Open();
    Enter(1);
    Enter(2);
    const std::string saved = SaveText();
    EXPECT_NE(saved.find("countOpenControlLeft=\"2\""), std::string::npos);
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameManacles*>(Puzzle(kScreen));
    ASSERT_TRUE(puzzle->IsStarted());
    EXPECT_EQ(puzzle->GetIndex(0), 2);
    EXPECT_EQ(Pins(0), "oo-");
    // The hairpin stays in the zone of the last correct entry, zone 2.
    EXPECT_EQ(puzzle->GetHairpin(0)->position, 2);
    OpenPuzzle(kScreen);
    Enter(3);
    EXPECT_TRUE(puzzle->IsLockOpen(0));

    // Each case adds attributes to a gameNode that already claims the left lock is open with three
    // pins. The first four cases hold a value outside its range, and the last holds an index that
    // does not fit an open lock. logged is the final message; refused is the earlier line, or null
    // when no value is refused.
    const struct
    {
        const char* game;
        const char* logged;
        const char* refused;
    } cases[] = {
        {R"(index="7")", "a saved value is refused", "\"gameNode\" \"index\" is 7, outside 0..1"},
        {R"(indexL="3")", "a saved value is refused", "\"indexL\" is 3, outside 0..2"},
        {R"(indexR="-1")", "a saved value is refused", "\"indexR\" is -1, outside 0..1"},
        {R"(indexL="2" coutnOpenControlRight="4")", "a saved value is refused",
         "\"coutnOpenControlRight\" is 4, outside 0..3"},
        {R"(indexL="1")", "the left lock is open at pin 1", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.game);
        log.Clear();
        TiXmlDocument document;
        document.Parse((std::string("<s minigame_start=\"1\"><gameNode isOpenLeftLock=\"1\" "
                                    "countOpenControlLeft=\"3\" ") +
                        c.game + "/></s>")
                           .c_str());
        // LoadState returns true in every case and falls back to both locks closed, the left lock
        // active and its hairpin visible.
        EXPECT_TRUE(puzzle->LoadState(document.RootElement()));
        ASSERT_EQ(Log().size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(Log()[0].find(c.refused), std::string::npos) << Log()[0];
        EXPECT_NE(Log().back().find(c.logged), std::string::npos) << Log().back();
        EXPECT_FALSE(puzzle->IsLockOpen(0));
        EXPECT_EQ(Pins(0) + Pins(1), "------");
        EXPECT_EQ(puzzle->GetActive(), 0);
        EXPECT_TRUE(puzzle->GetHairpin(0)->visual->GetWorld().visible);
    }
    // More open pins than the lock has.
    log.Clear();
    TiXmlDocument many;
    // Four is more than the three pins the left lock has, so the value is refused and no pin
    // opens; the next load, with three, opens them all.
    many.Parse(R"(<s minigame_start="1"><gameNode countOpenControlLeft="4"/></s>)");
    EXPECT_TRUE(puzzle->LoadState(many.RootElement()));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_NE(Log()[0].find("\"countOpenControlLeft\" is 4, outside 0..3"), std::string::npos) << Log()[0];
    EXPECT_EQ(Pins(0), "---");
    TiXmlDocument all;
    all.Parse(R"(<s minigame_start="1"><gameNode countOpenControlLeft="3"/></s>)");
    EXPECT_TRUE(puzzle->LoadState(all.RootElement()));
    EXPECT_EQ(Pins(0), "ooo") << "as many as the lock has";
}

TEST_F(ManaclesTest, ADescriptionWithoutItsHairpinsFailsTheScreen)
{
    ExpectScreenRefused(kScreen,
                        {{"manacles.xml", ReplacedVisual(kScreen, "name=\"hairspin_2\"", "name=\"pin_2\"")}},
                        "the hairpin \"hairspin_2\" is missing");
    // This description names only the class, so the puzzle has no combinations; a release then
    // opens no pin and plays no sound, and no hint is offered.
    Open({{kScreen, R"(minigame_manacles_scr = { class = "GMinigameManacles" },)"}});
    ASSERT_NE(puzzle, nullptr) << "the combinations are optional";
    Enter(1);
    EXPECT_EQ(Pins(0), "---");
    EXPECT_TRUE(host.sounds.empty()) << "an empty combination judges no release";
    EXPECT_FALSE(puzzle->ShowHint());
}

} // namespace
} // namespace KV50::Test
