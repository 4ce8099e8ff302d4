// Plays a step file through the real program, for content makers and developers:
//   playthrough [--out=<folder>] [--update-golden] [--no-restart] [--real-time] [--verbose]
//               <program folder> <step file> [-- <program options>]
// The program runs from the program folder (which holds assets/) on a fresh user folder, headless on
// virtual time unless --real-time (the wall clock's pace); the step file's format is described in
// app/playthrough.h and the README. Frames that do not match their golden picture are written beside
// the logs in the out folder ("kelvane_playthrough" in $TMPDIR unless given) with a difference image;
// --update-golden rewrites the golden pictures instead; --no-restart skips the steps from "restart" to
// "resume". The exit code is 0 when every step passed, 1 with the first failure ("file:line: message"
// on standard error), 2 for a wrong command line.

#include "app/playthrough.h"
#include "core/command_syntax.h"
#include "game/flow/game_classes.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace KV50;

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "playthrough";
    syntax.forms = {"<program folder> <step file> [-- <program options>]"};
    syntax.description =
        "Plays a step file through the real program, started in-process from the program folder (which\n"
        "holds assets/) on a fresh user folder <out>/user: headless on virtual time unless --real-time.\n"
        "A frame unlike its golden picture is written to the out folder with a difference image.";
    syntax.options = {
        {"--out", TOptionValue::kSeparate, "FOLDER",
         "where frames, saves and the user folder go (kelvane_playthrough in $TMPDIR unless given)"},
        {"--update-golden", TOptionValue::kNone, "", "rewrite the golden pictures instead of comparing"},
        {"--no-restart", TOptionValue::kNone, "", "skip the steps from \"restart\" to \"resume\""},
        {"--real-time", TOptionValue::kNone, "",
         "play in a window at the wall clock's pace (golden frames are not compared)"},
        {"--verbose", TOptionValue::kNone, "", "print each step as it starts"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    syntax.passesRest = true;
    syntax.notes =
        "Exit codes: 0 every step passed, 1 the first failure (\"file:line: message\" on standard\n"
        "error), 2 the command line cannot be used.";
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    RegisterGameClasses();
    TPlayOptions options;
    if (line.Has("--out")) options.outFolder = std::filesystem::absolute(line.Value("--out")).string();
    options.updateGolden = line.Has("--update-golden");
    options.restarts = !line.Has("--no-restart");
    options.realTime = line.Has("--real-time");
    options.programArguments = line.rest;
    const bool verbose = line.Has("--verbose");
    const std::vector<std::string>& plain = line.arguments;
    options.stepFile = std::filesystem::absolute(plain[1]).string();
    if (verbose)
        options.onStep = [](const TPlayStep& step)
        {
            std::printf("%d: %s\n", step.line, DescribeStep(step).c_str());
            std::fflush(stdout);
        };
    if (chdir(plain[0].c_str()) != 0)
    {
        std::fprintf(stderr, "playthrough: %s: no such folder\n", plain[0].c_str());
        return 2;
    }
    const TPlayResult result = RunPlaythrough(options);
    if (!result.passed)
    {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    std::printf("%d steps passed in %d program run%s\n", result.stepsDone, result.programRuns,
                result.programRuns == 1 ? "" : "s");
    return 0;
}
