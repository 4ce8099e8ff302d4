// The engine's side of the comparison with LÖVE (bench/love_compare.py; LÖVE's side is
// bench/love/main.lua): draws one scene for a number of frames on the OpenGL device at 1024 x 768,
// headless, the way a game draws it, and prints the frame rate. The two sides must do the same work.
//
// Usage: peer_scene <scene> [frames] [capture.rgba]
//   empty        the screen filled with one colour (FillRect), presented
//   sprites:N    N 64 x 64 alpha-blended sprites at seeded positions
//   text         a paragraph in the built-in vector font at 14 px, drawn 100 times
// Prints "frames=F seconds=S cpu=C glyphs=G". With a capture path, the last frame's back buffer is
// written there as raw RGBA rows, top row first.

#include "bench_gl.h"

#include "core/color.h"
#include "core/rect.h"
#include "render/device/gl/pixel_image.h"
#include "render/effect.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "render/vector_font.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace KV50;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSpriteSize = 64;
constexpr int kParagraphCopies = 100;
constexpr float kTextSize = 14.0f;
constexpr float kTextWidth = 240.0f;

// The same text, the same generator and the same picture as bench/love/main.lua.
const char32_t* const kParagraph =
    U"The lighthouse keeper climbed the spiral stairs one last time, counting every step as her "
    U"grandmother had taught her. At the top the lamp still turned, sweeping its beam across the bay.";

uint32_t gSeed = 12345;

int NextRandom(int range)
{
    gSeed = gSeed * 1664525u + 1013904223u;
    return int((gSeed >> 8) % uint32_t(range));
}

// Magenta whose alpha rises from the top left corner to the bottom right one: channels of 0 and 255
// blend alike whether the source is premultiplied in a shader (LÖVE) or by the blend unit.
TTexturePtr MakeSpriteTexture()
{
    TTexturePtr texture = TTexture::Create(kSpriteSize, kSpriteSize, true, TTexture::kBlankPlain);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return nullptr;
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x)
            pixels[y * pitch + x] = TColor32(255, 0, 255, uint8_t((x + y) * 255 / (2 * kSpriteSize - 2)));
    texture->Unlock();
    return texture;
}

struct TSprites
{
    std::vector<TColourVertex> fans;

    explicit TSprites(int count)
    {
        const TColor32 white(255, 255, 255, 255);
        const float s = float(kSpriteSize);
        for (int i = 0; i < count; ++i)
        {
            const float x = float(NextRandom(kWidth - kSpriteSize));
            const float y = float(NextRandom(kHeight - kSpriteSize));
            fans.insert(fans.end(),
                        {TColourVertex{x, y, 0.1f, white, 0, 0}, TColourVertex{x + s, y, 0.1f, white, 1, 0},
                         TColourVertex{x + s, y + s, 0.1f, white, 1, 1},
                         TColourVertex{x, y + s, 0.1f, white, 0, 1}});
        }
    }
};

// One paragraph laid out once: glyph shapes, scales and positions in quarter pixels, by line.
struct TParagraph
{
    struct TGlyph
    {
        const uint8_t* shape;
        float scale;
        int32_t x, y;
    };
    std::vector<std::vector<TGlyph>> lines;
    int glyphs = 0;

    explicit TParagraph(const TVectorFont& font)
    {
        const float scale =
            TVectorFont::GetDefaultLeading() * kTextSize * 4.0f / (font.GetAscent() + font.GetDescent());
        const int32_t baseline = int32_t(std::lround((font.GetMargin(true) + font.GetAscent()) * scale));
        std::vector<TGlyph> line;
        float pen = 0.0f;
        for (const char32_t* c = kParagraph; *c != 0; ++c)
        {
            int glyph = font.FindGlyph(uint32_t(*c));
            if (glyph < 0) glyph = font.FindGlyph('?');
            const float advance = font.GetGlyphAdvance(glyph) * scale;
            if (*c == U' ' && pen + advance > kTextWidth * 4.0f)
            {
                lines.push_back(line);
                line.clear();
                pen = 0.0f;
                ++glyphs;
                continue;
            }
            line.push_back({font.GetGlyphShape(glyph), scale * font.GetGlyphScale(glyph),
                            int32_t(std::lround(pen)), baseline});
            pen += advance;
            ++glyphs;
        }
        lines.push_back(line);
    }

