#pragma once

// The program's whole run: its command line, its settings and the engine's life around the game's
// callbacks (game/flow/game_entry.h). What main does after the game's start-up pass, so that tests run
// the same program in-process.

#include <string>

namespace KV50
{

// Answers the process exit code: 0 after an ordinary end, 2 for a command line that cannot be used
// (one line on standard error says why), 1 when the game cannot start, its main script stops with an
// error or a function the game calls in a script cannot run (one line on standard error and in the log
// names the file and the reason; the shutdown runs as at any end).
int RunProgram(int argc, char** argv);

// Every line the program logs (without its time), from the thread that logs it, while a program runs;
// null removes the tap. The playthrough reads the log through it.
using TProgramLogTap = void (*)(const std::string& line);
void SetProgramLogTap(TProgramLogTap tap);

} // namespace KV50
