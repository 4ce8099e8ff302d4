// Vector drawing on the OpenGL device, headless: the calibration finds span offsets on llvmpipe,
// and with them glyphs drawn as line lists light exactly the pixels, with the same intensities,
// that compositing the same spans into a texture gives, anywhere on a screen-sized target; glyphs
// drawn as quads of glyph images light exactly what their lines light.

#include "render/vector_draw.h"

#include "core/settings.h"
#include "device_test_support.h"
#include "gl_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/golden.h"
#include "support/temp_tree.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTarget = 64;

void Coord(std::vector<uint8_t>& bytes, float v)
{
    const auto value = uint16_t(int16_t(std::lround(v * 128.0f)));
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t(value >> 8));
}

// A glyph-like shape: an outer curved outline with a counter cut out of it (even-odd).
std::vector<uint8_t> GlyphProgram()
{
    std::vector<uint8_t> p = {kShapeFill0, 1, kShapeMove};
    Coord(p, 0);
    Coord(p, 0);
    const float outline[][4] = {{6, -2, 12, 0}, {14, 6, 12, 12}, {6, 14, 0, 12}, {-2, 6, 0, 0}};
    for (const auto& c : outline)
    {
        p.push_back(kShapeCurve);
        for (float v : c)
        {
            Coord(p, v);
        }
    }
    const float counter[][2] = {{4, 3}, {8, 4}, {9, 9}, {3.5f, 8}, {4, 3}};
    p.push_back(kShapeMove);
    Coord(p, counter[0][0]);
    Coord(p, counter[0][1]);
    for (int i = 1; i < 5; ++i)
    {
        p.push_back(kShapeLine);
        Coord(p, counter[i][0]);
        Coord(p, counter[i][1]);
    }
    p.push_back(kShapeEnd);
    return p;
}

// A rectangle as the text layout writes it.
std::vector<uint8_t> RectProgram(float x0, float y0, float x1, float y1)
{
    std::vector<uint8_t> p = {kShapeFill0, 1, kShapeMove};
    Coord(p, x0);
    Coord(p, y0);
    const float corners[][2] = {{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (const auto& c : corners)
    {
        p.push_back(kShapeLine);
        Coord(p, c[0]);
        Coord(p, c[1]);
    }
    p.push_back(kShapeEnd);
    return p;
}

class GlVectorDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string why = OpenTestGl(window, device, kWidth, kHeight, "gl vector draw test");
            !why.empty())
            KV_NO_GL_CONTEXT(why);

        SetSetting("virtualvram", "0");
        platform.device = device.get();
        renderer = StartRenderer(platform, kWidth, kHeight);
        savedCreators = GetTextureCreators();
        RegisterTextureCreators();
    }

    void TearDown() override
    {
        if (renderer != nullptr)
        {
            SetSetting("debugtextcalibration", "0");
            SetTextureCreators(savedCreators);
            TRenderer::DestroyInstance();
            TRenderer::SetPlatformLink(nullptr);
        }
        device.reset();
    }

    // Draws the glyphs (given the target: none for line lists) as lines into a render target of
    // the size over opaque black, and composited into a texture over opaque black, where each
    // pixel's grey is its span's alpha. Expects the same pixels lit with the same greys, and
    // answers how many are lit.
    int CompareLinesWithCompositing(TQwMiniVecDraw& draw, int width, int height,
                                    const std::function<void(const TTexturePtr&)>& drawGlyphs)
    {
        const TColor white(1, 1, 1, 1);
        draw.MakeAlphaRamp(1, &white, 1.0f);
        TTexturePtr lines = TTexture::Create(width, height, true, TTexture::kBlankRenderTarget);
        if (!lines || !renderer->BeginRenderTarget(lines))
        {
            ADD_FAILURE() << "no render target";
            return 0;
        }
        renderer->FillRect(TRect(0, 0, width, height), TColor(0, 0, 0, 1));
        EXPECT_TRUE(renderer->Begin2d());
        drawGlyphs(nullptr);
        renderer->End2d();
        renderer->EndRenderTarget();

        auto composite = std::make_shared<TFakeTexture>(width, height);
        std::fill(composite->pixels.begin(), composite->pixels.end(), TColor32(0, 0, 0, 255));
        drawGlyphs(composite);

        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!lines->Lock(&pixels, &pitch, TTexture::kLockReadOnly))
        {
            ADD_FAILURE() << "the render target does not read back";
            return 0;
        }
        int lit = 0;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const int drawn = pixels[size_t(y) * size_t(pitch) + size_t(x)].GetRed();
                const int expected = composite->pixels[size_t(y) * size_t(width) + size_t(x)].GetRed();
                lit += expected != 0 ? 1 : 0;
                if ((drawn == 0) != (expected == 0) || std::abs(drawn - expected) > 1)
                {
                    if (++wrong <= 10)
                    {
                        ADD_FAILURE()
                            << "pixel (" << x << ", " << y << "): lines " << drawn << ", spans " << expected;
                    }
                }
            }
        }
        lines->Unlock();
        EXPECT_EQ(0, wrong);
        return lit;
    }

    TLogCatcher log;
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TTextureCreators savedCreators;
};

