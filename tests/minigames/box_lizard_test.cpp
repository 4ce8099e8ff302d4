/*
 * Drives the box-lizard close-up through the minigame test bed. Boxes named lizard0 to lizard6
 * turn about rotation nodes: a left click turns one way by 120 degrees and a right click turns
 * back. Each finished turn is added to an action list, and hints replay that list backwards. The
 * fixture opens the screen, sends it message 1000 and finds boxes by name. Turn presses a box and
 * runs until the puzzle is idle. The tests cover refusals, snapping, saves and closes during a
 * turn, seeded shuffles, and damaged states or descriptions.
 */
#include "game/minigames/box_lizard.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_box_lizard_scr";

class BoxLizardTest : public TMinigameTestBed
{
protected:
    GMinigameBoxLizard* Open(const std::map<std::string, std::string>& overrides = {})
    {
        // Each call starts a new level with the given script overrides, so a second Open in a test
        // discards the first puzzle's state.
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameBoxLizard*>(OpenPuzzle(kScreen));
        // Message 1000 is sent only once the screen exists; the shuffle test seeds the random
        // source just before sending it, so this is where any shuffle happens.
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    GBoxLizard* Box(int n) const { return puzzle->FindBox(("lizard" + std::to_string(n)).c_str()); }
    // The press point of the box where it stands now.
    TPoint At(int n) const
    {
        const TVec2 position = Box(n)->Position();
        // Positions are offsets from the point (512,384); box 1 at (60,35), for example, is
        // pressed at (572,419).
        return TPoint{512 + int(position.x), 384 + int(position.y)};
    }
    // A turn played to its end: left click +120, right click -120.
    void Turn(int n, bool left)
    {
        const TPoint at = At(n);
        if (left)
            Click(at.x, at.y);
        else
            puzzle->OnRightButtonDown(at);
        // An ASSERT inside a void helper returns only from the helper, but the failure still fails
        // the test.
        ASSERT_TRUE(RunUntilIdle());
    }
    // Each action is written as box:node:direction with a trailing comma, so an empty list gives
    // an empty string.
    std::string Actions() const
    {
        std::string text;
        for (const auto& action : puzzle->GetActions())
            text += std::string(action.box.CStr()) + ":" + std::to_string(action.node) + ":" +
                    std::to_string(action.direction) + ",";
        return text;
    }
    void ExpectAt(int n, float x, float y, int angle)
    {
        EXPECT_FLOAT_EQ(Box(n)->Position().x, x) << n;
        EXPECT_FLOAT_EQ(Box(n)->Position().y, y) << n;
        EXPECT_EQ(Box(n)->angle, angle) << n;
    }

    GMinigameBoxLizard* puzzle = nullptr;
};

TEST_F(BoxLizardTest, ALeftAndARightClickAboutOneNodeUndoEachOther)
{
    Open();
    EXPECT_EQ(Actions(), "") << "without a shuffle the boxes start home";
    Turn(1, true);
    // One left turn of box 1 about node 2 takes it from (60,35) at 0 degrees to (60,104) at 120
    // degrees.
    ExpectAt(1, 60.0f, 104.0f, 120);
    EXPECT_EQ(Actions(), "lizard1:2:1,") << "the first turn records one entry";
    EXPECT_EQ(host.sounds, std::vector<std::string>{"library_box_puzzle_move"});
    EXPECT_FALSE(puzzle->IsComplete());
    // The node the box is based on changes with the turn, to 4 here.
    EXPECT_EQ(Box(1)->baseNodeIndex, 4);

    Turn(1, false);
    // The reverse turn removes the matching last entry rather than adding an opposite one, which
    // is how the list returns to empty and the puzzle counts as solved.
    EXPECT_EQ(Actions(), "") << "the turn back removes the entry it undid";
    ExpectAt(1, 60.0f, 35.0f, 0);
    EXPECT_TRUE(puzzle->IsComplete()) << "every box is home again";
    EXPECT_EQ(ActionLog(), "lizard solved;");
}

TEST_F(BoxLizardTest, ABoxWithoutAFreeTurnRefusesAndInputWaitsForATurn)
{
    Open();
    Turn(0, true);
    // Box 0 is refused with a sound, and nothing is recorded for it.
    EXPECT_EQ(host.sounds, std::vector<std::string>{"gecko_not_possible"})
        << "the middle box touches on all sides";
    EXPECT_EQ(Actions(), "");
    // The click on box 1 is not run to idle, so its turn is still under way while box 3 is
    // pressed.
    Click(At(1).x, At(1).y);
    EXPECT_FALSE(puzzle->CanTurn());
    Click(At(3).x, At(3).y);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Actions(), "lizard1:2:1,") << "a press during a turn does nothing";
    // Box 3 is still at its start, which shows that the press made during the turn was dropped.
    ExpectAt(3, -60.0f, 35.0f, 0);

