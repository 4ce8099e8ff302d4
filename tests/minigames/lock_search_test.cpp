/*
 * Tests the lock-sorting puzzle's search state and its piece containers: keying and weighing a
 * layout, listing and applying moves, loading and saving containers as XML, and running the search
 * either to a path that sorts the lock or to its node cap. Layout builds every state here, so ball
 * ids depend only on the order in which the colours are listed.
 */
#include "game/minigames/lock_search.h"
#include "game/minigames/piece_system.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

namespace
{

// Containers from their colours, front first; ids count up over all of them.
GPieceSystem Layout(const std::vector<std::vector<int32_t>>& types)
{
    GPieceSystem system;
    // A single counter runs over all containers, so every id is unique; in Goal, for example, the
    // first ball of container 1 gets id 4.
    int32_t id = 0;
    for (size_t c = 0; c < types.size(); ++c)
        for (int32_t type : types[c])
            system.containers[c].push_back(GPieceEntry{id++, type});
    return system;
}

GPieceSystem Goal()
{
    return Layout({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}});
}

TEST(LockSearchTest, TheKeyPadsEachContainerWithNulsAndTheHeuristicWeighsByDepth)
{
    GLockSearchState state;
    state.system = Layout({{1, 1, 2}, {2, 2, 2}, {3, 3, 3, 3, 1}, {4, 4, 4, 1}});
    const std::string key = state.Key();
    // The key holds colours only, five bytes per container, with NULs padding the shorter
    // containers, for twenty bytes in all; the explicit length keeps the embedded NULs in the
    // expected string.
    EXPECT_EQ(key, std::string("112\0\0"
                               "222\0\0"
                               "33331"
                               "4441\0",
                               20));
    // The expected weight is one term per container, in container order; the zero term belongs to
    // {2, 2, 2}, which holds only its own colour.
    EXPECT_EQ(state.Heuristic(GPieceSystem()), 6 + 0 + 23 + 14);

    // Which ball of a colour stands where makes no other state.
    GLockSearchState swapped = state;
    // Swapping ids leaves every type in place, so this exercises only the key's blindness to ids.
    std::swap(swapped.system.containers[1][0].id, swapped.system.containers[1][2].id);
    EXPECT_EQ(swapped.Key(), key);
    // A ball past the fourth place weighs nothing; a sorted layout weighs nothing at all.
    state.system = Layout({{2, 1, 1, 1, 1}, {2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}});
    EXPECT_EQ(state.Heuristic(GPieceSystem()), 2);
    state.system = Goal();
    EXPECT_EQ(state.Heuristic(GPieceSystem()), 0);
}

