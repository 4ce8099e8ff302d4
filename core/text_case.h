#pragma once

// Letter case and room taken beyond ASCII, alike for every script. The engine string compares and
// lower-cases ASCII letters only; a name typed in capitals must not capitalise "a" but leave "ë" or "ø"
// as they are, and a text drawn in a font that lacks a character must know whether it takes room.

#include "core/str.h"

#include <cstdint>

namespace KV50
{

// The upper-case form of a character by Unicode's simple mapping (one character for one): the C
// library's tables of its "C.UTF-8" locale, read through a locale object of their own, so the process's
// locale stays "C". A character without such a form comes back as it is; so does every character but
// the ASCII letters on a system without that locale (logged once).
uint32_t UpperCaseChar(uint32_t c);
// Every character of the text so.
str UpperCased(const str& text);

// Whether the character takes no room of its own where it is written: a combining mark, or an invisible
// format character (zero-width spaces and joiners, direction marks, the byte-order mark, variation
// selectors), by the same tables' widths. False for every other character, for controls and past
// U+10FFFF; on a system without the locale, false for every character but U+FEFF.
bool IsZeroWidthChar(uint32_t c);

} // namespace KV50
