#pragma once

// Calls of global Lua functions by name in the fixed shapes the game uses ("LogoFinished",
// "ShowGameWnd", "OnStartGame", "LoadSavedState", "GetSoundScheme" ...). The script defines them as
// part of the installation, so a call that cannot run (no such global, a Lua error, out of memory, the
// instruction budget, an exception) is a broken installation or a broken script: the program ends. The
// program installs its orderly end (SetScriptFailureHandler): a line naming the script, the function and
// why, the shutdown with its commits, exit code 1; the call answers as a function that answered nothing,
// and the level and hidden-object location whose script failed keep the game stored before instead of
// saving over it. Without one (tools, tests) the "Error" box names the function and the process ends at
// once with exit code 1, without shutdown or saving. The global is looked up raw: a metatable on the
// globals (a strict mode) runs no code outside the protected call. Every helper leaves the Lua stack as
// it found it. Names are C texts: most are literals, and a call costs no string copy.

#include "core/str.h"

#include <cstdint>

namespace KV50
{
class TScript;
}

// "Cannot run function: <name>\n" in the "Error" box (an empty text for an empty name), then the end
// of the process with exit code 1.
[[noreturn]] void FatalScriptError(const KV50::str& name);

// The program's end over a call that cannot run: it gets the line that names the script, the function
// and why ("the script scripts/levels/level_1.lua failed in its function OnStartGame: ..."), once for
// each failed call. A function missing from a script whose file failed as it ran is named by that
// failure instead ("the script scripts/levels/level_2.lua failed to load: scripts/levels/puzzle_room/
// manacles.lua:9: ..."). Answers the handler it replaces; null puts the box and the exit back.
using GScriptFailureHandler = void (*)(const KV50::str& reason);
GScriptFailureHandler SetScriptFailureHandler(GScriptFailureHandler handler);
// Whether a call by name of the script's functions has failed while the script lives.
bool HasScriptCallFailed(const KV50::TScript* script);

// Whether the script's global of that name is a function (a call of an optional hook asks first).
bool HasLuaFunction(KV50::TScript* script, const char* name);
// No arguments, no result.
void CallLuaFunction(KV50::TScript* script, const char* name);
// One number argument, no result.
void CallLuaFunctionWithInt(KV50::TScript* script, const char* name, int value);
// No arguments; the result as text (strings and numbers as their text, anything else "").
// `defaultText` is what a failure would answer, which ends the process first.
KV50::str CallLuaFunctionStr(KV50::TScript* script, const char* name, const KV50::str& defaultText);
// The results below are numbers truncated toward zero (saturating); anything but a number reads 0.
int32_t CallLuaFunctionNumber(KV50::TScript* script, const char* name);
int32_t CallLuaFunctionTextNumber(KV50::TScript* script, const char* name, const KV50::str& text,
                                  float value);
// One text argument; the result as a number, truncated toward zero.
int32_t CallLuaFunctionText(KV50::TScript* script, const char* name, const KV50::str& text);
int32_t CallLuaFunctionTwoTexts(KV50::TScript* script, const char* name, const KV50::str& first,
                                const KV50::str& second);

// A text and two numbers (an object's name and a point); no result, or the result read as a Lua
// boolean (nil and false are false).
void CallLuaFunctionTextXY(KV50::TScript* script, const char* name, const KV50::str& text, int x, int y);
bool CallLuaFunctionBoolTextXY(KV50::TScript* script, const char* name, const KV50::str& text, int x, int y);

// Runs a script file in the script's state (failures are logged, and kept by the script for the calls
// after it); false when it failed.
bool RunScriptFile(KV50::TScript* script, const KV50::str& path);
// Pushes the text on the script's current stack.
void LuaPushStrArg(KV50::TScript* script, const KV50::str& text);
