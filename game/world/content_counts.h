#pragma once

// Counts that a content maker writes into a level's descriptions (a puzzle's shuffle, the moves of a
// hint, the places of a screen, the weights on a scale) drive loops, lists and sums. Each is held to a
// range the work can take before any of it is done: a value outside (or one that is not a number)
// gives one log line naming the file, its owner and the key, and the nearest end of the range is used.

#include "core/str.h"

#include <cstdint>

namespace KV50
{
class TLuaTable;
}

struct GCountRange
{
    int32_t low = 0;
    int32_t high = 0;
};

// The file and owner a log line names for the running level's descriptions: "<level script>: <owner>".
KV50::str LevelContentSource(const KV50::str& owner);

// The value held to the range; outside it (or not a number, which counts as below) one line goes to the
// log: `<source>: "<key>" is <value>, outside <low>..<high>; <used> is used`.
int32_t BoundCount(double value, GCountRange range, const KV50::str& source, const char* key);
// The description's field through BoundCount; a missing field (or one that holds no number) gives the
// default as it is.
int32_t ReadBoundedCount(const KV50::TLuaTable& description, const char* key, int32_t defaultValue,
                         GCountRange range, const KV50::str& source);