    // With max_distance 100 and these nodes, no turn of box 1 stays within reach, so the click
    // that works under the default script is refused.
    Open({{kScreen, R"(minigame_box_lizard_scr = { class = "GMinigameBoxLizard", max_distance = 100,
             rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" } },)"}});
    Turn(1, true);
    EXPECT_EQ(host.sounds.back(), "gecko_not_possible") << "every turn would leave the reach of 100";
}

TEST_F(BoxLizardTest, AHintPlaysUpToThreeRecordedTurnsBackwards)
{
    Open();
    // Four recorded turns. The hint undoes the last three (2, 5 and 3) and leaves lizard1's entry,
    // so GetHintSteps reads 0 once it ends. A second hint undoes the last entry and solves the
    // puzzle.
    for (int n : {1, 3, 5, 2})
        Turn(n, true);
    ASSERT_EQ(puzzle->GetActions().size(), 4u) << Actions();
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsHintRunning());
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Actions(), "lizard1:2:1,");
    EXPECT_EQ(puzzle->GetHintSteps(), 0);
    EXPECT_FALSE(puzzle->IsHintRunning());
    ExpectAt(2, 0.0f, 69.0f, 0);
    ExpectAt(5, 0.0f, -69.0f, 0);
    ASSERT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(puzzle->IsComplete());
    // Once the list is empty and the puzzle complete, the step count reads -1 and ShowHint offers
    // nothing.
    EXPECT_EQ(puzzle->GetHintSteps(), -1);
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(BoxLizardTest, AHintWithoutARecordedTurnLeavesNoHintRunning)
{
    Open();
    // With nothing recorded, SendFirefly reports false and leaves no hint pending to take back the
    // player's next turn.
    EXPECT_FALSE(SendFirefly(puzzle));
    EXPECT_FALSE(puzzle->IsHintRunning());
    Turn(1, true);
    EXPECT_EQ(Actions(), "lizard1:2:1,") << "the player's turn is not taken back";
    ExpectAt(1, 60.0f, 104.0f, 120);
    ASSERT_TRUE(SendFirefly(puzzle)) << "and the next hint plays";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(puzzle->IsComplete());

    // A recorded turn whose node the box does not have starts no turn either.
    Open();
    // A hand-built state records a turn of lizard1 about node 9, a node that box does not have;
    // the hint refuses to play it, while box 3 still turns normally to (-120,0).
    TiXmlElement element(kScreen);
    element.SetAttribute("minigame_start", 1);
    TiXmlElement list("action_list");
    TiXmlElement action("action");
    action.SetAttribute("box_name", "lizard1");
    action.SetAttribute("rotate_direction", 1);
    action.SetAttribute("rotation_node", 9);
    list.InsertEndChild(action);
    element.InsertEndChild(list);
    puzzle->LoadState(&element);
    EXPECT_FALSE(SendFirefly(puzzle));
    EXPECT_FALSE(puzzle->IsHintRunning());
    Turn(3, true);
    ExpectAt(3, -120.0f, 0.0f, 120);
}

