/*
 * Drives the knight puzzle through the minigame test bed with real pointer events. The tests cover
 * a full play and its sounds, refused clicks and hover, firefly hints, save and restore both
 * mid-game and complete, reset and skip, damaged saves and broken screen descriptions. The fixture
 * opens the screen, starts the game and keeps the puzzle pointer that every helper reads, so a
 * test that restores onto a fresh level must fetch the pointer again. A move is a hover, press and
 * release on a button indicator, and RunUntilIdle lets the move animation end before cells and
 * visual states are checked.
 */
#include "game/minigames/chess_knight.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace KV50::Test
{
namespace
{

// Both the screen's name in the level and the tag of the save element built by hand in the
// damaged-save test.
constexpr const char* kScreen = "minigame_chessknight_scr";

class ChessKnightTest : public TMinigameTestBed
{
protected:
    // Starts a level with the given file overrides, opens the screen and sends message 1000 to
    // start the game. The message goes out only when a puzzle came back, so a refused screen just
    // returns null.
    GMinigameChessknight* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameChessknight*>(OpenPuzzle(kScreen));
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    // Hovers the button's first or second indicator and clicks it.
    void PlayButton(int button, int indicator)
    {
        // Indicator 1 sits at x 757 and any other at 787; buttons stand 45 pixels apart from y
        // 204, so button 4 is clicked at y 339.
        const int x = indicator == 1 ? 757 : 787;
        const int y = 204 + 45 * (button - 1);
        // The hover has to come first: a later test shows that a press with no indicator hovered
        // moves nothing.
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    std::string StateOf(const std::string& name) const
    {
        // The named child must exist, because its pointer is used without a check; a child with no
        // current state reads as "-".
        const GVStateData* state =
            GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    std::string Indicators() const
    {
        std::string text;
        // Joins the four indicator states in target order, e.g. "green,red,normal,normal" once
        // target 1 is reached: reached targets are green and the current one is red.
        for (int i = 1; i <= 4; ++i)
            text += (i > 1 ? "," : "") + StateOf("indicator" + std::to_string(i));
        return text;
    }
    GKnightCell Cell() const { return puzzle->GetKnight()->cell; }
    void ExpectKnightVisualOnCell()
    {
        const GVObject* visual = puzzle->GetKnight()->visual;
        // The knight's visual stands 39 pixels per cell from a fixed offset, so at cell (2, 1) it
        // sits at x -88 and y -129.
        EXPECT_FLOAT_EQ(visual->GetLocal().delta_x, 39.0f * float(Cell().x) - 166.0f);
        EXPECT_FLOAT_EQ(visual->GetLocal().delta_y, 39.0f * float(Cell().y) - 168.0f);
    }

    // Set by Open, and set again by hand after a restore, because the fresh level holds a new
    // puzzle.
    GMinigameChessknight* puzzle = nullptr;
};

TEST_F(ChessKnightTest, AFullPlayReachesTheFourTargetsInOrder)
{
    Open();
    // At the start only target 1 is red. Indicator 2 stands on target 2's column 4 and indicator 4
    // on target 4's row 5, at the knight's 39-pixel pitch but with their own offsets.
    EXPECT_EQ(Indicators(), "red,normal,normal,normal");
    EXPECT_FLOAT_EQ(GVObject::FindChild(puzzle->GetRootVisual(), "indicator2")->GetLocal().delta_x,
                    39.0f * 4 - 169.0f);
    EXPECT_FLOAT_EQ(GVObject::FindChild(puzzle->GetRootVisual(), "indicator4")->GetLocal().delta_y,
                    39.0f * 5 - 174.0f);
    // Each row gives the button to play, the cell the knight must end on, and the indicators and
    // water/key step that follow. Three button-4 moves each add (2, 1), taking the knight from (0,
    // 0) to (6, 3); button 1 then adds (1, 2) to reach (7, 5).
    const struct
    {
        int button;
        GKnightCell cell;
        const char* indicators;
        const char* step;
    } moves[] = {
        {4, {2, 1}, "green,red,normal,normal", "step_1"},
        {4, {4, 2}, "green,green,red,normal", "step_2"},
        {4, {6, 3}, "green,green,green,red", "step_3"},
        {1, {7, 5}, "green,green,green,green", "step_4"},
    };
    for (const auto& move : moves)
    {
        host.sounds.clear();
        PlayButton(move.button, 1);
        // Every accepted move plays exactly one sound and enters the moving input state at once,
        // before any frame runs.
        EXPECT_EQ(host.sounds, std::vector<std::string>{"chess_board_piece"});
        EXPECT_EQ(puzzle->GetInputState(), GMinigameChessknight::kInputMoving);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Cell(), move.cell);
        ExpectKnightVisualOnCell();
        EXPECT_EQ(Indicators(), move.indicators);
        // Reaching target n sets both the water and the key to step_n.
        EXPECT_EQ(StateOf("water"), move.step);
        EXPECT_EQ(StateOf("hall_door_key"), move.step);
    }
    // The fourth target completes the puzzle: the cover opens, the key sound plays last, one
    // action is logged and no hint is left.
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(StateOf("cover"), "activate");
    EXPECT_EQ(host.sounds.back(), "chess_board_key");
    EXPECT_EQ(ActionLog(), "knight solved;");
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(ChessKnightTest, ClicksThatPlayNoMoveLeaveTheKnightWhereItIs)
{
    Open();
    host.sounds.clear();
    // A refused move still answers with its own sound and leaves input idle.
    PlayButton(1, 2);
    EXPECT_EQ(host.sounds, std::vector<std::string>{"slide_puzzle_nomove"})
        << "(0,0) up by two is off the board";
    EXPECT_EQ(puzzle->GetInputState(), GMinigameChessknight::kInputIdle);
    EXPECT_EQ(Cell(), (GKnightCell{0, 0}));

    host.sounds.clear();
    // Moving the pointer away first clears any hover, so the press on button 1 finds no active
    // indicator, yet the button still shows pressed.
    Move(10, 10);
    Press(780, 190);
    EXPECT_TRUE(host.sounds.empty()) << "no indicator active: nothing moves";
    EXPECT_EQ(StateOf("button1"), "pressed");
    EXPECT_EQ(puzzle->GetInputState(), GMinigameChessknight::kInputIdle);
    EXPECT_EQ(Cell(), (GKnightCell{0, 0}));

    // Hovering an indicator lights it and sets cursor 7; leaving it restores the normal state and
    // cursor 0.
    Move(757, 204);
    EXPECT_EQ(StateOf("button1_ind1"), "active");
    EXPECT_EQ(host.cursor, 7);
    Move(10, 10);
    EXPECT_EQ(StateOf("button1_ind1"), "normal");
    EXPECT_EQ(host.cursor, 0);

    // Button 1's first indicator from (0, 0) lands on (1, 2). The cell changes at once, before the
    // animation plays, so the checks below run while the knight is still moving.
    PlayButton(1, 1);
    EXPECT_EQ(Cell(), (GKnightCell{1, 2}));
    // Calls OnMouseDown directly to see its return value; x 757 and y 249 is button 2's first
    // indicator.
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{757, 249})) << "refused while the knight moves";
    Move(787, 204);
    EXPECT_EQ(StateOf("button1_ind2"), "normal") << "no hover while the knight moves";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Cell(), (GKnightCell{1, 2}));
}

TEST_F(ChessKnightTest, AHintPlaysThreeMovesAcrossTargetsAndStopsAtCompletion)
{
    Open();
    // The first firefly plays three silent moves, each adding (2, 1), through targets 1 to 3. The
    // first move starts at once, with the knight in its down_s_right state and button 4 pressed.
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(StateOf("knight"), "down_s_right");
    EXPECT_EQ(StateOf("button4"), "pressed") << "the first button carrying the move";
    EXPECT_TRUE(host.sounds.empty()) << "hint moves are silent";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(StateOf("button4"), "normal");
    EXPECT_EQ(Cell(), (GKnightCell{6, 3}))
        << "each move reached a target; the next searched for the next one";
    // The target index counts from 0, so 3 is target 4. The hint chain is back to 0, and all three
    // moves counted as one firefly.
    EXPECT_EQ(puzzle->GetCurrentTarget(), 3);
    EXPECT_EQ(puzzle->GetHintChain(), 0);
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 1);

    // The second firefly plays the last move; completion ends the chain at -1 and leaves no hint
    // to show.
    ASSERT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Cell(), (GKnightCell{7, 5}));
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(puzzle->GetHintChain(), -1);
    EXPECT_FALSE(puzzle->ShowHint());
    ExpectKnightVisualOnCell();
}

