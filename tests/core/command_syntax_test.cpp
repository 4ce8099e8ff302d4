// The command lines of the program and the tools: options in both spellings, values checked, help
// asked for, and arguments that begin with "-" never taken for names.

#include "core/command_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Accepts exactly "1" or "2". Syntax() attaches it to --size with the text "1 or 2", and that text
// is what ends the bad-value error for "--size=3".
bool IsSmall(const std::string& value)
{
    return value == "1" || value == "2";
}

// Every test parses against this one syntax: one or two arguments, anything after "--" kept as the
// rest, and four options. --quiet is a bare flag, --size is a checked separate value, --do is a
// separate value given twice below, and "-wnd=" is joined, its name already ending in '='.
TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "tool";
    syntax.forms = {"<in> [out]"};
    syntax.description = "Does a thing.";
    syntax.options = {
        {"--quiet", TOptionValue::kNone, "", "say less"},
        {"--size", TOptionValue::kSeparate, "N", "how big", &IsSmall, "1 or 2"},
        {"--do", TOptionValue::kSeparate, "STEP", "a step"},
        {"-wnd=", TOptionValue::kJoined, "HANDLE", "a handle"},
    };
    syntax.minArguments = 1;
    syntax.maxArguments = 2;
    syntax.passesRest = true;
    return syntax;
}

// The list is taken by value, so putting the program name in front as argv[0] leaves the caller's
// list alone. ParseCommand then gets the argc/argv pair a real main would pass.
TCommandArguments Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "tool");
    return ParseCommand(int(arguments.size()), arguments.data(), Syntax());
}

TEST(CommandSyntaxTest, OptionsInEitherSpellingArgumentsAndWhatFollowsTheDashes)
{
    // Traced: "--size" takes "2" as its value; "in.png" is the one argument; "--do=msg 1" uses the
    // joined spelling of a separate option; "-wnd=1f" is joined; "--do" takes "-3" even though it
    // starts with '-'; "--" ends option reading, so "--x" and "y" go to rest untouched.
    const TCommandArguments line =
        Parse({"--size", "2", "in.png", "--do=msg 1", "-wnd=1f", "--do", "-3", "--quiet", "--", "--x", "y"});
    EXPECT_EQ(line.error, "");
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.arguments, std::vector<std::string>{"in.png"});
    EXPECT_EQ(line.Value("--size"), "2");
    EXPECT_EQ(line.Values("--do"), (std::vector<std::string>{"msg 1", "-3"})) << "a value may begin with -";
    EXPECT_EQ(line.Value("-wnd="), "1f");
    EXPECT_TRUE(line.Has("--quiet"));
    // The second argument of Value is what comes back for an option that was never given.
    EXPECT_EQ(line.Value("--missing", "default"), "default");
    EXPECT_EQ(line.rest, (std::vector<std::string>{"--x", "y"}));
    // "-" alone is a name (standard input, by custom).
    EXPECT_EQ(Parse({"-"}).arguments, std::vector<std::string>{"-"});
}

TEST(CommandSyntaxTest, WhatCannotBeUsedIsNamedInOneLine)
{
    struct TCase
    {
        std::vector<const char*> arguments;
        const char* error;
    };
    // Each bad line yields exactly one error string. "--help-me" is not taken for --help,
    // "--size=3" is checked in its joined spelling too, a trailing "--size" has no value left, an
    // empty line is below minArguments 1 and names the forms, and a third argument goes past
    // maxArguments 2.
    const TCase cases[] = {
        {{"--help-me", "in"}, "unknown option '--help-me'"},
        {{"in", "-x"}, "unknown option '-x'"},
        {{"--size=3", "in"}, "bad value '3' for --size: expected 1 or 2"},
        {{"in", "--size"}, "option '--size' needs a value (N)"},
        {{"--quiet=yes", "in"}, "option '--quiet' takes no value"},
        {{}, "missing arguments: it takes <in> [out]"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Parse(c.arguments).error, c.error) << c.error;
}

TEST(CommandSyntaxTest, HelpIsAskedForWithoutTheArgumentsBeingNeeded)
{
    // "-h" and "--help" are built in; neither appears in Syntax().options.
    EXPECT_TRUE(Parse({"-h"}).help);
    const TCommandArguments line = Parse({"--help"});
    EXPECT_TRUE(line.help);
    EXPECT_EQ(line.error, "") << "no argument is missing when only help is asked for";

    // rfind(prefix, 0) == 0 checks that the text starts with the prefix. The help line is added by
    // FormatCommandUsage itself.
    const std::string usage = FormatCommandUsage(Syntax());
    EXPECT_EQ(usage.rfind("Usage: tool [option...] <in> [out]\nDoes a thing.\n\nOptions:\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("\n  -h, --help                  print this help and exit\n"), std::string::npos);
    // A separate option is shown as name=VALUE. The joined "-wnd=" already carries its '=', so
    // HANDLE follows it directly.
    EXPECT_NE(usage.find("\n  --size=N                    how big\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("\n  -wnd=HANDLE                 a handle\n"), std::string::npos) << usage;

    // With more than one form, every form after the first gets its own "   or:" line.
    TCommandSyntax forms;
    forms.program = "pack";
    forms.forms = {"make <folder>", "list <file>"};
    EXPECT_EQ(FormatCommandUsage(forms).rfind("Usage: pack make <folder>\n   or: pack list <file>\n", 0), 0u);
}

TEST(CommandSyntaxTest, NumbersAndSizesAreReadWhole)
{
    // 2147483647 is the largest int and passes; 2147483648 is one more, and it fails below.
    EXPECT_TRUE(IsPositiveCount("2147483647"));
    for (const char* bad : {"0", "-1", "1.5", "", "2147483648", "12a"})
        EXPECT_FALSE(IsPositiveCount(bad)) << bad;
    EXPECT_TRUE(IsCount("0"));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(ReadSize("320x240", width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // "9000x10" fails although both parts are positive, so a side has an upper bound; spaces and a
    // third part are refused as well.
    for (const char* bad : {"320", "320x", "x240", "0x240", "320x240x1", "320 x 240", "9000x10"})
        EXPECT_FALSE(IsSize(bad)) << bad;
}

} // namespace
} // namespace KV50
