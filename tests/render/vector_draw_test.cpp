// Vector drawing without a GL context: the shape-program interpreter and the 4 x 4 sub-sample
// coverage on hand-checked shapes (composited into a texture, where every pixel shows its
// coverage), strokes and winding rules, the three composite modes, the glyph span cache and its
// bound, malformed programs and non-finite settings, and, on the recording device, the exact line
// lists, the calibration that fails because read-back yields zeros, and its choice among crafted
// successes.

#include "render/vector_draw.h"

#include "core/settings.h"
#include "device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Builds shape programs; coordinates in shape units.
class TShape
{
public:
    TShape& Group() { return Op(kShapeGroup); }
    TShape& Fill0(uint8_t v) { return Op(kShapeFill0).Byte(v); }
    TShape& Fill1(uint8_t v) { return Op(kShapeFill1).Byte(v); }
    TShape& Move(float x, float y) { return Op(kShapeMove).Coord(x).Coord(y); }
    TShape& Line(float x, float y) { return Op(kShapeLine).Coord(x).Coord(y); }
    TShape& Curve(float cx, float cy, float ex, float ey)
    {
        return Op(kShapeCurve).Coord(cx).Coord(cy).Coord(ex).Coord(ey);
    }
    TShape& Colour(uint8_t r, uint8_t g, uint8_t b) { return Op(kShapeColour).Byte(r).Byte(g).Byte(b); }
    TShape& End() { return Op(kShapeEnd); }
    TShape& Byte(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // The outline of a rectangle as the text layout writes it, without fill and end.
    TShape& Box(float x0, float y0, float x1, float y1)
    {
        return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
    }
    // A whole rectangle program: fill 0 = 1, the box, end.
    static TShape Rect(float x0, float y0, float x1, float y1)
    {
        return TShape().Fill0(1).Box(x0, y0, x1, y1).End();
    }

    const uint8_t* data() const { return bytes.data(); }
    std::vector<uint8_t> bytes;

private:
    TShape& Op(uint8_t op) { return Byte(op); }
    TShape& Coord(float v)
    {
        const auto value = uint16_t(int16_t(std::lround(v * 128.0f)));
        return Byte(uint8_t(value & 0xFF)).Byte(uint8_t(value >> 8));
    }
};

// Coverage (covered sub-samples, 0 to 16) of a pixel composited in replace mode with an opaque
// ramp: the alpha of ramp entry n - 1 is (255 * 16n) >> 8. -1 for an alpha no coverage gives.
int CoverageOf(TColor32 pixel)
{
    const int alpha = pixel.GetAlpha();
    for (int n = 0; n <= 16; ++n)
    {
        if (((255 * 16 * n) >> 8) == alpha)
        {
            return n;
        }
    }
    return -1;
}

using TGrid = std::vector<std::vector<int>>;

// A fresh rasteriser (not calibrated) drawing into a 16 x 16 texture in replace mode, colour 1
// opaque white, 4 sub-pixels per shape unit, so one shape unit is one pixel.
class VectorDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, TRenderer::InstanceIfAny());
        draw.scaleX = 4.0f;
        draw.scaleY = 4.0f;
        draw.replaceMode = true;
        SetColour(1, TColor(1, 1, 1, 1));
    }

    void SetColour(int index, TColor colour, float scale = 1.0f)
    {
        draw.MakeAlphaRamp(index, &colour, scale);
    }

    void Render(const TShape& shape, int32_t x = 0, int32_t y = 0, float batchX = 0.0f, float batchY = 0.0f)
    {
        ASSERT_TRUE(draw.BeginBatch(batchX, batchY, target));
        draw.RenderGlyph(shape.data(), x, y);
        draw.FinishBatch();
    }

    TColor32 Pixel(int x, int y) const
    {
        return target->pixels[size_t(y) * size_t(target->width) + size_t(x)];
    }
    int Coverage(int x, int y) const { return CoverageOf(Pixel(x, y)); }
    TGrid Grid(int w, int h) const
    {
        TGrid grid(size_t(h), std::vector<int>(size_t(w), 0));
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                grid[size_t(y)][size_t(x)] = Coverage(x, y);
            }
        }
        return grid;
    }
    void ClearTarget(TColor32 value = TColor32())
    {
        std::fill(target->pixels.begin(), target->pixels.end(), value);
    }
    bool AnyPixelSet() const
    {
        for (TColor32 p : target->pixels)
        {
            if (p.value != 0)
            {
                return true;
            }
        }
        return false;
    }

    TQwMiniVecDraw draw{false};
    std::shared_ptr<TFakeTexture> target = std::make_shared<TFakeTexture>(16, 16);
};

// ---------------------------------------------------------------------------------------------
// Coverage.

