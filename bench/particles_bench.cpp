// Particles updated and drawn per second: the demo fountain ("fx/fountain.lua") kept at its 10,000
// live particles, stepped by 16 ms and drawn every frame into a cleared 1024 x 768 screen on the
// OpenGL device, headless; each frame waits for GL to finish. The update and the drawing are also
// measured apart. bench/love_compare.py sets the whole frame, presented, against LÖVE's ParticleSystem.

#include "core/file_table.h"
#include "core/settings.h"
#include "media/particles/lua_particle_system.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "tools/support/renderer_start.h"

#include "bench_gl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kStepMs = 16;

// The window, device and renderer, as the frame loop leaves them once the device is made and reset,
// and the fountain, full.
struct TFountainWorld
{
    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "particles bench", error)) return false;
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kWidth, kHeight);

        SetAssetScanRoot(KV_SOURCE_DIR);
        MountAssetRoots();
        SetSetting("nojit", "1");
        SeedParticleRandom(1);
        fountain = std::make_unique<TLuaParticleSystem>();
        if (!fountain->Load("fx/fountain.lua"))
        {
            error = "fx/fountain.lua did not load";
            return false;
        }
        // Until the fountain is full: 6,000 new ones a second, each living 2.2 s.
        for (int frame = 0; frame < 200; ++frame)
            fountain->Update(kStepMs);
        return true;
    }

    void Draw()
    {
        renderer->BeginDraw();
        device->Clear(0, nullptr, CLEAR_TARGET, 0xFF0D1A40u, 1.0f, 0);
        renderer->Begin2d();
        fountain->Draw(TVec3(kWidth * 0.5f, kHeight * 0.8f, 0.0f));
        renderer->End2d();
        renderer->EndDraw();
        glFinish();
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TRenderer* renderer = nullptr;
    std::unique_ptr<TLuaParticleSystem> fountain;
    std::string error;
};

TFountainWorld* World()
{
    static TFountainWorld* world = []
    {
        auto* w = new TFountainWorld;
        if (!w->Make()) std::fprintf(stderr, "particles bench: %s\n", w->error.c_str());
        return w;
    }();
    return world->fountain ? world : nullptr;
}

// Frames of the fountain: stepped, drawn, or both; items are the particles updated (or drawn).
void RunFrames(benchmark::State& state, bool update, bool draw)
{
    TFountainWorld* world = World();
    if (!world)
    {
        state.SkipWithError("no GL device or no fountain");
        return;
    }
    int64_t particles = 0;
    for (auto _ : state)
    {
        if (update) world->fountain->Update(kStepMs);
        particles += world->fountain->GetCollection().GetCount();
        if (draw) world->Draw();
    }
    state.SetItemsProcessed(particles);
    state.counters["live"] = double(world->fountain->GetCollection().GetCount());
}

void BM_FountainFrame(benchmark::State& state)
{
    RunFrames(state, true, true);
}

void BM_FountainUpdate(benchmark::State& state)
{
    RunFrames(state, true, false);
}

void BM_FountainDraw(benchmark::State& state)
{
    RunFrames(state, false, true);
}

BENCHMARK(BM_FountainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FountainUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FountainDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!bench::RunHeadlessBenchmarks(argc, argv)) return 1;
    if (TFountainWorld* world = World()) world->fountain.reset();
    TRenderer::DestroyInstance();
    return 0;
}
