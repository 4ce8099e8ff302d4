#pragma once

// The watchdog of Lua code. The instruction budget stops a runaway script through a count hook, but
// LuaJIT calls no hook inside a __gc finalizer (also those lua_close runs), inside an error handler
// that an error raised by a hook set off, or inside a library function written in C (a backtracking
// string.find, a huge gsub): code there could keep the program busy for good. A thread of its own
// watches every thread that runs Lua: from the start of an outermost run (or the first Lua allocation
// outside one, after which a garbage-collector step may run finalizers) it expects a sign of
// progress; hooks give it one. It measures the processor time the watched thread uses meanwhile (the
// thread's own CPU clock), never the time on the wall: a thread that the machine stops, or that waits
// for its turn on a loaded machine, uses none and is never ended. When the thread has used half the
// limit without a sign of progress, the watchdog looks where it is (a signal reads the thread's
// instruction address): inside the Lua library, or somewhere else (the engine's own work, such as a
// long load called from a script, counts as progress). A thread that has used the whole limit inside
// the Lua library cannot be stopped from inside: the watchdog logs a line naming the script and ends
// the program with exit code 1. Scripts run with the JIT compiler off, so no Lua code runs outside
// the library.

#include "core/str.h"

#include <cstdint>
#include <functional>

#include <pthread.h>

namespace KV50
{

struct TWatchRecord;

// Seconds of processor time a thread may spend in Lua without a sign of progress; 0 turns the
// watchdog off. The setting "luawatchdog" overrides it when a script is made; the default is 5.
void SetLuaWatchdogLimit(double seconds);
double GetLuaWatchdogLimit();

// The clock the watchdog measures a watched thread by: the processor time the thread has used, in
// nanoseconds, or a negative number when it cannot be read. The default is the thread's own CPU clock
// (LuaThreadProcessorTime); an empty function puts it back. Tests put a clock of their own in place.
using TLuaWatchClock = std::function<int64_t(pthread_t thread)>;
void SetLuaWatchdogClock(TLuaWatchClock clock);
int64_t LuaThreadProcessorTime(pthread_t thread);

// One look at every watched thread, as the watchdog's own thread takes one every tenth of the limit
// (from 10 to 100 ms apart): ends the program when a thread has used up the limit.
void WatchLuaThreadsOnce();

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
