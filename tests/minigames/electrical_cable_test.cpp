/*
 * Tests the 24-element cable grid on its own and then as a played puzzle. GCableSearchState is
 * driven directly: SetElement and TurnElement set each element's open connectors from its type and
 * quarter turns, and Repower spreads current from the entry, element 3, through connectors that
 * face each other. The blocked field and Reconnect take one element out of the current and put it
 * back, and GCableSearch finds the turns that bring current to a lamp. GMinigameElectricalCable is
 * then played through the test bed: clicks turn elements, and messages 1000, 1002 and 1001 move
 * the puzzle through its two stages. Hints, skips, saves and broken descriptions are checked
 * against the grid and its visuals.
 */
#include "game/minigames/electrical_cable.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_cable_scr";

using TConnectors = std::array<bool, 4>;

// The powered elements as "0,1,2,".
std::string Powered(const GCableSearchState& grid)
{
    std::string text;
    for (size_t k = 0; k < grid.elements.size(); ++k)
        if (grid.elements[k].powered) text += std::to_string(k) + ",";
    return text;
}

// The test bed's start grid: a corner, straights and T-pieces from the entry along row 0 and down
// column 0; everything else straight and level.
GCableSearchState StartGrid()
{
    // Types are 0 a T-piece, 1 a straight and 2 a corner, as the first test's table shows, and
    // turns count clockwise quarters. The grid is four wide: element k is in column k % 4 and row
    // k / 4.
    const int types[24] = {2, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    const int turns[24] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    GCableSearchState grid;
    grid.Init();
    for (int k = 0; k < 24; ++k)
        grid.SetElement(k, types[k], turns[k]);
    // Power is worked out once every element is set: elements 0 to 7 come out powered, and element
    // 4 is closed downward.
    grid.Repower();
    return grid;
}

// A clockwise quarter moves each opening one place along right, down, left, up, so the T-piece's
// closed side runs right, down, left, up for turns 0 to 3. Four turns equal none, and type 7, open
// on no side, still records its 90.
TEST(CableSearchState, EachTypeOpensItsConnectorsTurnedByItsQuarters)
{
    // Connectors in the order right, down, left, up.
    const struct
    {
        int type;
        int turns;
        TConnectors open;
        int rotation;
    } cases[] = {
        {0, 0, {false, true, true, true}, 0},     {0, 1, {true, false, true, true}, 90},
        {0, 2, {true, true, false, true}, 180},   {0, 3, {true, true, true, false}, 270},
        {1, 0, {true, false, true, false}, 0},    {1, 1, {false, true, false, true}, 90},
        {2, 0, {true, true, false, false}, 0},    {2, 1, {false, true, true, false}, 90},
        {2, 3, {true, false, false, true}, 270},  {2, 4, {true, true, false, false}, 0},
        {7, 1, {false, false, false, false}, 90},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " turns " << c.turns);
        GCableSearchState grid;
        grid.Init();
        grid.SetElement(5, c.type, c.turns);
        EXPECT_EQ(grid.elements[5].connectors, c.open);
        EXPECT_EQ(grid.elements[5].rotation, c.rotation);
        EXPECT_EQ(grid.elements[5].index, 5);
        // An anticlockwise quarter undoes a clockwise one.
        grid.TurnElement(5, 1);
        grid.TurnElement(5, 0);
        EXPECT_EQ(grid.elements[5].connectors, c.open);
        EXPECT_EQ(grid.elements[5].rotation, c.rotation);
    }
    GCableSearchState grid;
    grid.Init();
    grid.TurnElement(0, 0);
    EXPECT_EQ(grid.elements[0].rotation, 270) << "-90 wraps";
}

