/*
 * Checks the 3x3 sliding-block board in three ways. A single TryMove is tried against a gap in the
 * centre. A 50-step shuffle is run from a seeded source and watched through its two callbacks. The
 * save text and the permutation and reachability checks are run on hand-built cells. Board sets
 * the cells directly, so only the shuffle test depends on Fill.
 */
#include "game/minigames/block_board.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// Copies the nine cells into an otherwise default board; the cases below bear out row-major order,
// since index 5 holds block 6, which sits right of the centre (1,1) and moves left.
GBlockBoard Board(std::array<int32_t, 9> cells)
{
    GBlockBoard board;
    board.cells = cells;
    return board;
}

TEST(BlockBoardTest, ABlockMovesIntoTheGapBesideIt)
{
    // The gap in the middle: each neighbour moves towards it, a corner block does not.
    const struct
    {
        int32_t block;
        GBlockMove move;
    } cases[] = {
        {6, kBlockMoveLeft}, {4, kBlockMoveRight}, {8, kBlockMoveUp},
        {2, kBlockMoveDown}, {9, kBlockNoMove},    {42, kBlockNoMove},
    };
    for (const auto& c : cases)
    {
        // A fresh board for each case, so a move made in one case cannot change the next.
        GBlockBoard board = Board({5, 2, 3, 4, 1, 6, 7, 8, 9});
        const GBlockBoard before = board;
        EXPECT_EQ(board.TryMove(c.block), c.move) << c.block;
        // A refused move must leave every cell as it was, whether the block is a corner block such
        // as 9 or a number not on the board such as 42.
        if (c.move == kBlockNoMove)
            EXPECT_EQ(board, before);
        else
        {
            // A move is a swap: the block lands on the gap's cell and the gap takes the block's
            // old cell.
            EXPECT_EQ(board.Find(c.block), (GBlockCell{1, 1}));
            EXPECT_EQ(board.At(before.Find(c.block)), GBlockBoard::kGap);
        }
    }
}

TEST(BlockBoardTest, TheShuffleMakesItsStepsWithoutBackSteps)
{
    std::mt19937 random(7);
    // Two hundred runs from one seeded generator; the draw callback counts requests for a number
    // in [low, high], and the step callback records the gap after each step.
    for (int run = 0; run < 200; ++run)
    {
        GBlockBoard board;
        board.Fill();
        std::vector<GBlockCell> gaps{board.Find(GBlockBoard::kGap)};
        int draws = 0;
        board.Shuffle(
            50,
            [&](int32_t low, int32_t high)
            {
                ++draws;
                return std::uniform_int_distribution<int32_t>(low, high)(random);
            },
            [&](int32_t) { gaps.push_back(board.Find(GBlockBoard::kGap)); });
        // The starting gap plus one entry per step gives 50 + 1 entries, so the step callback must
        // fire exactly once per step.
        ASSERT_EQ(gaps.size(), 51u);
        for (size_t i = 1; i < gaps.size(); ++i)
        {
            // Manhattan distance between successive gaps; 1 means a move to an orthogonal
            // neighbour, e.g. from (1,1) to (0,1).
            const int step =
                std::abs(gaps[i].row - gaps[i - 1].row) + std::abs(gaps[i].column - gaps[i - 1].column);
            ASSERT_EQ(step, 1);
            // Comparing with the entry two back catches a step that undoes the one before it.
            if (i >= 2) ASSERT_FALSE(gaps[i] == gaps[i - 2]) << "the gap stepped straight back";
        }
        // At least one draw per step; extra draws are tolerated, so the shuffle may draw again.
        EXPECT_GE(draws, 50);
        EXPECT_TRUE(board.IsReachable());
    }
}

TEST(BlockBoardTest, TheSaveTextListsTheCellsAndDamagedBoardsAreRecognised)
{
    // Each cell is written followed by a comma, the last one included.
    EXPECT_EQ(std::string(Board({2, 1, 3, 4, 5, 6, 7, 8, 9}).SaveText().CStr()), "2,1,3,4,5,6,7,8,9,");
    const struct
    {
        std::array<int32_t, 9> cells;
        bool permutation;
        bool reachable;
    } cases[] = {
        {{2, 1, 3, 4, 5, 6, 7, 8, 9}, true, true},
        // Two blocks exchanged: no gap move makes it.
        {{1, 2, 3, 4, 5, 6, 7, 9, 8}, true, false},
        {{1, 1, 3, 4, 5, 6, 7, 8, 9}, false, false},
        {{0, 2, 3, 4, 5, 6, 7, 8, 9}, false, false},
        {{1, 2, 3, 4, 5, 6, 7, 8, 10}, false, false},
    };
    // The second case is one exchange of two blocks from solved, which gap moves cannot produce;
    // the last three repeat a value or hold 0 or 10, so they fail both checks.
    for (const auto& c : cases)
    {
        const GBlockBoard damaged = Board(c.cells);
        EXPECT_EQ(damaged.IsPermutation(), c.permutation) << damaged.SaveText().CStr();
        EXPECT_EQ(damaged.IsReachable(), c.reachable) << damaged.SaveText().CStr();
    }
}

} // namespace