TEST_F(ChessKnightTest, ASaveAfterTheSecondTargetRestoresIndicatorsAndSteps)
{
    Open();
    // Two button-4 moves reach targets 1 and 2 and end on (4, 2).
    PlayButton(4, 1);
    ASSERT_TRUE(RunUntilIdle());
    PlayButton(4, 1);
    ASSERT_TRUE(RunUntilIdle());
    const std::string saved = SaveText();
    // The save stores the current target index and the knight's cell as attributes.
    EXPECT_NE(saved.find("currentIndicator=\"2\""), std::string::npos);
    EXPECT_NE(saved.find("posX=\"4\" posY=\"2\""), std::string::npos);

    // From those attributes alone, the restore rebuilds the indicators, the water and key steps,
    // and the knight's visual.
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameChessknight*>(Puzzle(kScreen));
    EXPECT_EQ(Indicators(), "green,green,red,normal");
    EXPECT_EQ(StateOf("water"), "step_2");
    EXPECT_EQ(StateOf("hall_door_key"), "step_2");
    EXPECT_EQ(Cell(), (GKnightCell{4, 2}));
    ExpectKnightVisualOnCell();
    // One tick lets the restored screen run before any input; after it, play carries on to target
    // 3.
    Tick();
    PlayButton(4, 1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Indicators(), "green,green,green,red");
}