TEST_F(GlVectorDrawTest, CalibratedLineListsLightExactlyTheSpansPixels)
{
    SetSetting("debugtextcalibration", "1");
    TQwMiniVecDraw draw(true);
    ASSERT_TRUE(log.Contains("TEXT CALIBRATION SUCCESS: ")) << "no test lit exactly its span's pixels";
    EXPECT_EQ(1u, log.Count("TEXT CALIBRATION pass 1"));
    EXPECT_EQ(TQwMiniVecDraw::kBatchCapacity, draw.GetBatchCapacity());
    const str winner = str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", double(draw.GetXStartOffset()),
                                   double(draw.GetXEndOffset()), double(draw.GetYOffset()));
    EXPECT_TRUE(log.Contains(winner.CStr())) << "the offsets in use are one of the successes";

    // The same glyphs at several sub-pixel positions.
    const std::vector<uint8_t> glyph = GlyphProgram();
    const std::vector<uint8_t> rect = RectProgram(0, 0, 7.5f, 0.75f);
    draw.scaleX = 3.0f;
    draw.scaleY = 2.5f;
    const int lit =
        CompareLinesWithCompositing(draw, kTarget, kTarget,
                                    [&](const TTexturePtr& target)
                                    {
                                        ASSERT_TRUE(draw.BeginBatch(2.0f, 3.0f, target));
                                        for (int i = 0; i < 4; ++i)
                                        {
                                            draw.RenderGlyph(glyph.data(), 4 + 53 * i, 1 + 15 * (i & 1) + i);
                                            draw.RenderGlyph(rect.data(), 3 * i, 160 + 13 * i);
                                        }
                                        draw.FinishBatch();
                                    });
    EXPECT_GT(lit, 200);
}

// The device maps span ends to pixels through float arithmetic whose rounding differs across the
// screen; an offset that puts them on a tie of its line rule then lights rows of stems in some
// places and not in others. The calibrated offsets must hold at every position, chiefly near the
// left edge, and for fractional batch origins.
TEST_F(GlVectorDrawTest, CalibratedLineListsMatchCompositingAcrossTheScreen)
{
    TQwMiniVecDraw draw(true);
    const std::vector<uint8_t> glyph = GlyphProgram();
    const std::vector<uint8_t> rect = RectProgram(0, 0, 5.25f, 0.75f);
    draw.scaleX = 3.0f;
    draw.scaleY = 2.5f;
    // Apart by more than a glyph's width, so that no pixel is drawn twice.
    const float originsX[] = {0.25f,   13.5f,   27.75f,  41.0f,   55.25f, 68.5f,   82.75f,
                              96.0f,   109.25f, 122.5f,  135.75f, 149.0f, 162.25f, 210.5f,
                              333.75f, 467.0f,  590.25f, 701.5f,  781.75f};
    const float originsY[] = {0.0f, 41.5f, 133.25f, 262.75f, 379.0f, 455.5f, 580.25f};
    const int lit =
        CompareLinesWithCompositing(draw, kWidth, kHeight,
                                    [&](const TTexturePtr& target)
                                    {
                                        int n = 0;
                                        for (float y : originsY)
                                        {
                                            for (float x : originsX)
                                            {
                                                ASSERT_TRUE(draw.BeginBatch(x, y, target));
                                                // Glyph positions in quarter pixels, through all four
                                                // sub-pixel phases.
                                                draw.RenderGlyph(glyph.data(), n % 4, (n / 4) % 4);
                                                draw.RenderGlyph(rect.data(), (n + 1) % 4, 48 + n % 3);
                                                draw.FinishBatch();
                                                ++n;
                                            }
                                        }
                                    });
    EXPECT_GT(lit, 10000);
}

