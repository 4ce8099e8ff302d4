// Sprites per second through the renderer (effect pass, texture resolution, draw cache) against
// the same quads drawn straight on the device in one call: 64 x 64 alpha-blended sprites at
// 1024 x 768 on the OpenGL device, headless. The renderer should keep at least 0.8 of the direct
// rate.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/effect.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include "bench_gl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSpriteSize = 64;

// A texture whose pixels live in a device texture made here.
class TBenchTexture : public TTexture
{
public:
    // The texture is made on the device passed in, so it needs a working device; if creation or
    // locking fails mTexture stays as it is and no pixels are written.
    explicit TBenchTexture(TDevice& device)
    {
        device.CreateTexture(kSpriteSize, kSpriteSize, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, mTexture);
        TDevLockedRect locked;
        if (mTexture && mTexture->LockRect(0, &locked, nullptr, 0) == DEV_OK)
        {
            for (int y = 0; y < kSpriteSize; ++y)
            {
                // Rows are stepped by Pitch in bytes, since a locked row can be wider than 64
                // pixels.
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < kSpriteSize; ++x)
                {
                    // Alpha ramps along the diagonal: (0, 0) gives 0, (63, 63) gives 126 * 255 /
                    // 126 = 255, (31, 32) gives 127.
                    uint32_t alpha = uint32_t((x + y) * 255 / (2 * kSpriteSize - 2));
                    // Alpha goes in the top byte; the lower 24 bits hold one fixed colour for
                    // every pixel.
                    row[x] = alpha << 24 | 0x00FFA040u;
                }
            }
            mTexture->UnlockRect(0);
        }
    }
    // No CPU-side locking; the pixels are reached only through GetDeviceTexture.
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return kSpriteSize; }
    int32_t GetHeight() override { return kSpriteSize; }
    bool IsRenderTarget() override { return false; }
    TDeviceTexturePtr GetDeviceTexture() override { return mTexture; }
    int32_t GetDeviceWidth() override { return kSpriteSize; }
    int32_t GetDeviceHeight() override { return kSpriteSize; }

private:
    TDeviceTexturePtr mTexture;
};

// One window, device and renderer for the whole program.
struct TBenchWorld
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    // The link is sized to the screen and gets its device only in Make, once the GL device is
    // open.
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    // Stays null when Make fails; World uses it to tell success from failure.
    TRenderer* renderer = nullptr;
    std::shared_ptr<TBenchTexture> texture;
    std::string error;

    // Order matters: the device opens first, the link is given it, the renderer starts on that
    // link, and the texture is then made on the device.
    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "renderer bench", error)) return false;
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kWidth, kHeight);
        texture = std::make_shared<TBenchTexture>(*device);
        return true;
    }
};

// The world is built once, on the first call, by the static initialiser; later calls reuse it. A
// failed start returns nullptr every time so each benchmark can skip.
TBenchWorld* World()
{
    static TBenchWorld* world = []
    {
        auto* w = new TBenchWorld;
        if (!w->Make())
        {
            std::fprintf(stderr, "renderer bench: no GL device: %s\n", w->error.c_str());
        }
        return w;
    }();
    return world->renderer != nullptr ? world : nullptr;
}

// The quads of n sprites spread over the screen, as fans of 4 (renderer) and as one list (device).
struct TQuads
{
    // fans holds 4 vertices per sprite for one triangle fan each; list holds 6 per sprite,
    // triangles (a, b, c) and (a, c, d), for one triangle list.
    std::vector<TColourVertex> fans;
    std::vector<TColourVertex> list;

    explicit TQuads(int count)
    {
        // A fixed seed gives both benchmarks the same sprite positions for the same count.
        uint32_t seed = 12345;
        auto next = [&seed](int range)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the low bits of the linear congruential step, which repeat over
            // short periods.
            return int((seed >> 8) % uint32_t(range));
        };
        const TColor32 colour(0xC0FFFFFFu);
        for (int i = 0; i < count; ++i)
        {
            // next(960) yields 0 to 959, so a 64-pixel sprite ends at most at x 1023 and stays on
            // screen; y likewise up to 703.
            float x = float(next(kWidth - kSpriteSize));
            float y = float(next(kHeight - kSpriteSize));
            float s = float(kSpriteSize);
            TColourVertex a{x, y, 0.1f, colour, 0, 0};
            TColourVertex b{x + s, y, 0.1f, colour, 1, 0};
            TColourVertex c{x + s, y + s, 0.1f, colour, 1, 1};
            TColourVertex d{x, y + s, 0.1f, colour, 0, 1};
            fans.insert(fans.end(), {a, b, c, d});
            list.insert(list.end(), {a, b, c, a, c, d});
        }
    }
};

