#pragma once

// The "Error" message box shown before the program ends over a broken installation. The text always
// goes to the log and to stderr; a box is shown only on a real display (SDL video running on a driver
// that can show one), so a run without a display, and every test, goes on without waiting for a click.

#include "core/str.h"

namespace KV50
{

void ShowErrorBox(const str& text);

// Replaces the box itself (the log line and stderr stay); null puts the SDL box back. Answers the
// previous shower. Tests install one that records the text.
using TErrorBoxShower = void (*)(const str& text);
TErrorBoxShower SetErrorBoxShower(TErrorBoxShower shower);

} // namespace KV50
