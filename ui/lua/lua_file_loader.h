#pragma once

// Lua's file loading over the engine's file layer: script names are virtual paths, so packages and
// prefixes work from Lua.

#include "core/str.h"

#include <cstddef>

struct lua_State;

namespace KV50
{

// Script files hold at most this many bytes; a larger one is refused before it is read.
inline constexpr int kMaxScriptFileBytes = 16 << 20;

// Compiles Lua source text under the chunk name. Text only: a precompiled chunk (byte 27 first) is
// refused with a log line naming it, since LuaJIT trusts precompiled code blindly and a damaged one
// crashes the program. Pushes the function and answers 0, or pushes the message and answers the Lua
// status.
int LuaLoadText(lua_State* state, const char* text, size_t size, const char* name);

// Whether a script may be loaded from the file a name resolves to: the game's own assets and the
// packages mounted from them (IsGameContentTarget), never the user, common or desktop folders nor a
// "::" path outside the assets, whatever the name looks like.
bool IsScriptFile(const str& name);

// Loads a script file as a chunk named "@" + name, as text (LuaLoadText): a first line beginning
// with "#" is skipped. Pushes the function and answers 0, or pushes the message and answers the Lua
// status (LUA_ERRFILE when the file cannot be read, is no script file or is too large; each refusal
// is logged with the name).
int LuaLoadFile(lua_State* state, const str& name);

// The first script file (IsScriptFile) for a module name along a package path ("?" replaced by the
// name with "." turned into "/"); "" when none exists. tried (may be null) collects
// "\n\tno file 'x'" lines.
str LuaSearchPath(const str& name, const str& path, str* tried);

// Replaces "loadfile", "dofile" and the Lua-file searcher of the state with readers over the file
// layer, and takes every way of loading native code, and of looking for files outside the file layer,
// away from the package library. A file run by
// "dofile" counts as a nested run (kMaxNestedLuaRuns).
void InstallLuaFileLoaders(lua_State* state);

} // namespace KV50
