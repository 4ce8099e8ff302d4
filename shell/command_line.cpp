/*
 * Builds the program's command-line syntax from "--version", the game's options and the engine's
 * fixed switch table, parses the arguments through the shared command parser, and rewrites the
 * accepted options as one text line for the engine. ParseCommandLine and FormatUsage each build
 * their own syntax, with "--version" first and the game's options next. Only parsing appends the
 * engine switches to it; the usage text prints them under a heading of their own. Spelled turns
 * each accepted option into the single form written to that line, and the two checks here validate
 * values of the engine's joined switches.
 */
#include "shell/command_line.h"

#include <cctype>

namespace KV50
{

namespace
{

const TCommandOption kVersionOption = {"--version", TOptionValue::kNone, "", "print the version and exit"};

bool IsWindowHandle(const std::string& value)
{
    // A "0x" or "0X" prefix is skipped, and the rest must be 1 to 16 hex digits: "0x" alone or a
    // prefix followed by 17 digits fails, while "1a2B" passes.
    size_t start = value.compare(0, 2, "0x") == 0 || value.compare(0, 2, "0X") == 0 ? 2 : 0;
    if (value.size() == start || value.size() - start > 16) return false;
    for (size_t i = start; i < value.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
    return true;
}

bool IsNotEmpty(const std::string& value)
{
    return !value.empty();
}

// A value with a blank is quoted, as the engine's folder switch reads it.
std::string Spelled(const TCommandOption& option, const std::string& value)
{
    const std::string shown = value.find(' ') != std::string::npos ? "\"" + value + "\"" : value;
    // kNone writes the name alone. kSeparate joins name and value with "=", so "--cheat" with "ab"
    // gives "--cheat=ab". Names of kJoined options already end in "=", so the value follows them
    // directly: "-wd=" with "My Games" gives -wd="My Games".
    switch (option.value)
    {
    case TOptionValue::kNone:
        return option.name;
    case TOptionValue::kSeparate:
        return std::string(option.name) + "=" + shown;
    case TOptionValue::kJoined:
        break;
    }
    return option.name + shown;
}

} // namespace

const std::vector<TCommandOption>& GetEngineOptions()
{
    static const std::vector<TCommandOption> options = {
        {"--multiple", TOptionValue::kNone, "",
         "allow a second copy of the program (it logs to a file of its own)"},
        {"--cheat", TOptionValue::kSeparate, "CODE", "set the cheat code"},
        {"options=", TOptionValue::kJoined, "KEY=VALUE[&KEY=VALUE...]",
         "change settings, as assets/settings.xml does", &IsNotEmpty, "at least one KEY=VALUE"},
        {"-wd=", TOptionValue::kJoined, "FOLDER", "change to that folder before the content is read",
         &IsNotEmpty, "a folder"},
        {"-url=", TOptionValue::kJoined, "URL", "the link the game offers for downloads", &IsNotEmpty,
         "a link"},
        {"--stringtest", TOptionValue::kNone, "", "show every text of the string table masked"},
        {"-wnd=", TOptionValue::kJoined, "HANDLE", "run inside the host window of that hexadecimal handle",
         &IsWindowHandle, "a hexadecimal window handle"},
        {"--axtest", TOptionValue::kNone, "", "run hosted, with the program's own window as the host"},
        {"-host=", TOptionValue::kJoined, "PROGRAM", "the program that opens links when hosted", &IsNotEmpty,
         "a program"},
        {"-msn", TOptionValue::kNone, "", "start the MSN portal mode (no portal host exists here)"},
        {"-zylom", TOptionValue::kNone, "", "start the Zylom portal mode (no portal host exists here)"},
        {"-aol", TOptionValue::kNone, "", "start the AOL portal mode (no portal host exists here)"},
        {"-pq=", TOptionValue::kJoined, "VALUE",
         "start the MSN portal mode; when hosted, keep the user folder and the log"},
    };
    return options;
}

TCommandLine ParseCommandLine(int argc, const char* const* argv,
                              const std::vector<TCommandOption>& gameOptions)
{
    TCommandSyntax syntax;
    // The order matters for the lookup below: the first option with a given name spells it, so a
    // game option is found before an engine switch of the same name.
    syntax.options.push_back(kVersionOption);
    syntax.options.insert(syntax.options.end(), gameOptions.begin(), gameOptions.end());
    syntax.options.insert(syntax.options.end(), GetEngineOptions().begin(), GetEngineOptions().end());
    const TCommandArguments parsed = ParseCommand(argc, argv, syntax);

    TCommandLine line;
    line.help = parsed.help;
    line.error = parsed.error;
    // After a parse error the result carries only help and the error; version, given and
    // engineLine stay empty.
    if (!line.error.empty()) return line;
    std::string engineLine;
    for (const auto& [name, value] : parsed.given)
    {
        // "--version" only sets the flag and stays out of both given and the engine line.
        if (name == kVersionOption.name)
        {
            line.version = true;
            continue;
        }
        line.given.emplace_back(name, value);
        // Options are written space-separated in the order given; cheat "abc" followed by
        // "-wd=/tmp" yields "--cheat=abc -wd=/tmp". A name matching no option stays in given but
        // is not written.
        for (const TCommandOption& option : syntax.options)
            if (name == option.name)
            {
                if (!engineLine.empty()) engineLine += " ";
                engineLine += Spelled(option, value);
                break;
            }
    }
    line.engineLine = str(engineLine.c_str());
    return line;
}

std::string FormatUsage(const std::string& program, const std::string& description,
                        const std::vector<TCommandOption>& gameOptions, const std::string& notes)
{
    TCommandSyntax syntax;
    syntax.program = program;
    syntax.description = description;
    syntax.options.push_back(kVersionOption);
    syntax.options.insert(syntax.options.end(), gameOptions.begin(), gameOptions.end());
    std::string text = FormatCommandUsage(syntax);
    text += "\nSwitches of the engine (for portals, hosts and tests):\n";
    text += FormatOptionLines(GetEngineOptions());
    // The notes follow a blank line and are made to end with a newline; empty notes add nothing.
    if (!notes.empty()) text += "\n" + notes + (notes.back() == '\n' ? "" : "\n");
    return text;
}

} // namespace KV50
