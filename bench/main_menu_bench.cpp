// Frames per second of a main-menu frame: the demo's nine sky bands, each in a manager of its own as its
// strip layer has it, halfway through their "begin", and the menu scene's manager with both flocks in
// flight and the glowworm glowing, against the same textures sent straight through the renderer with
// ready-made draw requests, in the same order. The descriptions and pictures are the demo's own. 1024 x
// 768 on the OpenGL device, headless, one 2D block per frame. The two sides alternate. The goal: the
// menu keeps at least 0.8 of the direct frame rate.

#include "bench_gl.h"
#include "bench_support.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "render/device/gl/pixel_image.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/game/hud_content.h"
#include "tools/support/renderer_start.h"
#include "visual_quads.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Nine layers drawn from three strip descriptions: Make loads "main_menu/strip_<band>.xml" for
// each entry, so each name must match one of the strip files written into the scratch assets.
constexpr const char* kBands[] = {"stars", "cloud", "mist", "stars", "cloud",
                                  "mist",  "cloud", "mist", "cloud"};

// One texture and its ready-made request, filled by bench::DirectFrameDraw from an object in a
// manager's draw order; the direct frame replays these in the order they were collected.
struct TDirectDraw
{
    TTexturePtr texture;
    TDrawSpec request;
};

// Reads a file from the source tree's assets whole, in binary; if the file cannot be opened,
// nothing is streamed and the result is an empty string.
std::string ReadSource(const std::string& relative)
{
    std::ifstream file(std::string(KV_SOURCE_DIR) + "/assets/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Everything both frames need, built once: the managers own the updated scenes, and trees keeps
// each scene alive beside its manager. objects counts every object in the draw orders, while
// direct holds only those DirectFrameDraw accepted; both go out as counters.
struct TWorld
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    // Built with no device, since the window does not exist yet; Make sets the device once the GL
    // window is open.
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TRenderer* renderer = nullptr;
    bench::TScratchAssets assets;
    std::map<std::string, TTexturePtr> pictures;
    std::vector<std::unique_ptr<GVManager>> managers;
    std::vector<std::unique_ptr<GVObject>> trees;
    std::vector<TDirectDraw> direct;
    int objects = 0;
    std::string error;

    // The order matters. The GL device comes before the renderer, the texture creators are
    // registered before loadByName is replaced, the files are written before Mount, and the game
    // classes are registered before the factory loads. On failure it returns false with error set.
    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "main menu bench", error)) return false;
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kWidth, kHeight);
        RegisterTextureCreators();
        for (const char* picture : {"cloud_band", "mist_band", "star_band", "crow", "birdy", "glowworm"})
            pictures[std::string("images/main_menu/") + picture + ".png"] =
                bench::LoadDemoPicture(std::string("images/main_menu/") + picture + ".png");
        TTextureCreators creators = GetTextureCreators();
        // Textures come only from the preloaded pictures. It tries the name with ".png" first,
        // then the name as given, so "images/main_menu/crow" finds "images/main_menu/crow.png". An
        // unknown name gives nullptr.
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            auto it = pictures.find(std::string(name.CStr()) + ".png");
            if (it == pictures.end()) it = pictures.find(name.CStr());
            return it != pictures.end() ? it->second : nullptr;
        };
        SetTextureCreators(creators);
        SetDefaultVisualRenderer(&GQWRenderer::Default());
        for (const char* file : {"strip_cloud.xml", "strip_mist.xml", "strip_stars.xml", "main_menu.xml"})
            assets.Write(std::string("xml/main_menu/") + file,
                         ReadSource(std::string("xml/main_menu/") + file));
        assets.Mount();
        SetSetting("nojit", "1");
        RegisterGameClasses();
        GQWVFactory& factory = GQWVFactory::Instance();
        factory.SetBasePath("xml/");
        factory.SetStripExtensions(true);

        // Nine strip layers, each its band across the sky, halfway through its fade-in.
        int y = 40;
        for (const char* band : kBands)
        {
            std::unique_ptr<GVObject> strip = factory.Load(str("main_menu/strip_") + band + ".xml", true);
            if (!strip)
            {
                error = "a strip's description did not load";
                return false;
            }
            // x 512 is the middle of the 1024-wide frame. y runs 40, 115, and so on, down to 640
            // for the ninth band.
            GVObject::SetPositionXY(strip.get(), 512.0f, float(y));
            y += 75;
            Show(std::move(strip), "begin", 1200);
        }
        std::unique_ptr<GVObject> scene = factory.Load("main_menu/main_menu.xml", true);
        if (!scene)
        {
            error = "the menu scene did not load";
            return false;
        }
        // Both flocks in the middle of the sky, the glowworm at its brightest.
        for (int i = 1; i <= 6; ++i)
        {
            GVObject::SetState(GVObject::FindChild(scene.get(), str::Format("crow_%d", i)), "fly_1", -1);
            GVObject::SetState(GVObject::FindChild(scene.get(), str::Format("birdy_%d", i)), "fly_2", -1);
        }
        GVObject::SetState(GVObject::FindChild(scene.get(), "glowworm_1"), "fly_3", -1);
        Show(std::move(scene), "", 3000);
        // The draws are collected after every manager exists, in manager order, which is the order
        // BM_MainMenuFrame draws in.
        for (const auto& manager : managers)
            CollectDirectDraws(*manager);
        return true;
    }

    // Attaches the tree to a fresh manager, sets the optional state, then advances time in 16 ms
    // steps. 1200 ms gives 75 updates, exactly 1200 ms. 3000 ms gives 188 updates, or 3008 ms,
    // because the last step overshoots.
    void Show(std::unique_ptr<GVObject> tree, const char* state, int32_t ms)
    {
        auto manager = std::make_unique<GVManager>();
        GVObject::AttachToManager(tree.get(), manager.get());
        if (*state) GVObject::SetState(tree.get(), state, -1);
        for (int32_t t = 0; t < ms; t += 16)
            manager->Update(16);
        managers.push_back(std::move(manager));
        trees.push_back(std::move(tree));
    }

    void CollectDirectDraws(GVManager& manager)
    {
        for (GVObject* object : manager.GetDrawOrder())
        {
            ++objects;
            TDirectDraw draw;
            if (bench::DirectFrameDraw(*object, draw.texture, draw.request)) direct.push_back(draw);
        }
    }
};