TEST_F(BoxLizardTest, ATurnedBoxSnapsToTheNearestPositionWithinNineteen)
{
    Open();
    const struct
    {
        TVec2 point;
        TVec2 snapped;
    } cases[] = {
        {{5.0f, 5.0f}, {0.0f, 0.0f}},       {{19.0f, 0.0f}, {0.0f, 0.0f}},
        {{19.9f, 0.0f}, {0.0f, 0.0f}},      {{20.0f, 0.0f}, {20.0f, 0.0f}},
        {{60.0f, 100.0f}, {60.0f, 104.0f}}, {{200.0f, 200.0f}, {200.0f, 200.0f}},
    };
    for (const auto& c : cases)
    {
        const TVec2 snapped = puzzle->Snap(c.point);
        EXPECT_FLOAT_EQ(snapped.x, c.snapped.x) << c.point.x << "," << c.point.y;
        EXPECT_FLOAT_EQ(snapped.y, c.snapped.y) << c.point.x << "," << c.point.y;
    }
    // Without snap points a turn ends where the node geometry puts it.
    Open({{kScreen, R"(minigame_box_lizard_scr = { class = "GMinigameBoxLizard", max_distance = 150,
             rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" } },)"}});
    Turn(1, true);
    EXPECT_NEAR(Box(1)->Position().x, 60.0f, 1.0f);
    EXPECT_NEAR(Box(1)->Position().y, 104.6f, 1.0f);
    EXPECT_NE(Box(1)->Position().y, 104.0f);
}

TEST_F(BoxLizardTest, ASaveDuringATurnKeepsWhereTheTurnStarted)
{
    Open();
    Click(At(1).x, At(1).y);
    // Three 16 ms frames leave the turn unfinished; the save must hold the start position (60,35),
    // angle 0 and base node 4, together with the action already recorded.
    RunFrames(3, 16);
    ASSERT_FALSE(Box(1)->idle);
    const std::string saved = SaveText();
    EXPECT_NE(
        saved.find("rotate=\"0\" position=\"60.000000,35.000000\" base_node_index=\"4\" name=\"lizard1\""),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("box_name=\"lizard1\" rotate_direction=\"1\" rotation_node=\"2\""),
              std::string::npos);

    // After the restore the box is back at the turn's start, and the action stays recorded.
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameBoxLizard*>(Puzzle(kScreen));
    ExpectAt(1, 60.0f, 35.0f, 0);
    EXPECT_EQ(Actions(), "lizard1:2:1,");
}

// Closed while a turn or a hint's turns are under way, the close-up ends them at once: opened again it
// shows, and a game saved meanwhile keeps, where they end.
TEST_F(BoxLizardTest, TurnsUnderWayWhenTheCloseUpClosesEndAtOnceAndTheSaveKeepsTheirEnd)
{
    Open();
    Click(At(1).x, At(1).y);
    RunFrames(3, 16);
    ASSERT_FALSE(Box(1)->idle);
    // Closing the screen finishes the turn at once, so the box is idle at the turn's end and the
    // save taken afterwards keeps that end.
    level->CloseScreen(puzzle);
    EXPECT_TRUE(Box(1)->idle);
    ExpectAt(1, 60.0f, 104.0f, 120);
    RestoreOnFreshLevel(SaveText());
    puzzle = static_cast<GMinigameBoxLizard*>(Puzzle(kScreen));
    ExpectAt(1, 60.0f, 104.0f, 120);

    Open();
    for (int n : {1, 3, 5, 2})
        Turn(n, true);
    ASSERT_TRUE(SendFirefly(puzzle));
    // The hint is only three frames in when the screen closes, yet all three undo turns are
    // applied.
    RunFrames(3, 16);
    level->CloseScreen(puzzle);
    EXPECT_FALSE(puzzle->IsHintRunning());
    EXPECT_EQ(Actions(), "lizard1:2:1,") << "the hint's three turns back";
    RestoreOnFreshLevel(SaveText());
    puzzle = static_cast<GMinigameBoxLizard*>(Puzzle(kScreen));
    EXPECT_EQ(Actions(), "lizard1:2:1,");
    ExpectAt(2, 0.0f, 69.0f, 0);
    ExpectAt(5, 0.0f, -69.0f, 0);
}

