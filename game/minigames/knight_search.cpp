/*
 * Move indices address one fixed table. ApplyMove records the index and ToPathEntry looks it up,
 * so both always name the same offset and name.
 */
#include "game/minigames/knight_search.h"

#include <cstdlib>

const std::array<GKnightMove, GKnightSearchState::kMoveCount>& GKnightSearchState::Moves()
{
    // Each of the eight knight jumps is listed twice under two names; up_s_left and left_up are
    // both (-2, -1). The index decides which name a path entry carries.
    static const std::array<GKnightMove, kMoveCount> moves = {{
        {-1, -2, "up_left"},
        {-2, -1, "up_s_left"},
        {1, -2, "up_right"},
        {2, -1, "up_s_right"},
        {-1, 2, "down_left"},
        {-2, 1, "down_s_left"},
        {1, 2, "down_right"},
        {2, 1, "down_s_right"},
        {-2, -1, "left_up"},
        {-1, -2, "left_s_up"},
        {-2, 1, "left_down"},
        {-1, 2, "left_s_down"},
        {2, -1, "right_up"},
        {1, -2, "right_s_up"},
        {2, 1, "right_down"},
        {1, 2, "right_s_down"},
    }};
    return moves;
}

std::string GKnightSearchState::Key() const
{
    // With x and y in 0 .. 7 each is one digit, so cell (3, 5) gives "35,".
    return std::to_string(cell.x) + std::to_string(cell.y) + ",";
}

int GKnightSearchState::Heuristic(const Goal& goal) const
{
    // From (0, 0) to (2, 1) this gives 3, though one move reaches it.
    return std::abs(goal.x - cell.x) + std::abs(goal.y - cell.y);
}

bool GKnightSearchState::ApplyMove(int index, Move& move)
{
    const GKnightMove& step = Moves()[size_t(index)];
    const GKnightCell next{cell.x + step.dx, cell.y + step.dy};
    if (!OnBoard(next.x, next.y)) return false;
    cell = next;
    move = index;
    return true;
}
