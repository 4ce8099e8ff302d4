// The OpenGL device headless at 1024 × 768: textured, alpha-blended 64 × 64 quads batched 1,000 to a
// draw call, and the cost of an empty frame (clear and present). Each measured step waits for GL to
// finish, so the times are those of the drawing, not of queueing it.

#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using namespace KV50;

// The window, the device and the 2D projection all use this size, so coordinates map one to one
// onto pixels.
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;
constexpr int kQuadsPerDraw = 1000;

// Fields are laid out as FVF_XYZ_DIFFUSE_TEX1 is set below: position, packed colour, one texture
// coordinate; sizeof(TVertex) is passed as the stride.
struct TVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A hidden window with a device of the benchmark's size; SDL's offscreen driver without a display.
struct TBenchDevice
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;

    TBenchDevice()
    {
        // The offscreen driver is chosen only when neither display variable is set, and setenv's
        // last argument of 0 keeps a driver already chosen.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        TGlWindow::TOptions options;
        options.width = int(kWidth);
        options.height = int(kHeight);
        options.hidden = true;
        options.vsync = false;
        // A failed window or device leaves device null, which each benchmark checks before it
        // skips with an error.
        if (window.Create(options)) device = TGlDevice::Create(&window, kWidth, kHeight);
    }
    // The device is reset in the destructor body, before any member is destroyed, so it goes while
    // its window still exists.
    ~TBenchDevice() { device.reset(); }
};

// The renderer's 2D projection: whole coordinates are pixel edges.
TDevMatrix Projection2d()
{
    TDevMatrix m;
    // Edges are shifted by half a pixel and t and b swapped: x=0.5 maps to -1 and x=1024.5 to +1,
    // while y=0.5 maps to +1, so y grows downward.
    float l = 0.5f, r = kWidth + 0.5f, t = 0.5f, b = kHeight + 0.5f;
    m.m[0][0] = 2.0f / (r - l);
    m.m[1][1] = 2.0f / (t - b);
    m.m[2][2] = 1.0f;
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    return m;
}

void TexturedBlendedQuads(benchmark::State& state)
{
    TBenchDevice bench;
    if (!bench.device)
    {
        state.SkipWithError("no GL device");
        return;
    }
    TGlDevice& device = *bench.device;
    TDeviceTexturePtr texture;
    device.CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture);
    TDevLockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            // The top byte rises by 4 per column and the next by 4 per row, covering 0 to 252 over
            // 64 steps; rows are written at the locked pitch, which can exceed 64 * 4.
            uint32_t texel = ((x * 4) << 24) | ((y * 4) << 16) | 0x8040;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
        }
    texture->UnlockRect(0);

    // Blend mode 0 as the device layer sends it: alpha blending, texture times vertex colour.
    device.SetRenderState(RS_LIGHTING, 0);
    device.SetRenderState(RS_CULLMODE, CULL_NONE);
    device.SetRenderState(RS_ZENABLE, 0);
    device.SetRenderState(RS_ALPHABLENDENABLE, 1);
    device.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // An alpha test against 1 with greater-or-equal discards only fully transparent fragments.
    device.SetRenderState(RS_ALPHATESTENABLE, 1);
    device.SetRenderState(RS_ALPHAREF, 1);
    device.SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    device.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    device.SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    device.SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    device.SetTexture(0, texture);
    TDevMatrix identity, projection = Projection2d();
    device.SetTransform(TS_WORLD, &identity);
    device.SetTransform(TS_VIEW, &identity);
    device.SetTransform(TS_PROJECTION, &projection);
    device.SetFVF(FVF_XYZ_DIFFUSE_TEX1);

    // 1,000 quads as a triangle list, spread over the screen.
    std::vector<TVertex> vertices;
    uint32_t seed = 7;
    for (int i = 0; i < kQuadsPerDraw; ++i)
    {
        // A linear congruential step from a fixed seed places the quads the same way on every run;
        // y is taken from the higher bits.
        seed = seed * 1664525u + 1013904223u;
        // Subtracting 64 keeps each quad wholly on screen: x from 0 to 959, y from 0 to 703.
        float x = float(seed % (kWidth - 64)), y = float((seed >> 12) % (kHeight - 64));
        uint32_t colour = 0xC0FFFFFF;
        TVertex a{x, y, 0, colour, 0, 0}, b{x + 64, y, 0, colour, 1, 0}, c{x + 64, y + 64, 0, colour, 1, 1},
            d{x, y + 64, 0, colour, 0, 1};
        // Two triangles per quad, a-b-c and a-c-d, make 6 vertices each, so one draw holds 2,000
        // triangles.
        for (const TVertex& v : {a, b, c, a, c, d})
            vertices.push_back(v);
    }
    // One scene with a single clear spans all iterations, so each draw blends over the ones before
    // it.
    device.BeginScene();
    device.Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (auto _ : state)
    {
        device.DrawPrimitiveUP(PT_TRIANGLELIST, kQuadsPerDraw * 2, vertices.data(), sizeof(TVertex));
        // glFinish makes each step wait for the drawing itself, and UseRealTime reports the wall
        // time spent in that wait.
        glFinish();
    }
    device.EndScene();
    state.SetItemsProcessed(state.iterations() * kQuadsPerDraw);
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()) * kQuadsPerDraw, benchmark::Counter::kIsRate);
    // The renderer name labels the result, so figures from different drivers can be told apart.
    state.SetLabel(device.GetRendererName());
}
BENCHMARK(TexturedBlendedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void EmptyFrame(benchmark::State& state)
{
    TBenchDevice bench;
    if (!bench.device)
    {
        state.SkipWithError("no GL device");
        return;
    }
    TGlDevice& device = *bench.device;
    for (auto _ : state)
    {
        device.BeginScene();
        // Colour and depth are cleared and the frame presented with nothing drawn, so this
        // measures the fixed cost of a frame.
        device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device.EndScene();
        device.Present();
        glFinish();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(device.GetRendererName());
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
