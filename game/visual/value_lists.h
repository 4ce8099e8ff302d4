#pragma once

// Lists packed into single attributes of visual descriptions: numbers, frame ranges, colours,
// rectangles, name pairs and points.
//
// Every parser splits by one rule: a token ends at the next separator and is converted; scanning
// goes on after the separator. An empty token (two separators in a row, or one at the start) ends
// the parse and the rest is ignored. With no separator left, the rest of the text is the last
// token and is always converted, even when empty. So "" gives one 0, "1,2," gives 1, 2, 0 and
// "1,,2" gives 1. Numbers convert like str::ToInt and str::ToFloat: unparsable text is 0.

#include "core/color.h"
#include "core/rect.h"
#include "core/str.h"
#include "core/vector.h"

#include <cstdint>
#include <vector>

// A frame range list never expands past this many entries, however wide its ranges.
inline constexpr size_t kMaxRangeListSize = 65536;

// Clear the list, then append each value.
void ParseFloatList(std::vector<float>& list, const KV50::str& text);
void ParseIntList(std::vector<int32_t>& list, const KV50::str& text);
inline void ParseIntArray(std::vector<int32_t>& list, const KV50::str& text)
{
    ParseIntList(list, text);
}
// As ParseIntList, except that an empty text gives an empty list (a code or sequence of none).
void ParseIntListOrNone(std::vector<int32_t>& list, const KV50::str& text);

// The values joined by ",": integers as "%d", floats as "%g"; an empty list gives "".
KV50::str FormatIntList(const std::vector<int32_t>& list);
KV50::str FormatFloatList(const std::vector<float>& list);

// Stores up to four integers into left, top, right, bottom in that order; the fields after the
// last value keep theirs. True when all four were stored.
bool ParseRect(const KV50::str& text, KV50::TRect& rect);

// Clears the list. Each comma token is a chain of numbers joined by "~": the first is appended,
// then every integer stepping by one towards the next number, that number included, and so on
// ("1~4" gives 1..4, "5~3" gives 5, 4, 3). Inside a chain an empty part counts as 0 and ends the
// chain ("1~" gives 1, 0).
void ParseIntRangeList(std::vector<int32_t>& list, const KV50::str& text);

// Up to four integers, each clamped to 0..255 and divided by 255, into red, green, blue, alpha;
// components not given keep their values.
void ParseColor(const KV50::str& text, KV50::TColor& colour);

// "r,g,b": each channel times 255, truncated; a value beyond the integer range counts as the
// smallest integer; then clamped to 0..255. Alpha is not written.
void FormatColor(const KV50::TColor& colour, KV50::str& text);

// Reads "key=value" from a character index: key up to the next "=", value after it up to the next
// "," or the end. Answers the index after that "," (length + 1 when the value ran to the end), or
// -1 when no "=" follows the index (key and value untouched).
int ParseKeyValue(const KV50::str& text, KV50::str& key, KV50::str& value, int index);

// Reads "x,y;" from a character index into a point (0, 0 when there is no pair). Answers the
// index after the ";" (length + 1 at the end), or -1 when no "," follows the index.
int ParsePointAt(const KV50::str& text, KV50::TVec2& point, int index);
