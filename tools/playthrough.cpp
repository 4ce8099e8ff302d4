// Plays a step file through the real program, for content makers and developers:
//   playthrough [--out=<folder>] [--update-golden] [--no-restart] [--real-time] [--verbose]
//               <program folder> <step file> [-- <program options>]
// The program runs from the program folder (which holds assets/) on a fresh user folder, headless on
// virtual time unless --real-time; the step file's format is described in app/playthrough.h and the
// README. Frames that do not match their golden picture are written beside the logs in the out folder
// ("kelvane_playthrough" in $TMPDIR unless given) with a difference image; --update-golden rewrites the
// golden pictures instead; --no-restart skips the steps from "restart" to "resume". The exit code is 0
// when every step passed, 1 with the first failure ("file:line: message" on standard error), 2 for a
// wrong command line.

#include "app/playthrough.h"
#include "game/flow/game_classes.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace KV50;

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: playthrough [--out=<folder>] [--update-golden] [--no-restart] [--real-time] "
                         "[--verbose] <program folder> <step file> [-- <program options>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterGameClasses();
    TPlayOptions options;
    bool verbose = false;
    std::vector<std::string> plain;
    int i = 1;
    for (; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--")
        {
            ++i;
            break;
        }
        if (arg.rfind("--out=", 0) == 0)
            options.outFolder = std::filesystem::absolute(arg.substr(6)).string();
        else if (arg == "--update-golden")
            options.updateGolden = true;
        else if (arg == "--no-restart")
            options.restarts = false;
        else if (arg == "--real-time")
            options.realTime = true;
        else if (arg == "--verbose")
            verbose = true;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            plain.push_back(arg);
    }
    for (; i < argc; ++i)
        options.programArguments.push_back(argv[i]);
    if (plain.size() != 2) return Usage();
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
