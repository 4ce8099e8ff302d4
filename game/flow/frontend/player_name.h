#pragma once

// A player's name as the players' dialog makes it, from whatever was typed, pasted or handed over by a
// script: shown on its chooser button, in "Playing: ..." and in the menu's welcome, all of them text
// windows that read markup. Every name the game takes or reads back is bounded, so what shows it costs
// the same whatever a preferences file holds.

#include "core/str.h"

// The most characters a name has: what the players' dialog's field takes (its "length").
inline constexpr int kMaxPlayerNameLength = 24;

// The name cut after kMaxPlayerNameLength characters, never inside one (a byte that starts no UTF-8
// sequence counts as one character); shorter names come back as they are.
KV50::str BoundPlayerName(const KV50::str& name);

// Bytes that are no UTF-8, control characters (C0, DEL, C1) and the markup characters "<", ">" and "\"
// are left out; white space (every Unicode space, the no-break ones too) is trimmed at both ends and a
// run of it inside becomes one space; letters are upper-cased, alike for every script. Empty when
// nothing shows: the dialog refuses such a name. The result is bounded as above.
KV50::str CleanPlayerName(const KV50::str& typed);
