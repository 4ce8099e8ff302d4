// The engine's side of the start-up row of the comparison with LÖVE (bench/love_compare.py): the
// engine started as a game starts it (settings, the engine main with its platform, window, device,
// renderer, sound and window manager), one empty 1024 x 768 frame presented, and the whole shutdown.
// LÖVE's side (bench/love/main.lua, scene "startup") starts its runtime, runs its game script,
// presents one cleared frame and quits, which is the same work. Timed from outside, process start to
// exit; headless on SDL's offscreen video and dummy audio drivers.

#include "core/settings.h"
#include "shell/command_line.h"
#include "shell/engine_main.h"
#include "shell/platform.h"
#include "shell/platform_data.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace KV50;

bool GameInit(const char*)
{
    TPlatform* platform = TPlatform::Get();
    if (!platform) return false;
    platform->SetDisplayMode(1024, 768, false, false, 0);
    return true;
}

bool GameEvent(TEvent*)
{
    return true;
}

// The platform clears the frame before this; after the first frame the program quits.
void GameRender()
{
    if (TPlatform* platform = TPlatform::Get()) platform->PostQuitMessage(0);
}

void GameUpdate(float) {}

void GameShutdown() {}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    RecordProgramPaths();
    SetSetting("gamename", "Kelvane Peer");
    SetSetting("publisher", "Kelvane");
    SetSetting("nojit", "1");
    const TCommandLine line = ParseCommandLine(argc, argv, {});
    if (!line.error.empty())
    {
        std::fprintf(stderr, "peer_startup: %s\n", line.error.c_str());
        return 2;
    }
    return EngineMain(nullptr, nullptr, line.engineLine.CStr(), 1, &GameInit, &GameEvent, &GameRender,
                      &GameUpdate, &GameShutdown, true);
}
