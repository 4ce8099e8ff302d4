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
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/hidden_object/ho_location_check.h"
#include "game/world/hud/game_ctrl.h"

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

int Usage()
{
    std::fprintf(stderr,
                 "usage: level_check [--set=levels|endless_levels] <program folder> <level number>\n"
                 "       level_check --location=<script> [--panel=<xml>] <program folder> <scene xml> "
                 "[<sub-location xml>...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::string set = "levels";
    std::string location;
    std::string panel;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--set=", 0) == 0)
            set = argument.substr(6);
        else if (argument.rfind("--location=", 0) == 0)
            location = argument.substr(11);
        else if (argument.rfind("--panel=", 0) == 0)
            panel = argument.substr(8);
        else if (argument.rfind("--", 0) == 0)
            return Usage();
        else
            plain.push_back(argument);
    }
    long number = 0;
    if (location.empty())
    {
        if (plain.size() != 2 || (set != "levels" && set != "endless_levels")) return Usage();
        char* end = nullptr;
        number = std::strtol(plain[1].c_str(), &end, 10);
        if (!end || *end || number < 1 || number > 100000) return Usage();
    }
    else if (plain.size() < 2 || plain.size() > 6)
        return Usage();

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
