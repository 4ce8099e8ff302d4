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
// - "xpcall" passes over the script's error handler while the instruction budget's error goes by: that
//   error reaches the handler from inside the hook that raised it, where no hook runs, so a handler
//   that never returned would hang the program.
// - A finalizer's error reaches whatever set off the collector step, and a step the engine's own pushes
//   set off, outside every protected run, has nothing to catch it: the program ended. Scripts reach
//   finalizers only through userdata metatables (setmetatable runs no __gc on tables): those of
//   "newproxy" (true) and those the engine hands out (PushGuardedMetatable; the engine's own are
//   protected with "__metatable"). Every "__gc" stored in them, also through "rawset", is wrapped, so
//   its error is logged ("Lua error in a finalizer: ...") and goes no further. The metatable scripts
//   see of them stays empty to "next" and "pairs".

struct lua_State;

namespace KV50
{

// Replaces those functions of the state's libraries (opened before) with guarded ones; harmless when
// they are guarded already.
void InstallLuaLibraryGuards(lua_State* state);

// Pushes a new userdata metatable whose "__gc" is guarded as above, then (on top) the table scripts
// see of it and fill: what getmetatable answers, where every value stored also lands in the metatable.
void PushGuardedMetatable(lua_State* state);

} // namespace KV50
