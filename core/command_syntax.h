#pragma once

// Command lines as a Linux user expects them, for the program and every tool: "-h" and "--help" ask
// for the usage, an option or value that cannot be used is named in one line, and an argument that
// begins with "-" is never taken for a file or folder name ("text_demo --help" writes no picture
// named "--help").

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace KV50
{

// How an option takes its value.
enum class TOptionValue
{
    // A switch on its own: "--multiple".
    kNone,
    // "--frames=5" or "--frames 5".
    kSeparate,
    // The value follows the name at once, which ends in "=": "-wnd=1f", "options=volume=5".
    kJoined,
};

struct TCommandOption
{
    const char* name = "";
    TOptionValue value = TOptionValue::kNone;
    // What stands for the value in the usage ("N").
    const char* valueName = "";
    const char* help = "";
    // Null takes any value; otherwise a value it refuses is reported with `expected`.
    bool (*check)(const std::string& value) = nullptr;
    const char* expected = "";
};

// A whole number from 1 to 2,147,483,647 in decimal digits.
bool IsPositiveCount(const std::string& value);
// A whole number from 0 to 2,147,483,647 in decimal digits.
bool IsCount(const std::string& value);
// A picture size "<width>x<height>", each from 1 to 8192.
bool ReadSize(const std::string& value, int& width, int& height);
bool IsSize(const std::string& value);

// What a command takes.
struct TCommandSyntax
{
    // The name the usage and the messages begin with.
    std::string program;
    // What follows "Usage: <program> [option...]", one line a form ("<image.png> <out.msk>"); none for
    // a command without arguments.
    std::vector<std::string> forms;
    // What the command does, shown under the usage line.
    std::string description;
    std::vector<TCommandOption> options;
    // How many arguments that are no option it takes.
    size_t minArguments = 0;
    size_t maxArguments = 0;
    // "--" ends the options: what follows goes to another program, unread.
    bool passesRest = false;
    // Lines shown after the options.
    std::string notes;
};

struct TCommandArguments
{
    // "-h" or "--help" was given.
    bool help = false;
    // The options given, by name, with their values ("" for a switch), in order.
    std::vector<std::pair<std::string, std::string>> given;
    // The arguments that are no option, in order.
    std::vector<std::string> arguments;
    // What followed "--" (only where the syntax passes it on).
    std::vector<std::string> rest;
    // One line naming what is wrong (without the program's name); empty when all is well.
    std::string error;

    bool Has(const std::string& name) const;
    // The value given last for the option, or `otherwise`.
    std::string Value(const std::string& name, const std::string& otherwise = "") const;
    // Every value given for the option, in order.
    std::vector<std::string> Values(const std::string& name) const;
};

// Reads the arguments after the program's name. Reading stops at the first error.
TCommandArguments ParseCommand(int argc, const char* const* argv, const TCommandSyntax& syntax);

// "Usage: <program> [option...] <form>" for each form, the description, then the options (help first)
// and the notes.
std::string FormatCommandUsage(const TCommandSyntax& syntax);
// One line an option: its name with its value, then its help in a column.
std::string FormatOptionLines(const std::vector<TCommandOption>& options);

// A tool's reading of its command line: with "-h" or "--help" the usage goes to standard output and
// the process ends with 0; an error goes to standard error in one line and the process ends with 2.
TCommandArguments ReadCommandLine(int argc, const char* const* argv, const TCommandSyntax& syntax);
// "<program>: <message> (<program> --help shows the usage)" on standard error; the process ends with 2.
[[noreturn]] void ExitWithUsageError(const TCommandSyntax& syntax, const std::string& message);

} // namespace KV50