TEST(CableSearchState, PowerSpreadsFromTheEntryThroughFacingConnectors)
{
    // Current enters element 3 and runs left through straights 2 and 1 to corner 0, then down into
    // 4. At one quarter, 4 is open right, left and up, so it feeds 5 to 7 but not 8.
    GCableSearchState grid = StartGrid();
    EXPECT_EQ(Powered(grid), "0,1,2,3,4,5,6,7,") << "element 4 lets no current down yet";
    EXPECT_FALSE(grid.LampReached(0));

    // The entry's up closed: nothing at all is powered.
    GCableSearchState closed = StartGrid();
    // Anticlockwise from 0 moves the T-piece's closed side from right to up, the side current
    // enters by.
    closed.TurnElement(3, 0);
    closed.elements[3].powered = false;
    closed.Repower();
    EXPECT_FALSE(closed.elements[3].connectors[GCableElement::kUp]);
    EXPECT_EQ(Powered(closed), "");

    // Turning element 4 to pass current down lights column 0 and the rows 12 and 16 feed.
    grid.TurnElement(4, 1);
    grid.Repower();
    EXPECT_EQ(Powered(grid), "0,1,2,3,4,5,6,7,8,12,13,14,15,16,17,18,19,");
    EXPECT_FALSE(grid.LampReached(0)) << "element 12's left is closed";
    // Anticlockwise takes 12 to one quarter: its left opens onto lamp 0 and its down closes, so 16
    // to 19 lose current.
    grid.TurnElement(12, 0);
    grid.Repower();
    EXPECT_TRUE(grid.LampReached(0));
    EXPECT_FALSE(grid.LampReached(1));

    // A blocked element takes no current, nor does what only it feeds; Reconnect brings both back.
    grid.blocked = 4;
    grid.Repower();
    EXPECT_EQ(Powered(grid), "0,1,2,3,") << "row 1 took its current through element 4";
    // Reconnect clears blocked and repowers by itself; no Repower call comes before the check.
    grid.Reconnect(4);
    EXPECT_EQ(grid.blocked, -1);
    EXPECT_EQ(Powered(grid), "0,1,2,3,4,5,6,7,8,12,13,14,15,");
    // A blocked entry powers nothing.
    grid.blocked = 3;
    grid.elements[3].powered = false;
    grid.Repower();
    EXPECT_EQ(Powered(grid), "");
    grid.Reconnect(3);
    EXPECT_EQ(Powered(grid), "0,1,2,3,4,5,6,7,8,12,13,14,15,");
}

TEST(CableSearchState, TheSearchTurnsOnlyPoweredElementsAndStopsAtItsAttemptLimit)
{
    // Starting from StartGrid with lamp 0 as the aim, the search must find the same two turns that
    // ReachStageOne plays by hand.
    GCableSearch search(kHintSearchNodeCap, GCableSearchState::kAttemptLimit);
    search.Start(0, StartGrid());
    ASSERT_TRUE(search.Run());
    std::vector<GCableMove> path;
    search.BuildPath(path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].element, 4) << "element 8 takes no current before element 4 turns";
    EXPECT_EQ(path[1], (GCableMove{12, 0}));

    // No current can reach element 20: the search gives up after its attempts.
    GCableSearchState cut = StartGrid();
    // Type 7 has no openings. At 16 and 21 it closes both ways into element 20, from above and
    // from the right.
    cut.SetElement(16, 7, 0);
    cut.SetElement(21, 7, 0);
    cut.Repower();
    search.Start(1, cut);
    EXPECT_FALSE(search.Run());
    // The attempt count may pass the limit, but by fewer than kMoveCount.
    EXPECT_GE(search.GetAttempts(), GCableSearchState::kAttemptLimit);
    EXPECT_LT(search.GetAttempts(), GCableSearchState::kAttemptLimit + GCableSearchState::kMoveCount);
    path.clear();
    search.BuildPath(path);
    EXPECT_TRUE(path.empty());
}

