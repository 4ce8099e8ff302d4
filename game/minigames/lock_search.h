#pragma once

// The elevator lock's search state: the four containers. A move takes the front ball of a source
// container to the front of a destination, the sources 0 .. 3 in turn and for each the other three
// destinations in order (twelve moves); it is valid when the source keeps a ball and the destination
// has room. The key is the containers' colours, each container written as its digits and padded
// with NULs to five characters (twenty in all), so layouts that differ only in which ball of a colour
// stands where are one state. The heuristic weighs each ball that differs from its container's
// deepest ball by its place from the front (2, 4, 8, 9, then nothing); the goal is h = 0.

#include "game/minigames/astar_search.h"
#include "game/minigames/piece_system.h"

#include <string>

struct GLockMove
{
    int32_t source = -1;
    int32_t destination = -1;
    bool operator==(const GLockMove&) const = default;
};

struct GLockSearchState
{
    // The goal layout is kept by the search but not read: a sorted layout is recognised by h alone.
    using Goal = GPieceSystem;
    using Move = GLockMove;
    using PathEntry = GLockMove;
    static constexpr int kMoveCount = 12;

    // The index-th move of the search's order.
    static GLockMove MoveAt(int index);
    // The source keeps a ball and the destination has room.
    static bool IsValid(const GPieceSystem& system, const GLockMove& move);

    std::string Key() const;
    int Heuristic(const Goal&) const;
    bool ApplyMove(int index, Move& move);
    bool IsGoal(int h, const Goal&) const { return h == 0; }
    static PathEntry ToPathEntry(const Move& move) { return move; }

    GPieceSystem system;
};

using GLockSearch = GAStarSearch<GLockSearchState>;
