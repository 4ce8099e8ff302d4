/*
 * Plays the 3 by 3 sliding-blocks puzzle through the test bed with clicks, hints, skip, reset and
 * saves. Board text lists block ids row by row, each followed by a comma: 1 is the gap, 2..9 are
 * blocks, and "1,2,3,4,5,6,7,8,9," is solved. The fixture seeds the random source before the start
 * message so the shuffle is known. ClickCell turns cells into screen points, and LoadBoard feeds
 * LoadState an element shaped like a save. SearchedPath runs GBlocksSearch on its own to get a
 * solving sequence of clicks, which the tests replay and compare against the puzzle's hint path.
 */
#include "game/minigames/blocks_search.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <vector>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_puzzle_blocks_scr";

class PuzzleBlocksTest : public TMinigameTestBed
{
protected:
    GMinigamePuzzleBlocks* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigamePuzzleBlocks*>(OpenPuzzle(kScreen));
        return puzzle;
    }
    GMinigamePuzzleBlocks* OpenStarted(uint32_t seed = 400211)
    {
        Open();
        // The seed must be set before message 1000, because the start shuffles. Seed 400211 gives
        // "9,8,1,6,5,2,3,4,7,".
        SeedRandom(seed);
        puzzle->OnMessage(1000);
        return puzzle;
    }
    std::string Board() const { return puzzle->GetBoard().SaveText().CStr(); }
    // A press and release on the middle of the cell.
    bool ClickCell(GBlockCell cell)
    {
        // Cells are 100 px apart from (348, 248), taken as {row, column}: {1, 2} is pressed at
        // (548, 348). The result is true only when the press was taken and started the player's
        // slide.
        const bool pressed = Press(348 + 100 * cell.column, 248 + 100 * cell.row);
        Release(348 + 100 * cell.column, 248 + 100 * cell.row);
        return pressed && puzzle->IsPlayerMoveRunning();
    }
    // The board restored as a save would, each block's visual on its cell.
    void LoadBoard(const std::string& text)
    {
        GBlockBoard board;
        std::vector<int32_t> cells;
        // Cells past the numbers given keep GBlockBoard's default values.
        ParseIntList(cells, text.c_str());
        for (size_t i = 0; i < board.cells.size() && i < cells.size(); ++i)
            board.cells[i] = cells[i];
        TiXmlElement element(kScreen);
        element.SetAttribute("minigame_start", 1);
        element.SetAttribute("board", text.c_str());
        // One block element per id 2..9, each placed 100 px per cell from the id's cell on the
        // parsed board. The gap gets no element.
        for (int id = 2; id <= 9; ++id)
        {
            const GBlockCell cell = board.Find(id);
            TiXmlElement block("block");
            block.SetAttribute("ID", id);
            block.SetAttribute(
                "position",
                (std::to_string(100 * cell.column) + ".0," + std::to_string(100 * cell.row) + ".0").c_str());
            element.InsertEndChild(block);
        }
        puzzle->LoadState(&element);
    }
    // Every block's visual stands on the cell the board says.
    void ExpectVisualsOnBoard()
    {
        for (int id = 2; id <= 9; ++id)
        {
            const GBlockCell cell = puzzle->GetBoard().Find(id);
            const GVObject* visual = puzzle->FindBlock(id)->visual;
            EXPECT_FLOAT_EQ(visual->GetLocal().delta_x, 100.0f * float(cell.column)) << id;
            EXPECT_FLOAT_EQ(visual->GetLocal().delta_y, 100.0f * float(cell.row)) << id;
        }
    }
    std::vector<GBlockCell> SearchedPath() const
    {
        // A fresh search from the current board to the filled goal. The path lists the cells to
        // click in order.
        GBlocksSearch search;
        GBlockBoard goal;
        goal.Fill();
        GBlocksSearchState start;
        start.board = puzzle->GetBoard();
        search.Start(GBlocksGoal(goal), start);
        search.Run();
        std::vector<GBlockCell> path;
        search.BuildPath(path);
        return path;
    }

    GMinigamePuzzleBlocks* puzzle = nullptr;
};

TEST_F(PuzzleBlocksTest, TheSeededShuffleLaysOutTheKnownBoardWithItsVisuals)
{
    OpenStarted(400211);
    EXPECT_EQ(Board(), "9,8,1,6,5,2,3,4,7,");
    ExpectVisualsOnBoard();
    const GBlockCell gap = puzzle->GetBoard().Find(1);
    const GVObject* gapVisual = GVObject::FindChild(puzzle->GetRootVisual(), "null_block");
    EXPECT_FLOAT_EQ(gapVisual->GetLocal().delta_x, 100.0f * float(gap.column));
    EXPECT_FLOAT_EQ(gapVisual->GetLocal().delta_y, 100.0f * float(gap.row));
    // The shuffle plays no sound, so a later sound can only come from play.
    EXPECT_TRUE(host.sounds.empty()) << "the shuffle is silent";
}

