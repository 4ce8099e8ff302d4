#include "game/visual/custom_font.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// "a" is 8 wide, "b" 6; the space 10. Pivots put the baseline 10 below the top; "q" hangs lowest.
constexpr const char* kAtlas = R"(<atlas><textures><texture id="s1" w="64" h="64" file="fonts/second.png"/>
    <texture id="s0" w="64" h="64" file="fonts/test.png"/></textures>
  <images><image id="ga" texture="s0" x="0" y="0" w="8" h="12" px="0" py="10"/>
          <image id="gb" texture="s0" x="8" y="0" w="6" h="14" px="0" py="10"/>
          <image id="gq" texture="s0" x="14" y="0" w="5" h="15" px="0" py="8"/></images></atlas>)";
constexpr const char* kDescription = R"(<CustomFontDescriptions space="10" def_char_interval="2">
  <c c="a" f="ga" dci="5"/><c c="b" f="gb" dci="3"/><c c="a" f="gb" dci="9"/><c c="q" f="gq"/>
  <c c="é" f="nowhere"/><c c="" f="ga"/><c c="z"/></CustomFontDescriptions>)";

class CustomFontTest : public TVisualFactoryTest
{
protected:
    void SetUp() override
    {
        TVisualFactoryTest::SetUp();
        GFontManager::Instance().Clear();
        images.textures["fonts/test.png"] = std::make_shared<TSizedTexture>(64, 64);
        Asset("fonts/test.rxm", kAtlas);
        Asset("fonts/test.xml", kDescription);
        Mount();
        font = GFontManager::Instance().GetFont("fonts/test.rxm", factory);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override { GFontManager::Instance().Clear(); }

    TTextureMap images;
    GCustomFont* font = nullptr;
};

TEST_F(CustomFontTest, TheDescriptionMapsCharactersToGlyphsAndSetsTheMetrics)
{
    EXPECT_EQ(font->GetSpaceWidth(), 10);
    EXPECT_EQ(font->GetDefaultCharInterval(), 2);
    // The deepest pivot is the baseline; the line reaches down to the lowest glyph bottom.
    EXPECT_EQ(font->GetBaseline(), 10);
    EXPECT_EQ(font->GetLineHeight(), 15);
    // A character given twice keeps its first glyph and interval.
    ASSERT_NE(font->GetGlyph('a'), nullptr);
    EXPECT_STREQ(font->GetGlyph('a')->id.CStr(), "ga");
    EXPECT_EQ(font->GetCharInterval('a'), 5);
    EXPECT_EQ(font->GetCharInterval('b'), 3);
    EXPECT_EQ(font->GetCharInterval('q'), 0);
    // An image the atlas lacks, or none at all, is no glyph; an empty character is code 0.
    EXPECT_EQ(font->GetGlyph(0xE9), nullptr);
    EXPECT_EQ(font->GetGlyph('z'), nullptr);
    EXPECT_STREQ(font->GetGlyph(0)->id.CStr(), "ga");
    // The texture is the first sheet by id, loaded at once.
    ASSERT_NE(font->GetTexture(), nullptr);
    EXPECT_EQ(font->GetTexture()->GetWidth(), 64);
    EXPECT_STREQ(font->GetName().CStr(), "fonts/test.rxm");
    EXPECT_EQ(GFontManager::Instance().GetFont("fonts/test.rxm", factory), font);
}

TEST_F(CustomFontTest, LayoutMeasuresAndWrapsAtSpaces)
{
    struct Case
    {
        const char* text;
        bool wrap;
        int32_t box;
        std::vector<int32_t> lines;
        float width;
        float height;
        const char* after;
    };
    const Case cases[] = {
        {"ab ab", false, 30, {42}, 42, 15, "ab ab"},
        // The second "a" reaches 35: the line breaks at the remembered space, and the second line
        // counts the width of the replaced space.
        {"ab ab", true, 30, {16, 26}, 26, 4 + 2 * 15, "ab\nab"},
        {"ab ab", true, 100, {42}, 42, 15, "ab ab"},
        // A first word wider than the box is never broken.
        {"abab ab", true, 20, {32, 26}, 32, 4 + 2 * 15, "abab\nab"},
        // A space at the start is no break point.
        {" abab", true, 20, {42}, 42, 15, " abab"},
        // A space that would pass the box ends the line itself.
        {"a a a", true, 30, {28, 9}, 28, 4 + 2 * 15, "a a\na"},
        {"ab ab ab", true, 40, {16, 26, 26}, 26, 2 * 4 + 3 * 15, "ab\nab\nab"},
        // Line feeds break only when wrapping; otherwise they measure as nothing.
        {"ab\nab", true, 100, {16, 16}, 16, 4 + 2 * 15, "ab\nab"},
        {"ab\nab", false, 100, {32}, 32, 15, "ab\nab"},
        // Characters without a glyph add nothing.
        {"aéz", false, 0, {9}, 9, 15, "aéz"},
        {"", true, 10, {0}, 0, 15, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.wrap ? " wrapped at " + std::to_string(c.box) : ""));
        str text = c.text;
        std::vector<int32_t> lines;
        const GVTextExtent extent = font->Layout(1, 4, c.wrap, TRect(5, 0, 5 + c.box, 50), lines, text);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FLOAT_EQ(extent.right, c.width);
        EXPECT_FLOAT_EQ(extent.bottom, c.height);
        EXPECT_EQ(extent.left, 0);
        EXPECT_EQ(extent.top, 0);
        EXPECT_STREQ(text.CStr(), c.after);
    }
}

