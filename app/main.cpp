// The program: the game on the engine. It reads "assets/settings.xml", writes the game's own settings
// and hands the engine main the game's five callbacks; "scripts/mainloop.lua" then shows the branding,
// the preload screen and the main menu, from which the engine's demo (the menu of visual objects and
// the demo dialog) is reachable. Closing the window asks "scripts/quit.lua" once the first branding
// image has been shown. Without a display it runs on SDL's offscreen video and dummy audio drivers and
// stops after a number of frames.
//
//   kelvane [--frames=N] [engine switches ...]
//
// --frames=N stops after N presented frames (default: until the window closes; 600 without a display).

#include "core/file.h"
#include "core/platform/crash_dump.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_entry.h"
#include "shell/engine_main.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/termination_signals.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

using namespace KV50;

// Enough for the branding and the preload to end in the main menu.
constexpr int kHeadlessFrames = 600;

long gFrameLimit = 0;
long gFramesDrawn = 0;

bool IsHeadless()
{
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

// The game's render callback, counting presented frames for --frames.
void Render()
{
    GameRender();
    if (gFrameLimit > 0 && ++gFramesDrawn == gFrameLimit)
        if (TPlatform* platform = TPlatform::Get()) platform->PostQuitMessage(0);
}

long ReadFrameLimit(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
        {
            char* end = nullptr;
            const long frames = std::strtol(argv[i] + 9, &end, 10);
            if (end != argv[i] + 9 && *end == 0 && frames > 0) return frames;
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Every class the game makes by name, before anything of the game runs.
    RegisterGameClasses();
    InstallCrashDumpHandler();
    // From here on a termination signal ends the program through its shutdown.
    InstallTerminationHandlers();
    std::setlocale(LC_NUMERIC, "C");
    if (IsHeadless())
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    gFrameLimit = ReadFrameLimit(argc, argv);
    if (gFrameLimit == 0 && IsHeadless()) gFrameLimit = kHeadlessFrames;

    RecordProgramPaths();
    // The log has no file yet at this point, so a broken settings file is reported here.
    if (!LoadSettingsFile() && FileExists("::assets/settings.xml"))
        std::fprintf(stderr, "kelvane: assets/settings.xml could not be read; going on with the defaults\n");
    ApplyGameSettings();

    const str commandLine = JoinCommandLine(argc, argv);
    return EngineMain(nullptr, nullptr, commandLine.CStr(), 1, &GameInit, &GameHandleEvent, &Render,
                      &GameUpdate, &GameShutdown, false);
}
