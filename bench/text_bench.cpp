// Glyphs laid out and drawn per second: a paragraph of about 2,000 characters with markup (bold,
// italics, underlines, colours; bench/love/paragraph.txt) in the built-in font at 16 pixels,
// wrapped at 984 pixels, laid out afresh and drawn every frame into a cleared 1024 x 768 screen on
// the OpenGL device, headless; each frame waits for GL to finish. Laying out and drawing are also
// measured apart. bench/love_compare.py sets the whole frame, presented, against LÖVE's printf.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "tools/support/renderer_start.h"
#include "ui/text_layout.h"

#include "bench_gl.h"
#include "markup_text.h"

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
constexpr int kSize = 16;

struct TTextWorld
{
    bool Make()
    {
        const std::string markup = bench::ReadParagraphMarkup(KV_SOURCE_DIR);
        if (markup.empty())
        {
            error = "bench/love/paragraph.txt cannot be read";
            return false;
        }
        // Two texts that differ only at their end, so that every frame lays out anew.
        texts[0] = markup.c_str();
        texts[1] = (markup + " ").c_str();
        shown = bench::CountShownCharacters(markup);

        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "text bench", error)) return false;
        platform.SetDevice(device.get());
        // As the program does: glyphs drawn to the screen need blank textures for their atlas.
        RegisterTextureCreators();
        renderer = StartRenderer(platform, kWidth, kHeight);
        // Calibrated before any frame, as the platform does when it sets the display mode.
        TQwMiniVecDraw::Instance();
        layout = std::make_unique<TTextLayout>(texts[0], kWidth - 40, kHeight - 40, 0, str(), kSize,
                                               TColor(1.0f, 1.0f, 1.0f, 1.0f));
        return true;
    }

    void LayOut()
    {
        next ^= 1;
        layout->SetText(texts[next]);
    }

    void Draw()
    {
        renderer->BeginDraw();
        device->Clear(0, nullptr, CLEAR_TARGET, 0xFF0D1A40u, 1.0f, 0);
        renderer->Begin2d();
        layout->Draw(20.0f, 20.0f, -1, 1.0f, 1.0f, false);
        renderer->End2d();
        renderer->EndDraw();
        glFinish();
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TRenderer* renderer = nullptr;
    std::unique_ptr<TTextLayout> layout;
    str texts[2];
    int next = 0;
    int64_t shown = 0;
    std::string error;
};

TTextWorld* World()
{
    static TTextWorld* world = []
    {
        auto* w = new TTextWorld;
        if (!w->Make()) std::fprintf(stderr, "text bench: %s\n", w->error.c_str());
        return w;
    }();
    return world->layout ? world : nullptr;
}

// Frames of the paragraph: laid out, drawn, or both; items are the characters shown.
void RunFrames(benchmark::State& state, bool layOut, bool draw)
{
    TTextWorld* world = World();
    if (!world)
    {
        state.SkipWithError("no GL device or no paragraph");
        return;
    }
    for (auto _ : state)
    {
        if (layOut) world->LayOut();
        if (draw) world->Draw();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * world->shown);
    state.counters["lines"] = double(world->layout->GetLineCount());
}

void BM_TextFrame(benchmark::State& state)
{
    RunFrames(state, true, true);
}

void BM_TextLayout(benchmark::State& state)
{
    RunFrames(state, true, false);
}

void BM_TextDraw(benchmark::State& state)
{
    RunFrames(state, false, true);
}

BENCHMARK(BM_TextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TextLayout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!bench::RunHeadlessBenchmarks(argc, argv)) return 1;
    if (TTextWorld* world = World()) world->layout.reset();
    TQwMiniVecDraw::DestroyInstance();
    TRenderer::DestroyInstance();
    ReleaseFonts();
    return 0;
}