TEST_F(ChessKnightTest, SkipResetAndACompleteSave)
{
    Open();
    PlayButton(4, 1);
    ASSERT_TRUE(RunUntilIdle());
    // Reset returns the indicators, the cell and the water to the start.
    puzzle->Reset();
    EXPECT_EQ(Indicators(), "red,normal,normal,normal");
    EXPECT_EQ(Cell(), (GKnightCell{0, 0}));
    EXPECT_EQ(StateOf("water"), "normal");
    // Skip completes at once and puts the knight's visual on indicator 4's world position.
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Indicators(), "green,green,green,green");
    EXPECT_EQ(StateOf("water"), "step_4");
    const GObjVData& last = GVObject::FindChild(puzzle->GetRootVisual(), "indicator4")->GetWorld();
    EXPECT_FLOAT_EQ(puzzle->GetKnight()->visual->GetWorld().delta_x, last.delta_x);
    EXPECT_FLOAT_EQ(puzzle->GetKnight()->visual->GetWorld().delta_y, last.delta_y);

    // A complete save restores the completion and the cover, but of the two step objects only the
    // water comes back at step_4.
    RestoreOnFreshLevel(SaveText());
    puzzle = static_cast<GMinigameChessknight*>(Puzzle(kScreen));
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Indicators(), "green,green,green,green");
    EXPECT_EQ(StateOf("cover"), "activate");
    EXPECT_EQ(StateOf("water"), "step_4");
    EXPECT_EQ(StateOf("hall_door_key"), "normal") << "a complete save steps the water only";
}

