/*
 * Applies moves to an 18-value arrangement and scores it for the A* search. Target builds the
 * goal. ApplyMove decodes a move number into a circle or ring turn and performs it through Rotate.
 * Heuristic estimates the distance left, and Key gives the state a string. Every method works on
 * the values array alone.
 */
#include "game/minigames/circles_search.h"

#include <cstdlib>

GCirclesSearchState::Goal GCirclesSearchState::Target()
{
    Goal target{};
    for (int32_t index : kRingCycle)
        target[size_t(index)] = 1;
    return target;
}

void GCirclesSearchState::Rotate(int32_t index, int32_t direction)
{
    if (index == kRing)
    {
        // Direction 1 shifts the ring one place along kRingCycle: index 1 takes index 2's value, 2
        // takes 17's, and so on, while 10 takes the old value at 1. Direction 0 undoes that.
        const size_t n = kRingCycle.size();
        if (direction == 1)
        {
            const int32_t first = values[size_t(kRingCycle[0])];
            for (size_t i = 0; i + 1 < n; ++i)
                values[size_t(kRingCycle[i])] = values[size_t(kRingCycle[i + 1])];
            values[size_t(kRingCycle[n - 1])] = first;
        }
        else
        {
            const int32_t last = values[size_t(kRingCycle[n - 1])];
            for (size_t i = n - 1; i > 0; --i)
                values[size_t(kRingCycle[i])] = values[size_t(kRingCycle[i - 1])];
            values[size_t(kRingCycle[0])] = last;
        }
        return;
    }
    // Any other index leaves the values unchanged.
    if (index < 0 || index >= kCircles) return;
    int32_t* slots = values.data() + kSlots * index;
    if (direction == 1)
    {
        // With direction 1, slots holding a, b, c, d, e, f become f, a, b, c, d, e.
        const int32_t last = slots[kSlots - 1];
        for (int32_t j = kSlots - 1; j > 0; --j)
            slots[j] = slots[j - 1];
        slots[0] = last;
    }
    else
    {
        const int32_t first = slots[0];
        for (int32_t j = 0; j + 1 < kSlots; ++j)
            slots[j] = slots[j + 1];
        slots[kSlots - 1] = first;
    }
}

std::string GCirclesSearchState::Key() const
{
    std::string key;
    for (int32_t value : values)
        key += std::to_string(value);
    return key;
}

int GCirclesSearchState::Heuristic(const Goal& goal) const
{
    int h = 0;
    for (int32_t c = 0; c < kCircles; ++c)
    {
        const int32_t first = 2 * c + 1;
        // The modulo wraps circle 2's second ring slot from 6 to 0.
        const int32_t second = (2 * c + 2) % kSlots;
        for (const auto& [slot, partner] : {std::pair{first, second}, std::pair{second, first}})
        {
            const int32_t wanted = goal[size_t(kSlots * c + slot)];
            if (values[size_t(kSlots * c + slot)] == wanted) continue;
            int cost = 4;
            for (int32_t j = 0; j < kSlots; ++j)
            {
                if (j == partner || values[size_t(kSlots * c + j)] != wanted) continue;
                const int d = std::abs(j - slot);
                // This is the circular distance: slot 1 with the wanted value first found at slot
                // 5 gives d = 4, so the cost is 2.
                cost = d > 3 ? kSlots - d : d;
                break;
            }
            h += cost;
        }
    }
    return h;
}

bool GCirclesSearchState::ApplyMove(int index, Move& move)
{
    // Move numbers run 0..7. Even numbers turn in direction 1 and odd ones in direction 0. 6 and 7
    // give circle 3, which is the ring.
    move.circle = index / 2;
    move.direction = index % 2 == 0 ? 1 : 0;
    Rotate(move.circle, move.direction);
    return true;
}

bool GCirclesSearchState::HasSixChips() const
{
    int chips = 0;
    for (int32_t value : values)
    {
        // Any value other than 0 or 1 fails at once, whatever the chip count.
        if (value != 0 && value != 1) return false;
        chips += value;
    }
    return chips == 6;
}
