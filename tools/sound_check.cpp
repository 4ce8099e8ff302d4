// Checks the game's two sound configuration files for content makers:
//   sound_check <program folder>
// Reads "audio/packages.acf" and "audio/ambient_config.acf" from the folder's assets (packages
// included) as the game does and prints every sound with its volume group and where it is listed
// (stdout), then every problem as "file:line: message" (stderr): sound files that do not exist,
// names, packages and schemes given twice, ranges without a comma, that are no numbers or whose
// minimum is above the maximum, play counts out of range, packages without sounds, a missing
// "fadeTime", and files that do not parse. The exit code is 0 without problems, 1 with any.

#include "core/file_table.h"
#include "core/xml_document.h"
#include "game/flow/sound_config.h"
#include "media/sound/ogg_data_source.h"
#include "media/sound/sound_data_source.h"

#include <cstdio>
#include <string>

using namespace KV50;

namespace
{

// Parses the file; a file that cannot be read is a problem of its own.
bool Read(const char* name, TXmlDocument& document, GSoundConfigCheck& check)
{
    if (document.LoadFile(str(name))) return true;
    check.problems.push_back(str::Format("%s: cannot be read: %s", name, document.DescribeError().CStr()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).rfind("--", 0) == 0)
    {
        std::fprintf(stderr, "usage: sound_check <program folder>\n");
        return 2;
    }
    SetAssetScanRoot(argv[1]);
    SetFileFolders("", "", "");
    MountAssetRoots();
    RegisterOggSoundFormat();

    GSoundConfigCheck unread;
    TXmlDocument packagesDocument;
    TXmlDocument ambientDocument;
    GSoundPackagesConfig packages;
    GAmbientConfig ambient;
    const bool havePackages = Read(kSoundPackagesFile, packagesDocument, unread);
    const bool haveAmbient = Read(kAmbientConfigFile, ambientDocument, unread);
    if (havePackages) ReadSoundPackagesConfig(packagesDocument, packages);
    if (haveAmbient) ReadAmbientConfig(ambientDocument, ambient);

    const GSoundConfigCheck check =
        CheckSoundConfigs(havePackages ? &packages : nullptr, haveAmbient ? &ambient : nullptr,
                          [](const str& name) { return !ResolveSoundFileName(name).IsEmpty(); });
    for (const str& line : check.sounds)
        std::printf("%s\n", line.CStr());
    for (const str& line : unread.problems)
        std::fprintf(stderr, "%s\n", line.CStr());
    for (const str& line : check.problems)
        std::fprintf(stderr, "%s\n", line.CStr());
    return unread.problems.empty() && check.problems.empty() ? 0 : 1;
}
