#pragma once

// Letter case beyond ASCII, alike for every script. The engine string compares and lower-cases ASCII
// letters only; a name typed in capitals must not capitalise "a" but leave "ë" or "ø" as they are.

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

} // namespace KV50
