#pragma once

// Guards in front of the standard library functions that a script could turn against the program.
//
// - "load" and "loadstring" compile text only: LuaJIT runs precompiled code unchecked, and a damaged
//   chunk (string.dump's output with one byte changed) crashes the program. A refusal is logged with
//   the chunk's name.
// - The library functions that call back into Lua from C (string.gsub and string.format through their
//   callbacks and __tostring, table.sort through its comparison, print through __tostring, "require"
//   and "load" through the code they run, coroutine.resume and the functions of coroutine.wrap through
//   the coroutine) each take C stack, which LuaJIT does not guard: a script recursing through them
//   overflowed it. Each call counts as a nested run (TLuaNestedCall), so past kMaxNestedLuaRuns levels
//   it fails with a Lua error.

struct lua_State;

namespace KV50
{

// Replaces those functions of the state's libraries (opened before) with guarded ones; harmless when
// they are guarded already.
void InstallLuaLibraryGuards(lua_State* state);

} // namespace KV50