// A calibration is kept in the user folder with the device that drew it: the next one on that
// device takes the kept offsets without drawing. A file naming another device, or one that does not
// read as offsets, is calibrated over; with the debugging log on the test always runs.
TEST_F(GlVectorDrawTest, TheCalibrationIsKeptForTheDeviceThatDrewIt)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    const std::string name = "user/textcalibration.txt";
    const std::string me = device->GetAdapterDescription();
    ASSERT_FALSE(me.empty());
    TQwMiniVecDraw first(true);
    const std::string kept = tree.Read(name);
    EXPECT_EQ(0u, kept.find(me + "\n")) << kept;

    tree.Write(name, me + "\n3 0 2 64\n");
    TQwMiniVecDraw second(true);
    EXPECT_EQ(-0.25f, second.GetXStartOffset());
    EXPECT_EQ(-1.0f, second.GetXEndOffset());
    EXPECT_EQ(0.5f, second.GetYOffset());
    EXPECT_EQ(TQwMiniVecDraw::kReducedBatchCapacity, second.GetBatchCapacity());
    EXPECT_TRUE(second.IsCalibrationDrawing());
    EXPECT_EQ(0u, log.Count("TEXT CALIBRATION pass 1"));

    for (const std::string& text :
         {std::string("another device\n3 0 2 64\n"), me + "\n9 0 2 256\n", me + "\n3 0 2\n"})
    {
        tree.Write(name, text);
        TQwMiniVecDraw again(true);
        EXPECT_EQ(first.GetXStartOffset(), again.GetXStartOffset()) << text;
        EXPECT_EQ(first.GetXEndOffset(), again.GetXEndOffset()) << text;
        EXPECT_EQ(first.GetYOffset(), again.GetYOffset()) << text;
        EXPECT_EQ(TQwMiniVecDraw::kBatchCapacity, again.GetBatchCapacity()) << text;
        EXPECT_EQ(kept, tree.Read(name)) << text;
    }

    tree.Write(name, me + "\n3 0 2 64\n");
    SetSetting("debugtextcalibration", "1");
    TQwMiniVecDraw logged(true);
    EXPECT_EQ(1u, log.Count("TEXT CALIBRATION pass 1"));
    EXPECT_EQ(first.GetXStartOffset(), logged.GetXStartOffset());
}

