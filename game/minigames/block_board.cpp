/*
 * Implements the board's operations on its flat row-major cell array. Find scans for a value,
 * TryMove and Shuffle exchange a block with the gap, and the permutation and parity checks tell
 * whether a layout can be reached from the solved one.
 */
#include "game/minigames/block_board.h"

#include "core/str_format.h"

using namespace KV50;

namespace
{

// Indexed by direction number, so entry 0 is a placeholder and 1..4 step up, down, left and right.
constexpr GBlockCell kSteps[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};

int32_t Opposite(int32_t direction)
{
    // Pairs up with down and left with right; 0 stays 0.
    static constexpr int32_t kOpposite[] = {0, 2, 1, 4, 3};
    return kOpposite[direction];
}

} // namespace

void GBlockBoard::Fill()
{
    for (int32_t i = 0; i < kCells; ++i)
        cells[size_t(i)] = i + 1;
}

GBlockCell GBlockBoard::Find(int32_t value) const
{
    for (int32_t i = 0; i < kCells; ++i)
        if (cells[size_t(i)] == value) return {i / kSide, i % kSide};
    return {-1, -1};
}

GBlockMove GBlockBoard::TryMove(int32_t block)
{
    const GBlockCell cell = Find(block);
    if (cell.row < 0) return kBlockNoMove;
    // Only one cell holds the gap, so at most one direction can match.
    for (int32_t direction = kBlockMoveUp; direction <= kBlockMoveRight; ++direction)
    {
        const GBlockCell next{cell.row + kSteps[direction].row, cell.column + kSteps[direction].column};
        if (!Inside(next) || At(next) != kGap) continue;
        At(next) = block;
        At(cell) = kGap;
        return GBlockMove(direction);
    }
    return kBlockNoMove;
}

void GBlockBoard::Shuffle(int32_t steps, const std::function<int32_t(int32_t, int32_t)>& draw,
                          const std::function<void(int32_t)>& moved)
{
    GBlockCell gap = Find(kGap);
    if (gap.row < 0) return;
    // No drawn direction is 0, so the first step may go any way.
    int32_t back = 0;
    for (int32_t done = 0; done < steps;)
    {
        // The gap moves this way, so the block it changes place with moves the opposite way.
        const int32_t direction = draw(1, 4);
        if (direction < 1 || direction > 4 || direction == back) continue;
        const GBlockCell next{gap.row + kSteps[direction].row, gap.column + kSteps[direction].column};
        if (!Inside(next)) continue;
        const int32_t block = At(next);
        At(next) = kGap;
        At(gap) = block;
        gap = next;
        back = Opposite(direction);
        ++done;
        if (moved) moved(block);
    }
}

str GBlockBoard::SaveText() const
{
    str text;
    // Every value is followed by a comma, the last one too: the solved board gives
    // "1,2,3,4,5,6,7,8,9,".
    for (int32_t value : cells)
        text += FormatPattern("%i,", value);
    return text;
}

bool GBlockBoard::IsPermutation() const
{
    // Sized kCells + 1 so that a value indexes it directly.
    bool seen[kCells + 1] = {};
    for (int32_t value : cells)
    {
        if (value < 1 || value > kCells || seen[value]) return false;
        seen[value] = true;
    }
    return true;
}

bool GBlockBoard::IsReachable() const
{
    if (!IsPermutation()) return false;
    // A pair counts when its later cell holds the smaller number, and the gap is left out.
    // Swapping blocks 2 and 3 of the solved board gives one inversion, so that board is
    // unreachable.
    int32_t inversions = 0;
    for (int32_t i = 0; i < kCells; ++i)
        for (int32_t j = i + 1; j < kCells; ++j)
            if (cells[size_t(i)] != kGap && cells[size_t(j)] != kGap && cells[size_t(j)] < cells[size_t(i)])
                ++inversions;
    return inversions % 2 == 0;
}