    void Draw(TQwMiniVecDraw& draw, float x, float y) const
    {
        for (const std::vector<TGlyph>& line : lines)
        {
            draw.BeginBatch(x, y, nullptr);
            for (const TGlyph& glyph : line)
            {
                draw.scaleX = glyph.scale;
                draw.scaleY = glyph.scale;
                draw.RenderGlyph(glyph.shape, glyph.x, glyph.y);
            }
            draw.FinishBatch();
            y += kTextSize;
        }
    }
};

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: peer_scene empty|sprites:N|text [frames] [capture.rgba]\n");
        return 2;
    }
    const std::string scene = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    const char* capture = argc > 3 ? argv[3] : nullptr;
    int spriteCount = 0;
    if (scene.rfind("sprites:", 0) == 0)
        spriteCount = std::atoi(scene.c_str() + 8);
    else if (scene != "empty" && scene != "text")
    {
        std::fprintf(stderr, "peer_scene: unknown scene %s\n", scene.c_str());
        return 2;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    std::string error;
    if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "peer scene", error))
    {
        std::fprintf(stderr, "peer_scene: no GL device: %s\n", error.c_str());
        return 1;
    }
    TNullPlatformLink platform(device.get(), kWidth, kHeight);
    RegisterTextureCreators();
    TRenderer* renderer = StartRenderer(platform, kWidth, kHeight);

    TTexturePtr texture = spriteCount > 0 ? MakeSpriteTexture() : nullptr;
    TSprites sprites(spriteCount);
    TVectorFont font;
    font.LoadBuiltIn();
    TParagraph paragraph(font);
    TQwMiniVecDraw* draw = scene == "text" ? TQwMiniVecDraw::Instance() : nullptr;
    const TColor background(0.0f, 0.0f, 0.0f, 1.0f);
    const TColor ink(1.0f, 1.0f, 1.0f, 1.0f);

    auto frame = [&]
    {
        if (!renderer->BeginDraw()) return false;
        renderer->Begin2d();
        renderer->FillRect(TRect(0, 0, kWidth, kHeight), background);
        if (spriteCount > 0)
        {
            renderer->GetDefaultEffect()->SetTexture(texture);
            TVertexArray array;
            for (int i = 0; i < spriteCount; ++i)
            {
                array.InitFormat2(&sprites.fans[size_t(i) * 4], 4);
                renderer->DrawVertices(kPrimTriangleFan, &array);
            }
        }
        if (draw != nullptr)
        {
            draw->MakeAlphaRamp(1, &ink, 1.0f);
            for (int i = 0; i < kParagraphCopies; ++i)
                paragraph.Draw(*draw, float((i % 4) * 256 + 4), float((i / 4) * 30 + 2));
        }
        renderer->End2d();
        // As the framework does after the frame's render callback.
        return renderer->EndDraw() && device->Present() == DEV_OK;
    };

    // One frame before the clock starts: textures, programs and glyphs are made on first use.
    int status = frame() ? 0 : 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    for (int i = 0; i < frames && status == 0; ++i)
        if (!frame()) status = 1;
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    if (draw != nullptr && std::getenv("KV_PEER_STATS"))
    {
        const TQwMiniVecDraw::TCacheStats stats = draw->GetCacheStats();
        std::fprintf(stderr, "glyph cache: %llu hits, %llu misses, %llu images, %llu atlas resets\n",
                     (unsigned long long)stats.hits, (unsigned long long)stats.misses,
                     (unsigned long long)stats.glyphImages, (unsigned long long)stats.atlasResets);
    }
    if (status == 0)
        std::printf("frames=%d seconds=%.6f cpu=%.6f glyphs=%d\n", frames, seconds, cpu,
                    draw != nullptr ? paragraph.glyphs * kParagraphCopies : 0);
    else
        std::fprintf(stderr, "peer_scene: a frame did not draw\n");

    if (status == 0 && capture != nullptr)
    {
        TPixelImage image;
        FILE* out = device->ReadBackBuffer(image) ? std::fopen(capture, "wb") : nullptr;
        if (out == nullptr ||
            std::fwrite(image.At(0, 0), 4, size_t(kWidth) * kHeight, out) != size_t(kWidth) * kHeight)
            status = 1;
        if (out != nullptr) std::fclose(out);
    }
    TQwMiniVecDraw::DestroyInstance();
    texture.reset();
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return status;
}
