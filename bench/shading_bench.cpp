// The 3D shading effects' costs, each against the bare work it adds to, run alternately in rounds
// (one warm-up round first) with the ratio's minimum, median and maximum printed:
//   - the silhouette of a 10,000-triangle mesh (facing values, crossings and the ink quads) against
//     a bare loop that computes the same facing values and crossing points (goal: within 1.5 x);
//   - a lit mesh drawn through T3dEffect (effect pass, draw cache) against the same draws sent
//     straight to the device layer (goal: at least 0.9 of its rate), on the OpenGL device headless.
// Usage: shading_bench [--rounds=N] (default 7). Run it under nice on a shared machine.

#include "core/matrix.h"
#include "render/effect_3d.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/silhouette.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include "alternating_rounds.h"
#include "bench_gl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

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

// The window and back buffer size; their quotient, 640/480 ≈ 1.33, is also the aspect ratio handed
// to Perspective below.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Each timed sample builds 300 silhouettes against 300 runs of the bare loop, so a round's ratio
// compares equal counts of work.
constexpr int kSilhouettesPerRound = 300;
// Each draw sample renders 12 frames of 12 sphere copies: 144 indexed draws of 10,000 triangles
// each.
constexpr int kFramesPerRound = 12;
constexpr int kCopiesPerFrame = 12;

// Indices are 16-bit, so a mesh may hold at most 65,536 vertices; the sphere uses 101 × 51 =
// 5,151.
struct TMesh
{
    std::vector<TLitVertex> vertices;
    std::vector<uint16_t> indices;
};

// A sphere of radius 1: 100 slices by 50 stacks, 10,000 triangles.
TMesh Sphere()
{
    // The grid keeps a duplicate column at the seam and a full row at each pole so u and v run
    // from 0 to 1; it gives 2 × 100 × 50 = 10,000 triangles.
    constexpr int kSlices = 100;
    constexpr int kStacks = 50;
    const float pi = 3.14159265f;
    TMesh mesh;
    for (int j = 0; j <= kStacks; ++j)
    {
        const float theta = pi * float(j) / kStacks;
        for (int i = 0; i <= kSlices; ++i)
        {
            const float phi = 2.0f * pi * float(i) / kSlices;
            // On a unit sphere the normal equals the position, so the same x, y, z fill both
            // triples.
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta),
                        z = std::sin(theta) * std::sin(phi);
            mesh.vertices.push_back(TLitVertex{x, y, z, x, y, z, float(i) / kSlices, float(j) / kStacks});
        }
    }
    for (int j = 0; j < kStacks; ++j)
        for (int i = 0; i < kSlices; ++i)
        {
            // For j = 0, i = 0: a = 0, b = 1 along the row, c = 101 and d = 102 in the next row,
            // giving triangles (0, 101, 1) and (1, 101, 102).
            const uint16_t a = uint16_t(j * (kSlices + 1) + i), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + kSlices + 1), d = uint16_t(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    return mesh;
}

// The facing values and crossing points the silhouette computes, in the plainest loop.
size_t BareCrossings(const TMesh& mesh, const TVec3& eye, std::vector<float>& facing,
                     std::vector<TVec3>& points)
{
    // Facing is only resized, since every entry is overwritten; points is cleared so the returned
    // count covers this call alone, and reusing both vectors avoids allocating after the first
    // run.
    facing.resize(mesh.vertices.size());
    points.clear();
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        const TLitVertex& v = mesh.vertices[i];
        const float dx = v.x - eye.x, dy = v.y - eye.y, dz = v.z - eye.z;
        // The cosine between the eye-to-vertex direction and the normal; negative means the vertex
        // faces the eye. With the eye at (0, 0, -6), vertex and normal (0, 0, -1) give d = (0, 0,
        // 5), a dot product of -5 and a facing of -1.
        facing[i] = (dx * v.nx + dy * v.ny + dz * v.nz) / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Stepping three at a time and testing k + 2 keeps a trailing partial triangle out of reach.
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
    {
        const uint16_t* t = &mesh.indices[k];
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = t[e], b = t[(e + 1) % 3];
            const float fa = facing[a], fb = facing[b];
            // An edge crosses only where the signs differ, with zero counted as front-facing; an
            // edge shared by two triangles is visited from each of them.
            if ((fa < 0.0f) == (fb < 0.0f)) continue;
            // Linear interpolation to where facing is zero. With fa = -0.2 and fb = 0.6, wa = 0.6
            // / 0.8 = 0.75 and wb = 0.25, and 0.75 × -0.2 + 0.25 × 0.6 = 0. The denominator cannot
            // be zero, because a negative fa or fb is nonzero.
            const float wa = std::fabs(fb) / (std::fabs(fa) + std::fabs(fb)), wb = 1.0f - wa;
            const TLitVertex& p = mesh.vertices[a];
            const TLitVertex& q = mesh.vertices[b];
            points.push_back(TVec3(p.x * wa + q.x * wb, p.y * wa + q.y * wb, p.z * wa + q.z * wb));
        }
    }
    return points.size();
}

