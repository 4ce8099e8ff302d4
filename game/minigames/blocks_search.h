#pragma once

// The sliding-block search state: the board; the gap moves up, down, left, right (in that order) and
// a node records the gap's new cell, which is the cell of the block that slides into the gap. The
// heuristic is the Manhattan distance of the blocks plus their linear conflicts (the gap takes part in
// the conflicts); the goal is h = 0.

#include "game/minigames/astar_search.h"
#include "game/minigames/block_board.h"

#include <string>

// The goal board with each value's goal cell looked up once.
struct GBlocksGoal
{
    GBlocksGoal() = default;
    explicit GBlocksGoal(const GBlockBoard& board);
    GBlockBoard board;
    // Goal row and column of the values 0..9; -1 for a value the goal does not hold.
    int32_t row[GBlockBoard::kCells + 1] = {};
    int32_t column[GBlockBoard::kCells + 1] = {};
};

struct GBlocksSearchState
{
    using Goal = GBlocksGoal;
    using Move = GBlockCell;
    using PathEntry = GBlockCell;
    static constexpr int kMoveCount = 4;

    // The nine values in decimal, no separator.
    std::string Key() const;
    std::string KeyOfAnyValues() const;
    int Heuristic(const Goal& goal) const;
    int LinearConflicts(const Goal& goal) const;
    bool ApplyMove(int index, Move& move);
    bool IsGoal(int h, const Goal&) const { return h == 0; }
    static PathEntry ToPathEntry(const Move& move) { return move; }

    GBlockBoard board;
};

using GBlocksSearch = GAStarSearch<GBlocksSearchState>;
