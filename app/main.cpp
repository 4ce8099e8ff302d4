// The program: a small built-in test game on the engine. It opens a 1024 x 768 window and runs
// "scripts/mainloop.lua" in the window script, which shows a menu of visual objects and from it the
// demo dialog (text, an edit, a switch, a slider, a picture and buttons, all made of Lua tables) over a
// slowly pulsing blue; a fountain of sparks (the particle effect "fx/fountain.lua") plays near the
// bottom centre above it, and a chime
// rings once the first frames run. The menu's Quit button, or closing the window, ends the program
// with exit code 0. Without a display it runs on SDL's offscreen video and dummy audio drivers and
// stops after a number of frames.
//
//   kelvane [--frames=N] [engine switches ...]
//
// --frames=N stops after N presented frames (default: until the window closes; 120 without a display).

#include "core/event.h"
#include "core/file.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "game/flow/game_classes.h"
#include "media/particles/lua_particle_system.h"
#include "media/sound/sound.h"
#include "media/sound/sound_manager.h"
#include "render/renderer.h"
#include "shell/engine_main.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/termination_signals.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

using namespace KV50;

constexpr int kHeadlessFrames = 120;

long gFrameLimit = 0;
long gFramesDrawn = 0;
// Loaded in the background from the start, played once it has loaded.
std::shared_ptr<TSound> gChime;
// The demo particle effect and the engine time of its last update.
std::unique_ptr<TLuaParticleSystem> gFountain;
uint32_t gFountainTime = 0;

bool IsHeadless()
{
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

void PostQuit(int code)
{
    if (TPlatform* platform = TPlatform::Get()) platform->PostQuitMessage(code);
}

void StartFountain()
{
    gFountain = std::make_unique<TLuaParticleSystem>();
    if (!gFountain->Load("fx/fountain.lua")) gFountain.reset();
    gFountainTime = GetEngineTimer();
}

void UpdateFountain()
{
    if (!gFountain) return;
    // A long stall (a dragged window) is not made up at once.
    const uint32_t now = GetEngineTimer();
    gFountain->Update(int32_t(std::min<uint32_t>(now - gFountainTime, 100)));
    gFountainTime = now;
}

// The fountain above every dialog: a top-level window of the whole screen that takes no input.
class GFountainWindow : public TWindow
{
public:
    GFountainWindow(int32_t width, int32_t height)
    {
        SetSize(width, height);
        SetFlags(GetFlags() & ~uint32_t(kWindowActive));
    }

    void Draw() override
    {
        TRenderer* renderer = TRenderer::InstanceIfAny();
        if (!gFountain || !renderer) return;
        TBegin2dScope scope(!renderer->IsIn2d() && renderer->Begin2d());
        gFountain->Draw(TVec3(float(GetWidth()) * 0.5f, float(GetHeight()) * 0.8f, 0.0f));
    }
};

// A slow pulse of blue behind the dialog, so a running window is told apart from a stuck one.
void PulseBackground(TWindowManager& manager)
{
    const float phase = float(GetEngineTimer() % 4000u) / 4000.0f;
    const TColor colour(0.05f, 0.1f, 0.25f + 0.15f * std::sin(phase * 6.2831853f), 1.0f);
    for (TWindow* window = manager.GetTopModal(); window; window = window->GetParent())
        if (window->IsKindOf(TScreen::ClassId())) static_cast<TScreen*>(window)->SetFillColour(colour);
}

bool GameInit(const char*)
{
    if (!HasSetting("windowtitle")) SetSetting("windowtitle", GetSetting("gamename", "Kelvane Application"));
    TPlatform* platform = TPlatform::Get();
    if (!platform) return false;
    platform->SetDisplayMode(1024, 768, false, false, 0);
    gChime = TSound::GetSound("sounds/chime.ogg");
    StartFountain();
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager) return false;
    manager->AddTopLevelWindow(new GFountainWindow(1024, 768));
    // A failing script is logged by the script runner; the program goes on without its dialog.
    if (TWindowScript* script = manager->GetWindowScript()) script->RunScript("scripts/mainloop.lua");
    return true;
}

bool GameEvent(TEvent* event)
{
    if (!event) return true;
    // A close request of the window ends the game.
    if (event->type == kQuit) PostQuit(0);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->HandleEvent(*event);
    return true;
}

void GameUpdate(float elapsed)
{
    if (TWindowManager* manager = TWindowManager::GetInstance())
    {
        manager->Update(elapsed);
        PulseBackground(*manager);
    }
    UpdateFountain();
    if (gChime && !gChime->IsPending())
    {
        gChime->Play();
        gChime.reset();
    }
}

void GameRender()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager || !manager->Draw()) return;
    if (gFrameLimit > 0 && ++gFramesDrawn == gFrameLimit) PostQuit(0);
}

void GameShutdown()
{
    gChime.reset();
    gFountain.reset();
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->StopByGroup(-1);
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
    // The settings file may name the game; these are the defaults of the test game.
    if (!HasSetting("gamename")) SetSetting("gamename", "Kelvane Application");
    if (!HasSetting("publisher")) SetSetting("publisher", "Kelvane");
    SetSetting("softwaretextureculling", "1");
    // Scripts run interpreted, so the instruction budget sees every loop.
    SetSetting("nojit", "1");
    if (!HasSetting("encryptionkey")) SetSetting("encryptionkey", "kelvdemoQXKZ");

    const str commandLine = JoinCommandLine(argc, argv);
    return EngineMain(nullptr, nullptr, commandLine.CStr(), 1, &GameInit, &GameEvent, &GameRender,
                      &GameUpdate, &GameShutdown, false);
}
