#pragma once

// Lua's file loading over the engine's file layer: script names are virtual paths, so packages and
// prefixes work from Lua.

#include "core/str.h"

struct lua_State;

namespace KV50
{

// Loads a file as a chunk named "@" + name: a first line beginning with "#" is skipped and a file
// beginning with byte 27 is a precompiled chunk. Pushes the function and answers 0, or pushes the
// message and answers the Lua status (LUA_ERRFILE when the file cannot be read).
int LuaLoadFile(lua_State* state, const str& name);

// The first existing file for a module name along a package path ("?" replaced by the name with "."
// turned into "/"); "" when none exists. tried (may be null) collects "\n\tno file 'x'" lines.
str LuaSearchPath(const str& name, const str& path, str* tried);

// Replaces "loadfile", "dofile" and the Lua-file searcher of the state with readers over the file
// layer, and takes every way of loading native code away from the package library.
void InstallLuaFileLoaders(lua_State* state);

} // namespace KV50