TEST_F(PuzzleBlocksTest, AClickSlidesABlockBesideTheGapAndRefusesOthers)
{
    OpenStarted();
    // The gap is at row 1, column 1. Block 6 at {1,2} slides left into it, block 8 at {2,1} slides
    // up, and block 2 at {0,0} does not touch it, so it stays "normal" and the refusal sound
    // plays.
    LoadBoard("2,5,3,4,1,6,7,8,9,");
    const struct
    {
        GBlockCell cell;
        const char* state;
        const char* sound;
    } cases[] = {
        {{1, 2}, "move_left", "slide_puzzle_move"},
        {{2, 1}, "move_up", "slide_puzzle_move"},
        {{0, 0}, "normal", "slide_puzzle_nomove"},
    };
    for (const auto& c : cases)
    {
        // Each case reloads and ticks, so no case starts from another's move.
        LoadBoard("2,5,3,4,1,6,7,8,9,");
        Tick();
        host.sounds.clear();
        const int32_t id = puzzle->GetBoard().At(c.cell);
        ClickCell(c.cell);
        const GVStateData* state = puzzle->FindBlock(id)->visual->GetStates().GetCurrentState();
        EXPECT_EQ(std::string(state ? state->GetName().CStr() : "-"), c.state);
        EXPECT_EQ(host.sounds, std::vector<std::string>{c.sound});
        ASSERT_TRUE(RunUntilIdle());
        // A block that moved ends on the old gap, {1, 1}.
        if (std::string(c.state) != "normal") EXPECT_EQ(puzzle->GetBoard().Find(id), (GBlockCell{1, 1}));
        ExpectVisualsOnBoard();
    }
}

TEST_F(PuzzleBlocksTest, AFullPlaySolvesThePuzzle)
{
    OpenStarted();
    const std::vector<GBlockCell> path = SearchedPath();
    ASSERT_FALSE(path.empty());
    for (const GBlockCell& cell : path)
    {
        ASSERT_TRUE(ClickCell(cell)) << Board();
        // The next click is accepted only once the slide has ended, so each click waits for idle.
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_EQ(Board(), "1,2,3,4,5,6,7,8,9,");
    ExpectVisualsOnBoard();
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(ActionLog(), "blocks solved;");
    EXPECT_EQ(host.cursor, 0);
    // Once solved, the hint move count reads -1 and there is nothing left to hint.
    EXPECT_EQ(puzzle->GetHintMoveCount(), -1);
    EXPECT_FALSE(puzzle->ShowHint()) << "nothing to hint once solved";
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), "slide_puzzle_move"), long(path.size()));
}

TEST_F(PuzzleBlocksTest, ASecondClickWhileThePlayersBlockSlidesIsRefused)
{
    OpenStarted();
    LoadBoard("2,5,3,4,1,6,7,8,9,");
    Tick();
    ASSERT_TRUE(ClickCell({1, 2}));
    // The board changes when a slide starts, so the gap is already at {1,2}. The press on {0,2}
    // touches it, and it is still refused.
    const std::string during = Board();
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{548, 248})) << "another block beside the gap";
    EXPECT_FALSE(puzzle->OnMouseDown(TPoint{330, 545})) << "even the reset button";
    EXPECT_EQ(Board(), during);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(puzzle->IsPlayerMoveRunning());
    EXPECT_TRUE(ClickCell({2, 2})) << "clicks are taken again after the slide";
}

TEST_F(PuzzleBlocksTest, AHintPlaysAChainOfThreeMovesAndTheNextContinuesThePath)
{
    OpenStarted();
    const std::vector<GBlockCell> path = SearchedPath();
    ASSERT_GE(path.size(), 6u);
    GBlockBoard expected = puzzle->GetBoard();
    // The expected board is built by making the first three path moves on a copy. One firefly
    // plays all three.
    for (size_t i = 0; i < 3; ++i)
        expected.TryMove(expected.At(path[i]));
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(puzzle->GetHintMoveCount(), 1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetBoard(), expected);
    EXPECT_EQ(puzzle->GetHintMoveCount(), 0);
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 1) << "one firefly for the chain";
    ExpectVisualsOnBoard();
    EXPECT_EQ(puzzle->GetHintPath(), path) << "the path is searched once";

    for (size_t i = 3; i < 6; ++i)
        expected.TryMove(expected.At(path[i]));
    ASSERT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetBoard(), expected);
    EXPECT_TRUE(puzzle->IsHintPathValid());
}

