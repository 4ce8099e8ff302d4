// Two costs of the game's start-up:
// - the preload of the demo's global descriptions ("xml/"), as the preload screen does it (listed by
//   the class factory, each built into the visual factory's cache), against reading and parsing the
//   same files with the XML loader alone. Goal: the preload within 1.5 x the XML loader.
// - a frame of the window manager with the cursor's screen fade running (one black full-screen quad,
//   alpha-blended) against the same frame with the fade idle, at 1024 x 768 on the OpenGL device,
//   headless. Goal: within 1.1 x.

#include "bench_gl.h"
#include "bench_support.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/task.h"
#include "core/xml_document.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_classes.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/renderer_start.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The demo's content as the file layer's assets.
void MountDemo()
{
    static bool mounted = false;
    if (mounted) return;
    SetAssetScanRoot(KV_SOURCE_DIR);
    SetFileFolders("", "", "");
    MountAssetRoots();
    GQWVFactory::Instance().SetBasePath("xml/");
    GQWVFactory::Instance().SetStripExtensions(true);
    mounted = true;
}

std::vector<str> Descriptions()
{
    std::vector<str> list;
    GGameClassFactory::Instance().PreloadDescriptions(str(), list);
    return list;
}

void BM_Preload(benchmark::State& state)
{
    MountDemo();
    GQWVFactory& factory = GQWVFactory::Instance();
    for (auto _ : state)
    {
        for (const str& description : Descriptions())
            factory.Cache(description);
        state.PauseTiming();
        factory.UncacheAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Descriptions().size()));
}

void BM_XmlLoader(benchmark::State& state)
{
    MountDemo();
    for (auto _ : state)
    {
        for (const str& description : Descriptions())
        {
            TXmlDocument document;
            benchmark::DoNotOptimize(document.LoadFile(str("xml/") + description));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Descriptions().size()));
}

// The window system as the program has it: a screen, the cursor above it, the renderer on GL.
class TFrameWorld final : public bench::TBenchWindowLink
{
public:
    TFrameWorld() : TBenchWindowLink(kWidth, kHeight) {}

    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "game start-up bench", error)) return false;
        platform.SetDevice(device.get());
        StartRenderer(platform, kWidth, kHeight);
        RegisterTextureCreators();
        MountDemo();
        SetWindowPlatformLink(this);
        TWindowManager::SetInstance(&manager);
        auto* screen = new TScreen();
        manager.SetScreen(screen);
        screen->SetSize(kWidth, kHeight);
        cursor = new TCustomCursor();
        manager.AddTopLevelWindow(cursor);
        if (const TTexturePtr& texture = cursor->GetFade().GetTexture()) texture->WaitUntilLoaded();
        return true;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TWindowManager manager;
    TCustomCursor* cursor = nullptr;
    std::string error;
};

// Made by the first frame benchmark; torn down at the end of the program.
TFrameWorld* gWorld = nullptr;
bool gWorldTried = false;

TFrameWorld* World()
{
    if (!gWorldTried)
    {
        gWorldTried = true;
        gWorld = new TFrameWorld;
        if (!gWorld->Make())
        {
            std::fprintf(stderr, "game start-up bench: no GL device: %s\n", gWorld->error.c_str());
            gWorld = nullptr;
        }
    }
    return gWorld;
}

// Argument 1: the fade runs in every frame (started again whenever it ends); 0: it is idle.
void BM_Frame(benchmark::State& state)
{
    TFrameWorld* world = World();
    if (!world)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const bool fading = state.range(0) != 0;
    GScreenFade& fade = world->cursor->GetFade();
    for (auto _ : state)
    {
        if (fading && fade.GetMode() == GScreenFade::kIdle) fade.StartAppear();
        world->manager.Draw();
        glFinish();
    }
}

BENCHMARK(BM_Preload)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_XmlLoader)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetLogPath(nullptr);
    RegisterGameClasses();
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    KV50::bench::PrintRatios(
        reporter, "The game's start-up (time over time):",
        {
            {"preload / XML loader alone (goal: at most 1.5)", "BM_Preload", "BM_XmlLoader"},
            {"frame with a fade / empty frame (goal: at most 1.1)", "BM_Frame/1", "BM_Frame/0"},
        });
    // The game's singletons, the renderer and the GL driver hold each other's textures; the program
    // ends here without taking them apart in whatever order the statics would go.
    std::fflush(stdout);
    std::_Exit(0);
}
