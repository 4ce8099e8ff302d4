#pragma once

// The command line as a Linux user expects it. Every argument is checked against the engine's
// switches and the game's own options before anything starts, so a mistyped option or a bad value
// is named at once instead of being ignored. The engine itself still finds its switches by
// searching one line of text; the parser hands it the accepted arguments in one spelling each
// ("--frames 5" becomes "--frames=5").

#include "core/command_syntax.h"
#include "core/str.h"

#include <string>
#include <utility>
#include <vector>

namespace KV50
{

// The switches the engine reads, in the order the usage lists them.
const std::vector<TCommandOption>& GetEngineOptions();

// The program's reading: help, the options given (without "--version") and the error as any command
// reads them, and what only the program has.
struct TCommandLine : TCommandArguments
{
    // "--version" was given.
    bool version = false;
    // The line EngineMain searches: every option given, in one spelling.
    str engineLine;
};

// Reads the arguments after the program name against the engine's switches, the game's options and
// "--help", "-h" and "--version". Arguments that are no option are refused too: the program takes none.
TCommandLine ParseCommandLine(int argc, const char* const* argv,
                              const std::vector<TCommandOption>& gameOptions);

// "Usage: <program> [option...]", the description, the game's options, the engine's switches, then the
// notes (each line as given).
std::string FormatUsage(const std::string& program, const std::string& description,
                        const std::vector<TCommandOption>& gameOptions, const std::string& notes);

} // namespace KV50
