#pragma once

// Calls of global Lua functions by name in the fixed shapes the game uses ("LogoFinished",
// "ShowGameWnd", "OnStartGame", "LoadSavedState", "GetSoundScheme" ...). The script defines them as
// part of the installation, so a call that cannot run (no such global, a Lua error, an exception) is
// a broken installation: the "Error" box names the function and the process ends at once with exit
// code 1, without shutdown or saving. Every helper leaves the Lua stack as it found it. Names are C
// texts: most are literals, and a call costs no string copy.

#include "core/str.h"

#include <cstdint>

namespace KV50
{
class TScript;
}

// "Cannot run function: <name>\n" in the "Error" box (an empty text for an empty name), then the end
// of the process with exit code 1.
[[noreturn]] void FatalScriptError(const KV50::str& name);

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

// Runs a script file in the script's state (failures are logged by the script); false when it failed.
bool RunScriptFile(KV50::TScript* script, const KV50::str& path);
// Pushes the text on the script's current stack.
void LuaPushStrArg(KV50::TScript* script, const KV50::str& text);
