#pragma once

// The program's whole run: its command line, its settings and the engine's life around the game's
// callbacks (game/flow/game_entry.h). What main does after the game's start-up pass, so that tests run
// the same program in-process.

namespace KV50
{

// Answers the process exit code: 0 after an ordinary end, 2 for a command line that cannot be used
// (one line on standard error says why), 1 when the game cannot start or its main script stops with an
// error (one line on standard error names the file and the reason).
int RunProgram(int argc, char** argv);

} // namespace KV50
