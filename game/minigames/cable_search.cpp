/*
 * Models the cable grid as a row-major array of elements, each with four connector flags and a
 * rotation in degrees, and works out which elements carry power from the entry. SetElement and
 * TurnElement set connectors; SpreadPower floods power depth-first through matching connectors of
 * neighbours; Repower recomputes everything from the entry, and Reconnect powers one element from
 * already powered neighbours. Key, Heuristic and ApplyMove describe a state, its distance from a
 * lamp, and one turn of a powered element.
 */
#include "game/minigames/cable_search.h"

void GCableSearchState::Init()
{
    blocked = -1;
    for (GCableElement& element : elements)
        element = GCableElement();
}

void GCableSearchState::SetElement(int32_t k, int32_t type, int32_t quarterTurns)
{
    if (k < 0 || k >= kElements) return;
    GCableElement& element = elements[size_t(k)];
    element.index = k;
    element.powered = false;
    // Type 0 has three connectors, types 1 and 2 have two, and any other type has none.
    switch (type)
    {
    case 0:
        element.connectors = {false, true, true, true};
        break;
    case 1:
        element.connectors = {true, false, true, false};
        break;
    case 2:
        element.connectors = {true, true, false, false};
        break;
    default:
        element.connectors = {false, false, false, false};
        break;
    }
    element.rotation = 0;
    // Normalises negative and large counts into 0..3, e.g. -1 gives ((-1 % 4) + 4) % 4 = 3 turns.
    const int32_t turns = ((quarterTurns % 4) + 4) % 4;
    for (int32_t i = 0; i < turns; ++i)
        TurnElement(k, 1);
    element.rotation = 90 * turns;
}

void GCableSearchState::TurnElement(int32_t k, int32_t direction)
{
    if (k < 0 || k >= kElements) return;
    GCableElement& element = elements[size_t(k)];
    const std::array<bool, 4> old = element.connectors;
    if (direction == 1)
    {
        element.rotation += 90;
        if (element.rotation == 360) element.rotation = 0;
        // Each flag moves one index up, e.g. {T,F,F,F} becomes {F,T,F,F}; any direction other than
        // 1 moves them one index down instead.
        for (size_t i = 0; i < 4; ++i)
            element.connectors[i] = old[(i + 3) % 4];
    }
    else
    {
        element.rotation -= 90;
        if (element.rotation == -90) element.rotation = 270;
        for (size_t i = 0; i < 4; ++i)
            element.connectors[i] = old[(i + 1) % 4];
    }
}

void GCableSearchState::TryPower(int32_t k, int32_t connector)
{
    // The element has no bounds check here, so callers must pass k and connector in range.
    if (k == blocked) return;
    GCableElement& element = elements[size_t(k)];
    if (!element.connectors[size_t(connector)]) return;
    element.powered = true;
    SpreadPower(k);
}

void GCableSearchState::SpreadPower(int32_t b)
{
    const GCableElement& e = elements[size_t(b)];
    // Only unpowered neighbours are visited, which ends the recursion on loops in the grid.
    auto unpowered = [&](int32_t k) { return !elements[size_t(k)].powered; };
    // The column test keeps the left and right neighbours in the same row; b at the start of a row
    // does not reach the end of the row above.
    if (e.connectors[GCableElement::kLeft] && b > 0 && b % kColumns != 0 && unpowered(b - 1))
        TryPower(b - 1, GCableElement::kRight);
    if (e.connectors[GCableElement::kRight] && b < kElements - 1 && b % kColumns != kColumns - 1 &&
        unpowered(b + 1))
        TryPower(b + 1, GCableElement::kLeft);
    if (e.connectors[GCableElement::kDown] && b + kColumns < kElements && unpowered(b + kColumns))
        TryPower(b + kColumns, GCableElement::kUp);
    if (e.connectors[GCableElement::kUp] && b - kColumns >= 0 && unpowered(b - kColumns))
        TryPower(b - kColumns, GCableElement::kDown);
}

void GCableSearchState::Repower()
{
    for (size_t k = 0; k < elements.size(); ++k)
        if (k != size_t(kEntry)) elements[k].powered = false;
    GCableElement& entry = elements[kEntry];
    // The entry is fed from outside only through its up connector.
    if (blocked != kEntry && entry.connectors[GCableElement::kUp])
    {
        entry.powered = true;
        SpreadPower(kEntry);
    }
}

void GCableSearchState::Reconnect(int32_t k)
{
    blocked = -1;
    if (k < 0 || k >= kElements) return;
    GCableElement& e = elements[size_t(k)];
    if (k == kEntry)
    {
        // The entry cannot take power from its neighbours, only through its up connector.
        if (!e.connectors[GCableElement::kUp]) return;
        e.powered = true;
        SpreadPower(k);
        return;
    }
    auto feeds = [&](int32_t n, int32_t connector)
    { return elements[size_t(n)].powered && elements[size_t(n)].connectors[size_t(connector)]; };
    const bool fed =
        (e.connectors[GCableElement::kLeft] && k % kColumns != 0 && feeds(k - 1, GCableElement::kRight)) ||
        (e.connectors[GCableElement::kRight] && k < kElements - 1 && k % kColumns != kColumns - 1 &&
         feeds(k + 1, GCableElement::kLeft)) ||
        (e.connectors[GCableElement::kDown] && k + kColumns < kElements &&
         feeds(k + kColumns, GCableElement::kUp)) ||
        (e.connectors[GCableElement::kUp] && k - kColumns >= 0 && feeds(k - kColumns, GCableElement::kDown));
    if (!fed) return;
    e.powered = true;
    SpreadPower(k);
}

bool GCableSearchState::LampReached(int32_t target) const
{
    const GCableElement& lamp = elements[size_t(target == 1 ? kOperationElement : kMaintenanceElement)];
    return lamp.powered && lamp.connectors[GCableElement::kLeft];
}

std::string GCableSearchState::Key() const
{
    std::string key;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (i > 0) key += ',';
        key += std::to_string(elements[i].rotation);
    }
    return key;
}

int GCableSearchState::Heuristic(const Goal& target) const
{
    // For the maintenance goal only these ten elements count, so the result never drops below
    // kElements - 10.
    static constexpr int32_t kMaintenanceWay[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    int powered = 0;
    if (target == 1)
    {
        for (const GCableElement& element : elements)
            powered += element.powered ? 1 : 0;
    }
    else
    {
        for (int32_t k : kMaintenanceWay)
            powered += elements[size_t(k)].powered ? 1 : 0;
    }
    // Fewer powered elements give a larger value, e.g. 4 powered gives kElements - 4.
    return kElements - powered;
}

bool GCableSearchState::ApplyMove(int index, Move& move)
{
    // Even indices turn one way and odd ones the other, e.g. index 7 turns element 3 with
    // direction 0.
    move.element = index / 2;
    move.direction = index % 2 == 0 ? 1 : 0;
    GCableElement& element = elements[size_t(move.element)];
    if (!element.powered) return false;
    TurnElement(move.element, move.direction);
    // Cleared so that Repower alone decides whether the turned entry still takes power.
    if (move.element == kEntry) element.powered = false;
    Repower();
    // The move counts only if the turned element is still powered after repowering.
    return element.powered;
}
