/*
 * Parses command lines against a TCommandSyntax table and formats their usage text. ParseCommand
 * walks argv once, matching each argument to an option through FindOption or collecting it as a
 * plain argument. It stops at the first error, which it stores as one line in the result, and
 * checks the argument count only after the walk. ReadCommandLine wraps it, printing the usage and
 * exiting with 0 on help, or exiting with 2 through ExitWithUsageError on an error.
 * IsPositiveCount, IsCount and IsSize fit the option check pointer.
 */
#include "core/command_syntax.h"

#include <cstdio>
#include <cstdlib>

namespace KV50
{

namespace
{

bool IsNumberUpTo(const std::string& value, long long lowest)
{
    // Ten digits at most keep the running total below 10^10, well inside long long, so the bound
    // test after the loop sees the exact value; signs, spaces and empty text are refused.
    if (value.empty() || value.size() > 10) return false;
    long long number = 0;
    for (char c : value)
    {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // Leading zeros pass ("007" is 7); "2147483648" has ten digits but fails the upper bound.
    return number >= lowest && number <= 2147483647;
}

bool LooksLikeOption(const std::string& argument)
{
    // A lone "-" is no option, so it is kept as an ordinary argument.
    return argument.size() > 1 && argument[0] == '-';
}

// The option an argument names, with the value written into it when there is one.
const TCommandOption* FindOption(const std::vector<TCommandOption>& options, const std::string& argument,
                                 std::string& value, bool& hasValue)
{
    hasValue = false;
    // Options are tried in table order and the first match wins, so a joined option listed first
    // hides any later option whose name begins with its name.
    for (const TCommandOption& option : options)
    {
        const std::string name = option.name;
        if (option.value == TOptionValue::kJoined)
        {
            // Any argument starting with the joined name matches, and an empty remainder gives the
            // value "".
            if (argument.compare(0, name.size(), name) != 0) continue;
            value = argument.substr(name.size());
            hasValue = true;
            return &option;
        }
        if (argument == name) return &option;
        // "--frames=5" matches "--frames" with value "5"; "--framesx" matches nothing, as the
        // character after the name must be '='.
        if (argument.compare(0, name.size(), name) == 0 && argument.size() > name.size() &&
            argument[name.size()] == '=')
        {
            value = argument.substr(name.size() + 1);
            hasValue = true;
            return &option;
        }
    }
    return nullptr;
}

std::string OptionTitle(const TCommandOption& option)
{
    std::string title = option.name;
    // A separate option shows as "--frames=N", a joined one as its name directly followed by the
    // value name.
    if (option.value == TOptionValue::kSeparate) title += std::string("=") + option.valueName;
    if (option.value == TOptionValue::kJoined) title += option.valueName;
    return title;
}

std::string Forms(const TCommandSyntax& syntax)
{
    // Forms "<a>" and "<a> <b>" give "<a> or <a> <b>".
    std::string text;
    for (const std::string& form : syntax.forms)
        text += (text.empty() ? "" : " or ") + form;
    return text;
}

} // namespace

bool IsPositiveCount(const std::string& value)
{
    return IsNumberUpTo(value, 1);
}

bool IsCount(const std::string& value)
{
    return IsNumberUpTo(value, 0);
}

bool ReadSize(const std::string& value, int& width, int& height)
{
    // The first 'x' splits the text: "640x480" gives 640 and 480, while "640x480x2" leaves
    // "480x2", which fails the digit test.
    const size_t x = value.find('x');
    if (x == std::string::npos) return false;
    const std::string w = value.substr(0, x);
    const std::string h = value.substr(x + 1);
    if (!IsPositiveCount(w) || !IsPositiveCount(h)) return false;
    // Both parts passed IsPositiveCount, so they are all digits and fit in an int.
    const int readWidth = std::atoi(w.c_str());
    const int readHeight = std::atoi(h.c_str());
    if (readWidth > 8192 || readHeight > 8192) return false;
    width = readWidth;
    height = readHeight;
    return true;
}

bool IsSize(const std::string& value)
{
    int width = 0;
    int height = 0;
    return ReadSize(value, width, height);
}

bool TCommandArguments::Has(const std::string& name) const
{
    for (const auto& [option, value] : given)
        if (option == name) return true;
    return false;
}

std::string TCommandArguments::Value(const std::string& name, const std::string& otherwise) const
{
    std::string found = otherwise;
    // Scanning every entry keeps the last one: "--frames=2 --frames=5" gives "5".
    for (const auto& [option, value] : given)
        if (option == name) found = value;
    return found;
}

std::vector<std::string> TCommandArguments::Values(const std::string& name) const
{
    std::vector<std::string> found;
    for (const auto& [option, value] : given)
        if (option == name) found.push_back(value);
    return found;
}

TCommandArguments ParseCommand(int argc, const char* const* argv, const TCommandSyntax& syntax)
{
    TCommandArguments line;
    // Index 0 is the program's name; a null entry ends the scan as argc would.
    for (int i = 1; i < argc && argv[i]; ++i)
    {
        const std::string argument = argv[i];
        // Without passesRest, "--" is read like any other argument; with it, everything after it,
        // even "-h", goes to rest unread.
        if (syntax.passesRest && argument == "--")
        {
            for (++i; i < argc && argv[i]; ++i)
                line.rest.push_back(argv[i]);
            break;
        }
        // Reading goes on after help, so a later bad option still sets an error, and
        // ReadCommandLine reports the error rather than the usage.
        if (argument == "--help" || argument == "-h")
        {
            line.help = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        const TCommandOption* option = FindOption(syntax.options, argument, value, hasValue);
        if (!option)
        {
            // Only arguments longer than one character that begin with '-' are refused here;
            // everything else becomes an argument.
            if (LooksLikeOption(argument))
            {
                line.error = "unknown option '" + argument + "'";
                return line;
            }
            line.arguments.push_back(argument);
            continue;
        }
        // A switch written with "=", such as "--multiple=1", is refused.
        if (option->value == TOptionValue::kNone && hasValue)
        {
            line.error = std::string("option '") + option->name + "' takes no value";
            return line;
        }
        if (option->value == TOptionValue::kSeparate && !hasValue)
        {
            // A separate option given last has nothing to take; otherwise the next argument
            // becomes its value even when it begins with '-'.
            if (i + 1 >= argc || !argv[i + 1])
            {
                line.error =
                    std::string("option '") + option->name + "' needs a value (" + option->valueName + ")";
                return line;
            }
            value = argv[++i];
        }
        // The check applies equally to values after "=", after the name of a joined option, or in
        // the next argument.
        if (option->check && !option->check(value))
        {
            line.error = "bad value '" + value + "' for " + std::string(option->name) + ": expected " +
                         option->expected;
            return line;
        }
        // Stored under the table's name, which is what Has, Value and Values look up.
        line.given.emplace_back(option->name, value);
    }
    // With help given the argument count is not checked, so "tool -h" works even when arguments
    // are required.
    if (line.help) return line;
    // Example: with maxArguments 2 and three plain arguments, the third (index 2) is named.
    if (line.arguments.size() > syntax.maxArguments)
        line.error = "unexpected argument '" + line.arguments[syntax.maxArguments] + "'";
    else if (line.arguments.size() < syntax.minArguments)
        line.error = "missing arguments: it takes " + Forms(syntax);
    return line;
}

std::string FormatOptionLines(const std::vector<TCommandOption>& options)
{
    constexpr size_t kColumn = 30;
    std::string text;
    for (const TCommandOption& option : options)
    {
        std::string line = "  " + OptionTitle(option);
        // A title that leaves at least two spaces before column 30 is padded to it; a longer one
        // puts the help on the next line, indented 30. "  --frames=N" is 12 characters and gets 18
        // spaces.
        line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ')
                                           : "\n" + std::string(kColumn, ' ');
        text += line + option.help + "\n";
    }
    return text;
}

std::string FormatCommandUsage(const TCommandSyntax& syntax)
{
    const std::string command = syntax.program + (syntax.options.empty() ? "" : " [option...]");
    // With no forms, one plain usage line is still written.
    std::string text = syntax.forms.empty() ? "Usage: " + command + "\n" : "";
    for (size_t i = 0; i < syntax.forms.size(); ++i)
        text += (i == 0 ? "Usage: " : "   or: ") + command + " " + syntax.forms[i] + "\n";
    if (!syntax.description.empty())
        text += syntax.description + (syntax.description.back() == '\n' ? "" : "\n");
    text += "\nOptions:\n";
    // Help is handled by ParseCommand itself, not by the table, so its line is written here,
    // before the table's options.
    text += FormatOptionLines({{"-h, --help", TOptionValue::kNone, "", "print this help and exit"}});
    text += FormatOptionLines(syntax.options);
    if (!syntax.notes.empty()) text += "\n" + syntax.notes + (syntax.notes.back() == '\n' ? "" : "\n");
    return text;
}

TCommandArguments ReadCommandLine(int argc, const char* const* argv, const TCommandSyntax& syntax)
{
    TCommandArguments line = ParseCommand(argc, argv, syntax);
    // ExitWithUsageError never returns, so the help branch is only reached when there is no error.
    if (!line.error.empty()) ExitWithUsageError(syntax, line.error);
    if (line.help)
    {
        std::fputs(FormatCommandUsage(syntax).c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    return line;
}

void ExitWithUsageError(const TCommandSyntax& syntax, const std::string& message)
{
    std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", syntax.program.c_str(), message.c_str(),
                 syntax.program.c_str());
    std::exit(2);
}

} // namespace KV50
