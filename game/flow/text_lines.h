#pragma once

// Splitting a hint text into the up to three lines the hint-text panel shows.

#include "core/str.h"

// Up to three lines of at most kTextLineLength characters each, cut at the last space that lets the
// line fit; a piece without such a space is cut hard at kTextLineLength characters. The third line
// keeps only its first kTextLineLength characters.
struct GTextLines
{
    int count = 1;
    KV50::str line1;
    KV50::str line2;
    KV50::str line3;
};

inline constexpr int kTextLineLength = 64;

GTextLines SplitTextLines(const KV50::str& text);
