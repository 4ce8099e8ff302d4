#include "render/vector_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

const std::filesystem::path kSourceRoot = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / "..";

struct TGlyph
{
    uint32_t code;
    int16_t left;
    int16_t right;
    int16_t top;
    int16_t bottom;
    int16_t advance;
    std::vector<uint8_t> program;
};

void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// An MVC4 image of the glyphs in the given order, each program stored after the records.
std::vector<uint8_t> MakeImage(const std::vector<TGlyph>& glyphs)
{
    std::vector<uint8_t> image = {'M', 'V', 'C', '4'};
    Put16(image, int(glyphs.size()));
    image.resize(12, 0);
    uint32_t offset = uint32_t(12 + 18 * glyphs.size());
    for (const TGlyph& g : glyphs)
    {
        Put32(image, g.code);
        Put16(image, g.left);
        Put16(image, g.right);
        Put16(image, g.top);
        Put16(image, g.bottom);
        Put16(image, g.advance);
        Put32(image, offset);
        offset += uint32_t(g.program.size());
    }
    for (const TGlyph& g : glyphs)
        image.insert(image.end(), g.program.begin(), g.program.end());
    return image;
}

// Sets glyph i's program offset.
void SetOffset(std::vector<uint8_t>& image, size_t glyph, uint32_t offset)
{
    for (int i = 0; i < 4; ++i)
        image[12 + 18 * glyph + 14 + size_t(i)] = uint8_t(offset >> (8 * i));
}

