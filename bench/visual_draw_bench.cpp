// Frames per second of 10,000 visual objects drawn by a visual manager through the engine's visual
// renderer (depth order, draw requests, effect hooks, the object's texture drawing itself) against
// the same 10,000 quads of the same texture drawn straight through the renderer with ready-made
// draw requests: 16 x 16 alpha-blended quads at 1024 x 768 on the OpenGL device, headless, all in
// one 2D block, every frame presented. Two more runs: the manager when every object moved since the
// last frame (its request is rebuilt), and when every object begins a 2D block of its own, as
// objects of a layer do. The goal: the manager keeps at least 0.8 of the direct frame rate.

#include "bench_gl.h"
#include "bench_support.h"
#include "core/log.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"
#include "visual_quads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSize = 16;
constexpr int kObjects = 10000;

// The window, device and renderer; the objects in a manager and the same quads as draw requests.
struct TWorld
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TRenderer* renderer = nullptr;
    TTexturePtr texture;
    GQWVFactory factory;
    GVManager manager;
    std::vector<std::unique_ptr<GVObject>> objects;
    std::vector<TDrawSpec> requests;
    std::string error;

    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "visual draw bench", error)) return false;
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kWidth, kHeight);
        RegisterTextureCreators();
        texture = TTexture::Create(kSize, kSize, true, TTexture::kBlankPlain);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
        {
            error = "no texture";
            return false;
        }
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels[y * pitch + x] =
                    TColor32(uint32_t((x + y) * 255 / (2 * kSize - 2)) << 24 | 0x0040A0FFu);
        texture->Unlock();
        SetDefaultVisualRenderer(&GQWRenderer::Default());
        uint32_t seed = 12345;
        auto next = [&seed](int range)
        {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % uint32_t(range));
        };
        for (int i = 0; i < kObjects; ++i)
        {
            const float x = float(next(kWidth - kSize) + kSize / 2);
            const float y = float(next(kHeight - kSize) + kSize / 2);
            objects.push_back(bench::MakeQuadObject(factory, manager, texture, kSize, x, y, 0.75f));

            TDrawSpec request;
            request.flags = TDrawSpec::kUseSource | TDrawSpec::kUseOrigin;
            request.source = TRect(0, 0, kSize, kSize);
            request.origin = TVec2(float(kSize / 2), float(kSize / 2));
            request.alpha = 0.75f;
            request.blendMode = 0;
            request.transform.SetTranslation(x, y);
            requests.push_back(request);
        }
        return true;
    }
};

TWorld* World()
{
    static TWorld* world = []
    {
        auto* w = new TWorld;
        if (!w->Make()) std::fprintf(stderr, "visual draw bench: no GL device: %s\n", w->error.c_str());
        return w;
    }();
    return world->texture != nullptr ? world : nullptr;
}

// One frame per iteration: `draw` inside a frame (and a 2D block unless `ownBlocks`), then finished.
template <class Draw> void TimeFrames(benchmark::State& state, bool ownBlocks, Draw draw)
{
    TWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    TRenderer& renderer = *world->renderer;
    for (auto _ : state)
    {
        renderer.BeginDraw();
        if (!ownBlocks) renderer.Begin2d();
        draw(*world, state);
        if (!ownBlocks) renderer.End2d();
        renderer.EndDraw();
        world->device->Present();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_DirectDraw(benchmark::State& state)
{
    TimeFrames(state, false,
               [](TWorld& world, benchmark::State&)
               {
                   for (const TDrawSpec& request : world.requests)
                       world.texture->Draw(&request);
               });
}

// Argument 0: nothing moved since the last frame; 1: every object moved (requests rebuilt).
void BM_ManagerDraw(benchmark::State& state)
{
    const bool moved = state.range(0) != 0;
    TimeFrames(state, false,
               [moved](TWorld& world, benchmark::State& timing)
               {
                   if (moved)
                   {
                       timing.PauseTiming();
                       for (const std::unique_ptr<GVObject>& object : world.objects)
                           GVObject::Invalidate(object.get(), 1);
                       timing.ResumeTiming();
                   }
                   world.manager.Draw(nullptr);
               });
}

void BM_ManagerDrawOwnBlocks(benchmark::State& state)
{
    TimeFrames(state, true, [](TWorld& world, benchmark::State&) { world.manager.Draw(nullptr); });
}

BENCHMARK(BM_DirectDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ManagerDraw)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_ManagerDrawOwnBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    // Frames per second of the manager over those of the direct draw: direct time / manager time.
    KV50::bench::PrintRatios(
        reporter,
        "10,000 quads, frames per second of the direct draw / of the manager "
        "(goal: at most 1.25, i.e. the manager keeps 0.8 of the rate):",
        {
            {"manager, nothing moved", "BM_ManagerDraw/0", "BM_DirectDraw"},
            {"manager, every object moved", "BM_ManagerDraw/1", "BM_DirectDraw"},
            {"manager, a 2D block per object", "BM_ManagerDrawOwnBlocks", "BM_DirectDraw"},
        });
    return 0;
}
