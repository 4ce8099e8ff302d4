#pragma once

// The crash report. There is no minidump writer here: when the program faults (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) a handler writes a short text report to "crash.mdmp" in the working folder
// (the signal, the faulting address and a backtrace) and ends the process with exit code 128 + the
// signal number. Everything the handler does is async-signal-safe once installed: the backtrace
// machinery is loaded at installation. A file that cannot be created gets nothing written and nothing
// shown; a write that fails puts "crash dump can not be created or saved!" on stderr. SIGTRAP (a
// breakpoint) is left to the debugger.

namespace KV50
{

// Installs the handlers; a second call changes nothing.
void InstallCrashDumpHandler();

// The name of the report, in the working folder.
inline constexpr const char* kCrashDumpFile = "crash.mdmp";

} // namespace KV50
