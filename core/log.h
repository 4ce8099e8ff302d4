#pragma once

#include "core/str.h"

#include <cstdint>

namespace KV50
{

// The engine's one text log, "logfile.txt" in the folder given to SetLogPath.
//
// SetLogPath(folder): creates the folder (one level) when missing and starts a fresh log at
// position 0. The log of the run before is kept as "logfile.old.txt" (one generation), so the
// lines before a crash survive the next start. A log file stays locked while its program
// runs: a second copy of the program logs to "logfile-2.txt" (and keeps "logfile-2.old.txt"),
// a third to "logfile-3.txt", and so on. Null or "" turns logging off. A text starting with
// "__MEMORYMAX__" (as "__MEMORYMAX__=%d") only records the memory limit and leaves the log
// path alone. False when a folder was given but no log file can be written there (errno says
// why); lines are then dropped.
bool SetLogPath(const char* folder);

// Full path of the log file, empty while logging is off.
str GetLogPath();

// Called with every message logged (without its time), from the thread that logs it, after
// the line is written. One observer; null removes it. For a program that reports what went
// wrong on its standard error too.
using TLogObserver = void (*)(const str& message);
void SetLogObserver(TLogObserver observer);

// Appends "<24-character local time>: <message>\n". The message is written as is (never
// used as a pattern), except that one past 4,096 bytes is cut at the start of a character at most
// that far in and marked " [... N more bytes left out]". Safe from any thread; lines never
// interleave. Past 102,400 bytes the next line goes to offset 51,200 behind a wrap banner, so the
// file never holds more than 102,400 bytes and one line. A line the disk has no room for is
// dropped, and what of it was written at the end of the file is cut off again. A message that
// comes more than three times in a row is written three times; the rest are counted, and the count
// is written as "(the line above came N more times in a row)" before the next other line (or when
// the log is closed). The observer sees every message, cut as the line holds it.
void LogLine(str message);

// Byte offset at which the next line will be written.
uint32_t GetLogWritePosition();

// The value last given with the "__MEMORYMAX__" prefix (0 before).
int32_t GetMemoryLimit();

// "<symbolic name>: <description>" for a device result code. The text stays valid until
// the calling thread's next call.
const char* DxErrorText(uint32_t code);

} // namespace KV50