class ElectricalCableTest : public TMinigameTestBed
{
protected:
    // The overrides replace descriptions or visual files by name before the level starts, and
    // message 1000 is sent once the screen opens. The cast assumes kScreen holds the cable puzzle.
    GMinigameElectricalCable* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameElectricalCable*>(OpenPuzzle(kScreen));
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    // The screen centre of element k: columns are 50 px apart from x 585 and rows from y 225, so
    // element 12 is at (585, 375).
    static TPoint At(int k) { return TPoint{585 + 50 * (k % 4), 225 + 50 * (k / 4)}; }
    // A turn of element k played to its end: left click clockwise, right click anticlockwise.
    void Turn(int k, bool left)
    {
        if (left)
            Click(At(k).x, At(k).y);
        else
            puzzle->OnRightButtonDown(At(k));
        // An ASSERT inside a void helper returns only from the helper; the failure is recorded and
        // the test goes on.
        ASSERT_TRUE(RunUntilIdle());
    }
    std::string StateOf(const std::string& name) const
    {
        const GVStateData* state =
            GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    std::string Lights() const
    {
        std::string text;
        // Visuals are numbered from 1 and grid indices from 0, so element_1 is element 0.
        for (int k = 0; k < 24; ++k)
            if (StateOf("element_" + std::to_string(k + 1)) == "on_light") text += std::to_string(k) + ",";
        return text;
    }
    // Element 4 clockwise and element 12 anticlockwise bring current to lamp 0, which moves the
    // puzzle to stage 1.
    void ReachStageOne()
    {
        Turn(4, true);
        Turn(12, false);
        ASSERT_EQ(puzzle->GetStage(), 1);
    }

    GMinigameElectricalCable* puzzle = nullptr;
};

TEST_F(ElectricalCableTest, ClicksTurnPoweredPiecesAndATurningPieceTakesNoCurrent)
{
    Open();
    EXPECT_EQ(Lights(), "0,1,2,3,4,5,6,7,");
    EXPECT_EQ(StateOf("maintenance_shines"), "aktive");

    // Element 8 is unpowered at the start, so clicking it plays the no-current sound and starts no
    // turn.
    Click(At(8).x, At(8).y);
    EXPECT_EQ(host.sounds, std::vector<std::string>{"elevator_puzzle_no_current"});
    EXPECT_FALSE(puzzle->IsTurning());
    Click(400, 290);
    EXPECT_FALSE(puzzle->IsTurning()) << "the card reader's area belongs to the screen";

    // The corner's turn sets blocked to 0 for as long as it lasts; blocked is back to -1 once
    // RunUntilIdle lets the animation end.
    Click(At(0).x, At(0).y);
    EXPECT_TRUE(puzzle->IsTurning());
    EXPECT_EQ(host.sounds.back(), "elevator_puzzle_current");
    EXPECT_EQ(puzzle->GetGrid().blocked, 0);
    EXPECT_EQ(Lights(), "1,2,3,") << "the turning corner and what it feeds go dark";
    Click(At(1).x, At(1).y);
    EXPECT_EQ(puzzle->GetGrid().elements[1].rotation, 0) << "a press during a turn is swallowed";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetGrid().blocked, -1);
    EXPECT_EQ(puzzle->GetGrid().elements[0].rotation, 90);
    EXPECT_EQ(Lights(), "1,2,3,") << "a corner turned away from row 0 takes no current";
    EXPECT_FLOAT_EQ(puzzle->GetElement(0)->angle, 90.0f);

    Move(At(2).x, At(2).y);
    EXPECT_EQ(host.cursor, 7);
    Move(At(0).x, At(0).y);
    EXPECT_EQ(host.cursor, 0) << "an unpowered piece is no target";
}

TEST_F(ElectricalCableTest, TheTwoStagesRunThroughMessagesOneThousandTwoAndOne)
{
    Open();
    ReachStageOne();
    EXPECT_EQ(ActionLog(), "cable stage;");
    EXPECT_EQ(StateOf("lamp_maintenance"), "aktive");
    EXPECT_EQ(StateOf("maintenance_shines"), "normal");
    EXPECT_TRUE(puzzle->IsTurning()) << "input waits for the level script";
    EXPECT_FALSE(puzzle->ShowHint());
    // Element 12 already stood at 90 after ReachStageOne, so 90 here shows the right press was
    // ignored.
    Turn(12, false);
    EXPECT_EQ(puzzle->GetGrid().elements[12].rotation, 90);

    // 1002 hands input back for stage 1. Lamp 1 then needs 12, 16 and 20 each turned anticlockwise
    // once.
    puzzle->OnMessage(1002);
    EXPECT_FALSE(puzzle->IsTurning());
    EXPECT_EQ(StateOf("operation_shines"), "aktive");
    EXPECT_EQ(StateOf("btn_reset"), "normal");
    Turn(12, false);
    Turn(16, false);
    Turn(20, false);
    EXPECT_EQ(StateOf("lamp_operation"), "aktive");
    EXPECT_TRUE(puzzle->IsFrozen());
    EXPECT_FALSE(puzzle->IsComplete()) << "the key card is still missing";
    EXPECT_FALSE(puzzle->OnMouseDown(At(20))) << "a frozen grid refuses presses";
    EXPECT_FALSE(puzzle->OnRightButtonDown(At(20)));
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(host.hintTexts, std::vector<std::string>{"hint_elictrical_use_card"});

    // 1001 brings the key card in. With the operation lamp lit, this completes the puzzle and logs
    // the stage action a second time.
    puzzle->OnMessage(1001);
    EXPECT_EQ(StateOf("key_card"), "aktive");
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(ActionLog(), "cable stage;cable stage;");
    EXPECT_EQ(puzzle->GetHintChain(), -1);
}

