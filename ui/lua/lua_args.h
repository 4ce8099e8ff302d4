#pragma once

// Argument and result helpers for the native functions scripts call.

#include "core/str.h"

struct lua_State;

namespace KV50
{

class TLuaTable;

// A stack slot as text: strings and numbers as their text, anything else (nil too) as "". The slot
// itself is never converted, so a key being walked with lua_next stays intact.
str LuaArgStr(lua_State* state, int index);
// An error value as text for the log: strings and numbers as their text, anything else as
// "(error object is a <type> value)".
str LuaErrorText(lua_State* state, int index);
// Pushes the text as a Lua string.
void LuaPushStr(lua_State* state, const str& text);
// Pushes the script's global of that name as its globals table holds it. The engine reads globals
// outside the script's protected calls, where a metatable on the globals (a strict mode) must not run:
// its error would find nothing to catch it. A path of names goes raw for its first step only: the
// tables it reaches are the script's own, read through LuaIndex, which runs their metatables protected.
void LuaPushRawGlobal(lua_State* state, const char* name);
// Pops the top value into the script's global of that name, past a metatable on the globals as above.
void LuaSetRawGlobal(lua_State* state, const char* name);
// The text as a Lua string literal, quotes, backslashes and control bytes escaped: content text spliced
// into Lua source stays text.
str LuaStringLiteral(const str& text);
// Pops the top value as a flag: nil false, booleans as they are, numbers unless 0. A string is false
// and logged ("PopBool used on lua string %s"); any other value is false, logged and not popped.
bool LuaPopBool(lua_State* state);
// A new handle on a copy of the slot, attached to the owning script, which deletes it at its next run
// step after the current call; null when the state has no script to attach to.
TLuaTable* LuaArgTable(lua_State* state, int index);

} // namespace KV50