TEST_F(PuzzleBlocksTest, ClicksAreTakenWhileHintMovesSlideAndTheChainGoesOnFromTheNewBoard)
{
    OpenStarted();
    ASSERT_TRUE(SendFirefly(puzzle));
    // The hint's block slides; the player moves another block beside the (new) gap meanwhile.
    const GBlockCell gap = puzzle->GetBoard().Find(1);
    GBlockCell neighbour = gap;
    // Keeps the last in-board neighbour, in the order up, down, left, right, whose block is not
    // sliding, so the hint's block is never clicked.
    for (GBlockCell step : {GBlockCell{-1, 0}, GBlockCell{1, 0}, GBlockCell{0, -1}, GBlockCell{0, 1}})
    {
        const GBlockCell next{gap.row + step.row, gap.column + step.column};
        if (GBlockBoard::Inside(next) && !puzzle->FindBlock(puzzle->GetBoard().At(next))->moving)
            neighbour = next;
    }
    ASSERT_FALSE(neighbour == gap);
    const int32_t moved = puzzle->GetBoard().At(neighbour);
    EXPECT_TRUE(ClickCell(neighbour));
    EXPECT_FALSE(puzzle->IsReady());
    EXPECT_FALSE(puzzle->IsHintPathValid()) << "the player's move drops the path";
    ASSERT_TRUE(RunUntilIdle());
    // The chain went on along a path searched from the board the player left.
    EXPECT_EQ(puzzle->GetHintMoveCount(), 0);
    EXPECT_TRUE(puzzle->IsReady());
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 1);
    // The moved block no longer sits where it was, whether it only slid into the gap or the chain
    // moved it again.
    EXPECT_NE(puzzle->GetBoard().Find(moved), neighbour);
    ExpectVisualsOnBoard();
}

