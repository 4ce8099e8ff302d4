// Reads arbitrary bytes as both of the game's sound configuration files, "audio/packages.acf" and
// "audio/ambient_config.acf", through the game's sound manager and the content check: the tables are
// built, every scheme and environment package is switched to and stepped, the looping sounds are saved
// and restored.

#include "core/file_table.h"
#include "core/memory_file.h"
#include "core/xml_document.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/sound_config.h"

#include <cstddef>
#include <cstdint>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ClearFileTable();
    for (const char* name : {kSoundPackagesFile, kAmbientConfigFile})
        RegisterMemoryFile(name, data, static_cast<int>(size));
    {
        GMSoundManager sounds;
        sounds.LoadAmbientConfig(kAmbientConfigFile);
        sounds.LoadPackages("level_1");
        for (const auto& entry : sounds.GetSchemes())
        {
            sounds.SwitchToScheme(entry.first);
            for (const GEnvironmentPackage& package : entry.second.packages)
            {
                sounds.SwitchToEnvironmentPackage(package.name);
                sounds.Update(16);
            }
            sounds.Update(100000);
        }
        for (const auto& entry : sounds.GetSoundTable())
            sounds.Play(entry.first, true, 10);
        TiXmlElement saved("level");
        sounds.SaveLoops(saved);
        sounds.RestoreLoops(saved);

        TXmlDocument document;
        if (document.LoadFile(str(kSoundPackagesFile)))
        {
            GSoundPackagesConfig packages;
            GAmbientConfig ambient;
            ReadSoundPackagesConfig(document, packages);
            ReadAmbientConfig(document, ambient);
            CheckSoundConfigs(&packages, &ambient, [](const str& name) { return !name.IsEmpty(); });
        }
    }
    for (const char* name : {kSoundPackagesFile, kAmbientConfigFile})
        RegisterMemoryFile(name, nullptr, 0);
    ClearFileTable();
    return 0;
}
