#pragma once

// A level checked for content makers without playing it: the level script of that number builds the
// level as the game does, and what it names is compared with what exists. Problems: screens and
// close-ups whose description is missing or does not load, objects their screen's description lacks,
// names that are no XML element names (their state could not be saved), goal targets and actions
// naming objects, screens or find-items sets the level does not have, screen links to unknown screens,
// wrong-drag handlers for unknown objects or of unknown classes, close-ups without a close box
// ("btn_close") or without the dimming of the room behind them, find items that are no objects and
// items listed by two find-items sets, scenes the level starts without a script, scene scripts of the
// level that do not run through or whose commands name objects, screens, sounds, clips or a level
// function that do not exist, files of the cheat window's folder "cheats/" that are no saved games
// naming a level that exists, or larger than a saved game may be, and in a level with fireflies
// ("level_hints") screens whose hint text ("hint_<screen>", which a spent firefly shows to send the
// player there) is no label of "strings.xml". Each problem is a line "file:line: message"; the line is
// where the name first appears in the file (1 when it does not).

#include "core/str.h"

#include <string>
#include <vector>

std::vector<KV50::str> CheckLevelContent(int number, const KV50::str& scriptPath);

// The whole text of a file of the file layer ("" when it cannot be read).
std::string ReadCheckedText(const KV50::str& path);
// The line where the name first stands as a whole word (1 when it does not).
int LineOfName(const std::string& text, const KV50::str& name);
