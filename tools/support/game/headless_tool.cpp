#include "tools/support/game/headless_tool.h"

#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "tools/support/headless_graphics.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace KV50
{

int RunHeadlessGameTool(const char* name, const std::string& programFolder, int width, int height,
                        const std::function<int(TGlDevice&)>& work)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()));
    SetLogPath(logFolder.c_str());
    SetAssetScanRoot(programFolder.c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    SetSetting("nojit", "1");

    int status = 1;
    {
        THeadlessGraphics graphics;
        if (graphics.Open(name, width, height)) status = work(graphics.Device());
    }
    SetLogPath(nullptr);
    std::ifstream in(logFolder / "logfile.txt");
    for (std::string line; std::getline(in, line);)
        std::fprintf(stderr, "%s\n", line.size() > 26 ? line.c_str() + 26 : line.c_str());
    in.close();
    std::error_code ignored;
    std::filesystem::remove_all(logFolder, ignored);
    return status;
}

} // namespace KV50
