// Frames per second of a window tree of 1,000 image windows (one pointer move through the event
// road, then the whole frame drawn by the window manager) against drawing the same quads straight
// through the renderer in one 2D block: 48 x 48 alpha-blended images at 1024 x 768 on the OpenGL
// device, headless, every frame presented as the program presents it (no wait for GL after each). The
// tree should keep at least 0.8 of the straight frame rate.

#include "core/event.h"
#include "core/task.h"
#include "core/vector.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/renderer_start.h"
#include "ui/image.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include "bench_gl.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

// Screen size in pixels, used for the window, the renderer, the platform's reported window size,
// each panel's size and the range of image positions.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Side of the one square texture every image shows; positions are drawn below kWidth - 48 and
// kHeight - 48, so each image lies wholly on screen.
constexpr int kImageSize = 48;
// Ten panels of 100 images each make the 1,000 images that both sides of the comparison draw.
constexpr int kPanels = 10;
constexpr int kImagesPerPanel = 100;

// Platform link for the window system that does nothing on the calls that would touch a real
// framework and reports fixed answers matching the bench screen: no letterbox offset, scale 1, no
// antialiasing, cursor at the origin.
class TBenchPlatform : public TPlatformLink, public bench::TBenchWindowLink
{
public:
    TBenchPlatform() : TBenchWindowLink(kWidth, kHeight) {}
    void InitFramework(bool, bool, bool) override {}
    void ShutdownFramework(int32_t) override {}
    TDevice* GetDevice() override { return device; }
    bool HasGraphicsSystem() override { return true; }
    TScreenPoint GetLetterboxOffset() override { return {}; }
    bool IsHosted() override { return false; }
    float GetViewScale() override { return 1.0f; }
    void SetViewScale(float) override {}
    int32_t GetWindowWidth() override { return kWidth; }
    int32_t GetWindowHeight() override { return kHeight; }
    int32_t GetAntialiasing() override { return 0; }
    TScreenPoint GetCursorClientPosition() override { return {}; }
    void OnDeviceError() override {}
    void SuspendLoader() override {}
    void ResumeLoader() override {}

    // Null until Make hands over the GL device; GetDevice returns it, so it must be set before
    // StartRenderer.
    TDevice* device = nullptr;
};

// Window, device, renderer, one texture and the window tree for the whole program.
struct TBenchWorld
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TBenchPlatform platform;
    TRenderer* renderer = nullptr;
    TTexturePtr texture;
    TWindowManager manager;
    std::vector<TImage*> images;
    std::string error;

    // The steps go in order: GL device, then the platform that carries it, then the renderer, then
    // the texture, and last the tree whose images show that texture. World judges success by the
    // renderer, not by this result.
    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "window bench", error)) return false;
        platform.device = device.get();
        renderer = StartRenderer(platform, kWidth, kHeight);
        MakeTexture();
        MakeTree();
        return texture != nullptr;
    }

    void MakeTexture()
    {
        // Alpha ramps along the diagonal as (x + y) * 255 / 94: 0 at the top-left pixel, 255 at
        // (47, 47), 127 at (23, 24); the low 24 bits hold the colour.
        texture = TSurfaceTexture::Create(kImageSize, kImageSize, true, TTexture::kBlankPlain, true);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        // A failed lock leaves the texture created but unfilled, and Make still counts it as made.
        if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return;
        for (int y = 0; y < kImageSize; ++y)
            for (int x = 0; x < kImageSize; ++x)
                pixels[y * pitch + x] =
                    TColor32(uint32_t((x + y) * 255 / (2 * kImageSize - 2)) << 24 | 0xFFA040u);
        texture->Unlock();
    }

    // Panels over the whole screen, each with its images spread over it.
    void MakeTree()
    {
        // The manager and platform link are installed as process-wide instances before any window
        // is built; main removes both before the renderer goes.
        TWindowManager::SetInstance(&manager);
        SetWindowPlatformLink(&platform);
        auto* screen = new TScreen();
        screen->SetNoFill(true);
        manager.SetScreen(screen);
        // Fixed-seed linear congruential generator, so every run lays out the same tree; shifting
        // by 8 drops the weakest low bits before the modulo.
        uint32_t seed = 12345;
        auto next = [&seed](int range)
        {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % uint32_t(range));
        };
        for (int p = 0; p < kPanels; ++p)
        {
            auto* panel = new TWindow();
            panel->SetSize(kWidth, kHeight);
            screen->AddChild(panel, true);
            for (int i = 0; i < kImagesPerPanel; ++i)
            {
                auto* image = new TImage(true);
                // x falls in 0..975 and y in 0..719, so a 48-pixel image never crosses the screen
                // edge.
                image->SetPosition(next(kWidth - kImageSize), next(kHeight - kImageSize));
                image->SetImage(texture, 1.0f);
                image->SetAlpha(0.75f);
                panel->AddChild(image, true);
                images.push_back(image);
            }
        }
    }
};