TEST_F(BoxLizardTest, TheShuffledGameRoundTripsThroughTheSave)
{
    const std::string shuffled =
        R"(minigame_box_lizard_scr = { class = "GMinigameBoxLizard", shuffle_deep = 4,
         max_distance = 150, rotation_nodes = { "40,0", "20,35", "-20,35", "-40,0", "-20,-35", "20,-35" } },)";
    StartPuzzleLevel({{kScreen, shuffled}});
    puzzle = static_cast<GMinigameBoxLizard*>(OpenPuzzle(kScreen));
    // Seeding after the screen opens but before message 1000 makes the shuffle repeatable.
    SeedRandom(400211);
    puzzle->OnMessage(1000);
    // Box 0 never moves during the shuffle, while at least one of boxes 1 to 6 must leave home.
    ExpectAt(0, 0.0f, 0.0f, 0);
    bool moved = false;
    for (int n = 1; n < 7; ++n)
        moved = moved || !Box(n)->InPlace();
    EXPECT_TRUE(moved);
    EXPECT_FALSE(puzzle->GetActions().empty());
    EXPECT_TRUE(host.sounds.empty()) << "the shuffle is silent";
    std::vector<std::pair<TVec2, int>> boxes;
    for (int n = 0; n < 7; ++n)
        boxes.emplace_back(Box(n)->Position(), Box(n)->angle);
    const std::string actions = Actions();

    RestoreOnFreshLevel(SaveText());
    puzzle = static_cast<GMinigameBoxLizard*>(Puzzle(kScreen));
    for (int n = 0; n < 7; ++n)
        ExpectAt(n, boxes[size_t(n)].first.x, boxes[size_t(n)].first.y, boxes[size_t(n)].second);
    EXPECT_EQ(Actions(), actions);

    // Reset: home first, then the same number of shuffle steps afresh.
    level->OpenScreen(puzzle);
    Tick();
    puzzle->Reset();
    EXPECT_FALSE(puzzle->GetActions().empty());
    ExpectAt(0, 0.0f, 0.0f, 0);
}

TEST_F(BoxLizardTest, ARestoredBoxAtAnAngleThatCannotBeIsLoggedAndThePuzzleStartsAgain)
{
    Open();
    // The log is cleared so that only the lines from LoadState are counted.
    log.Clear();
    TiXmlElement element(kScreen);
    element.SetAttribute("minigame_start", 1);
    TiXmlElement box("box_lizard");
    box.SetAttribute("name", "lizard2");
    box.SetAttribute("position", "10,10");
    box.SetAttribute("rotate", 45);
    element.InsertEndChild(box);
    TiXmlElement unknown("box_lizard");
    unknown.SetAttribute("name", "lizard9");
    element.InsertEndChild(unknown);
    // LoadState still returns true. The unknown box is logged first, then the impossible angle,
    // naming the screen, and the puzzle restarts from home with input open.
    EXPECT_TRUE(puzzle->LoadState(&element));
    const std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"lizard9\" does not exist"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"lizard2\" stands at 45 degrees"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(kScreen), std::string::npos);
    ExpectAt(2, 0.0f, 69.0f, 0);
    EXPECT_TRUE(puzzle->CanTurn());
}

TEST_F(BoxLizardTest, ADescriptionWithFewerThanSevenBoxesFailsTheScreen)
{
    // Renaming lizard6, or the rotate_ccw state, makes the screen refuse to open, with the given
    // text in the log.
    ExpectScreenRefused(
        kScreen, {{"box_lizard.xml", ReplacedVisual(kScreen, "name=\"lizard6\"", "name=\"lizard_6\"")}},
        "\"lizard6\" is missing");
    ExpectScreenRefused(
        kScreen,
        {{"box_lizard.xml", ReplacedVisual(kScreen, "<state name=\"rotate_ccw\">", "<state name=\"ccw\">")}},
        "\"lizard0\" has no state \"rotate_ccw\"");
}

} // namespace
} // namespace KV50::Test
