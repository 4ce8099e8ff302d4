#pragma once

// The electrical cable's grid: 4 columns by 6 rows of pieces (element k = 4 row + column), each a
// T-piece (type 0), a straight piece (1) or a corner (2) turned in quarter steps, with four connectors
// (right, down, left, up). Current enters element 3 (top right) through its up connector and spreads
// depth first through facing open connectors; the element being turned (`blocked`) takes none. The
// maintenance lamp (target 0) lights when element 12 is powered with its left open, the operation
// lamp (target 1) when element 20 is. As a search state a move turns element 0..23 clockwise, then
// anticlockwise, valid when the element is powered before and after the turn.

#include "game/minigames/astar_search.h"

#include <array>
#include <cstdint>
#include <string>

struct GCableElement
{
    enum : int32_t
    {
        kRight = 0,
        kDown = 1,
        kLeft = 2,
        kUp = 3,
    };

    bool powered = false;
    int32_t rotation = 0;
    int32_t index = 0;
    std::array<bool, 4> connectors{false, true, true, true};
};

struct GCableMove
{
    int32_t element = 0;
    int32_t direction = 0;
    bool operator==(const GCableMove&) const = default;
};

struct GCableSearchState
{
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kRows = 6;
    static constexpr int32_t kElements = kColumns * kRows;
    static constexpr int32_t kEntry = 3;
    static constexpr int32_t kMaintenanceElement = 12;
    static constexpr int32_t kOperationElement = 20;
    // Expansion attempts a hint may make.
    static constexpr size_t kAttemptLimit = 30000;

    using Goal = int32_t;
    using Move = GCableMove;
    using PathEntry = GCableMove;
    static constexpr int kMoveCount = 2 * kElements;

    // Nothing blocked, every element unpowered, unturned, a T-piece.
    void Init();
    // The element of the type (connectors of other types all closed) turned n quarters clockwise.
    void SetElement(int32_t k, int32_t type, int32_t quarterTurns);
    // A quarter turn, clockwise for direction 1.
    void TurnElement(int32_t k, int32_t direction);
    // From the powered element b into its unpowered neighbours through facing open connectors.
    void SpreadPower(int32_t b);
    void TryPower(int32_t k, int32_t connector);
    // Every element but the entry dark, then the entry powered and spreading when its up is open
    // and it is not blocked.
    void Repower();
    // After element k's turn: nothing is blocked; k takes power from a powered neighbour (the entry
    // from above) and spreads it.
    void Reconnect(int32_t k);
    // Element 12 (target 0) or 20 (target 1) powered with its left open.
    bool LampReached(int32_t target) const;

    // The 24 rotations joined by ",".
    std::string Key() const;
    int Heuristic(const Goal& target) const;
    bool ApplyMove(int index, Move& move);
    bool IsGoal(int, const Goal& target) const { return LampReached(target); }
    static PathEntry ToPathEntry(const Move& move) { return move; }

    int32_t blocked = -1;
    std::array<GCableElement, kElements> elements{};
};

using GCableSearch = GAStarSearch<GCableSearchState>;