// Quads of glyph images against the span lines they stand for, on the screen: every sub-pixel
// phase, strokes under the shape (three coverage slots), an opaque and a translucent colour, the
// normal and the additive blend, over a background that is not black.
TEST_F(GlVectorDrawTest, AnAtlasThatCannotBeMadeIsTriedOnceAndGlyphsGoAsLines)
{
    int blanks = 0;
    TTextureCreators creators = GetTextureCreators();
    creators.createBlank = [&blanks](int32_t, int32_t, bool, int32_t) -> TTexturePtr
    {
        ++blanks;
        return nullptr;
    };
    SetTextureCreators(creators);
    TQwMiniVecDraw draw(true);
    const std::vector<uint8_t> glyph = GlyphProgram();
    const TColor white(1, 1, 1, 1);
    draw.MakeAlphaRamp(1, &white, 1.0f);
    draw.scaleX = 3.0f;
    draw.scaleY = 3.0f;
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_TRUE(draw.BeginBatch(10.0f, 10.0f, nullptr));
    for (int i = 0; i < 40; ++i)
    {
        draw.RenderGlyph(glyph.data(), 40 * (i % 10), 100 * (i / 10));
    }
    draw.FinishBatch();
    renderer->End2d();
    renderer->EndDraw();
    // One for the atlas; the other makes the calibration's target.
    EXPECT_EQ(2, blanks);
    EXPECT_EQ(0u, draw.GetCacheStats().glyphImages);
    EXPECT_GT(draw.GetCacheStats().hits, 30u);
}

TEST_F(GlVectorDrawTest, GlyphQuadsLightExactlyWhatTheirLinesLight)
{
    TQwMiniVecDraw draw(true);
    const std::vector<uint8_t> glyph = GlyphProgram();
    const std::vector<uint8_t> rect = RectProgram(0, 0, 5.25f, 0.75f);
    const TColor stroke0(0.1f, 0.2f, 0.9f, 1.0f);
    const TColor stroke1(0.9f, 0.9f, 0.2f, 0.8f);
    draw.MakeAlphaRamp(TQwMiniVecDraw::kStroke0Colour, &stroke0, 1.0f);
    draw.MakeAlphaRamp(TQwMiniVecDraw::kStroke1Colour, &stroke1, 1.0f);
    auto drawAll = [&](bool quads)
    {
        draw.glyphQuads = quads;
        TPixelImage image;
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0.3f, 0.25f, 0.2f, 1.0f));
        int n = 0;
        for (int32_t blend : {kBlendNormal, kBlendAdditiveAlpha})
        {
            renderer->GetDefaultEffect()->SetBlendMode(blend);
            for (const TColor& colour : {TColor(0.95f, 0.9f, 0.8f, 1.0f), TColor(0.2f, 0.8f, 0.9f, 0.55f)})
            {
                draw.MakeAlphaRamp(1, &colour, 1.0f);
                for (float strokes : {0.0f, 1.25f})
                {
                    draw.strokeWidth[0] = strokes;
                    draw.strokeWidth[1] = strokes * 0.5f;
                    draw.scaleX = 3.0f;
                    draw.scaleY = 2.5f;
                    const float x = float(n % 4) * 190.0f + 7.25f * float(n % 3);
                    const float y = float(n / 4) * 130.0f + 3.5f;
                    EXPECT_TRUE(draw.BeginBatch(x, y, nullptr));
                    for (int i = 0; i < 16; ++i)
                    {
                        draw.RenderGlyph(glyph.data(), 47 * (i % 4) + i / 4, 120 * (i / 4) + i % 4);
                        draw.RenderGlyph(rect.data(), 47 * (i % 4) + (i + 1) % 4, 120 * (i / 4) + 90 + i % 3);
                    }
                    draw.FinishBatch();
                    ++n;
                }
            }
        }
        renderer->GetDefaultEffect()->SetBlendMode(kBlendNormal);
        renderer->End2d();
        renderer->EndDraw();
        EXPECT_TRUE(device->ReadBackBuffer(image));
        return image;
    };
    const TPixelImage lines = drawAll(false);
    const TPixelImage quads = drawAll(true);
    EXPECT_GT(draw.GetCacheStats().glyphImages, 20u);
    const TPixelDifference difference = ComparePixels(lines, quads, 0, false);
    EXPECT_EQ(0, difference.pixelsOver) << "first at (" << difference.firstX << ", " << difference.firstY
                                        << "), by up to " << difference.maxChannelDelta;
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            lit += lines.At(x, y)[0] != lines.At(0, 0)[0] ? 1 : 0;
    EXPECT_GT(lit, 10000);
}

} // namespace
} // namespace KV50::test