TEST_F(VectorDrawTest, CoverageOfHandCheckedShapes)
{
    struct TCase
    {
        const char* name;
        TShape shape;
        int32_t x, y;
        float batchX;
        TGrid expected;
    };
    const TCase cases[] = {
        // Edges count on sub-scanlines 1 to 4 and a span includes its end sample.
        {"unit square", TShape::Rect(0, 0, 1, 1), 0, 0, 0.0f, {{12, 3, 0, 0}, {4, 1, 0, 0}, {0, 0, 0, 0}}},
        {"two-unit square",
         TShape::Rect(0, 0, 2, 2),
         0,
         0,
         0.0f,
         {{12, 12, 3, 0}, {16, 16, 4, 0}, {4, 4, 1, 0}}},
        {"quarter pixel right",
         TShape::Rect(0, 0, 1, 1),
         1,
         0,
         0.0f,
         {{9, 6, 0, 0}, {3, 2, 0, 0}, {0, 0, 0, 0}}},
        {"batch a quarter pixel right",
         TShape::Rect(0, 0, 1, 1),
         0,
         0,
         0.25f,
         {{9, 6, 0, 0}, {3, 2, 0, 0}, {0, 0, 0, 0}}},
        {"half pixel down",
         TShape::Rect(0, 0, 1, 1),
         0,
         2,
         0.0f,
         {{4, 1, 0, 0}, {12, 3, 0, 0}, {0, 0, 0, 0}}},
        {"whole pixels right and down",
         TShape::Rect(0, 0, 1, 1),
         8,
         4,
         0.0f,
         {{0, 0, 0, 0}, {0, 0, 12, 3}, {0, 0, 4, 1}}},
        // x = 8 - y on sub-scanline y; on the last one both edges meet and nothing is left.
        {"triangle",
         TShape().Fill0(1).Move(0, 0).Line(2, 0).Line(0, 2).Line(0, 0).End(),
         0,
         0,
         0.0f,
         {{12, 9, 0, 0}, {13, 1, 0, 0}, {0, 0, 0, 0}}},
        {"only horizontal lines",
         TShape().Fill0(1).Move(0, 1).Line(3, 1).Line(0, 1).End(),
         0,
         0,
         0.0f,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"no fill", TShape().Box(0, 0, 2, 2).End(), 0, 0, 0.0f, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const TCase& c : cases)
    {
        ClearTarget();
        Render(c.shape, c.x, c.y, c.batchX);
        EXPECT_EQ(c.expected, Grid(4, 3)) << c.name;
    }
}

TEST_F(VectorDrawTest, SpansTakeTheRampEntryOfTheirCoverage)
{
    SetColour(1, TColor(0.2f, 0.4f, 0.6f, 0.8f));
    Render(TShape::Rect(0, 0, 1, 1));
    EXPECT_EQ(draw.GetCoverageColour(3, 11), Pixel(0, 0));
    EXPECT_EQ(draw.GetCoverageColour(3, 2), Pixel(1, 0));
    EXPECT_EQ(draw.GetCoverageColour(3, 3), Pixel(0, 1));
    EXPECT_EQ(draw.GetCoverageColour(3, 0), Pixel(1, 1));
}

// A curve is three segments at t = 1/3, 2/3 and 1 of P0 + t^2 (P0 - 2C + E) + 2t (C - P0): for
// (0, 0), (18, 0), (18, 18) these are (10, 2), (16, 8) and (18, 18). The scale keeps the points
// away from sub-sample boundaries.
TEST_F(VectorDrawTest, AQuadraticCurveIsThreeSegments)
{
    draw.scaleX = 0.55f;
    draw.scaleY = 0.55f;
    Render(TShape().Fill0(1).Move(0, 0).Curve(18, 0, 18, 18).Line(0, 18).Line(0, 0).End());
    const TGrid curve = Grid(4, 4);
    ClearTarget();
    Render(TShape().Fill0(1).Move(0, 0).Line(10, 2).Line(16, 8).Line(18, 18).Line(0, 18).Line(0, 0).End());
    EXPECT_EQ(Grid(4, 4), curve);
    EXPECT_EQ(16, curve[1][0]);
}

TEST_F(VectorDrawTest, FillsOfOneGroupCancelWhereTheyOverlapButGroupsAndStrokesDoNot)
{
    // Two squares of colour 1 in one group: even-odd.
    Render(TShape().Fill0(1).Box(0, 0, 4, 4).Box(2, 2, 6, 6).End());
    EXPECT_EQ(16, Coverage(1, 1));
    EXPECT_EQ(0, Coverage(3, 3));
    EXPECT_EQ(16, Coverage(5, 5));

    // The second square in group 3 (colour 1 again, as the group's first colour is index 1 + 0):
    // it covers the first instead of cancelling it.
    ClearTarget();
    Render(TShape().Fill0(1).Box(0, 0, 4, 4).Group().Fill0(1).Box(2, 2, 6, 6).End());
    EXPECT_EQ(16, Coverage(3, 3));

    // A stroke along a path that runs back over itself: non-zero winding keeps it covered.
    ClearTarget();
    SetColour(TQwMiniVecDraw::kStroke0Colour, TColor(1, 1, 1, 1));
    draw.strokeWidth[0] = 1.0f;
    Render(TShape().Move(2, 2).Line(6, 2).Line(2, 2).End());
    EXPECT_EQ(16, Coverage(4, 2));
    EXPECT_EQ(12, Coverage(4, 1));
    EXPECT_EQ(0, Coverage(4, 4));
}

// Stroke 1 covers stroke 0 and the shape covers both: around a square filled blue, stroke 0
// (radius 2, red) shows only beyond stroke 1 (radius 1, green).
TEST_F(VectorDrawTest, StrokesLieUnderTheShapeAndStrokeOneOverStrokeZero)
{
    SetColour(1, TColor(0, 0, 1, 1));
    SetColour(TQwMiniVecDraw::kStroke0Colour, TColor(1, 0, 0, 1));
    SetColour(TQwMiniVecDraw::kStroke1Colour, TColor(0, 1, 0, 1));
    draw.strokeWidth[0] = 2.0f;
    draw.strokeWidth[1] = 1.0f;
    Render(TShape::Rect(6, 4, 10, 12));
    const uint32_t rgb = 0x00FFFFFF;
    EXPECT_EQ(0x0000FFu, Pixel(8, 8).value & rgb) << "inside";
    EXPECT_EQ(0x00FF00u, Pixel(5, 8).value & rgb) << "half a pixel outside";
    EXPECT_EQ(0xFF0000u, Pixel(4, 8).value & rgb) << "one and a half pixels outside";
    EXPECT_EQ(0u, Pixel(2, 8).value) << "beyond both strokes";

    // Stroking stops at the first stroke whose width is 0.
    ClearTarget();
    draw.strokeWidth[0] = 0.0f;
    draw.strokeWidth[1] = 2.0f;
    Render(TShape::Rect(6, 4, 10, 12));
    EXPECT_EQ(0u, Pixel(5, 8).value);
    EXPECT_EQ(0x0000FFu, Pixel(8, 8).value & rgb);
}

// More edges than the pool holds at first (512): the pool grows and the program runs again, and
// every square comes out as the unit square does.
TEST_F(VectorDrawTest, AProgramWithMoreEdgesThanThePoolRendersAfterItGrows)
{
    auto big = std::make_shared<TFakeTexture>(64, 64);
    target = big;
    TShape shape;
    shape.Fill0(1);
    int squares = 0;
    for (int y = 0; y < 30; y += 2)
    {
        for (int x = 0; x < 40; x += 2, ++squares)
        {
            shape.Box(float(x), float(y), float(x + 1), float(y + 1));
        }
    }
    shape.End();
    ASSERT_GT(squares * 2, 512);
    Render(shape);
    for (int y = 0; y < 30; y += 2)
    {
        for (int x = 0; x < 40; x += 2)
        {
            ASSERT_EQ((TGrid{{12, 3}, {4, 1}}), (TGrid{{Coverage(x, y), Coverage(x + 1, y)},
                                                       {Coverage(x, y + 1), Coverage(x + 1, y + 1)}}))
                << x << ", " << y;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Programs from outside.

TEST_F(VectorDrawTest, MalformedProgramsEndWhereTheyStopMakingSense)
{
    const TGrid unit = {{12, 3, 0, 0}, {4, 1, 0, 0}, {0, 0, 0, 0}};
    const TGrid none = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const TShape secondSquare = TShape().Fill0(1).Box(2, 0, 3, 1).End();
    auto then = [](TShape first, uint8_t byte, const TShape& rest)
    {
        first.Byte(byte);
        first.bytes.insert(first.bytes.end(), rest.bytes.begin(), rest.bytes.end());
        return first;
    };
    const TShape square = TShape().Fill0(1).Box(0, 0, 1, 1);
    struct TCase
    {
        const char* name;
        TShape shape;
        size_t size;
        TGrid expected;
    };
    const TCase cases[] = {
        {"opcode 0 ends it", then(square, 0, secondSquare), SIZE_MAX, unit},
        {"opcode 9 ends it", then(square, 9, secondSquare), SIZE_MAX, unit},
        {"opcode 200 ends it", then(square, 200, secondSquare), SIZE_MAX, unit},
        // The second group command would reset the fills; beyond group 3 it is ignored.
        {"group commands beyond group 3", TShape().Group().Fill0(1).Group().Group().Box(0, 0, 1, 1).End(),
         SIZE_MAX, unit},
        // A command cut off by the size acts as the end: the square's last line is missing, and
        // the remaining edge pairs with nothing to its right.
        {"cut inside a command", TShape::Rect(0, 0, 1, 1), TShape::Rect(0, 0, 1, 1).bytes.size() - 3, none},
        {"cut before the end opcode", TShape::Rect(0, 0, 1, 1), TShape::Rect(0, 0, 1, 1).bytes.size() - 1,
         unit},
        {"empty", square, 0, none},
    };
    for (const TCase& c : cases)
    {
        ClearTarget();
        ASSERT_TRUE(draw.BeginBatch(0, 0, target));
        draw.RenderGlyph(c.shape.data(), std::min(c.size, c.shape.bytes.size()), 0, 0);
        draw.FinishBatch();
        EXPECT_EQ(c.expected, Grid(4, 3)) << c.name;
    }
    EXPECT_EQ(size_t(1), TQwMiniVecDraw::ProgramLength(then(square, 0, secondSquare).data(), SIZE_MAX) -
                             square.bytes.size());
    EXPECT_EQ(size_t(3), TQwMiniVecDraw::ProgramLength(TShape::Rect(0, 0, 1, 1).data(), 3));

    TLogCatcher log;
    draw.RenderGlyph(nullptr, 0, 0);
    EXPECT_TRUE(log.Contains("TQwMiniVecDraw::RenderGlyph: no shape program"));
}

// Extreme and non-finite settings and positions: nothing converts out of range (the sanitizer
// build would stop here), nothing is written outside the target, and the shape is clipped.
TEST_F(VectorDrawTest, ExtremeSettingsAndPositionsAreHarmless)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TShape farShape = TShape::Rect(-256, -256, 255, 255);
    struct TCase
    {
        float scaleX, scaleY, cos, sin, stroke;
        bool slant;
    };
    const TCase cases[] = {
        {1e6f, 1e6f, 1, 0, 0, false}, {inf, inf, 1, 0, 0, false}, {nan, nan, 1, 0, 0, false},
        {4, 4, nan, nan, 0, false},   {4, -4, 1, 0, 0, true},     {4, 4, 0.7f, 0.7f, 1e9f, false},
        {0, 0, 1, 0, 3, false},       {4, 4, 1, 0, nan, true},    {100, 100, 0, 1, 5, true},
    };
    for (const TCase& c : cases)
    {
        draw.scaleX = c.scaleX;
        draw.scaleY = c.scaleY;
        draw.rotationCos = c.cos;
        draw.rotationSin = c.sin;
        draw.strokeWidth[0] = c.stroke;
        draw.slant = c.slant;
        ASSERT_TRUE(draw.BeginBatch(0.0f, 0.0f, target));
        draw.RenderGlyph(farShape.data(), 0, 0);
        const float batch = (&c - cases) % 2 == 0 ? 1e12f : (&c - cases) % 3 == 0 ? -1e12f : nan;
        ASSERT_TRUE(draw.BeginBatch(batch, -batch, target));
        draw.RenderGlyph(farShape.data(), INT32_MAX, INT32_MIN);
        draw.FinishBatch();
    }
    // A huge shape is clipped to the rows and columns the rasteriser covers, which include the
    // whole target.
    draw.scaleX = 1e6f;
    draw.scaleY = 1e6f;
    draw.rotationSin = 0.0f;
    draw.strokeWidth[0] = 0.0f;
    draw.slant = false;
    ClearTarget();
    Render(farShape);
    EXPECT_EQ(16, Coverage(0, 0));
    EXPECT_EQ(16, Coverage(15, 15));
}

TEST_F(VectorDrawTest, AlphaRampsAndSlots)
{
    EXPECT_EQ(0, TQwMiniVecDraw::SlotOf(255));
    EXPECT_EQ(1, TQwMiniVecDraw::SlotOf(254));
    EXPECT_EQ(3, TQwMiniVecDraw::SlotOf(1));
    EXPECT_EQ(2, TQwMiniVecDraw::SlotOf(0));
    EXPECT_EQ(2, TQwMiniVecDraw::SlotOf(2));
    EXPECT_EQ(2, TQwMiniVecDraw::SlotOf(253));

    // Alpha 255 x 0.5 = 127; entry k has (127 x 16 (k + 1)) >> 8, from 16 on (127 x 255) >> 8.
    SetColour(1, TColor(1.0f, 0.5f, 0.25f, 1.0f), 0.5f);
    EXPECT_EQ(TColor32(255, 127, 63, 7), draw.GetCoverageColour(3, 0));
    EXPECT_EQ(TColor32(255, 127, 63, 63), draw.GetCoverageColour(3, 7));
    EXPECT_EQ(TColor32(255, 127, 63, 127), draw.GetCoverageColour(3, 15));
    EXPECT_EQ(TColor32(255, 127, 63, 126), draw.GetCoverageColour(3, 31));
    EXPECT_EQ(TColor32(), draw.GetCoverageColour(4, 0));
    EXPECT_EQ(TColor32(), draw.GetCoverageColour(3, 32));

    // The scaled alpha is taken modulo 256; a scale that is no number gives 0.
    SetColour(2, TColor(1, 1, 1, 1), 2.0f);
    EXPECT_EQ(254 * 16 >> 8, draw.GetCoverageColour(2, 0).GetAlpha());
    SetColour(2, TColor(1, 1, 1, 1), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, draw.GetCoverageColour(2, 15).GetAlpha());

    // Colours sharing slot 2: the one defined last sets it.
    SetColour(7, TColor(1, 0, 0, 1));
    SetColour(9, TColor(0, 1, 0, 1));
    EXPECT_EQ(TColor32(0, 255, 0, 255), draw.GetCoverageColour(2, 15));

    TLogCatcher log;
    TColor c(1, 1, 1, 1);
    draw.MakeAlphaRamp(256, &c, 1.0f);
    draw.MakeAlphaRamp(3, nullptr, 1.0f);
    EXPECT_EQ(2u, log.Count("TQwMiniVecDraw::MakeAlphaRamp: no colour for index 256") +
                      log.Count("TQwMiniVecDraw::MakeAlphaRamp: no colour for index 3"));
}

// A program's own colours take indexes 1, 2, ... and a group's fills count from its first colour.
TEST_F(VectorDrawTest, ProgramColoursAndStyleGroups)
{
    Render(TShape().Colour(10, 20, 30).Fill0(1).Box(0, 0, 2, 2).End());
    EXPECT_EQ(TColor32(10, 20, 30, 255), Pixel(0, 1));

    // Group 3 starts after one colour: its fill 1 is index 2 (slot 2).
    ClearTarget();
    Render(TShape().Colour(10, 20, 30).Group().Colour(40, 50, 60).Fill0(1).Box(0, 0, 2, 2).End());
    EXPECT_EQ(TColor32(40, 50, 60, 255), Pixel(0, 1));

    // Fill 1 is used where fill 0 is 0.
    ClearTarget();
    Render(TShape().Colour(70, 80, 90).Fill1(1).Box(0, 0, 2, 2).End());
    EXPECT_EQ(TColor32(70, 80, 90, 255), Pixel(0, 1));
}

// ---------------------------------------------------------------------------------------------
// Compositing into a texture.

TEST_F(VectorDrawTest, TheThreeCompositeModes)
{
    // Pixel (0, 1) is fully covered by the two-unit square, so the span has the colour's alpha.
    const TColor32 old(10, 20, 30, 77);
    const TColor colour(200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f, 153.0f / 255.0f);
    const TShape square = TShape::Rect(0, 0, 2, 2);
    SetColour(1, colour);

    draw.replaceMode = true;
    ClearTarget(old);
    Render(square);
    EXPECT_EQ(TColor32(200, 100, 50, 153), Pixel(0, 1)) << "replace";

    draw.replaceMode = false;
    ClearTarget(old);
    Render(square);
    EXPECT_EQ(
        TColor32((200 * 153 + 10 * 102) / 255, (100 * 153 + 20 * 102) / 255, (50 * 153 + 30 * 102) / 255, 77),
        Pixel(0, 1))
        << "blend over, alpha kept";

    draw.accumulateMode = true;
    draw.replaceMode = true;
    ClearTarget(old);
    Render(square);
    const TColor32 accumulated((200 * 153 + 10 * 77) / 230, (100 * 153 + 20 * 77) / 230,
                               (50 * 153 + 30 * 77) / 230, 230);
    EXPECT_EQ(accumulated, Pixel(0, 1)) << "accumulate wins over replace";
    EXPECT_EQ(old, Pixel(3, 1)) << "outside the square";

    // A zero-alpha span changes nothing; the spans after it still blend (the replay takes the
    // colours of the current ramps).
    SetColour(1, TColor(1, 1, 1, 0));
    ASSERT_TRUE(draw.BeginBatch(0, 0, target));
    draw.RenderGlyph(square.data(), 0, 0);
    EXPECT_EQ(accumulated, Pixel(0, 1));
    SetColour(1, TColor(0, 0, 0, 25.0f / 255.0f));
    draw.RenderGlyph(square.data(), 0, 0);
    draw.FinishBatch();
    EXPECT_EQ(TColor32(accumulated.GetRed() * 230 / 255, accumulated.GetGreen() * 230 / 255,
                       accumulated.GetBlue() * 230 / 255, 255),
              Pixel(0, 1));
}

TEST_F(VectorDrawTest, SpansAreClippedToTheTarget)
{
    const TColor32 old(1, 2, 3, 4);
    ClearTarget(old);
    // Reaches from 2 pixels left of the texture to 2 past its right edge, and below it.
    Render(TShape::Rect(-2, 14, 18, 20));
    EXPECT_EQ(16, Coverage(0, 15));
    EXPECT_EQ(16, Coverage(15, 15)) << "the last column is filled";
    EXPECT_EQ(old, Pixel(15, 13));
    EXPECT_EQ(size_t(256), target->pixels.size());
}

TEST_F(VectorDrawTest, ATargetStaysLockedForTheBatch)
{
    int redraws = 0;
    TQwMiniVecDraw::SetRedrawRequest([&] { ++redraws; });
    const TShape square = TShape::Rect(0, 0, 1, 1);
    ASSERT_TRUE(draw.BeginBatch(0, 0, target));
    draw.RenderGlyph(square.data(), 0, 0);
    ASSERT_TRUE(draw.BeginBatch(1, 0, true, target));
    draw.RenderGlyph(square.data(), 0, 0);
    EXPECT_EQ(std::vector<int32_t>{0}, target->lockModes);
    EXPECT_EQ(0, target->unlocks);
    draw.FinishBatch();
    EXPECT_EQ(1, target->unlocks);
    EXPECT_EQ(1, redraws);
    EXPECT_EQ(12, Coverage(0, 0));
    EXPECT_EQ(12, Coverage(1, 0));

    // Another target finishes the first one's batch.
    auto other = std::make_shared<TFakeTexture>(4, 4);
    ASSERT_TRUE(draw.BeginBatch(0, 0, target));
    ASSERT_TRUE(draw.BeginBatch(0, 0, other));
    EXPECT_EQ(2, target->unlocks);
    draw.FinishBatch();
    EXPECT_EQ(3, redraws);

    // A target that cannot be locked: false, nothing is written, nothing unlocked, no redraw.
    other->lockSucceeds = false;
    EXPECT_FALSE(draw.BeginBatch(0, 0, other));
    draw.RenderGlyph(square.data(), 0, 0);
    draw.FinishBatch();
    EXPECT_EQ(1, other->unlocks);
    EXPECT_EQ(3, redraws);
    TQwMiniVecDraw::SetRedrawRequest(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The glyph span cache.

TEST_F(VectorDrawTest, TheCacheReplaysWholePixelMovesAndRendersEveryOtherChangeAnew)
{
    TShape shape = TShape().Fill0(1).Move(0, 0).Line(3, 1).Line(1, 3).Line(0, 0).End();
    auto rendered = [&](int32_t x, int32_t y, float batchX = 0.0f, float batchY = 0.0f)
    {
        const auto before = draw.GetCacheStats();
        ClearTarget();
        Render(shape, x, y, batchX, batchY);
        const auto after = draw.GetCacheStats();
        return after.misses - before.misses;
    };
    ASSERT_EQ(1u, rendered(0, 0));
    const TGrid first = Grid(8, 8);

    // Whole pixels (4 quarter pixels) later: replayed, the same pixels one pixel on.
    ASSERT_EQ(0u, rendered(4, 4));
    TGrid moved = Grid(9, 9);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            ASSERT_EQ(first[size_t(y)][size_t(x)], moved[size_t(y) + 1][size_t(x) + 1]) << x << ", " << y;
        }
    }
    // Via the batch origin as well.
    ASSERT_EQ(0u, rendered(0, 0, 1.0f, 1.0f));
    EXPECT_EQ(moved, Grid(9, 9));

    struct TChange
    {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const TChange changes[] = {
        {"sub-pixel x", [] {}, [] {}},
        {"stroke 0", [&] { draw.strokeWidth[0] = 1.0f; }, [&] { draw.strokeWidth[0] = 0.0f; }},
        {"stroke 1", [&] { draw.strokeWidth[1] = 1.0f; }, [&] { draw.strokeWidth[1] = 0.0f; }},
        {"slant", [&] { draw.slant = true; }, [&] { draw.slant = false; }},
        {"rotation", [&] { draw.rotationSin = 0.5f; }, [&] { draw.rotationSin = 0.0f; }},
        {"scale", [&] { draw.scaleX = 5.0f; }, [&] { draw.scaleX = 4.0f; }},
    };
    for (const TChange& change : changes)
    {
        change.apply();
        const int32_t x = std::string(change.name) == "sub-pixel x" ? 1 : 0;
        EXPECT_EQ(1u, rendered(x, 0)) << change.name;
        EXPECT_EQ(0u, rendered(x + 8, 0)) << change.name << ", again";
        change.undo();
    }
    EXPECT_EQ(0u, rendered(0, 0));
}

// The cache is keyed on the program's bytes: a shape rebuilt in the same buffer is rendered
// anew, and the same bytes elsewhere are replayed.
TEST_F(VectorDrawTest, TheCacheKeyIsTheProgramsBytesNotItsAddress)
{
    TShape buffer = TShape::Rect(0, 0, 1, 1);
    Render(buffer);
    EXPECT_EQ(12, Coverage(0, 0));

    buffer = TShape::Rect(0, 0, 2, 2);
    ASSERT_EQ(TShape::Rect(0, 0, 1, 1).bytes.size(), buffer.bytes.size());
    ClearTarget();
    Render(buffer);
    EXPECT_EQ((TGrid{{12, 12, 3}, {16, 16, 4}, {4, 4, 1}}), Grid(3, 3));
    EXPECT_EQ(2u, draw.GetCacheStats().misses);

    const TShape copy = TShape::Rect(0, 0, 2, 2);
    ClearTarget();
    Render(copy);
    EXPECT_EQ((TGrid{{12, 12, 3}, {16, 16, 4}, {4, 4, 1}}), Grid(3, 3));
    EXPECT_EQ(1u, draw.GetCacheStats().hits);
    EXPECT_EQ(2u, draw.GetCacheStats().keys);
}

// Two pages, the second unreadable once guarded: a program ending at the first page's end has no
// byte after it that may be read.
class TGuardedPage
{
public:
    TGuardedPage()
        : mSize(size_t(sysconf(_SC_PAGESIZE))),
          mBase(mmap(nullptr, 2 * mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~TGuardedPage()
    {
        if (mBase != MAP_FAILED)
        {
            munmap(mBase, 2 * mSize);
        }
    }
    TGuardedPage(const TGuardedPage&) = delete;
    TGuardedPage& operator=(const TGuardedPage&) = delete;

    bool Valid() const { return mBase != MAP_FAILED; }
    bool Guard() { return mprotect(static_cast<uint8_t*>(mBase) + mSize, mSize, PROT_NONE) == 0; }
    uint8_t* End() const { return static_cast<uint8_t*>(mBase) + mSize; }

private:
    size_t mSize;
    void* mBase;
};

// A shorter program rebuilt where a cached one was is its own shape, and is recognised without
// reading past its end opcode, also when it agrees with the cached bytes up to there.
TEST_F(VectorDrawTest, AShorterProgramRebuiltInPlaceIsNotTakenForTheCachedOne)
{
    const TShape longer = TShape::Rect(0, 0, 2, 2);
    struct TCase
    {
        const char* name;
        TShape shorter;
    };
    const TCase cases[] = {
        {"the same bytes up to its end opcode", TShape().Fill0(1).Move(0, 0).Line(2, 0).Line(2, 2).End()},
        {"an instruction of another length", TShape().Fill0(1).Move(0, 0).Curve(1, 0, 0, 1).End()},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TQwMiniVecDraw fresh(false);
        fresh.scaleX = draw.scaleX;
        fresh.scaleY = draw.scaleY;
        fresh.replaceMode = true;
        const TColor white(1, 1, 1, 1);
        fresh.MakeAlphaRamp(1, &white, 1.0f);
        ClearTarget();
        ASSERT_TRUE(fresh.BeginBatch(0, 0, target));
        fresh.RenderGlyph(c.shorter.data(), 0, 0);
        fresh.FinishBatch();
        const TGrid expected = Grid(4, 4);

        TGuardedPage page;
        ASSERT_TRUE(page.Valid());
        uint8_t* at = page.End() - c.shorter.bytes.size();
        ASSERT_LT(c.shorter.bytes.size(), longer.bytes.size());
        std::memcpy(at, longer.data(), longer.bytes.size());
        ClearTarget();
        ASSERT_TRUE(fresh.BeginBatch(0, 0, target));
        fresh.RenderGlyph(at, 0, 0);
        fresh.FinishBatch();
        ASSERT_NE(expected, Grid(4, 4));

        ASSERT_TRUE(page.Guard());
        std::memcpy(at, c.shorter.data(), c.shorter.bytes.size());
        ClearTarget();
        ASSERT_TRUE(fresh.BeginBatch(0, 0, target));
        fresh.RenderGlyph(at, 0, 0);
        fresh.FinishBatch();
        EXPECT_EQ(expected, Grid(4, 4));
        EXPECT_EQ(2u, fresh.GetCacheStats().misses);
        EXPECT_EQ(1u, fresh.GetCacheStats().hits);
    }
}

// Beyond 32 span blocks (2 MiB) the whole cache is dropped before the next miss is recorded, so
// it cannot grow without bound; shapes rendered after the drop are still right.
TEST_F(VectorDrawTest, TheCacheIsEmptiedWhenItGrowsTooLarge)
{
    // Tall thin shapes at a large scale: about 2,200 span records each.
    draw.scaleX = 16.0f;
    draw.scaleY = 16.0f;
    int32_t mostBlocks = 0;
    uint64_t rendered = 0;
    for (int i = 0; draw.GetCacheStats().drops == 0 && i < 500; ++i, ++rendered)
    {
        ASSERT_TRUE(draw.BeginBatch(0, 0, target));
        const TShape shape =
            TShape().Fill0(1).Move(0, 0).Line(1, 120).Line(2 + float(i) / 64.0f, 0).Line(0, 0).End();
        draw.RenderGlyph(shape.data(), 0, 0);
        draw.FinishBatch();
        mostBlocks = std::max(mostBlocks, draw.GetCacheStats().spanBlocks);
    }
    const auto stats = draw.GetCacheStats();
    EXPECT_EQ(1u, stats.drops);
    EXPECT_EQ(TQwMiniVecDraw::kMaxSpanBlocks + 1, mostBlocks);
    EXPECT_EQ(1u, stats.keys);
    EXPECT_EQ(rendered, stats.misses);

    // The shape drawn first is rendered again, correctly.
    draw.scaleX = 4.0f;
    draw.scaleY = 4.0f;
    ClearTarget();
    Render(TShape::Rect(0, 0, 1, 1));
    Render(TShape::Rect(0, 0, 1, 1), 8, 0);
    EXPECT_EQ((TGrid{{12, 3, 12, 3}, {4, 1, 4, 1}}), Grid(4, 2));

    // Program bytes count too: 40 programs of 64 KiB each.
    TShape padding;
    for (int i = 0; i < 13000; ++i)
    {
        padding.Move(0, 0);
    }
    for (int i = 0; i < 40; ++i)
    {
        TShape shape = padding;
        shape.Fill0(1).Box(0, 0, 1 + float(i) / 128.0f, 1).End();
        Render(shape);
    }
    EXPECT_EQ(2u, draw.GetCacheStats().drops);
}

// ---------------------------------------------------------------------------------------------
// On the recording device: line lists and the calibration.

class VectorDrawRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSetting("virtualvram", "0");
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);
        savedCreators = GetTextureCreators();
        RegisterTextureCreators();
        device.ClearCalls();
    }

    void TearDown() override
    {
        SetSetting("debugtextcalibration", "0");
        SetTextureCreators(savedCreators);
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // The unit square, drawn at scale 4 in opaque orange.
    static TShape OrangeSquare(TQwMiniVecDraw& draw)
    {
        draw.scaleX = 4.0f;
        draw.scaleY = 4.0f;
        const TColor colour(1.0f, 0.5f, 0.0f, 1.0f);
        draw.MakeAlphaRamp(1, &colour, 1.0f);
        return TShape::Rect(0, 0, 1, 1);
    }

    std::vector<TScreenVertex> LastVertices() const
    {
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TScreenVertex> vertices(bytes.size() / sizeof(TScreenVertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(TScreenVertex));
        return vertices;
    }

    std::vector<double> LineDrawCounts() const
    {
        std::vector<double> counts;
        for (auto& call : device.CallsNamed("DrawPrimitiveUP"))
        {
            if (call.args[0] == double(PT_LINELIST))
            {
                counts.push_back(call.args[1]);
            }
        }
        return counts;
    }

    TLogCatcher log;
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TTextureCreators savedCreators;
};

TEST_F(VectorDrawRendererTest, SpansAreDrawnAsLineListsOfAtMost128Lines)
{
    TQwMiniVecDraw draw(false);
    draw.glyphQuads = false;
    const TShape square = OrangeSquare(draw);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    renderer->GetDefaultEffect()->SetTexture(std::make_shared<TFakeTexture>(2, 2));
    ASSERT_TRUE(draw.BeginBatch(10.0f, 20.0f, nullptr));
    EXPECT_EQ(nullptr, renderer->GetDefaultEffect()->GetTexture()) << "spans draw with vertex colours";
    draw.RenderGlyph(square.data(), 4, 8);
    EXPECT_TRUE(LineDrawCounts().empty());
    draw.FinishBatch();
    ASSERT_EQ(std::vector<double>{4}, LineDrawCounts());

    // Rows of the glyph at (11, 22): coverage 12 and 3, then 4 and 1, from the start offset at
    // each span's first pixel to the end offset at the pixel after its last.
    struct TLine
    {
        float x0, x1, y;
        TColor32 colour;
        bool operator==(const TLine&) const = default;
    };
    std::vector<TLine> lines;
    const auto vertices = LastVertices();
    ASSERT_EQ(size_t(8), vertices.size());
    for (size_t i = 0; i < vertices.size(); i += 2)
    {
        EXPECT_EQ(vertices[i].y, vertices[i + 1].y);
        EXPECT_EQ(vertices[i].colour, vertices[i + 1].colour);
        EXPECT_EQ(0.1f, vertices[i].z);
        EXPECT_EQ(0.5f, vertices[i].rhw);
        lines.push_back({vertices[i].x, vertices[i + 1].x, vertices[i].y, vertices[i].colour});
    }
    const float o = 0.25f;
    EXPECT_EQ((std::vector<TLine>{{11 + o, 12 + o, 22 + o, draw.GetCoverageColour(3, 11)},
                                  {12 + o, 13 + o, 22 + o, draw.GetCoverageColour(3, 2)},
                                  {11 + o, 12 + o, 23 + o, draw.GetCoverageColour(3, 3)},
                                  {12 + o, 13 + o, 23 + o, draw.GetCoverageColour(3, 0)}}),
              lines);

    // 100 squares are 400 spans: lists of 128, 128, 128 and 16 lines.
    device.ClearCalls();
    draw.SetSpanOffsets(1, 2, 3);
    ASSERT_TRUE(draw.BeginBatch(0.0f, 0.0f, nullptr));
    for (int i = 0; i < 100; ++i)
    {
        draw.RenderGlyph(square.data(), 8 * i, 0);
    }
    draw.FinishBatch();
    EXPECT_EQ((std::vector<double>{128, 128, 128, 16}), LineDrawCounts());
    const auto last = LastVertices();
    ASSERT_EQ(size_t(32), last.size());
    // The last square is at pixel 198; replayed spans take the offsets of now.
    EXPECT_EQ(198 - 0.75f, last[28].x);
    EXPECT_EQ(199 - 0.5f, last[29].x);
    EXPECT_EQ(1 + 0.75f, last[28].y);

    renderer->End2d();
    renderer->EndDraw();
}

// Replayed to the screen, a glyph is one textured quad per coverage slot over its image; blends
// under which a transparent texel would change a pixel keep the lines.
TEST_F(VectorDrawRendererTest, GlyphsAreQuadsOfTheirImagesWhereTheBlendAllows)
{
    TQwMiniVecDraw draw(false);
    const TShape square = OrangeSquare(draw);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    ASSERT_TRUE(draw.BeginBatch(10.0f, 20.0f, nullptr));
    draw.RenderGlyph(square.data(), 4, 8);
    // A whole pixel to the right: the same image.
    draw.RenderGlyph(square.data(), 8, 8);
    draw.FinishBatch();
    renderer->GetState().FlushDrawCache();
    EXPECT_EQ(nullptr, renderer->GetDefaultEffect()->GetTexture());
    EXPECT_TRUE(LineDrawCounts().empty());
    const auto draws = device.CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ("DrawIndexedPrimitiveUP(4, 0, 8, 4, 101, 28)", draws[0].ToString());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.LastDrawIndices());
    TDeviceBaseTexturePtr atlas;
    device.GetTexture(0, atlas);
    EXPECT_TRUE(atlas);
    EXPECT_EQ(1u, draw.GetCacheStats().glyphImages);

    // The glyph covers pixels (11, 22) to (12, 23): corners between pixel centres, two texels
    // across, in the slot's colour made opaque (the texels carry the coverage).
    const auto v = LastVertices();
    ASSERT_EQ(size_t(8), v.size());
    EXPECT_EQ(10.5f, v[0].x);
    EXPECT_EQ(21.5f, v[0].y);
    EXPECT_EQ(12.5f, v[2].x);
    EXPECT_EQ(23.5f, v[2].y);
    EXPECT_FLOAT_EQ(2.0f / TQwMiniVecDraw::kGlyphAtlasSize, v[2].u - v[0].u);
    TColor32 opaque = draw.GetCoverageColour(3, 31);
    opaque.SetAlpha(255);
    EXPECT_EQ(opaque, v[0].colour);
    EXPECT_EQ(v[0].x + 1.0f, v[4].x);
    EXPECT_EQ(v[0].u, v[4].u);

    // Another alpha needs another image; the subtractive blend draws lines.
    const TColor faded(1.0f, 0.5f, 0.0f, 0.5f);
    draw.MakeAlphaRamp(1, &faded, 1.0f);
    ASSERT_TRUE(draw.BeginBatch(10.0f, 20.0f, nullptr));
    draw.RenderGlyph(square.data(), 4, 8);
    draw.FinishBatch();
    EXPECT_EQ(2u, draw.GetCacheStats().glyphImages);
    renderer->GetDefaultEffect()->SetBlendMode(kBlendSubtractive);
    device.ClearCalls();
    ASSERT_TRUE(draw.BeginBatch(10.0f, 20.0f, nullptr));
    draw.RenderGlyph(square.data(), 4, 8);
    draw.FinishBatch();
    EXPECT_EQ(std::vector<double>{4}, LineDrawCounts());

    renderer->End2d();
    renderer->EndDraw();
}

// The recording device reads render targets back as zeros, so no test lights anything: after
// the retry with 64-vertex batches the offsets are (-0.75, -0.75, 0.25).
TEST_F(VectorDrawRendererTest, CalibrationFailsWhenNothingReadsBack)
{
    SetSetting("debugtextcalibration", "1");
    TQwMiniVecDraw draw(true);
    EXPECT_EQ(-0.75f, draw.GetXStartOffset());
    EXPECT_EQ(-0.75f, draw.GetXEndOffset());
    EXPECT_EQ(0.25f, draw.GetYOffset());
    EXPECT_EQ(TQwMiniVecDraw::kReducedBatchCapacity, draw.GetBatchCapacity());
    EXPECT_TRUE(draw.IsCalibrationDrawing());

    EXPECT_EQ(2u, log.Count("TEXT CALIBRATION pass 1"));
    EXPECT_TRUE(
        log.Contains("TEXT CALIBRATION PIXELS x1: -1.000000 x2: -1.000000 y: 0.000000: 00000000 00000000 "
                     "00000000 00000000 00000000 00000000 00000000 00000000"));
    EXPECT_TRUE(log.Contains("TEXT CALIBRATION PIXELS x1: -0.250000 x2: 0.750000 y: 0.750000: "));
    EXPECT_FALSE(log.Contains("TEXT CALIBRATION SUCCESS"));
    size_t pixelLines = 0;
    for (const auto& line : log.Lines())
    {
        pixelLines += line.rfind("TEXT CALIBRATION PIXELS", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(size_t(256), pixelLines);

    // Both passes drew their 256 test spans and read the target back.
    double lines = 0;
    for (double count : LineDrawCounts())
    {
        lines += count;
    }
    EXPECT_EQ(512.0, lines);
    EXPECT_EQ(2u, device.CountCalls("GetRenderTargetData"));
}

// The calibration target is a fake whose read-back lights exactly the span pixels of the chosen
// tests. Among successes of equal brightness the one farthest from a failing test wins: next to
// a failure the device's line rule changes, and it may pass at its test's column only.
TEST_F(VectorDrawRendererTest, CalibrationPrefersTheSuccessFarthestFromAFailure)
{
    // Test t has the offsets a = (t >> 3) & 3, b = t & 7, c = t / 32.
    auto test = [](int a, int b, int c) { return 32 * c + 8 * a + b; };
    auto box = [&](int a0, int a1, int b0, int b1, int c0, int c1)
    {
        std::vector<int> tests;
        for (int c = c0; c <= c1; ++c)
        {
            for (int a = a0; a <= a1; ++a)
            {
                for (int b = b0; b <= b1; ++b)
                {
                    tests.push_back(test(a, b, c));
                }
            }
        }
        return tests;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct TCase
    {
        const char* what;
        std::vector<int> successes;
        std::vector<int> brighter;
        float xStart, xEnd, y;
    };
    // Margins: a 1..3 -> 1, 2, 1 (the grid ends after 3); b 1..5 -> 1, 2, 3, 2, 1; y 0..2 -> 1, 2, 1.
    const std::vector<int> block = box(1, 3, 1, 5, 0, 2);
    const std::vector<int> twoBlocks = join(box(0, 2, 4, 6, 1, 3), box(0, 2, 0, 2, 1, 3));
    std::vector<int> holed = box(0, 3, 0, 7, 0, 3);
    std::erase(holed, test(1, 1, 1));
    const TCase cases[] = {
        {"the middle of a block, not its first corner", block, {}, -0.5f, -0.5f, 0.25f},
        {"a brighter success wins wherever it lies", block, {test(1, 1, 0)}, -0.75f, -0.75f, 0.0f},
        {"a lone success", {test(3, 7, 3)}, {}, -0.25f, 0.75f, 0.75f},
        {"two blocks as deep: the first in test order", twoBlocks, {}, -0.75f, -0.75f, 0.5f},
        {"a failure inside the grid: two steps from it", holed, {}, -0.75f, -0.25f, 0.25f},
    };
    for (const TCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        TTextureCreators creators;
        creators.createBlank = [&](int32_t width, int32_t height, bool, int32_t) -> TTexturePtr
        {
            auto texture = std::make_shared<TFakeTexture>(width, height);
            texture->MakeDeviceTexture(device, width, height, true);
            auto light = [&](int t, TColor32 colour)
            {
                const size_t c = size_t(1 + 4 * t);
                texture->pixels[size_t(width) + c] = colour;
                texture->pixels[2 * size_t(width) + c + 1] = colour;
            };
            for (int t : testCase.successes)
            {
                light(t, TColor32(0xBF7F7F7Fu));
            }
            for (int t : testCase.brighter)
            {
                light(t, TColor32(0xFFFFFFFFu));
            }
            return texture;
        };
        SetTextureCreators(creators);
        TQwMiniVecDraw draw(true);
        EXPECT_EQ(testCase.xStart, draw.GetXStartOffset());
        EXPECT_EQ(testCase.xEnd, draw.GetXEndOffset());
        EXPECT_EQ(testCase.y, draw.GetYOffset());
        EXPECT_EQ(TQwMiniVecDraw::kBatchCapacity, draw.GetBatchCapacity());
    }
}

TEST_F(VectorDrawRendererTest, CalibrationWithoutATextureKeepsTheOffsetsAndStopsDrawing)
{
    SetSetting("debugtextcalibration", "1");
    SetTextureCreators(TTextureCreators());
    TQwMiniVecDraw draw(true);
    EXPECT_EQ(0.25f, draw.GetXStartOffset());
    EXPECT_EQ(0.25f, draw.GetXEndOffset());
    EXPECT_EQ(0.25f, draw.GetYOffset());
    EXPECT_EQ(TQwMiniVecDraw::kBatchCapacity, draw.GetBatchCapacity());
    EXPECT_FALSE(draw.IsCalibrationDrawing());
    EXPECT_FALSE(log.Contains("TEXT CALIBRATION"));
}

TEST_F(VectorDrawRendererTest, TheInstanceIsCreatedOnceAndCalibrated)
{
    ASSERT_EQ(nullptr, TQwMiniVecDraw::InstanceIfAny());
    TQwMiniVecDraw* instance = TQwMiniVecDraw::Instance();
    EXPECT_EQ(instance, TQwMiniVecDraw::Instance());
    EXPECT_EQ(-0.75f, instance->GetXStartOffset());
    TQwMiniVecDraw::DestroyInstance();
    EXPECT_EQ(nullptr, TQwMiniVecDraw::InstanceIfAny());
}

} // namespace
} // namespace KV50::test
