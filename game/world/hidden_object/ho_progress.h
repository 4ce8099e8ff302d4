#pragma once

// The progress of an unfinished hidden-object location as it is stored in the player's preferences:
// one byte stream of 32-bit little-endian integers and length-prefixed UTF-8 strings, in this order:
// the chosen groups (count, then per group its objects' names and states), the five fireflies'
// visibility (a byte each), the hidden objects' names, the three columns of the find list (entries,
// and per entry the names it holds) and the elapsed milliseconds. Reading parses the whole stream
// before anything is used: a count or length beyond the bytes left, a negative one, or bytes after
// the last field reject it.

#include "core/str.h"

#include <array>
#include <cstdint>
#include <vector>

struct GHOProgress
{
    struct TObjectState
    {
        KV50::str name;
        KV50::str state;
    };
    using TEntry = std::vector<KV50::str>;

    std::vector<std::vector<TObjectState>> groups;
    std::array<uint8_t, 5> fireflies{};
    std::vector<KV50::str> hidden;
    std::array<std::vector<TEntry>, 3> columns;
    int32_t elapsed = 0;

    std::vector<uint8_t> Write() const;
    // False (with the reason) when the bytes are no complete stream; `out` is then unspecified.
    static bool Read(const uint8_t* data, size_t size, GHOProgress& out, KV50::str& why);
};