TEST(LockSearchTest, SortedMeansOneColourPerContainer)
{
    const struct
    {
        const char* name;
        GPieceSystem system;
        bool sorted;
    } cases[] = {
        {"goal", Goal(), true},
        {"uneven but sorted", Layout({{1, 1, 1, 1}, {2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4, 4}}), true},
        {"empty and one-ball containers", Layout({{}, {2}, {3, 3}, {4}}), true},
        {"a deep stranger", Layout({{1, 1, 1, 2}, {2, 2, 2, 1}, {3, 3, 3, 3}, {4, 4, 4, 4}}), false},
        {"a front stranger", Layout({{2, 1, 1, 1}, {2, 2, 2}, {3, 3, 3, 3, 1}, {4, 4, 4, 4}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.system.IsSorted(), c.sorted) << c.name;
}

TEST(LockSearchTest, MovesGoInTheirOrderAndNeverEmptyOrOverfillAContainer)
{
    // Moves are ordered pairs whose source differs from their destination, listed source by
    // source: index 4 is {1, 2} because source 1 skips itself.
    const GLockMove expected[] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3},
                                  {2, 0}, {2, 1}, {2, 3}, {3, 0}, {3, 1}, {3, 2}};
    for (int i = 0; i < GLockSearchState::kMoveCount; ++i)
        EXPECT_EQ(GLockSearchState::MoveAt(i), expected[i]) << i;

    // Container 0 holds one ball and container 3 five: 0 is never a source, 3 never a destination.
    GLockSearchState start;
    start.system = Layout({{1}, {2, 2, 2, 1}, {3, 3, 3, 1, 1}, {4, 4, 4, 4, 2}});
    // Dropping container 2's last ball leaves it at four, so container 3, with five, is the only
    // full one.
    start.system.containers[2].pop_back();
    for (int i = 0; i < GLockSearchState::kMoveCount; ++i)
    {
        GLockSearchState next = start;
        GLockMove move;
        // ApplyMove fills move with the pair for index i even when it refuses the move, and the
        // check below relies on that.
        const bool valid = next.ApplyMove(i, move);
        EXPECT_EQ(valid, move.source != 0 && move.destination != 3) << i;
        if (!valid) continue;
        EXPECT_EQ(next.system.Size(move.source), start.system.Size(move.source) - 1);
        // The moved ball lands at the destination's front and comes from the source's front.
        EXPECT_EQ(next.system.containers[size_t(move.destination)].front(),
                  start.system.containers[size_t(move.source)].front());
    }
}

TEST(LockSearchTest, LoadingReplacesOnlyTheContainersItNamesAndASaveRoundTrips)
{
    GPieceSystem system = Goal();
    TiXmlDocument document;
    document.Parse("<piece_system><container_2><object_info id=\"5\" type=\"2\"/><object_info type=\"4\"/>"
                   "</container_2></piece_system>");
    // Only container_2 is named, so containers 0, 1 and 3 keep their Goal contents; the
    // object_info without an id loads with id -1.
    system.LoadState(document.RootElement(), 16, 4);
    GPieceSystem expected = Goal();
    expected.containers[2] = {GPieceEntry{5, 2}, GPieceEntry{-1, 4}};
    EXPECT_EQ(system, expected);

    system.containers[1].clear();
    TiXmlElement saved("piece_system");
    system.SaveState(&saved);
    EXPECT_NE(saved.FirstChildElement("container_1"), nullptr) << "an empty container keeps its element";
    GPieceSystem restored = Goal();
    // Loading onto a fresh Goal shows that the empty container_1 element clears container 1 rather
    // than being skipped.
    restored.LoadState(&saved, 16, 4);
    EXPECT_EQ(restored, system);
    // A null element is ignored on both save and load, so restored keeps what it already had.
    system.SaveState(nullptr);
    restored.LoadState(nullptr, 16, 4);
    EXPECT_EQ(restored, system);
}

TEST(LockSearchTest, TheSearchFindsAPathThatSortsTheLockAndStopsAtItsCap)
{
    GLockSearchState start;
    start.system = Layout({{2, 1, 4, 1}, {3, 2, 1, 2}, {4, 3, 2, 3}, {1, 4, 3, 4}});
    GLockSearch search;
    search.Start(Goal(), start);
    ASSERT_TRUE(search.Run());
    std::vector<GLockMove> path;
    search.BuildPath(path);
    ASSERT_FALSE(path.empty());
    // Replaying from the start checks that each step is legal at its turn and that the whole path
    // ends sorted.
    GPieceSystem replay = start.system;
    for (const GLockMove& move : path)
    {
        ASSERT_TRUE(GLockSearchState::IsValid(replay, move));
        replay.MoveFront(move.source, move.destination);
    }
    EXPECT_TRUE(replay.IsSorted());

    // From the sorted layout the root is no goal, and every layout the search makes next is unsorted
    // until it comes back to the root's key: it stops at its cap with no path.
    GLockSearch capped(500);
    GLockSearchState sorted;
    sorted.system = Goal();
    capped.Start(Goal(), sorted);
    EXPECT_FALSE(capped.Run());
    // Run may pass the cap by fewer than kMoveCount nodes, so the count must land in [500, 512).
    EXPECT_GE(capped.GetNodeCount(), 500u);
    EXPECT_LT(capped.GetNodeCount(), 500u + GLockSearchState::kMoveCount);
    path.clear();
    capped.BuildPath(path);
    EXPECT_TRUE(path.empty());
}

} // namespace