void BM_RendererSprites(benchmark::State& state)
{
    TBenchWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const int count = int(state.range(0));
    TQuads quads(count);
    TRenderer& renderer = *world->renderer;
    // UseRealTime and glFinish make each iteration's time include the GPU finishing the frame, not
    // only the CPU issuing calls.
    for (auto _ : state)
    {
        renderer.BeginDraw();
        renderer.Begin2d();
        renderer.GetDefaultEffect()->SetTexture(world->texture);
        // The array is pointed at each sprite's four fan vertices in turn, so the renderer sees
        // one draw call per sprite.
        TVertexArray array;
        for (int i = 0; i < count; ++i)
        {
            array.InitFormat2(&quads.fans[size_t(i) * 4], 4);
            renderer.DrawVertices(kPrimTriangleFan, &array);
        }
        renderer.End2d();
        renderer.EndDraw();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The first sprite goes through the renderer to set its states; the other count - 1 sprites go to
// the device in one triangle list.
void BM_DeviceSprites(benchmark::State& state)
{
    TBenchWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const int count = int(state.range(0));
    TQuads quads(count);
    TRenderer& renderer = *world->renderer;
    TDevice& device = *world->device;
    for (auto _ : state)
    {
        // The renderer sets the same states up with one sprite; the rest goes to the device at once.
        renderer.BeginDraw();
        renderer.Begin2d();
        renderer.GetDefaultEffect()->SetTexture(world->texture);
        TVertexArray array;
        array.InitFormat2(quads.fans.data(), 4);
        renderer.DrawVertices(kPrimTriangleFan, &array);
        // The renderer's draw cache is flushed so its sprite is issued before the direct device
        // call that follows.
        renderer.GetState().FlushDrawCache();
        // The list starts past the first sprite's 6 vertices; 1000 sprites give (1000 - 1) * 2 =
        // 1998 triangles.
        device.DrawPrimitiveUP(PT_TRIANGLELIST, uint32_t(count - 1) * 2, quads.list.data() + 6,
                               sizeof(TColourVertex));
        renderer.End2d();
        renderer.EndDraw();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_RendererSprites)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DeviceSprites)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Turns each finished run into sprites per second, keyed "function/count", then prints the usual
// console output.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Single runs, or the mean of repeated ones.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if ((run.run_type == Run::RT_Iteration || mean) && !run.error_occurred)
            {
                // Keyed by "name/count": the real-time suffix is dropped. Times are in milliseconds.
                const double milliseconds = run.GetAdjustedRealTime();
                if (milliseconds > 0)
                {
                    // Rate is count * 1000 / milliseconds: 10000 sprites in 5 ms gives 2,000,000
                    // per second.
                    rates[run.run_name.function_name + "/" + run.run_name.args] =
                        std::atof(run.run_name.args.c_str()) * 1000.0 / milliseconds;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    // Without a display, SDL is set to its offscreen video driver; the last setenv argument 0
    // leaves an existing setting alone.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nsprites per second through the renderer / straight on the device (goal >= 0.8):\n");
    for (int count : {1000, 5000, 10000, 20000})
    {
        auto ours = reporter.rates.find("BM_RendererSprites/" + std::to_string(count));
        auto direct = reporter.rates.find("BM_DeviceSprites/" + std::to_string(count));
        // A ratio is printed only when both sides ran for that count, for example when a filter
        // skipped neither.
        if (ours != reporter.rates.end() && direct != reporter.rates.end() && direct->second > 0)
        {
            std::printf("  %6d sprites: %10.0f / %10.0f = %.3f\n", count, ours->second, direct->second,
                        ours->second / direct->second);
        }
    }
    // The renderer is destroyed after every benchmark has finished with it.
    TRenderer::DestroyInstance();
    return 0;
}
