// Glyphs per second through the vector rasteriser: rasterised the first time (every glyph a cache
// miss), replayed from the span cache, with strokes, and composited into a texture. No renderer
// exists here, so spans meant for line lists are dropped at the flush: the numbers are the CPU cost.

#include "render/vector_draw.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace KV50;

namespace
{

void Coord(std::vector<uint8_t>& p, float v)
{
    const auto value = uint16_t(int16_t(std::lround(v * 128.0f)));
    p.push_back(uint8_t(value & 0xFF));
    p.push_back(uint8_t(value >> 8));
}

void Op(std::vector<uint8_t>& p, uint8_t opcode, std::initializer_list<float> coords)
{
    p.push_back(opcode);
    for (float v : coords)
    {
        Coord(p, v);
    }
}

// Glyph-like shapes about as large as the font's (137 units tall for a capital): a round letter
// with a counter, a letter of straight lines, and a small mark.
std::vector<std::vector<uint8_t>> GlyphPrograms()
{
    std::vector<std::vector<uint8_t>> programs;

    std::vector<uint8_t> o = {kShapeFill0, 1};
    Op(o, kShapeMove, {60, -140});
    Op(o, kShapeCurve, {120, -140, 120, -70});
    Op(o, kShapeCurve, {120, 0, 60, 0});
    Op(o, kShapeCurve, {0, 0, 0, -70});
    Op(o, kShapeCurve, {0, -140, 60, -140});
    Op(o, kShapeMove, {60, -120});
    Op(o, kShapeCurve, {22, -120, 22, -70});
    Op(o, kShapeCurve, {22, -20, 60, -20});
    Op(o, kShapeCurve, {98, -20, 98, -70});
    Op(o, kShapeCurve, {98, -120, 60, -120});
    o.push_back(kShapeEnd);
    programs.push_back(o);

    std::vector<uint8_t> a = {kShapeFill0, 1};
    const float outline[][2] = {{50, -137}, {74, -137}, {128, 0}, {106, 0},  {92, -38},
                                {32, -38},  {18, 0},    {-4, 0},  {50, -137}};
    Op(a, kShapeMove, {outline[0][0], outline[0][1]});
    for (size_t i = 1; i < std::size(outline); ++i)
    {
        Op(a, kShapeLine, {outline[i][0], outline[i][1]});
    }
    Op(a, kShapeMove, {62, -115});
    Op(a, kShapeLine, {86, -56});
    Op(a, kShapeLine, {38, -56});
    Op(a, kShapeLine, {62, -115});
    a.push_back(kShapeEnd);
    programs.push_back(a);

    std::vector<uint8_t> dot = {kShapeFill0, 1};
    Op(dot, kShapeMove, {10, -20});
    Op(dot, kShapeLine, {30, -20});
    Op(dot, kShapeLine, {30, 0});
    Op(dot, kShapeLine, {10, 0});
    Op(dot, kShapeLine, {10, -20});
    dot.push_back(kShapeEnd);
    programs.push_back(dot);
    return programs;
}

class TPixelTexture : public TTexture
{
public:
    TPixelTexture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    bool Lock(TColor32** out, int32_t* pitch, int32_t) override
    {
        *out = pixels.data();
        *pitch = width;
        return true;
    }
    void Unlock() override {}
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    bool IsRenderTarget() override { return false; }

    int32_t width;
    int32_t height;
    std::vector<TColor32> pixels;
};

// About 20-pixel capitals.
void SetUpText(TQwMiniVecDraw& draw, float stroke)
{
    draw.scaleX = 0.6f;
    draw.scaleY = 0.6f;
    draw.strokeWidth[0] = stroke;
    const TColor white(1, 1, 1, 1);
    const TColor black(0, 0, 0, 1);
    draw.MakeAlphaRamp(1, &white, 1.0f);
    draw.MakeAlphaRamp(TQwMiniVecDraw::kStroke0Colour, &black, 1.0f);
}

// Every glyph a miss: the scale changes by a tiny step each time, as animated text does.
void RasteriseFirstTime(benchmark::State& state, float stroke)
{
    TQwMiniVecDraw draw(false);
    SetUpText(draw, stroke);
    const auto programs = GlyphPrograms();
    draw.BeginBatch(0.0f, 0.0f, nullptr);
    size_t n = 0;
    for (auto _ : state)
    {
        draw.scaleX = 0.6f + float(n % 100000) * 1e-7f;
        draw.RenderGlyph(programs[n % programs.size()].data(), int32_t(n % 64) * 4, 64);
        ++n;
    }
    draw.FinishBatch();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["cache_drops"] = double(draw.GetCacheStats().drops);
}

void BM_RasteriseFirstTime(benchmark::State& state)
{
    RasteriseFirstTime(state, 0.0f);
}
BENCHMARK(BM_RasteriseFirstTime);

void BM_RasteriseFirstTimeStroked(benchmark::State& state)
{
    RasteriseFirstTime(state, 1.5f);
}
BENCHMARK(BM_RasteriseFirstTimeStroked);

// A line of text at whole-pixel steps: after the first three glyphs everything is replayed.
void BM_ReplayFromCache(benchmark::State& state)
{
    TQwMiniVecDraw draw(false);
    SetUpText(draw, 0.0f);
    const auto programs = GlyphPrograms();
    draw.BeginBatch(0.0f, 0.0f, nullptr);
    size_t n = 0;
    for (auto _ : state)
    {
        draw.RenderGlyph(programs[n % programs.size()].data(), int32_t(n % 64) * 80, 64);
        ++n;
    }
    draw.FinishBatch();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["misses"] = double(draw.GetCacheStats().misses);
}
BENCHMARK(BM_ReplayFromCache);

// Replayed glyphs blended into a texture, as the text layout's cached text images are drawn.
void BM_ReplayIntoTexture(benchmark::State& state)
{
    TQwMiniVecDraw draw(false);
    SetUpText(draw, 0.0f);
    const auto programs = GlyphPrograms();
    auto target = std::make_shared<TPixelTexture>(1024, 64);
    draw.BeginBatch(0.0f, 0.0f, target);
    size_t n = 0;
    for (auto _ : state)
    {
        draw.RenderGlyph(programs[n % programs.size()].data(), int32_t(n % 48) * 80, 96);
        ++n;
    }
    draw.FinishBatch();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ReplayIntoTexture);

} // namespace