// A filled box as a shape program: fill 0 = colour 1, move, four lines, end.
std::vector<uint8_t> Box(int x0, int y0, int x1, int y1, bool end = true)
{
    std::vector<uint8_t> p = {2, 1, 4};
    Put16(p, x0), Put16(p, y0);
    for (auto [x, y] : {std::pair{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}})
    {
        p.push_back(5);
        Put16(p, x), Put16(p, y);
    }
    if (end) p.push_back(8);
    return p;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A small font: ascent 100 (from 'W'), descent 20 (from 'g'; '_' and the non-ASCII 'é' reach deeper
// but do not count), so the line has 122.5 above the baseline and 27.5 below.
std::vector<TGlyph> MetricGlyphs()
{
    return {
        {' ', 0, 0, 0, 0, 6829, {8}},
        {'A', -23, 16391, -17566, 0, 16367, Box(0, -17566, 16391, 0)},
        {'W', 0, 12000, -12800, 0, 12800, Box(0, -12800, 12000, 0)},
        {'_', 0, 9000, 1000, 5120, 9000, Box(0, 1000, 9000, 5120)},
        {'g', 0, 9000, -9000, 2560, 9000, Box(0, -9000, 9000, 2560)},
        {0xE9, 0, 9000, -19600, 7040, 9000, Box(0, -19600, 9000, 7040)}, // both of these:
        {0x100, 0, 9000, -19600, 0, 9000, Box(0, -19600, 9000, 0)},      // 1.25 x the room above
        {0x101, 0, 9000, -9000, 7040, 9000, Box(0, -9000, 9000, 7040)},  // 2 x the room below
        {0x20AC, 0, 9000, -15680, 3520, 9000, Box(0, -15680, 9000, 3520)},
    };
}

TEST(VectorFontTest, FindsGlyphsByCodeAndAnswersTheirRecords)
{
    std::vector<TGlyph> glyphs = MetricGlyphs();
    std::vector<uint8_t> image = MakeImage(glyphs);
    TVectorFont font;
    ASSERT_EQ(&font, &font.Load(image.data(), image.size()));
    ASSERT_EQ(int(glyphs.size()), font.GetGlyphCount());

    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        int index = font.FindGlyph(glyphs[i].code);
        ASSERT_EQ(int(i), index) << glyphs[i].code;
        const uint8_t* shape = font.GetGlyphShape(index);
        ASSERT_NE(nullptr, shape);
        EXPECT_EQ(0, std::memcmp(shape, glyphs[i].program.data(), glyphs[i].program.size()));
    }
    for (uint32_t absent :
         {0u, 31u, uint32_t('B'), uint32_t('i'), 0xFFu, 0x102u, 0x20ABu, 0x20ADu, 0xFFFFFFFFu})
        EXPECT_EQ(-1, font.FindGlyph(absent)) << absent;

    int a = font.FindGlyph('A');
    EXPECT_FLOAT_EQ(-23 / 128.0f, font.GetGlyphBearingX(a));
    EXPECT_FLOAT_EQ(16391 / 128.0f, font.GetGlyphRight(a));
    EXPECT_FLOAT_EQ(16391 / 128.0f, font.GetGlyphBearingY(a));
    EXPECT_FLOAT_EQ(16367 / 128.0f, font.GetGlyphAdvance(a));
    EXPECT_FLOAT_EQ(6829 / 128.0f, font.GetGlyphAdvance(font.FindGlyph(' ')));

    for (int outside : {-1, font.GetGlyphCount(), 1 << 30})
    {
        EXPECT_EQ(nullptr, font.GetGlyphShape(outside));
        EXPECT_EQ(0.0f, font.GetGlyphAdvance(outside));
        EXPECT_EQ(0.0f, font.GetGlyphBearingX(outside));
        EXPECT_EQ(0.0f, font.GetGlyphRight(outside));
        EXPECT_EQ(1.0f, font.GetGlyphScale(outside));
    }
}

TEST(VectorFontTest, LineMetricsMarginsAndGlyphScales)
{
    std::vector<uint8_t> image = MakeImage(MetricGlyphs());
    TVectorFont font;
    font.Load(image);
    EXPECT_FLOAT_EQ(100.0f, font.GetAscent());
    EXPECT_FLOAT_EQ(20.0f, font.GetDescent());
    EXPECT_FLOAT_EQ(22.5f, font.GetMargin(true));
    EXPECT_FLOAT_EQ(7.5f, font.GetMargin(false));
    EXPECT_FLOAT_EQ(22.5f, font.GetHeight(true));
    EXPECT_FLOAT_EQ(0.8f, TVectorFont::GetDefaultLeading());
    EXPECT_FALSE(font.GetFlag());
    EXPECT_FLOAT_EQ(1.0f, font.GetBaseSize());

    // Room above the baseline 122.5, below 27.5.
    struct
    {
        uint32_t code;
        float scale;
    } cases[] = {
        {' ', 1.0f},   {'W', 1.0f},   {'g', 1.0f},  {0x20AC, 1.0f}, // exactly as tall and deep as the room
        {0x100, 0.8f}, {0x101, 0.5f}, {0xE9, 0.5f}, {'A', 122.5f / (17566 / 128.0f)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.scale, font.GetGlyphScale(font.FindGlyph(c.code)), 1e-6f) << c.code;
}

TEST(VectorFontTest, AscentWithoutWAndDescentNeverNegative)
{
    // No 'W': the tallest ASCII glyph gives the ascent; the taller 'À' is outside ASCII.
    std::vector<uint8_t> image = MakeImage({
        {'!', 0, 100, -6400, -100, 100, {8}},
        {'b', 0, 100, -8960, -200, 100, {8}},
        {0xC0, 0, 100, -20000, -300, 100, {8}},
    });
    TVectorFont font;
    font.Load(image);
    EXPECT_FLOAT_EQ(70.0f, font.GetAscent());
    // Every glyph stays above the baseline.
    EXPECT_FLOAT_EQ(0.0f, font.GetDescent());
    // Nothing reaches below, so only the room above can shrink a glyph.
    EXPECT_NEAR(70.0f * 1.1875f / (20000 / 128.0f), font.GetGlyphScale(2), 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, font.GetGlyphScale(0));
}

TEST(VectorFontTest, LoadReplacesTheFontAndFreeEmptiesIt)
{
    std::vector<uint8_t> image = MakeImage(MetricGlyphs());
    TVectorFont font;
    font.Load(image);
    font.SetFlag(true);
    font.SetBaseSize(2.5f);
    std::vector<uint8_t> other = MakeImage({{'x', 0, 1, -1280, 0, 1, {8}}});
    font.Load(other);
    EXPECT_EQ(1, font.GetGlyphCount());
    EXPECT_EQ(-1, font.FindGlyph('A'));
    EXPECT_FLOAT_EQ(10.0f, font.GetAscent());
    EXPECT_FALSE(font.GetFlag());
    EXPECT_FLOAT_EQ(1.0f, font.GetBaseSize());
    font.Free();
    EXPECT_TRUE(font.IsEmpty());
    EXPECT_EQ(-1, font.FindGlyph('x'));
    EXPECT_EQ(nullptr, font.GetGlyphShape(0));
}

struct TBadImage
{
    const char* name;
    std::vector<uint8_t> bytes;
};

// Images that must leave the font empty, each a small change of a good one.
std::vector<TBadImage> BadImages()
{
    std::vector<TGlyph> glyphs = {{'A', 0, 10, -10, 0, 10, Box(0, -1280, 1280, 0)},
                                  {'W', 0, 10, -10, 0, 10, Box(0, -1280, 1280, 0)}};
    const std::vector<uint8_t> good = MakeImage(glyphs);
    std::vector<TBadImage> bad;
    auto add = [&](const char* name, std::vector<uint8_t> bytes) { bad.push_back({name, std::move(bytes)}); };
    auto with = [&](auto change)
    {
        std::vector<uint8_t> copy = good;
        change(copy);
        return copy;
    };
    auto program = [&](std::vector<uint8_t> second)
    {
        std::vector<TGlyph> g = glyphs;
        g[1].program = std::move(second);
        return MakeImage(g);
    };
    add("empty", {});
    add("header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 11));
    add("bad magic", with([](auto& b) { b[3] = '3'; }));
    add("records past the end", with([](auto& b) { b[4] = 40; }));
    add("records cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 18 + 10));
    add("offset at the end", with([](auto& b) { SetOffset(b, 1, uint32_t(b.size())); }));
    add("offset far past the end", with([](auto& b) { SetOffset(b, 0, 0xFFFFFFFFu); }));
    add("last program without its end", std::vector<uint8_t>(good.begin(), good.end() - 1));
    add("operand cut off", program({2, 1, 4, 0, 0, 0}));
    add("curve operand cut off", program({2, 1, 4, 0, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 7}));
    add("opcode 0", program(Concat({Box(0, 0, 10, 10, false), {0, 8}})));
    add("opcode 9", program(Concat({Box(0, 0, 10, 10, false), {9, 8}})));
    add("opcode 255", program({255, 8}));
    add("two extra style groups",
        program(Concat({Box(0, 0, 10, 10, false), {1}, Box(0, 0, 10, 10, false), {1}, Box(0, 0, 10, 10)})));
    return bad;
}

TEST(VectorFontTest, MalformedImagesLeaveTheFontEmpty)
{
    std::vector<uint8_t> good = MakeImage(MetricGlyphs());
    for (const TBadImage& image : BadImages())
    {
        SCOPED_TRACE(image.name);
        TVectorFont font;
        font.Load(good);
        ASSERT_FALSE(font.IsEmpty());
        // An exact-size copy, so that the sanitizer sees any read past the image.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[image.bytes.size()]);
        if (!image.bytes.empty()) std::memcpy(bytes.get(), image.bytes.data(), image.bytes.size());
        font.Load(image.bytes.empty() ? nullptr : bytes.get(), image.bytes.size());
        EXPECT_TRUE(font.IsEmpty());
        EXPECT_EQ(0, font.GetGlyphCount());
        EXPECT_EQ(-1, font.FindGlyph('A'));
        EXPECT_EQ(nullptr, font.GetGlyphShape(0));
        EXPECT_EQ(0.0f, font.GetGlyphAdvance(0));
        EXPECT_EQ(1.0f, font.GetGlyphScale(0));
        EXPECT_EQ(0.0f, font.GetAscent());
        EXPECT_EQ(0.0f, font.GetDescent());
        EXPECT_EQ(0.0f, font.GetMargin(true));
    }
}

// Programs may share bytes: one glyph's program can start inside another's. What is allowed
// depends on where a program starts, not on which glyph was checked first.
TEST(VectorFontTest, ProgramsSharingBytesAreCheckedFromTheirOwnStart)
{
    // Bytes: [1] [1] [box: 2 1 4 5 5 5 5, 27 bytes] [1] [box] [8]. From +30 there is no group
    // command, from +29 and +2 one (fine), from +1 two, from +0 three.
    std::vector<uint8_t> shared =
        Concat({{1, 1}, Box(0, -1280, 1280, 0, false), {1}, Box(0, -1280, 1280, 0, false), {8}});
    auto build = [&](std::vector<uint32_t> starts)
    {
        std::vector<TGlyph> glyphs;
        for (size_t i = 0; i < starts.size(); ++i)
            glyphs.push_back({uint32_t('a' + i), 0, 10, -10, 0, 10, {}});
        glyphs.back().program = shared;
        std::vector<uint8_t> image = MakeImage(glyphs);
        uint32_t base = uint32_t(12 + 18 * glyphs.size());
        for (size_t i = 0; i < starts.size(); ++i)
            SetOffset(image, i, base + starts[i]);
        return image;
    };
    struct
    {
        std::vector<uint32_t> starts;
        bool good;
    } cases[] = {
        {{2}, true},     {{2, 2}, true},  {{30, 29, 2}, true}, {{1}, false},
        {{2, 1}, false}, {{1, 2}, false}, {{30, 0}, false},    {{29, 2, 1}, false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> image = build(c.starts);
        TVectorFont font;
        font.Load(image);
        EXPECT_EQ(c.good, !font.IsEmpty()) << ::testing::PrintToString(c.starts);
    }
    // A font of no glyphs is well formed, and empty.
    std::vector<uint8_t> none = MakeImage({});
    TVectorFont font;
    font.Load(none);
    EXPECT_TRUE(font.IsEmpty());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points a program passes through (not its curve control points), in font units.
std::vector<std::pair<float, float>> OnCurvePoints(const uint8_t* p)
{
    auto coord = [](const uint8_t* q) { return int16_t(q[0] | q[1] << 8) / 128.0f; };
    std::vector<std::pair<float, float>> points;
    for (;;)
    {
        switch (*p)
        {
        case 1:
            p += 1;
            break;
        case 2:
        case 3:
            p += 2;
            break;
        case 4:
        case 5:
            points.emplace_back(coord(p + 1), coord(p + 3));
            p += 5;
            break;
        case 6:
            points.emplace_back(coord(p + 5), coord(p + 7));
            p += 9;
            break;
        case 7:
            p += 4;
            break;
        default:
            return points;
        }
    }
}

class BuiltInFontTest : public ::testing::Test
{
protected:
    void SetUp() override { font.LoadBuiltIn(); }
    TVectorFont font;
};

TEST_F(BuiltInFontTest, LoadsWithEveryGlyphFoundByItsCode)
{
    ASSERT_FALSE(font.IsEmpty());
    // Records sorted by code: a search for each code in the range finds every glyph exactly once.
    int found = 0;
    for (uint32_t code = 0; code <= 0x10000; ++code)
        found += font.FindGlyph(code) >= 0;
    EXPECT_EQ(font.GetGlyphCount(), found);

    // The compiled-in image and the demo content's default font file are the same font.
    std::vector<uint8_t> file = ReadFile(kSourceRoot / "assets" / "fonts" / "default.mvec");
    std::span<const uint8_t> builtIn = TVectorFont::GetBuiltInImage();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), builtIn.begin(), builtIn.end()));
}

TEST_F(BuiltInFontTest, CoversTheLatinLettersAndEverydayPunctuation)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x100, 0x17F}};
    // Windows code page 1252's letters and punctuation above Latin-1.
    for (uint32_t code : {0x152u,  0x153u,  0x160u,  0x161u,  0x178u,  0x17Du,  0x17Eu,  0x192u,  0x2C6u,
                          0x2DCu,  0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Au, 0x201Cu, 0x201Du, 0x201Eu,
                          0x2020u, 0x2021u, 0x2022u, 0x2026u, 0x2030u, 0x2039u, 0x203Au, 0x20ACu, 0x2122u})
        ranges.emplace_back(code, code);
    for (auto [first, last] : ranges)
        for (uint32_t code = first; code <= last; ++code)
            EXPECT_GE(font.FindGlyph(code), 0) << std::hex << code;
}

