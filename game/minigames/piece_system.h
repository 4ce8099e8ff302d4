#pragma once

// The elevator lock's four arms as ordered containers of balls: the front of a container is the ball
// nearest the turning slot, the back the deepest one. A container holds at most five balls, and the
// lock's own moves never leave one empty. The containers are saved under the element the puzzle
// names, as "container_0" .. "container_3", each with an "object_info" ("id", "type") per ball from
// front to back.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TiXmlElement;

struct GPieceEntry
{
    // The ball's id (its creation order) and its colour, 1 .. 4.
    int32_t id = -1;
    int32_t type = 0;
    bool operator==(const GPieceEntry&) const = default;
};

class GPieceSystem
{
public:
    static constexpr int32_t kContainers = 4;
    static constexpr int32_t kMaxEntries = 5;

    // Writes the four containers, empty ones too; nothing for a null element.
    void SaveState(TiXmlElement* element) const;
    // Each container whose element is present is replaced by its entries ("id" 0 .. ids - 1 and "type"
    // 1 .. types; -1 and 0 when absent or refused); a container without its element keeps its entries.
    // Nothing for a null element.
    void LoadState(const TiXmlElement* element, int32_t ids, int32_t types);
    void Assign(const GPieceSystem& other) { containers = other.containers; }
    // Every container holds balls of one colour (an empty or one-ball container passes).
    bool IsSorted() const;
    // Takes the front ball out of the container; the caller makes sure it holds one.
    GPieceEntry PopFront(int32_t container);
    // The source's front ball goes to the front of the destination.
    void MoveFront(int32_t source, int32_t destination);
    int32_t Size(int32_t container) const { return int32_t(containers[size_t(container)].size()); }
    // Exchanges, `steps` times, the balls at one place (0 .. 2 from the front) of two different
    // containers, chosen by draw(low, high) (a uniform integer of low .. high): the first container,
    // the second until it differs, then the place. The deepest of four balls never moves. Each
    // exchange is reported with the two balls (before it) when `exchanged` is given.
    void Shuffle(int32_t steps, const std::function<int32_t(int32_t, int32_t)>& draw,
                 const std::function<void(const GPieceEntry&, const GPieceEntry&)>& exchanged);

    bool operator==(const GPieceSystem&) const = default;

    std::array<std::vector<GPieceEntry>, kContainers> containers;
};