// The vertical half-angle is 0.4 rad. With q = 20 / 19.5, q(z - 0.5) / z is 0 at z = 0.5 and 1 at
// z = 20, which sets the near and far planes.
TMat4 Perspective(float aspect)
{
    const float ys = 1.0f / std::tan(0.4f), xs = ys / aspect, q = 20.0f / 19.5f;
    return TMat4(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -0.5f * q, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    // The offscreen driver is set only when no display exists, and the 0 overwrite flag keeps a
    // driver the caller already chose.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string load;
    // The load is printed because other work on the machine skews both sides of every ratio.
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("load average at start: %s\n", load.c_str());

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    std::string error;
    if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "shading bench", error))
    {
        std::fprintf(stderr, "shading_bench: no GL device: %s\n", error.c_str());
        return 1;
    }
    TNullPlatformLink platform(device.get(), kWidth, kHeight);
    TRenderer* renderer = StartRenderer(platform, kWidth, kHeight);
    TRendererImpl* layer = renderer->GetImpl();
    const TMesh sphere = Sphere();
    TVertexArray array;
    array.InitFormat0(sphere.vertices.data(), int32_t(sphere.vertices.size()));
    const TMat4 view = TMat4::Translation(0.0f, 0.0f, 6.0f);
    const TMat4 projection = Perspective(float(kWidth) / kHeight);

    // --- The silhouette against the bare loop ---------------------------------------------------
    renderer->SetWorldMatrix(TMat4());
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
    // The eye comes from the same view matrix set on the renderer, so the bare loop sees the same
    // viewpoint as the silhouette builds.
    const TVec3 eye = TMat4::TransformPoint(TVec3(0, 0, 0), view.Inverse());
    const TColor ink(0, 0, 0, 1);
    std::vector<float> facing;
    std::vector<TVec3> points;
    // Each Build overwrites this count, so the printed figure is from the last build.
    int32_t quadsVertices = 0;
    auto silhouettes = [&]
    {
        for (int i = 0; i < kSilhouettesPerRound; ++i)
        {
            // A fresh silhouette per build keeps its setup inside the timed work.
            TSilhouette silhouette(3.0f, &ink);
            benchmark::DoNotOptimize(silhouette.Build(sphere.vertices.data(), int32_t(sphere.vertices.size()),
                                                      sphere.indices.data(), int32_t(sphere.indices.size()),
                                                      &quadsVertices));
        }
    };
    auto bare = [&]
    {
        for (int i = 0; i < kSilhouettesPerRound; ++i)
        {
            benchmark::DoNotOptimize(BareCrossings(sphere, eye, facing, points));
            // Keeps the writes to facing and points from being dropped as unused.
            benchmark::ClobberMemory();
        }
    };
    TRatios silhouetteRatios;
    // Round -1 warms caches and is discarded; both sides run back to back in every round so drift
    // in the machine's speed affects them alike.
    for (int round = -1; round < rounds; ++round)
    {
        const TSample ours = Time(silhouettes);
        const TSample plain = Time(bare);
        if (round < 0) continue;
        silhouetteRatios.wall.push_back(ours.wall / plain.wall);
        silhouetteRatios.cpu.push_back(ours.cpu / plain.cpu);
    }
    std::printf("silhouette of a %zu-triangle sphere: %d outline vertices, %zu crossing points\n",
                sphere.indices.size() / 3, quadsVertices, points.size());
    PrintRatios("silhouette time / bare loop time", "goal <= 1.5", silhouetteRatios);

    // --- A lit mesh through T3dEffect against the same draws sent straight to the device layer ------
    auto effect = std::make_shared<T3dEffect>();
    TMaterial material;
    material.diffuse = TColor(0.8f, 0.6f, 0.4f, 1.0f);
    material.ambient = material.diffuse;
    effect->SetMaterial(material);
    TLight sun;
    sun.direction = TVec3(0.5f, -0.7f, 0.6f);
    sun.diffuse = TColor(1, 1, 1, 1);
    effect->SetLight(0, sun);
    effect->SetAmbient(TColor(0.2f, 0.2f, 0.2f, 1.0f));
    effect->SetUseOwnAmbient(true);
    effect->SetBlendMode(kBlendOpaque);
    // Lays the 12 copies out as a 4 × 3 grid spaced 2.2 apart: copy 5 sits at x = 2.2 - 3.3 =
    // -1.1, y = 0.
    auto worldOf = [](int copy)
    { return TMat4::Translation(float(copy % 4) * 2.2f - 3.3f, float(copy / 4) * 2.2f - 2.2f, 0.0f); };
    auto frames = [&](bool throughEffect)
    {
        for (int f = 0; f < kFramesPerRound; ++f)
        {
            renderer->BeginDraw();
            renderer->Begin3d();
            renderer->ClearDepth(1.0f);
            renderer->SetViewMatrix(view);
            renderer->SetProjectionMatrix(projection);
            renderer->SetEffect(effect);
            // The effect's states are applied once per frame, with no texture bound, so the
            // straight draws run under the same device state as the effect's draws.
            if (!throughEffect)
            {
                // The effect's states once, as its first draw would hand them; then the device layer alone.
                effect->Apply(layer, &renderer->GetState());
                renderer->GetState().ResolveTexture(nullptr);
                layer->SetTexture(nullptr);
            }
            for (int copy = 0; copy < kCopiesPerFrame; ++copy)
            {
                if (throughEffect)
                {
                    renderer->SetWorldMatrix(worldOf(copy));
                    renderer->DrawIndexedVertices(kPrimTriangleList, &array, sphere.indices.data(),
                                                  int32_t(sphere.indices.size()));
                }
                else
                {
                    layer->SetWorld(worldOf(copy));
                    layer->DrawIndexed(kPrimTriangleList, TVertexArray::kFormatLit, sphere.vertices.data(),
                                       int32_t(sphere.vertices.size()), sphere.indices.data(),
                                       int32_t(sphere.indices.size()));
                }
            }
            renderer->End3d();
            renderer->EndDraw();
            device->Present();
            // Waiting for the GPU puts its work inside the sample; otherwise only command
            // submission would be timed.
            glFinish();
        }
    };
    TRatios drawRatios;
    for (int round = -1; round < rounds; ++round)
    {
        const TSample ours = Time([&] { frames(true); });
        const TSample straight = Time([&] { frames(false); });
        if (round < 0) continue;
        // Rates: the straight time over ours.
        drawRatios.wall.push_back(straight.wall / ours.wall);
        drawRatios.cpu.push_back(straight.cpu / ours.cpu);
    }
    std::printf("lit sphere, %d copies a frame at %dx%d (%s)\n", kCopiesPerFrame, kWidth, kHeight,
                device->GetRendererName().c_str());
    PrintRatios("draws per second through T3dEffect / straight to the device layer", "goal >= 0.9",
                drawRatios);

    // The renderer is destroyed before the platform link is cleared and the device is released.
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return 0;
}