TEST_F(ChessKnightTest, ADamagedSaveIsLoggedAndThePuzzleStartsAgain)
{
    Open();
    log.Clear();
    TiXmlElement element(kScreen);
    element.SetAttribute("minigame_start", 1);
    element.SetAttribute("currentIndicator", 9);
    element.SetAttribute("posX", 99);
    element.SetAttribute("posY", -5);
    // LoadState still returns true. The target outside 0..3 is logged and the game restarts at
    // target 0 on (0, 0); the off-board posX and posY add no line of their own.
    EXPECT_TRUE(puzzle->LoadState(&element));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("\"currentIndicator\" is 9, outside 0..3"), std::string::npos) << Log()[0];
    EXPECT_EQ(puzzle->GetCurrentTarget(), 0);
    EXPECT_EQ(Indicators(), "red,normal,normal,normal");
    EXPECT_EQ(Cell(), (GKnightCell{0, 0}));

    // A cell off the board, each side of it named; the knight stays where it starts.
    log.Clear();
    element.SetAttribute("currentIndicator", 1);
    element.SetAttribute("posX", 8);
    EXPECT_TRUE(puzzle->LoadState(&element));
    EXPECT_EQ(Cell(), (GKnightCell{0, 0}));
    // posX 8 is one past the last column and posY is still -5 from the first load, so both are
    // logged, x before y.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_NE(Log()[0].find("\"posX\" is 8, outside 0..7"), std::string::npos) << Log()[0];
    EXPECT_NE(Log()[1].find("\"posY\" is -5, outside 0..7"), std::string::npos) << Log()[1];
    // Column 7 and row 0 are the inclusive bounds of the board, so this cell loads.
    element.SetAttribute("posX", 7);
    element.SetAttribute("posY", 0);
    EXPECT_TRUE(puzzle->LoadState(&element));
    EXPECT_EQ(Cell(), (GKnightCell{7, 0})) << "the board's last column";
    // A hint from the loaded cell (7, 0) still finds a way on.
    Tick();
    EXPECT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(RunUntilIdle());
}

TEST_F(ChessKnightTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    // The screen description with all four targets and no start cell; each case below breaks one
    // thing that it or the knight visual needs.
    const std::string description = R"(minigame_chessknight_scr = { class = "GMinigameChessknight",
        endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2, endX3 = 6, endY3 = 3, endX4 = 7, endY4 = 5 },)";
    // Returns the screen's visual file text with one substring replaced.
    auto replaced = [&](const std::string& from, const std::string& to)
    { return ReplacedVisual(kScreen, from, to); };
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"no knight",
         {{"knight.xml", replaced("name=\"knight\"", "name=\"horse\"")}},
         "\"knight\" is missing"},
        {"a move state missing",
         {{"knight.xml", replaced("<state name=\"up_right\">", "<state name=\"up_rite\">")}},
         "no state \"up_right\""},
        {"a target missing",
         {{kScreen, R"(minigame_chessknight_scr = { class = "GMinigameChessknight",
             endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2, endX3 = 6, endY3 = 3, endX4 = 7 },)"}},
         "\"endX4\"/\"endY4\" is missing"},
        {"a target off the board",
         {{kScreen, R"(minigame_chessknight_scr = { class = "GMinigameChessknight",
             endX1 = 2, endY1 = 1, endX2 = 4, endY2 = 2, endX3 = 8, endY3 = 3, endX4 = 7, endY4 = 5 },)"}},
         "the target 3 (8, 3) is off the board"},
        {"three indicators",
         {{"knight.xml", replaced("name=\"indicator4\"", "name=\"indicator_4\"")}},
         "\"indicator4\" is missing"},
        {"five indicators",
         {{"knight.xml",
           replaced("<obj name=\"indicator1\"", "<obj name=\"indicator5\"/><obj name=\"indicator1\"")}},
         "\"indicator5\" has no target"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each broken screen must fail to open and must log the given text.
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
    // The intact description opens even though it gives no start coordinates.
    StartPuzzleLevel({{kScreen, description}});
    EXPECT_NE(Screen(kScreen), nullptr) << "the start cell defaults to (0, 0)";
}

} // namespace
} // namespace KV50::Test
