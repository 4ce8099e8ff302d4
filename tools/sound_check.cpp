// Checks the game's two sound configuration files for content makers:
//   sound_check <program folder>
// Reads "audio/packages.acf" and "audio/ambient_config.acf" from the folder's assets (packages
// included) as the game does and prints every sound with its volume group and where it is listed
// (stdout), then every problem as "file:line: message" (stderr): sound files that do not exist,
// names, packages and schemes given twice, ranges without a comma, that are no numbers or whose
// minimum is above the maximum, play counts out of range, packages without sounds, a missing
// "fadeTime", and files that do not parse. The exit code is 0 without problems, 1 with any.

#include "core/command_syntax.h"
#include "core/file_table.h"
#include "game/flow/sound_config.h"
#include "media/sound/ogg_data_source.h"

#include <cstdio>
#include <string>

using namespace KV50;

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "sound_check";
    syntax.forms = {"<program folder>"};
    syntax.description =
        "Checks assets/audio/packages.acf and assets/audio/ambient_config.acf of the program folder:\n"
        "lists every sound with its volume group and where it is listed on standard output, and each\n"
        "problem as \"file:line: message\" on standard error.";
    syntax.minArguments = 1;
    syntax.maxArguments = 1;
    syntax.notes = "Exit codes: 0 no problem, 1 problems found, 2 the command line cannot be used.";
    SetAssetScanRoot(ReadCommandLine(argc, argv, syntax).arguments[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    RegisterOggSoundFormat();

    const GSoundConfigCheck check = CheckSoundConfigFiles();
    for (const str& line : check.sounds)
        std::printf("%s\n", line.CStr());
    for (const str& line : check.problems)
        std::fprintf(stderr, "%s\n", line.CStr());
    return check.problems.empty() ? 0 : 1;
}
