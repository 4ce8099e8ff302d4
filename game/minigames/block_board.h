#pragma once

// The sliding-block board: a 3x3 grid, row-major from the top-left cell, each cell holding the number
// of the block on it; 1 is the gap. Solved, block N stands on cell N - 1 and the gap on the top-left
// cell. The board logic is kept apart from the puzzle's visuals: the search, the saves and the tools
// work on it alone.

#include "core/str.h"

#include <array>
#include <cstdint>
#include <functional>

struct GBlockCell
{
    int32_t row = 0;
    int32_t column = 0;
    bool operator==(const GBlockCell&) const = default;
};

// The direction a block moves in (the gap was on that side of it); 0 for none.
enum GBlockMove : int32_t
{
    kBlockNoMove = 0,
    kBlockMoveUp = 1,
    kBlockMoveDown = 2,
    kBlockMoveLeft = 3,
    kBlockMoveRight = 4,
};

class GBlockBoard
{
public:
    static constexpr int32_t kSide = 3;
    static constexpr int32_t kCells = kSide * kSide;
    static constexpr int32_t kGap = 1;

    // The solved layout.
    void Fill();
    // The first cell holding the value, row-major, or (-1, -1).
    GBlockCell Find(int32_t value) const;
    int32_t At(GBlockCell cell) const { return cells[size_t(cell.row * kSide + cell.column)]; }
    int32_t& At(GBlockCell cell) { return cells[size_t(cell.row * kSide + cell.column)]; }
    static bool Inside(GBlockCell cell)
    {
        return cell.row >= 0 && cell.row < kSide && cell.column >= 0 && cell.column < kSide;
    }

    // Swaps the block with the gap when the gap is its neighbour (looked for above, below, left,
    // right); the direction the block moves, or 0 (nothing changes) when it cannot move.
    GBlockMove TryMove(int32_t block);
    // Moves the gap `steps` times in directions drawn by `draw(1, 4)` (1 up, 2 down, 3 left, 4 right),
    // drawing again, without counting, a direction that leaves the board or goes straight back.
    // `moved` is told the block that changed place with the gap at each step.
    void Shuffle(int32_t steps, const std::function<int32_t(int32_t, int32_t)>& draw,
                 const std::function<void(int32_t block)>& moved);

    // "%i," for every cell, row-major.
    KV50::str SaveText() const;
    // Every value 1..9 once.
    bool IsPermutation() const;
    // A permutation the gap's moves reach from the solved layout (an even number of inversions among
    // the blocks, as the grid's width is odd).
    bool IsReachable() const;

    bool operator==(const GBlockBoard&) const = default;

    std::array<int32_t, kCells> cells{};
};
