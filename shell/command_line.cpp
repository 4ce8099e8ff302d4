#include "shell/command_line.h"

#include <cctype>
#include <cstring>

namespace KV50
{

namespace
{

bool IsWindowHandle(const std::string& value)
{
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

// The option an argument names, with the value written into it when there is one.
const TCommandOption* FindOption(const std::vector<const TCommandOption*>& options,
                                 const std::string& argument, std::string& value, bool& hasValue)
{
    hasValue = false;
    for (const TCommandOption* option : options)
    {
        const std::string name = option->name;
        if (option->value == TOptionValue::kJoined)
        {
            if (argument.compare(0, name.size(), name) != 0) continue;
            value = argument.substr(name.size());
            hasValue = true;
            return option;
        }
        if (argument == name) return option;
        if (argument.compare(0, name.size(), name) == 0 && argument.size() > name.size() &&
            argument[name.size()] == '=')
        {
            value = argument.substr(name.size() + 1);
            hasValue = true;
            return option;
        }
    }
    return nullptr;
}

std::string OptionTitle(const TCommandOption& option)
{
    std::string title = option.name;
    if (option.value == TOptionValue::kSeparate) title += std::string("=") + option.valueName;
    if (option.value == TOptionValue::kJoined) title += option.valueName;
    return title;
}

void AppendOptionLines(std::string& text, const std::vector<TCommandOption>& options)
{
    constexpr size_t kColumn = 30;
    for (const TCommandOption& option : options)
    {
        std::string line = "  " + OptionTitle(option);
        line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ')
                                           : "\n" + std::string(kColumn, ' ');
        text += line + option.help + "\n";
    }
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

bool IsPositiveCount(const std::string& value)
{
    if (value.empty() || value.size() > 10) return false;
    long long number = 0;
    for (char c : value)
    {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 2147483647;
}

bool TCommandLine::Has(const std::string& name) const
{
    for (const auto& [option, value] : given)
        if (option == name) return true;
    return false;
}

std::string TCommandLine::Value(const std::string& name) const
{
    std::string found;
    for (const auto& [option, value] : given)
        if (option == name) found = value;
    return found;
}

TCommandLine ParseCommandLine(int argc, const char* const* argv,
                              const std::vector<TCommandOption>& gameOptions)
{
    TCommandLine line;
    std::vector<const TCommandOption*> options;
    for (const TCommandOption& option : gameOptions)
        options.push_back(&option);
    for (const TCommandOption& option : GetEngineOptions())
        options.push_back(&option);

    std::string engineLine;
    for (int i = 1; i < argc && argv[i]; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            line.help = true;
            continue;
        }
        if (argument == "--version")
        {
            line.version = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        const TCommandOption* option = FindOption(options, argument, value, hasValue);
        if (!option)
        {
            line.error =
                (argument.size() > 1 && argument[0] == '-' ? "unknown option '" : "unexpected argument '") +
                argument + "'";
            return line;
        }
        if (option->value == TOptionValue::kNone && hasValue)
        {
            line.error = std::string("option '") + option->name + "' takes no value";
            return line;
        }
        if (option->value == TOptionValue::kSeparate && !hasValue)
        {
            if (i + 1 >= argc || !argv[i + 1])
            {
                line.error =
                    std::string("option '") + option->name + "' needs a value (" + option->valueName + ")";
                return line;
            }
            value = argv[++i];
        }
        if (option->check && !option->check(value))
        {
            line.error = "bad value '" + value + "' for " + std::string(option->name) + ": expected " +
                         option->expected;
            return line;
        }
        line.given.emplace_back(option->name, value);
        if (!engineLine.empty()) engineLine += " ";
        engineLine += Spelled(*option, value);
    }
    line.engineLine = str(engineLine.c_str());
    return line;
}

std::string FormatUsage(const std::string& program, const std::string& description,
                        const std::vector<TCommandOption>& gameOptions, const std::string& notes)
{
    std::string text = "Usage: " + program + " [option...]\n" + description + "\n\nOptions:\n";
    AppendOptionLines(text, {{"-h, --help", TOptionValue::kNone, "", "print this help and exit"},
                             {"--version", TOptionValue::kNone, "", "print the version and exit"}});
    AppendOptionLines(text, gameOptions);
    text += "\nSwitches of the engine (for portals, hosts and tests):\n";
    AppendOptionLines(text, GetEngineOptions());
    if (!notes.empty()) text += "\n" + notes + (notes.back() == '\n' ? "" : "\n");
    return text;
}

} // namespace KV50
