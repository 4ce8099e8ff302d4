#pragma once

// The circles' search state: 18 slot values, slot s of circle c at 6c + s (1 a chip, 0 any other
// ball). The inner ring where the circles overlap is slots 1, 2 of circle 0, 3, 4 of circle 1 and
// 5, 0 of circle 2. A move turns circle 0, 1, 2 or the ring (3) one step, direction 1 then 0 for
// each; the heuristic is the ring distance and the goal is every ring slot holding the target's type.

#include "game/minigames/astar_search.h"

#include <array>
#include <cstdint>
#include <string>

struct GCirclesMove
{
    int32_t circle = 0;
    int32_t direction = 0;
    bool operator==(const GCirclesMove&) const = default;
};

struct GCirclesSearchState
{
    static constexpr int32_t kCircles = 3;
    static constexpr int32_t kSlots = 6;
    static constexpr int32_t kValues = kCircles * kSlots;
    static constexpr int32_t kRing = kCircles;
    // The ring's indexes in the order the ring turns (direction 1: each takes the next one's value).
    static constexpr std::array<int32_t, 6> kRingCycle = {1, 2, 17, 12, 9, 10};

    using Goal = std::array<int32_t, kValues>;
    using Move = GCirclesMove;
    using PathEntry = GCirclesMove;
    static constexpr int kMoveCount = 2 * (kCircles + 1);

    // The solved arrangement: chips on the ring, other balls elsewhere.
    static Goal Target();

    // Turns circle `index` (0..2) or the ring (3) one step; direction 1 moves circle values from
    // slot j to j + 1.
    void Rotate(int32_t index, int32_t direction);
    // The values in decimal one after another.
    std::string Key() const;
    // For each ring slot not holding the target's type: the circular distance to the first other slot
    // of its circle (not its ring partner) that does, or 4 when none does.
    int Heuristic(const Goal& goal) const;
    bool ApplyMove(int index, Move& move);
    bool IsGoal(int h, const Goal&) const { return h == 0; }
    static PathEntry ToPathEntry(const Move& move) { return move; }
    // Exactly six chips (1) and twelve other balls (0).
    bool HasSixChips() const;

    std::array<int32_t, kValues> values{};
};

using GCirclesSearch = GAStarSearch<GCirclesSearchState>;