TEST_F(CustomFontTest, FontsThatCannotLoadAreNotRememberedAndTriedAgain)
{
    const char* broken[] = {"fonts/none.rxm", "fonts/nodesc.rxm", "fonts/noimages.rxm",
                            "fonts/wrongroot.rxm"};
    Asset("fonts/nodesc.rxm", kAtlas);
    Asset("fonts/noimages.rxm", "<atlas><textures/></atlas>");
    Asset("fonts/noimages.xml", kDescription);
    Asset("fonts/wrongroot.rxm", kAtlas);
    Asset("fonts/wrongroot.xml", "<fonts><c c=\"a\" f=\"ga\"/></fonts>");
    Mount();
    for (const char* name : broken)
    {
        EXPECT_EQ(GFontManager::Instance().GetFont(name, factory), nullptr) << name;
    }
    EXPECT_EQ(GFontManager::Instance().Count(), 1);
    // Once its files are there the same name loads.
    Asset("fonts/none.rxm", kAtlas);
    Asset("fonts/none.xml", "<root><CustomFontDescriptions/></root>");
    Mount();
    GCustomFont* late = GFontManager::Instance().GetFont("fonts/none.rxm", factory);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->GetSpaceWidth(), 14);
    EXPECT_EQ(late->GetGlyph('a'), nullptr);
    EXPECT_EQ(GFontManager::Instance().Count(), 2);
}

TEST_F(CustomFontTest, FontsMadeByTheToolLoad)
{
    Fixture("fonts/digits.rxm", "fonts/digits.rxm");
    Fixture("fonts/digits.xml", "fonts/digits.xml");
    Mount();
    GCustomFont* digits = GFontManager::Instance().GetFont("fonts/digits.rxm", factory);
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(digits->GetBaseline(), 12);
    EXPECT_EQ(digits->GetLineHeight(), 15);
    str text = "2026 1024";
    std::vector<int32_t> lines;
    const GVTextExtent extent = digits->Layout(0, 0, true, TRect(0, 0, 40, 100), lines, text);
    EXPECT_EQ(lines, (std::vector<int32_t>{32, 36}));
    EXPECT_FLOAT_EQ(extent.bottom, 30);
    EXPECT_STREQ(text.CStr(), "2026\n1024");
}

} // namespace
} // namespace KV50::test