// Built on the first call and never freed. If Make failed, its error is printed once, and every
// call returns nullptr, so each benchmark skips.
TWorld* World()
{
    static TWorld* world = []
    {
        auto* w = new TWorld;
        if (!w->Make()) std::fprintf(stderr, "main menu bench: %s\n", w->error.c_str());
        return w;
    }();
    return world->error.empty() ? world : nullptr;
}

// Both sides share the same frame shape and differ only in draw. glFinish blocks until the GPU has
// finished, so each iteration's time includes the GPU work and not just the queueing of commands.
template <class Draw> void TimeFrames(benchmark::State& state, Draw draw)
{
    TWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no main menu on a GL device");
        return;
    }
    TRenderer& renderer = *world->renderer;
    for (auto _ : state)
    {
        renderer.BeginDraw();
        renderer.Begin2d();
        draw(*world);
        renderer.End2d();
        renderer.EndDraw();
        glFinish();
    }
    // Counters: objects is every object in the draw orders, and drawn is how many of them the
    // direct side actually sends.
    state.counters["objects"] = double(world->objects);
    state.counters["drawn"] = double(world->direct.size());
}

void BM_MainMenuFrame(benchmark::State& state)
{
    TimeFrames(state,
               [](TWorld& world)
               {
                   for (const auto& manager : world.managers)
                       manager->Draw(nullptr);
               });
}

void BM_DirectFrame(benchmark::State& state)
{
    TimeFrames(state,
               [](TWorld& world)
               {
                   for (TDirectDraw& draw : world.direct)
                       draw.texture->Draw(&draw.request);
               });
}

BENCHMARK(BM_MainMenuFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5);
BENCHMARK(BM_DirectFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    // With no X or Wayland display, SDL is pointed at its offscreen driver. The last argument, 0,
    // keeps any value the caller already set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    // Direct frames per second over menu frames per second equals menu time over direct time. For
    // example, a menu frame of 5 ms against a direct one of 4 ms gives 1.25, exactly the goal,
    // which is 1 / 0.8.
    KV50::bench::PrintRatios(reporter,
                             "Main-menu frame, frames per second of the direct draw / of the menu "
                             "(goal: at most 1.25, i.e. the menu keeps 0.8 of the rate):",
                             {{"Main-menu frame", "BM_MainMenuFrame", "BM_DirectFrame"}});
    KV50::bench::PrintGoal(reporter, "Main-menu frame over the direct draw", "BM_MainMenuFrame",
                           "BM_DirectFrame", 1.25);
    return 0;
}