TEST_F(BuiltInFontTest, MetricsFitTheOutlines)
{
    EXPECT_GT(font.GetAscent(), 100.0f);
    EXPECT_GT(font.GetDescent(), 0.0f);
    EXPECT_LT(font.GetDescent(), font.GetAscent() / 2);

    int space = font.FindGlyph(' ');
    EXPECT_GT(font.GetGlyphAdvance(space), 0.0f);
    ASSERT_NE(nullptr, font.GetGlyphShape(space));
    EXPECT_EQ(8, font.GetGlyphShape(space)[0]); // no outline

    // 'A' sits on the baseline, as tall as 'W', within its advance.
    int a = font.FindGlyph('A');
    EXPECT_NEAR(0.0f, font.GetGlyphBearingX(a), 2.0f);
    EXPECT_GT(font.GetGlyphRight(a), font.GetGlyphAdvance(a) * 0.9f);
    EXPECT_LE(font.GetGlyphRight(a), font.GetGlyphAdvance(a) + 1.0f);
    EXPECT_EQ(1.0f, font.GetGlyphScale(a));

    // Every point a glyph's outline passes through lies inside its record's box.
    for (uint32_t code = 0x20; code <= 0x17F; ++code)
    {
        int g = font.FindGlyph(code);
        if (g < 0) continue;
        float left = font.GetGlyphBearingX(g);
        float right = font.GetGlyphRight(g);
        for (auto [x, y] : OnCurvePoints(font.GetGlyphShape(g)))
        {
            ASSERT_GE(x, left) << std::hex << code;
            ASSERT_LE(x, right) << std::hex << code;
        }
        // Glyphs that stand on the baseline keep their full size; taller capitals may shrink a little.
        EXPECT_GT(font.GetGlyphScale(g), 0.85f) << std::hex << code;
    }
}

// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < bytes.size();)
    {
        uint8_t b = bytes[i];
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || i + size_t(extra) >= bytes.size())
        {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t code = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = code << 6 | (bytes[i + size_t(k)] & 0x3F);
        codes.push_back(code);
        i += size_t(extra) + 1;
    }
    return codes;
}

// The demo content's string tables ("string*.xml") only use characters the built-in font draws.
TEST_F(BuiltInFontTest, EveryCharacterOfTheDemoStringsHasAGlyph)
{
    std::filesystem::path assets = kSourceRoot / "assets";
    int files = 0;
    if (std::filesystem::is_directory(assets))
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(assets))
        {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.rfind("string", 0) != 0 ||
                name.find(".xml") == std::string::npos)
                continue;
            ++files;
            for (uint32_t code : DecodeUtf8(ReadFile(entry.path())))
            {
                if (code >= 0x20)
                {
                    EXPECT_GE(font.FindGlyph(code), 0) << entry.path() << " U+" << std::hex << code;
                }
            }
        }
    }
    if (files == 0)
    {
        GTEST_SKIP() << "the demo content has no string tables yet";
    }
}

} // namespace
} // namespace KV50
