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

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPoints = 2000;
constexpr int kFramesPerRound = 60;
constexpr int kDrawsPerFrame = 4;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct TSample
{
    double wall = 0;
    double cpu = 0;
};

template <typename Work> TSample Time(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    work();
    return TSample{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   ProcessSeconds() - cpuStart};
}

void PrintRatios(const char* what, std::vector<double>& wall, std::vector<double>& cpu)
{
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%s (goal <= 1.2)\n  wall time: min %.3f, median %.3f, max %.3f\n  processor time: min %.3f, "
                "median %.3f, max %.3f\n",
                what, wall.front(), wall[wall.size() / 2], wall.back(), cpu.front(), cpu[cpu.size() / 2],
                cpu.back());
}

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
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int round = -1; round < rounds; ++round)
    {
        const TSample ours = Time([&] { frames(true); });
        const TSample bare = Time([&] { frames(false); });
        if (round < 0) continue;
        wall.push_back(ours.wall / bare.wall);
        cpu.push_back(ours.cpu / bare.cpu);
    }
    std::printf("glue path of %d points (%zu vertices), %d draws a frame at %dx%d (%s)\n", kPoints,
                strip.size(), kDrawsPerFrame, kWidth, kHeight, device->GetRendererName().c_str());
    PrintRatios("glue effect time / bare DrawVertices time", wall, cpu);

    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return 0;
}