TEST_F(ElectricalCableTest, AHintPlaysTheSearchedTurnsAndTheMaintenanceLampEndsIt)
{
    Open();
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(host.sounds.empty()) << "hint turns are silent";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetStage(), 1);
    EXPECT_TRUE(puzzle->GetGrid().LampReached(0));
    EXPECT_EQ(puzzle->GetHintChain(), -1) << "the stage change ends the chain";
    puzzle->OnMessage(1002);
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 0) << "the second stage counts its skip dots afresh";
    // At most five hints, each played to its end; the loop itself may stop short of lamp 1, and
    // IsFrozen below is what checks that the lamp was reached.
    for (int hint = 0; hint < 5 && !puzzle->GetGrid().LampReached(1); ++hint)
    {
        ASSERT_TRUE(SendFirefly(puzzle));
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_TRUE(puzzle->IsFrozen());
    puzzle->OnMessage(1001);
    EXPECT_TRUE(puzzle->IsComplete());
}

TEST_F(ElectricalCableTest, ASkipInStageZeroEndsInStageOne)
{
    Open();
    for (int i = 0; i < 3; ++i)
    {
        int32_t x = 0;
        int32_t y = 0;
        puzzle->ShowSkipDot(x, y);
    }
    puzzle->Skip();
    EXPECT_EQ(puzzle->GetStage(), 1);
    EXPECT_FALSE(puzzle->IsComplete());
    EXPECT_EQ(StateOf("btn_skip"), "disabled");
    // After the skip, element 4 stands at 0, open down into 8, and element 12's visual stands at
    // 90.
    EXPECT_EQ(puzzle->GetGrid().elements[4].rotation, 0);
    EXPECT_FLOAT_EQ(puzzle->GetElement(12)->angle, 90.0f) << "the skip sets the angles too";
    EXPECT_EQ(ActionLog(), "cable stage;");

    // 1002 and 1001 enter stage 1 and bring the card in, but lamp 1 has not been reached, so only
    // the second skip completes the puzzle.
    puzzle->OnMessage(1002);
    puzzle->OnMessage(1001);
    EXPECT_FALSE(puzzle->IsComplete());
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete()) << "in stage 1 the skip completes once the card is in";
}

