#pragma once

// A player's name as the players' dialog makes it, from whatever was typed, pasted or handed over by a
// script: shown on its chooser button, in "Playing: ..." and in the menu's welcome, all of them text
// windows that read markup.

#include "core/str.h"

// Bytes that are no UTF-8, control characters (C0, DEL, C1) and the markup characters "<", ">" and "\"
// are left out; white space (every Unicode space, the no-break ones too) is trimmed at both ends and a
// run of it inside becomes one space; letters are upper-cased, alike for every script. Empty when
// nothing shows: the dialog refuses such a name.
KV50::str CleanPlayerName(const KV50::str& typed);
