/*
 * Adapts the sliding-block board to the hint search: a state is a board, and its key packs the
 * cells into a string. Its heuristic adds Manhattan distances to line conflicts, and each of its
 * moves slides the gap by one cell.
 */
#include "game/minigames/blocks_search.h"

#include <cstdlib>

namespace
{

constexpr int32_t kSide = GBlockBoard::kSide;

bool Known(int32_t value)
{
    return value >= 0 && value <= GBlockBoard::kCells;
}

} // namespace

GBlocksGoal::GBlocksGoal(const GBlockBoard& goal) : board(goal)
{
    // Every value from 0 to 9 is looked up. A value the goal lacks, such as 0, gets row and column
    // -1, and the heuristic skips it.
    for (int32_t value = 0; value <= GBlockBoard::kCells; ++value)
    {
        const GBlockCell cell = board.Find(value);
        row[value] = cell.row;
        column[value] = cell.column;
    }
}

std::string GBlocksSearchState::Key() const
{
    // One digit per cell, so the solved board's key is "123456789".
    std::string key(size_t(GBlockBoard::kCells), '0');
    for (size_t i = 0; i < key.size(); ++i)
    {
        const int32_t value = board.cells[i];
        // A fallback key holds a '-' or a two-digit number, so it is longer than nine characters
        // and never equals a digit key.
        if (value < 0 || value > 9) return KeyOfAnyValues();
        key[i] = char('0' + value);
    }
    return key;
}

std::string GBlocksSearchState::KeyOfAnyValues() const
{
    std::string key;
    for (int32_t value : board.cells)
        key += std::to_string(value);
    return key;
}

int GBlocksSearchState::Heuristic(const Goal& goal) const
{
    int distance = 0;
    for (int32_t i = 0; i < GBlockBoard::kCells; ++i)
    {
        const int32_t value = board.cells[size_t(i)];
        if (value == GBlockBoard::kGap || !Known(value) || goal.row[value] < 0) continue;
        // For example, block 3 on cell 0 with its goal on cell 2 adds |0 - 0| + |0 - 2| = 2.
        distance += std::abs(i / kSide - goal.row[value]) + std::abs(i % kSide - goal.column[value]);
    }
    return distance + LinearConflicts(goal);
}

int GBlocksSearchState::LinearConflicts(const Goal& goal) const
{
    int conflicts = 0;
    auto goalRow = [&](int32_t value) { return Known(value) ? goal.row[value] : -1; };
    auto goalColumn = [&](int32_t value) { return Known(value) ? goal.column[value] : -1; };
    for (int32_t line = 0; line < kSide; ++line)
        for (int32_t first = 0; first < kSide; ++first)
            for (int32_t second = first + 1; second < kSide; ++second)
            {
                // The same row: both belong on it and stand the wrong way round.
                const int32_t left = board.At({line, first});
                const int32_t right = board.At({line, second});
                // Reversed means the right-hand block has the smaller number. Each reversed pair
                // adds 2, because one of the two blocks must leave the row and come back.
                if (goalRow(left) == line && goalRow(right) == line && right < left) conflicts += 2;
                // The same test down column `line`, with `first` and `second` as its rows.
                const int32_t upper = board.At({first, line});
                const int32_t lower = board.At({second, line});
                if (goalColumn(upper) == line && goalColumn(lower) == line && lower < upper) conflicts += 2;
            }
    return conflicts;
}

bool GBlocksSearchState::ApplyMove(int index, Move& move)
{
    // Index 0..3 moves the gap up, down, left or right, and the block in that cell takes the gap's
    // old cell.
    static constexpr GBlockCell kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const GBlockCell gap = board.Find(GBlockBoard::kGap);
    if (gap.row < 0) return false;
    const GBlockCell next{gap.row + kSteps[index].row, gap.column + kSteps[index].column};
    if (!GBlockBoard::Inside(next)) return false;
    board.At(gap) = board.At(next);
    board.At(next) = GBlockBoard::kGap;
    // The move records where the block stood: with the gap at (0, 0), index 1 records (1, 0).
    move = next;
    return true;
}
