#pragma once

// Checks every kind of script state takes (the plain script, the window script, a level, a scene, the
// hidden-object base, a particle system): what scripts can reach there, and the watchdog ending code
// that spins where no hook runs.

#include <string>
#include <vector>

struct lua_State;

namespace KV50
{
class TScript;
}

namespace KV50::Test
{

// What is wrong with what the state offers scripts, one line each, compared with the allow-list of
// the standard libraries (base with coroutine, package, table, string, math):
// - a standard global or library member outside the list ("io", "os", "debug", "ffi", "jit", "bit",
//   "package.loadlib", LuaJIT's extra modules for "require"), or one of the list missing;
// - a function of a library outside the list reachable under any name, through tables, metatables
//   and function environments;
// - a precompiled chunk that "load" or "loadstring" accepts.
// The engine's own globals are not judged.
std::vector<std::string> ScriptStateProblems(lua_State* state);

// Runs code in the script that spins in a finalizer, in a child process with a watchdog limit of a
// fifth of a second of processor time: the child must end with exit code 1 and the watchdog's line.
void ExpectWatchdogEndsSpinningFinalizer(TScript& script);

} // namespace KV50::Test