TEST_F(PuzzleBlocksTest, ARefusedClickDuringTheSolvingHintMoveEndsInTheSolvedPuzzle)
{
    OpenStarted();
    // The gap is at row 0, column 1. One slide of block 2 solves the board, and the hint plays it.
    LoadBoard("2,1,3,4,5,6,7,8,9,");
    Tick();
    ASSERT_TRUE(SendFirefly(puzzle));
    // Block 9 does not touch the gap: refused, and the path is dropped while the last move slides.
    host.sounds.clear();
    ClickCell({2, 2});
    EXPECT_EQ(host.sounds, std::vector<std::string>{"slide_puzzle_nomove"});
    EXPECT_FALSE(puzzle->IsHintPathValid());
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(Board(), "1,2,3,4,5,6,7,8,9,");
    EXPECT_EQ(ActionLog(), "blocks solved;");
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(PuzzleBlocksTest, SkipAndResetPutTheBlocksHomeAndResetShufflesAgain)
{
    OpenStarted();
    const std::string first = Board();
    puzzle->Reset();
    // Reset shuffles again, and the new board differs from the first while staying reachable.
    EXPECT_NE(Board(), first);
    EXPECT_TRUE(puzzle->GetBoard().IsReachable());
    ExpectVisualsOnBoard();
    puzzle->Skip();
    EXPECT_TRUE(puzzle->IsComplete());
    // Skip puts block id at column (id - 1) % 3 and row (id - 1) / 3. Block 6, for example, goes
    // to (200, 100).
    for (int id = 2; id <= 9; ++id)
    {
        const GVObject* visual = puzzle->FindBlock(id)->visual;
        EXPECT_FLOAT_EQ(visual->GetLocal().delta_x, 100.0f * float((id - 1) % 3));
        EXPECT_FLOAT_EQ(visual->GetLocal().delta_y, 100.0f * float((id - 1) / 3));
    }
    EXPECT_EQ(ActionLog(), "blocks solved;");
}

TEST_F(PuzzleBlocksTest, TheBoardRoundTripsThroughTheSave)
{
    OpenStarted();
    const GBlockCell gap = puzzle->GetBoard().Find(1);
    // Slides the block left of the gap, or the one right of it when the gap is in column 0, so the
    // save holds a player move.
    ClickCell(gap.column > 0 ? GBlockCell{gap.row, gap.column - 1} : GBlockCell{gap.row, gap.column + 1});
    ASSERT_TRUE(RunUntilIdle());
    const std::string board = Board();
    const std::string saved = SaveText();
    EXPECT_NE(saved.find("board=\"" + board + "\""), std::string::npos) << saved;
    EXPECT_EQ(board.back(), ',');

    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigamePuzzleBlocks*>(Puzzle(kScreen));
    EXPECT_EQ(Board(), board);
    ExpectVisualsOnBoard();
    Tick();
    ASSERT_TRUE(SendFirefly(puzzle)) << "the restored puzzle plays on";
    ASSERT_TRUE(RunUntilIdle());
    // A single hint after the restore does not finish the puzzle.
    EXPECT_FALSE(puzzle->IsComplete());
}

TEST_F(PuzzleBlocksTest, ASaveTakenDuringAMoveRestartsItFromItsStart)
{
    OpenStarted();
    LoadBoard("2,5,3,4,1,6,7,8,9,");
    Tick();
    ASSERT_TRUE(ClickCell({1, 2}));
    // Three 16 ms frames leave block 6 mid-slide. The save already holds the moved board, and
    // after the restore the block slides again and ends on its cell.
    RunFrames(3, 16);
    const std::string saved = SaveText();
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigamePuzzleBlocks*>(Puzzle(kScreen));
    EXPECT_EQ(Board(), "2,5,3,4,6,1,7,8,9,");
    ASSERT_TRUE(RunUntilIdle());
    ExpectVisualsOnBoard();
}

TEST_F(PuzzleBlocksTest, ADamagedSaveIsLoggedAndThePuzzleStartsAgain)
{
    // Each case loads a damaged element into a started puzzle. LoadState still returns true, and
    // the puzzle starts over with a reachable, unsolved shuffle that plays on. "unreachable" swaps
    // blocks 8 and 9, which no series of slides can do.
    const struct
    {
        const char* name;
        const char* board;
        int blockId;
        const char* logged;
        const char* refused;
    } cases[] = {
        {"not a permutation", "1,1,3,4,5,6,7,8,9,", 2, "\"1,1,3,4,5,6,7,8,9,\"", nullptr},
        {"unreachable", "1,2,3,4,5,6,7,9,8,", 2, "cannot be reached", nullptr},
        {"no board", nullptr, 2, "\"\"", nullptr},
        {"a number past the cells", "1,2,3,4,5,6,7,8,10,", 2, "is not a board",
         "\"board\" holds no list of 9 numbers in 1..9"},
        {"a cell missing", "1,2,,3,4,5,6,7,8,9", 2, "is not a board", "\"board\" holds no list of 9"},
        {"unknown block", "2,1,3,4,5,6,7,8,9,", 42, "does not exist", "\"ID\" is 42, outside 2..9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenStarted();
        log.Clear();
        TiXmlElement element(kScreen);
        element.SetAttribute("minigame_start", 1);
        // "no board" leaves the attribute out, and the log then quotes the empty text.
        if (c.board) element.SetAttribute("board", c.board);
        TiXmlElement block("block");
        block.SetAttribute("ID", c.blockId);
        element.InsertEndChild(block);
        EXPECT_TRUE(puzzle->LoadState(&element));
        const std::vector<std::string> lines = Log();
        // When a field is refused, a line naming that field comes before the line that names the
        // screen and the reason.
        ASSERT_EQ(lines.size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
        EXPECT_NE(lines.back().find(kScreen), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        EXPECT_TRUE(puzzle->GetBoard().IsReachable());
        EXPECT_NE(Board(), "1,2,3,4,5,6,7,8,9,");
        EXPECT_EQ(puzzle->FindBlock(2)->id, 2);
        ExpectVisualsOnBoard();
        ASSERT_TRUE(SendFirefly(puzzle)) << "and it plays";
        EXPECT_TRUE(RunUntilIdle());
    }
}

TEST_F(PuzzleBlocksTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    StartPuzzleLevel();
    std::string blocks;
    const struct
    {
        const char* name;
        std::string from;
        std::string to;
        const char* logged;
    } cases[] = {
        {"no gap", "name=\"null_block\"", "name=\"gap\"", "\"null_block\" is missing"},
        {"a block missing", "name=\"puzzle_block_5\"", "name=\"block_5\"", "\"puzzle_block_5\" is missing"},
        {"a block that cannot slide", "<state name=\"move_up\">", "<state name=\"slide_up\">",
         "no state \"move_up\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case renames one object or state in blocks.xml. The screen is refused with its
        // reason, and the chess knight screen still loads beside it.
        ExpectScreenRefused(kScreen, {{"blocks.xml", ReplacedVisual(kScreen, c.from, c.to)}}, c.logged);
        EXPECT_NE(Screen("minigame_chessknight_scr"), nullptr) << "the other screens load";
    }
}

} // namespace
} // namespace KV50::Test