// Built once on first call and kept for the whole program; callers get null when no renderer
// started, and then skip.
TBenchWorld* World()
{
    static TBenchWorld* world = []
    {
        auto* w = new TBenchWorld;
        if (!w->Make()) std::fprintf(stderr, "window bench: no GL device: %s\n", w->error.c_str());
        return w;
    }();
    return world->renderer != nullptr ? world : nullptr;
}

void BM_WindowTreeFrame(benchmark::State& state)
{
    TBenchWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // The pointer moves every frame, to (frame % 1024, frame * 7 % 768), e.g. frame 200 goes to
    // (200, 632), so each frame routes a fresh move through the tree.
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        world->manager.HandleEvent(TEvent(kEventMouseMove, 0, frame % kWidth, (frame * 7) % kHeight, 0));
        world->manager.Draw();
        world->device->Present();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world->images.size()));
}

void BM_StraightQuadsFrame(benchmark::State& state)
{
    TBenchWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // Requests are built before timing from each image's screen rectangle and alpha, so the loop
    // measures drawing only.
    std::vector<TDrawSpec> specs;
    for (TImage* image : world->images)
    {
        const TRect rect = image->GetScreenRect();
        specs.emplace_back(TVec2(float(rect.left), float(rect.top)), image->GetAlpha(), 1.0f,
                           TDrawSpec::kUseOrigin);
    }
    TRenderer& renderer = *world->renderer;
    for (auto _ : state)
    {
        renderer.BeginDraw();
        renderer.Begin2d();
        for (const TDrawSpec& spec : specs)
            world->texture->Draw(&spec);
        renderer.End2d();
        renderer.EndDraw();
        world->device->Present();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(specs.size()));
}

// The same quads, each under its own viewport and clip rectangle as the windows draw them: what the
// window system itself adds.
void BM_ClippedQuadsFrame(benchmark::State& state)
{
    TBenchWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    std::vector<TRect> rects;
    for (TImage* image : world->images)
        rects.push_back(image->GetScreenRect());
    // One request at the origin serves every quad, because the pushed viewport places it; its 0.75
    // alpha matches the images'.
    const TDrawSpec spec(TVec2(), 0.75f, 1.0f, TDrawSpec::kUseOrigin);
    TRenderer& renderer = *world->renderer;
    for (auto _ : state)
    {
        renderer.BeginDraw();
        for (const TRect& rect : rects)
        {
            // Each quad gets its own viewport, clip and 2D block, popped after End2d, so the
            // stacks are back to empty before the next quad.
            renderer.PushViewport(rect);
            renderer.PushClipRect(rect);
            renderer.Begin2d();
            world->texture->Draw(&spec);
            renderer.End2d();
            renderer.PopViewport();
            renderer.PopClipRect();
        }
        renderer.EndDraw();
        world->device->Present();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rects.size()));
}

// Frames are presented without waiting, so each run lasts long enough for the rasteriser's pace to be
// the frames' pace, and the median of five runs is taken.
BENCHMARK(BM_WindowTreeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_StraightQuadsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ClippedQuadsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen driver is chosen only without an X or Wayland display, and overwrite 0 keeps
    // any driver the user already set.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KV50::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Medians are in milliseconds per frame; a benchmark that was skipped has none, and the guard
    // below then prints nothing.
    const double tree = reporter.Median("BM_WindowTreeFrame");
    const double straight = reporter.Median("BM_StraightQuadsFrame");
    const double clipped = reporter.Median("BM_ClippedQuadsFrame");
    if (tree > 0 && straight > 0 && clipped > 0)
    {
        // With fps = 1000 / ms, straight / tree is the tree's share of the straight frame rate:
        // 12.5 ms against 10 ms gives 80 / 100 fps = 0.800.
        std::printf(
            "\nframes per second of the window tree / of the straight quads (goal >= 0.8): %.1f / %.1f = "
            "%.3f\n",
            1000.0 / tree, 1000.0 / straight, straight / tree);
        std::printf(
            "the same quads each under its own viewport and clip rectangle: %.1f (the tree keeps %.3f)\n",
            1000.0 / clipped, clipped / tree);
    }
    // Windows are destroyed and the global instances cleared while the renderer still exists; the
    // renderer goes last.
    if (TBenchWorld* world = World())
    {
        world->manager.DestroyAllWindows();
        TWindowManager::SetInstance(nullptr);
        SetWindowPlatformLink(nullptr);
    }
    TRenderer::DestroyInstance();
    return 0;
}
