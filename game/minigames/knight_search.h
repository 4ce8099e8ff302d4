#pragma once

// The chess-knight search state: the knight's cell on the 8x8 board; the sixteen named knight moves
// in their fixed order, each valid when it stays on the board; the heuristic is the Manhattan distance
// to the target cell and the goal is standing on it. A path entry is a copy of the table move.

#include "core/str.h"
#include "game/minigames/astar_search.h"

#include <array>
#include <string>

struct GKnightMove
{
    int32_t dx = 0;
    int32_t dy = 0;
    KV50::str name;
};

struct GKnightCell
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GKnightCell&) const = default;
};

struct GKnightSearchState
{
    static constexpr int32_t kBoardSize = 8;
    using Goal = GKnightCell;
    using Move = int32_t;
    using PathEntry = GKnightMove;
    static constexpr int kMoveCount = 16;

    // The sixteen moves in the search's order.
    static const std::array<GKnightMove, kMoveCount>& Moves();
    static bool OnBoard(int32_t x, int32_t y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }

    // Decimal x, decimal y, then ",".
    std::string Key() const;
    int Heuristic(const Goal& goal) const;
    bool ApplyMove(int index, Move& move);
    bool IsGoal(int h, const Goal&) const { return h == 0; }
    static PathEntry ToPathEntry(const Move& move) { return Moves()[size_t(move)]; }

    GKnightCell cell;
};

using GKnightSearch = GAStarSearch<GKnightSearchState>;
