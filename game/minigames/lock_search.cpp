/*
 * Supplies the lock search's move numbering, validity rule, state key, estimate and move step.
 * ApplyMove changes only the state's own copy of the containers.
 */
#include "game/minigames/lock_search.h"

#include <algorithm>

GLockMove GLockSearchState::MoveAt(int index)
{
    // Index 7 gives source 2 and other 1, so destination 1; index 8 gives other 2, so destination
    // 3, skipping the source itself.
    const int32_t source = index / 3;
    const int32_t other = index % 3;
    return GLockMove{source, other < source ? other : other + 1};
}

bool GLockSearchState::IsValid(const GPieceSystem& system, const GLockMove& move)
{
    const auto inside = [](int32_t container)
    { return container >= 0 && container < GPieceSystem::kContainers; };
    return inside(move.source) && inside(move.destination) && move.source != move.destination &&
           system.Size(move.source) >= 2 && system.Size(move.destination) < GPieceSystem::kMaxEntries;
}

std::string GLockSearchState::Key() const
{
    std::string key;
    key.reserve(size_t(GPieceSystem::kContainers * GPieceSystem::kMaxEntries));
    for (const std::vector<GPieceEntry>& entries : system.containers)
    {
        const size_t start = key.size();
        for (const GPieceEntry& entry : entries)
        {
            // Types 0 .. 9 take one character; any other type takes its decimal digits.
            if (entry.type >= 0 && entry.type <= 9)
                key += char('0' + entry.type);
            else
                key += std::to_string(entry.type);
        }
        // A longer container (only a damaged save holds one) still ends with a NUL.
        const size_t written = key.size() - start;
        // A container written as three characters gets two NULs, five get none, and six get one.
        key.append(written < size_t(GPieceSystem::kMaxEntries)   ? size_t(GPieceSystem::kMaxEntries) - written
                   : written > size_t(GPieceSystem::kMaxEntries) ? 1
                                                                 : 0,
                   '\0');
    }
    return key;
}

int GLockSearchState::Heuristic(const Goal&) const
{
    static constexpr int kWeights[] = {2, 4, 8, 9};
    int h = 0;
    for (const std::vector<GPieceEntry>& entries : system.containers)
    {
        // An empty container adds nothing to the estimate.
        if (entries.empty()) continue;
        const int32_t reference = entries.back().type;
        // Entries run front to back: a container [1, 2, 2] compares against 2 and adds 2 for the
        // front ball. Only the four front places can add anything.
        for (size_t k = 0; k < entries.size() && k < std::size(kWeights); ++k)
            if (entries[k].type != reference) h += kWeights[k];
    }
    return h;
}

bool GLockSearchState::ApplyMove(int index, Move& move)
{
    move = MoveAt(index);
    // The move is written out even when it turns out invalid.
    if (!IsValid(system, move)) return false;
    system.MoveFront(move.source, move.destination);
    return true;
}
