// The plate puzzle's glue line: the effect drawing a path of 2,000 points (its strip of 8,000 vertices
// rebuilt from the points, then one DrawVertices) against one bare DrawVertices of the same strip built
// beforehand (goal: within 1.2 x), both through the default effect with the same texture, on the OpenGL
// device headless, presenting every frame without waiting for GL as the program does. Rounds alternate
// (one warm-up round first); the ratio's minimum, median and maximum are printed.
// Usage: glue_path_bench [--rounds=N] (default 9). Run it under nice on a shared machine.

#include "game/minigames/glue_path_effect.h"
#include "render/effect.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include "alternating_rounds.h"
#include "bench_gl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace KV50;
using namespace KV50::bench;

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPoints = 2000;
constexpr int kFramesPerRound = 60;
constexpr int kDrawsPerFrame = 4;

} // namespace

int main(int argc, char** argv)
{
    int rounds = 9;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("load average at start: %s\n", load.c_str());

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    std::string error;
    if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "glue path bench", error))
    {
        std::fprintf(stderr, "glue_path_bench: no GL device: %s\n", error.c_str());
        return 1;
    }
    TNullPlatformLink platform(device.get(), kWidth, kHeight);
    TRenderer* renderer = StartRenderer(platform, kWidth, kHeight);
    const TTexturePtr drop = TTexture::Create(16, 16, true, TTexture::kBlankPlain);

    // A wavy path across the screen, as a player traces one: points 4 px or more apart.
    MGluePathEffect effect;
    effect.SetTexture(drop);
    effect.Start();
    for (int i = 0; i < kPoints; ++i)
    {
        const int x = 20 + (i * 3) % 600;
        const int y = 40 + (i / 200) * 40 + int(12.0 * std::sin(double(i) / 9.0));
        effect.AddPoint(x, y);
    }
    // The same strip, built once.
    std::vector<TColourVertex> strip;
    const TColor32 white(255, 255, 255, 255);
    for (const MGluePathEffect::TPoint2& p : effect.GetPoints())
    {
        const float x = float(p.x), y = float(p.y), h = MGluePathEffect::kHalfSize;
        strip.push_back({x - h, y - h, 0.0f, white, 0.0f, 1.0f});
        strip.push_back({x - h, y + h, 0.0f, white, 0.0f, 0.0f});
        strip.push_back({x + h, y - h, 0.0f, white, 1.0f, 1.0f});
        strip.push_back({x + h, y + h, 0.0f, white, 1.0f, 0.0f});
    }

    auto frames = [&](bool throughEffect)
    {
        for (int f = 0; f < kFramesPerRound; ++f)
        {
            renderer->BeginDraw();
            renderer->Begin2d();
            for (int d = 0; d < kDrawsPerFrame; ++d)
            {
                if (throughEffect)
                    effect.DrawAfter();
                else
                {
                    renderer->GetDefaultEffect()->SetTexture(drop);
                    TVertexArray array;
                    array.InitFormat2(strip.data(), int32_t(strip.size()));
                    renderer->DrawVertices(kPrimTriangleStrip, &array);
                }
            }
            renderer->End2d();
            renderer->EndDraw();
            device->Present();
        }
    };
    TRatios ratios;
    for (int round = -1; round < rounds; ++round)
    {
        const TSample ours = Time([&] { frames(true); });
        const TSample bare = Time([&] { frames(false); });
        if (round < 0) continue;
        ratios.wall.push_back(ours.wall / bare.wall);
        ratios.cpu.push_back(ours.cpu / bare.cpu);
    }
    std::printf("glue path of %d points (%zu vertices), %d draws a frame at %dx%d (%s)\n", kPoints,
                strip.size(), kDrawsPerFrame, kWidth, kHeight, device->GetRendererName().c_str());
    PrintRatios("glue effect time / bare DrawVertices time", "goal <= 1.2", ratios);

    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return 0;
}
