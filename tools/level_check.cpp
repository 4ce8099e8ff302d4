// Checks a level, or a hidden-object location, for content makers, without a display and without
// playing it:
//   level_check [--set=levels|endless_levels] <program folder> <level number>
//   level_check --location=<script> [--panel=<xml>] <program folder> <scene xml> [<sub-location xml>...]
// The level script "scripts/<set>/level_<N>.lua" of the folder's assets builds the level as the game
// does; every problem goes to standard error as "file:line: message": screens and close-ups whose
// description is missing or does not load, objects their screen's description lacks, names that are no
// XML element names, goal targets and actions naming objects, screens or sets the level does not have,
// links to unknown screens, wrong-drag handlers for unknown objects or classes, close-ups without a close
// box or without the dimming of the room behind them, find items that are no objects, items listed by
// two find-items sets, scenes the level starts without a script, and scene scripts
// (scripts/scenes/level_<N>/) that do not run through or whose commands name objects, screens,
// sounds or clips that do not exist. A location's script (below the assets folder) runs as
// the search window runs it and is checked against its scene, sub-locations (paths below "xml/") and
// panel: call-outs it lacks, list names no description holds, groups that name nothing, hidden objects
// without the states of a find. What the game logged while loading follows. The exit
// code is 0 without problems, 1 with any, 2 for a wrong command line.

#include "game/flow/level_check.h"
#include "core/command_syntax.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/hidden_object/ho_location_check.h"
#include "game/world/hud/game_ctrl.h"
#include "tools/support/level_options.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KV50;

namespace
{

bool IsLevelNumber(const std::string& value)
{
    return IsPositiveCount(value) && std::atol(value.c_str()) <= 100000;
}

TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "level_check";
    syntax.forms = {"<program folder> <level number>",
                    "--location=<script> <program folder> <scene xml> [<sub-location xml>...]"};
    syntax.description =
        "Checks a level as the game builds it from scripts/<set>/level_<N>.lua, or with --location a\n"
        "hidden-object location's script against its scene, sub-locations and panel (paths below\n"
        "\"xml/\"), without a display; each problem is a line \"file:line: message\" on standard error.";
    syntax.options = {
        LevelSetOption(),
        {"--location", TOptionValue::kSeparate, "SCRIPT", "check this location script (below assets/)"},
        {"--panel", TOptionValue::kSeparate, "XML", "the location's panel description (below xml/)"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 6;
    syntax.notes = "Exit codes: 0 no problem, 1 problems found, 2 the command line cannot be used.";
    return syntax;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    const TCommandSyntax syntax = Syntax();
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string set = line.Value("--set", "levels");
    const std::string location = line.Value("--location");
    const std::string panel = line.Value("--panel");
    const std::vector<std::string>& plain = line.arguments;
    long number = 0;
    if (location.empty())
    {
        if (plain.size() != 2)
            ExitWithUsageError(syntax, "a level is checked by <program folder> <level number>");
        if (!IsLevelNumber(plain[1]))
            ExitWithUsageError(syntax, "bad level number '" + plain[1] +
                                           "': expected a whole number from 1 to 100000");
        number = std::atol(plain[1].c_str());
    }

    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / ("level_check." + std::to_string(getpid()));
    SetLogPath(logFolder.c_str());
    SetAssetScanRoot(plain[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    SetSetting("nojit", "1");
    RegisterGameClasses();
    GQWVFactory::Instance().SetBasePath("xml/");

    const std::string script = "scripts/" + set + "/level_" + std::to_string(number) + ".lua";
    std::vector<str> problems;
    if (!location.empty())
    {
        GHOLocationFiles files;
        files.script = location.c_str();
        files.panel = panel.c_str();
        files.scene = plain[1].c_str();
        for (size_t i = 2; i < plain.size(); ++i)
            files.subLocations.push_back(plain[i].c_str());
        problems = CheckLocationContent(files);
    }
    else
    {
        GGameCtrl hud;
        GLogicalMediator::Instance().SetControlWindow(&hud);
        problems = CheckLevelContent(static_cast<int>(number), script.c_str());
    }
    GLogicalMediator::DestroyInstance();
    GQWVFactory::Instance().UnloadAll();
    for (const str& problem : problems)
        std::fprintf(stderr, "%s\n", problem.CStr());
    SetLogPath(nullptr);
    std::error_code ignored;
    // The log's lines without their time stamps.
    std::ifstream log(logFolder / "logfile.txt");
    for (std::string line; std::getline(log, line);)
        std::fprintf(stderr, "%s\n", line.size() > 26 ? line.c_str() + 26 : line.c_str());
    std::filesystem::remove_all(logFolder, ignored);
    return problems.empty() ? 0 : 1;
}
