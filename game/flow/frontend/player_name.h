#pragma once

// A player's name as the players' dialog makes it, from whatever was typed, pasted or handed over by a
// script, and as the game reads it back: shown on its chooser button, in "Playing: ..." and in the
// menu's welcome, all of them text windows that read markup. Every name the game takes or reads back is
// bounded, so what shows it costs the same whatever a preferences file holds, and every name it reads
// back is valid text, whatever bytes the file holds.

#include "core/str.h"

// The most characters a name has: what the players' dialog's field takes (its "length").
inline constexpr int kMaxPlayerNameLength = 24;

// The name cut after kMaxPlayerNameLength characters, never inside one (a byte that starts no UTF-8
// sequence counts as one character); shorter names come back as they are.
KV50::str BoundPlayerName(const KV50::str& name);

// Bytes that are no UTF-8, control characters (C0, DEL, C1), the byte-order mark, non-characters
// (U+FDD0..U+FDEF and the last two of every plane) and the markup characters "<", ">" and "\" are left
// out; white space (every Unicode space, the no-break ones too) is trimmed at both ends and a
// run of it inside becomes one space; letters are upper-cased, alike for every script. Empty when
// nothing shows: the dialog refuses such a name. The result is bounded as above.
KV50::str CleanPlayerName(const KV50::str& typed);

// A stored name as the game reads it back (the options read every stored name through it), before
// anything shows, compares or saves it: bounded as above, then made valid text that draws the same
// everywhere. A run of bytes that are no UTF-8 becomes one U+FFFD (which the font shows), white space
// becomes a plain space, and the characters CleanPlayerName leaves out (controls, the byte-order mark,
// non-characters, markup) are left out; letters keep their case. A name of which nothing visible is left
// (empty, spaces, invisible characters alone) reads as U+FFFD: a player's chooser button never looks like the
// free one, nor is a player greeted by no name.
KV50::str ReadPlayerName(const KV50::str& stored);
