// Checks a level for content makers, without a display and without playing it:
//   level_check [--set=levels|endless_levels] <program folder> <level number>
// The level script "scripts/<set>/level_<N>.lua" of the folder's assets builds the level as the game
// does; every problem goes to standard error as "file:line: message": screens and close-ups whose
// description is missing or does not load, objects their screen's description lacks, names that are no
// XML element names, goal targets and actions naming objects, screens or sets the level does not have,
// links to unknown screens, wrong-drag handlers for unknown objects or classes, find items that are no
// objects and items listed by two find-items sets. What the game logged while loading follows. The exit
// code is 0 without problems, 1 with any, 2 for a wrong command line.

#include "game/flow/level_check.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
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
                 "usage: level_check [--set=levels|endless_levels] <program folder> <level number>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::string set = "levels";
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--set=", 0) == 0)
            set = argument.substr(6);
        else if (argument.rfind("--", 0) == 0)
            return Usage();
        else
            plain.push_back(argument);
    }
    if (plain.size() != 2 || (set != "levels" && set != "endless_levels")) return Usage();
    char* end = nullptr;
    const long number = std::strtol(plain[1].c_str(), &end, 10);
    if (!end || *end || number < 1 || number > 100000) return Usage();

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