TEST_F(ElectricalCableTest, ASearchThatGivesUpShowsTheRestartHint)
{
    // As in the search test, type 7 at elements 16 and 21 leaves element 20 with no way to take
    // current, so the stage-1 search must give up.
    Open({{kScreen, R"(minigame_cable_scr = { class = "GMinigameElectricalCable",
             type_element = "2,1,1,0,0,1,1,1,0,1,1,1,0,1,1,1,7,1,1,1,0,7,1,1",
             start_rotate_element = "0,0,0,0,1,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,2,0,0,0",
             solved_rotate_element_main = "0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,0,0,2,0,0,0" },)"}});
    // Skip reaches stage 1 without any turns being played, and 1002 then lets hints run.
    puzzle->Skip();
    puzzle->OnMessage(1002);
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(host.hintTexts, std::vector<std::string>{"hint_elictrical_restart"});
    EXPECT_FALSE(puzzle->IsTurning());
    ASSERT_TRUE(SendFirefly(puzzle)) << "each hint searches afresh";
    EXPECT_EQ(host.hintTexts.size(), 2u);
}

TEST_F(ElectricalCableTest, TheGridRoundTripsThroughTheSave)
{
    Open();
    ReachStageOne();
    puzzle->OnMessage(1002);
    Turn(12, false);
    puzzle->OnMessage(1001);
    const GCableSearchState grid = puzzle->GetGrid();
    const std::string saved = SaveText();
    EXPECT_NE(saved.find("currentFaza=\"1\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("isActivateKeyCard=\"1\""), std::string::npos);
    EXPECT_NE(saved.find("cable=\"0,1,1,1,\""), std::string::npos) << "element 3, a T-piece at 0";

    // The puzzle is fetched again after each restore; the old pointer is not reused.
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameElectricalCable*>(Puzzle(kScreen));
    EXPECT_EQ(puzzle->GetStage(), 1);
    EXPECT_TRUE(puzzle->IsKeyCardActive());
    EXPECT_EQ(StateOf("key_card"), "aktive");
    EXPECT_EQ(puzzle->GetGrid().Key(), grid.Key());
    EXPECT_EQ(Powered(puzzle->GetGrid()), Powered(grid));

    // Current forged onto every element is worked out again from the openings: no lamp lights.
    std::string forged = saved;
    // Each voltage="0" becomes voltage="1". The next search starts at the replaced spot, which no
    // longer matches, so the loop ends once all have been replaced.
    for (size_t at = forged.find("voltage=\"0\""); at != std::string::npos;
         at = forged.find("voltage=\"0\"", at))
        forged.replace(at, 11, "voltage=\"1\"");
    RestoreOnFreshLevel(forged);
    puzzle = static_cast<GMinigameElectricalCable*>(Puzzle(kScreen));
    EXPECT_EQ(Powered(puzzle->GetGrid()), Powered(grid));
    EXPECT_FALSE(puzzle->GetGrid().LampReached(1));
    // The visuals' angles follow the saved rotations: 12 at 0 and 4 at 180, after the turns played
    // before the save.
    EXPECT_FLOAT_EQ(puzzle->GetElement(12)->angle, 0.0f);
    EXPECT_FLOAT_EQ(puzzle->GetElement(4)->angle, 180.0f);
    EXPECT_FALSE(puzzle->IsComplete());
    level->OpenScreen(puzzle);
    Tick();
    Turn(16, false);
    Turn(20, false);
    EXPECT_TRUE(puzzle->IsComplete()) << "with the card restored, the operation lamp completes it";
}

TEST_F(ElectricalCableTest, ARestoredGridThatCannotBeIsLoggedAndStartsAgain)
{
    // Each case writes one logicElement with a stage and a rotation, and sometimes a cable list. A
    // refused value is expected to give two lines, the refusal and then the screen's line; a
    // 45-degree turn gives the screen's line alone.
    const struct
    {
        const char* name;
        int stage;
        int rotation;
        const char* cable;
        const char* logged;
        const char* refused;
    } cases[] = {
        {"no such stage", 4, 0, nullptr, "a saved value is refused", "\"currentFaza\" is 4, outside 0..1"},
        {"a turn past three quarters", 1, 360, nullptr, "a saved value is refused",
         "\"logicNode/logicElement\" \"rotation\" is 360, outside 0..270"},
        {"openings with one missing", 1, 0, "1,1,,1,", "a saved value is refused",
         "\"cable\" holds no list of 4 numbers in 0..1"},
        {"a turn that is no quarter", 1, 45, nullptr, "element 0 stands at 45 degrees", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open();
        log.Clear();
        TiXmlElement element(kScreen);
        element.SetAttribute("minigame_start", 1);
        element.SetAttribute("currentFaza", c.stage);
        TiXmlElement logic("logicNode");
        TiXmlElement first("logicElement");
        first.SetAttribute("rotation", c.rotation);
        if (c.cable) first.SetAttribute("cable", c.cable);
        logic.InsertEndChild(first);
        element.InsertEndChild(logic);
        // LoadState still returns true: a bad save is logged and the puzzle starts again, rather
        // than the load failing.
        EXPECT_TRUE(puzzle->LoadState(&element));
        const std::vector<std::string> lines = Log();
        ASSERT_EQ(lines.size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
        EXPECT_NE(lines.back().find(kScreen), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        EXPECT_EQ(puzzle->GetStage(), 0);
        EXPECT_EQ(puzzle->GetGrid().Key(), StartGrid().Key());
        EXPECT_EQ(Lights(), "0,1,2,3,4,5,6,7,");
    }
}

// Each case breaks one thing the screen needs: a type list one short of 24, a renamed element
// visual, or a renamed rotate_cw state. ExpectScreenRefused checks that the screen fails with the
// given log text.
TEST_F(ElectricalCableTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"23 types",
         {{kScreen, R"(minigame_cable_scr = { class = "GMinigameElectricalCable",
             type_element = "2,1,1,0,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1",
             start_rotate_element = "0,0,0,0,1,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,2,0,0,0" },)"}},
         "\"type_element\" holds 23 values"},
        {"a piece missing",
         {{"cable.xml", ReplacedVisual(kScreen, "name=\"element_17\"", "name=\"piece_17\"")}},
         "\"element_17\" is missing"},
        {"a piece that cannot turn",
         {{"cable.xml", ReplacedVisual(kScreen, "<state name=\"rotate_cw\">", "<state name=\"turn_cw\">")}},
         "no state \"rotate_cw\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
}

} // namespace
} // namespace KV50::Test
