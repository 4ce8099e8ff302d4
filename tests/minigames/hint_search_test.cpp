#include "game/minigames/blocks_search.h"
#include "game/minigames/knight_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<GKnightMove> KnightPath(GKnightCell from, GKnightCell to, bool* found = nullptr)
{
    GKnightSearch search;
    GKnightSearchState start;
    start.cell = from;
    search.Start(to, start);
    const bool ok = search.Run();
    if (found) *found = ok;
    std::vector<GKnightMove> path;
    search.BuildPath(path);
    return path;
}

std::vector<GBlockCell> BlocksPath(const GBlockBoard& board, bool* found = nullptr, size_t* nodes = nullptr)
{
    GBlocksSearch search;
    GBlockBoard goal;
    goal.Fill();
    GBlocksSearchState start;
    start.board = board;
    search.Start(GBlocksGoal(goal), start);
    const bool ok = search.Run();
    if (found) *found = ok;
    if (nodes) *nodes = search.GetNodeCount();
    std::vector<GBlockCell> path;
    search.BuildPath(path);
    return path;
}

GBlockBoard Board(std::array<int32_t, 9> cells)
{
    GBlockBoard board;
    board.cells = cells;
    return board;
}

TEST(HintSearchTest, EveryKnightPathStaysOnTheBoardAndEndsOnTheTarget)
{
    // Manhattan distance is not consistent for knight moves, so open states are reached again by
    // shorter routes; a re-linked node must still be reached by its own recorded move.
    int pairs = 0;
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to)
        {
            if (from == to) continue;
            const GKnightCell start{from % 8, from / 8};
            const GKnightCell target{to % 8, to / 8};
            bool found = false;
            const std::vector<GKnightMove> path = KnightPath(start, target, &found);
            ASSERT_TRUE(found) << start.x << "," << start.y << " -> " << target.x << "," << target.y;
            GKnightCell at = start;
            for (const GKnightMove& move : path)
            {
                at = {at.x + move.dx, at.y + move.dy};
                ASSERT_TRUE(GKnightSearchState::OnBoard(at.x, at.y))
                    << start.x << "," << start.y << " -> " << target.x << "," << target.y;
            }
            ASSERT_EQ(at, target) << start.x << "," << start.y;
            ++pairs;
        }
    EXPECT_EQ(pairs, 4032);
}

TEST(HintSearchTest, KnightPathsTakeTheFirstEqualMoveInTableOrder)
{
    const struct
    {
        GKnightCell target;
        std::vector<std::string> names;
    } cases[] = {
        {{1, 2}, {"down_right"}},
        {{2, 1}, {"down_s_right"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> names;
        for (const GKnightMove& move : KnightPath({0, 0}, c.target))
            names.push_back(move.name.CStr());
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(KnightPath({0, 0}, {0, 1}).size(), 3u);
}

TEST(HintSearchTest, ASearchFromTheGoalOrAnUnreachableStateEndsWithoutAPathWithinTheCap)
{
    // The start is never goal-tested: the knight on its target searches the whole board and stops on
    // the empty queue.
    bool found = true;
    EXPECT_TRUE(KnightPath({3, 3}, {3, 3}, &found).empty());
    EXPECT_FALSE(found);

    // Two blocks exchanged: the other half of the boards, which never holds the goal; all 181,440 of
    // them are searched (within the cap) before the queue is empty.
    size_t nodes = 0;
    EXPECT_TRUE(BlocksPath(Board({1, 2, 3, 4, 5, 6, 7, 9, 8}), &found, &nodes).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(nodes, 181440u);
    EXPECT_LE(nodes, kHintSearchNodeCap);

    // A board without a gap has no moves at all.
    EXPECT_TRUE(BlocksPath(Board({2, 2, 3, 4, 5, 6, 7, 8, 9}), &found).empty());
    EXPECT_FALSE(found);
}

TEST(HintSearchTest, TheNodeCapStopsASearch)
{
    GAStarSearch<GBlocksSearchState> search(1000);
    GBlockBoard goal;
    goal.Fill();
    GBlocksSearchState start;
    start.board = goal;
    search.Start(GBlocksGoal(goal), start);
    EXPECT_FALSE(search.Run());
    EXPECT_LE(search.GetNodeCount(), 1000u + 4u);
}

TEST(HintSearchTest, BlocksHeuristicAndKey)
{
    GBlockBoard goalBoard;
    goalBoard.Fill();
    const GBlocksGoal goal(goalBoard);
    const struct
    {
        std::array<int32_t, 9> cells;
        int h;
        std::string key;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, "123456789"},
        // Block 2 one cell from home, and the pair 2, 1 in row 0 conflicts.
        {{2, 1, 3, 4, 5, 6, 7, 8, 9}, 3, "213456789"},
        // Block 4 one cell up from home, and 4 above the gap in column 0.
        {{4, 2, 3, 1, 5, 6, 7, 8, 9}, 3, "423156789"},
        // 3 and 2 reversed in row 0 and each off by one; the gap conflicts with neither.
        {{1, 3, 2, 4, 5, 6, 7, 8, 9}, 4, "132456789"},
    };
    for (const auto& c : cases)
    {
        GBlocksSearchState state;
        state.board = Board(c.cells);
        EXPECT_EQ(state.Heuristic(goal), c.h) << c.key;
        EXPECT_EQ(state.Key(), c.key);
    }
}

TEST(HintSearchTest, BlocksPathsAreTheCellsOfTheSlidingBlocks)
{
    EXPECT_EQ(BlocksPath(Board({2, 1, 3, 4, 5, 6, 7, 8, 9})), (std::vector<GBlockCell>{{0, 0}}));

    // Every path played on a copy of its board solves it, in the fewest moves for short ones.
    const std::array<int32_t, 9> boards[] = {
        {4, 2, 3, 7, 5, 6, 1, 8, 9},
        {2, 3, 6, 4, 5, 1, 7, 8, 9},
        {9, 8, 1, 6, 5, 2, 3, 4, 7},
        {5, 4, 7, 2, 1, 8, 3, 6, 9},
    };
    for (const auto& cells : boards)
    {
        GBlockBoard board = Board(cells);
        bool found = false;
        const std::vector<GBlockCell> path = BlocksPath(board, &found);
        ASSERT_TRUE(found);
        for (const GBlockCell& cell : path)
            ASSERT_NE(board.TryMove(board.At(cell)), kBlockNoMove);
        GBlockBoard solved;
        solved.Fill();
        EXPECT_EQ(board, solved);
    }
    EXPECT_EQ(BlocksPath(Board({4, 2, 3, 7, 5, 6, 1, 8, 9})).size(), 2u);
}

} // namespace
