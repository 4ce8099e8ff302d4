#pragma once

// The wall-clock watchdog of Lua code. The instruction budget stops a runaway script through a count
// hook, but LuaJIT calls no hook inside a __gc finalizer (also those lua_close runs) or inside a
// library function written in C (a backtracking string.find, a huge gsub): code there could keep the
// program busy for good. A thread of its own watches every
// thread that runs Lua: from the start of an outermost run (or the first Lua allocation outside one,
// after which a garbage-collector step may run finalizers) it expects a sign of progress; hooks give
// it one. When none comes for half the limit, it looks where the thread is (a signal reads the
// thread's instruction address): inside the Lua library, or somewhere else (the engine's own work,
// such as a long load called from a script, counts as progress). A thread found inside the Lua
// library throughout the limit cannot be stopped from inside: the watchdog logs a line naming the
// script and ends the program with exit code 1. Code compiled by the JIT engine is not watched (it
// lies outside the library); the game runs with "nojit".

#include "core/str.h"

namespace KV50
{

struct TWatchRecord;

// Seconds a thread may spend in Lua without a sign of progress; 0 turns the watchdog off. The
// setting "luawatchdog" overrides it when a script is made; the default is 5.
void SetLuaWatchdogLimit(double seconds);
double GetLuaWatchdogLimit();

// Marks Lua work on the calling thread for its lifetime (runs nest). The first one of a thread starts
// the watchdog's thread.
class TLuaWatchScope
{
public:
    // label: what the log line names (a script file) when it is the outermost scope; it must live as
    // long as the scope.
    explicit TLuaWatchScope(const char* label = nullptr);
    ~TLuaWatchScope();
    TLuaWatchScope(const TLuaWatchScope&) = delete;
    TLuaWatchScope& operator=(const TLuaWatchScope&) = delete;

private:
    // The calling thread's record, which lives as long as the thread.
    TWatchRecord* mRecord;
};

// A sign of progress from a hook: the thread is in Lua code that the budget governs, at that chunk
// (a name Lua keeps while the chunk's functions live) and line; the log line names the last place seen.
void NoteLuaProgress(const char* source, int line);
// Lua memory was asked for outside every run: a collector step, and the finalizers it may run,
// can follow. Watched until the thread is seen back in the engine's own code.
void NoteLuaWorkOutsideRuns();

} // namespace KV50
