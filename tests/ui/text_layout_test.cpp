// Rich-text layout through its data: where lines break, texts set smaller or cut to fit, what markup
// shows and how it styles the runs, alignment, tabs, links, fallback fonts and the stand-in for what no
// font has, the rotation threshold, bounds and hit tests.

#include "ui/text_layout.h"

#include "render/vector_font.h"
#include "support/script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

const TColor kInk(0.0f, 1.0f, 0.0f, 1.0f);

// What a line shows: its glyphs turned back into text, the built-in font's characters only.
class TGlyphReader
{
public:
    TGlyphReader()
    {
        mFont.LoadBuiltIn();
        for (uint32_t code = 1; code <= 0xFFFF; ++code)
            if (int glyph = mFont.FindGlyph(code); glyph >= 0) mCodes[glyph] = code;
    }

    std::string Line(const TTextLine& line) const
    {
        str text;
        for (const TTextRun& run : line.runs)
            for (const TTextGlyph& glyph : run.glyphs)
                text.AppendChar(Code(run, glyph.glyph));
        return text.CStr();
    }

    std::vector<std::string> Lines(const TTextLayout& layout) const
    {
        std::vector<std::string> lines;
        for (const auto& line : layout.GetLines())
            lines.push_back(Line(*line));
        return lines;
    }

private:
    uint32_t Code(const TTextRun& run, int32_t glyph) const
    {
        // Glyphs of other fonts are read through their own index.
        if (run.font && run.font->GetGlyphCount() != mFont.GetGlyphCount()) return '?';
        auto it = mCodes.find(glyph);
        return it == mCodes.end() ? '?' : it->second;
    }

    TVectorFont mFont;
    std::map<int32_t, uint32_t> mCodes;
};

class TextLayoutTest : public Test::TScriptFixture
{
protected:
    TextLayoutTest() { ReleaseFonts(); }
    ~TextLayoutTest() override { ReleaseFonts(); }

    std::unique_ptr<TTextLayout> Make(const std::string& text, int32_t width = 400, int32_t flags = 0,
                                      const std::string& face = "", int32_t height = 300)
    {
        return std::make_unique<TTextLayout>(str(text.c_str()), width, height, flags, str(face.c_str()), 16,
                                             kInk);
    }

    // The width in pixels of one unwrapped line of the text.
    int32_t Measure(const std::string& text)
    {
        auto layout = Make(text, 100, kTextNoWrap);
        return layout->GetLines().front()->runs.back().endX;
    }

    // The run holding the given character of the text.
    static const TTextRun* RunAt(const TTextLayout& layout, int32_t character)
    {
        for (const auto& line : layout.GetLines())
            for (const TTextRun& run : line->runs)
                if (run.first <= character && character < run.last && !run.glyphs.empty()) return &run;
        return nullptr;
    }

    // A copy of the built-in font with only the given characters.
    static std::string SubsetFont(const std::u32string& keep)
    {
        const std::span<const uint8_t> image = TVectorFont::GetBuiltInImage();
        const size_t count = size_t(image[4] | image[5] << 8);
        std::vector<size_t> kept;
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* record = image.data() + 12 + 18 * i;
            const uint32_t code = uint32_t(record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24);
            if (keep.find(char32_t(code)) != std::u32string::npos) kept.push_back(i);
        }
        std::string out(reinterpret_cast<const char*>(image.data()), 12);
        out[4] = char(kept.size() & 0xFF);
        out[5] = char(kept.size() >> 8);
        const uint32_t moved = uint32_t(18 * (count - kept.size()));
        for (size_t i : kept)
        {
            std::string record(reinterpret_cast<const char*>(image.data()) + 12 + 18 * i, 18);
            uint32_t offset = 0;
            std::memcpy(&offset, record.data() + 14, 4);
            offset -= moved;
            std::memcpy(record.data() + 14, &offset, 4);
            out += record;
        }
        out.append(reinterpret_cast<const char*>(image.data()) + 12 + 18 * count,
                   image.size() - 12 - 18 * count);
        return out;
    }

    TGlyphReader reader;
};

// ---- Line breaks ------------------------------------------------------------------------------------------

TEST_F(TextLayoutTest, LinesBreakAtTheLastSpaceOrSoftHyphenThatFits)
{
    const int32_t twoWords = Measure("one two");
    // The soft hyphen draws as a hyphen.
    const int32_t hyphenated = Measure("wonder-");
    struct TCase
    {
        std::string text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const TCase cases[] = {
        {"one two three", 400, {"one two three"}},
        {"one two three", twoWords + 2, {"one two", "three"}},
        // The space belongs to neither line.
        {"one two    three", twoWords + 2, {"one two", "   three"}},
        {"a\nb\n\nc", 400, {"a", "b", "", "c"}},
        // A soft hyphen shows only at the end of a line that breaks there.
        {"wonder\u00ADful", 400, {"wonderful"}},
        {"wonder\u00ADful", hyphenated + 2, {"wonder\u00AD", "ful"}},
        // The later of a space and a soft hyphen wins.
        {"x wonder\u00ADful", Measure("x wonder-") + 2, {"x wonder\u00AD", "ful"}},
        {"wonder\u00ADful x", Measure("wonder\u00ADful ") + 2, {"wonderful", "x"}},
        // No wrap keeps one line whatever the width.
        {"one two three", 10, {"one two three"}},
    };
    for (const TCase& test : cases)
    {
        const int32_t flags = test.width == 10 ? kTextNoWrap : 0;
        auto layout = Make(test.text, test.width, flags);
        EXPECT_EQ(reader.Lines(*layout), test.lines) << test.text << " in " << test.width;
    }
}

TEST_F(TextLayoutTest, ALongWordBreaksBeforeTheCharacterThatPassesTheEdgeAndNoLineStaysEmpty)
{
    const std::string word = "Incomprehensibilities";
    auto layout = Make(word + word, 100);
    std::string joined;
    const auto lines = reader.Lines(*layout);
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        ASSERT_FALSE(lines[i].empty());
        joined += lines[i];
        EXPECT_LE(layout->GetLines()[i]->runs.back().endX, 100);
        if (i + 1 == lines.size()) continue;
        EXPECT_GE(Measure(lines[i] + lines[i + 1][0]), 98) << "line " << i << " could hold one more";
    }
    EXPECT_EQ(joined, word + word);
    // A single character wider than the box stays on its line.
    auto narrow = Make("WW", 4);
    EXPECT_EQ(reader.Lines(*narrow), (std::vector<std::string>{"W", "W"}));
}

// ---- Fitting a label to its box -----------------------------------------------------------------------

TEST_F(TextLayoutTest, ALabelThatDoesNotFitItsBoxIsSetSmallerUntilItDoes)
{
    const std::string status = "Point at something, or type a name over the field";
    const int32_t width = Measure(status) * 9 / 10;
    struct TCase
    {
        const char* name;
        std::string text;
        int32_t flags;
        int32_t height;
        int32_t smallest;
        bool fits;
        bool shrunk;
    };
    const TCase cases[] = {
        // Wrapped to two lines, it is too tall for a box of one line: smaller, it takes one.
        {"too tall", status, 0, 20, 8, true, true},
        // Kept on one line, it is too wide.
        {"too wide", status, kTextNoWrap, 20, 8, true, true},
        // Markup sizes shrink alike.
        {"marked up", "<font size='24'>" + status + "</font>", kTextNoWrap, 30, 8, true, true},
        {"fits as it is", "Quit", 0, 20, 8, true, false},
        // It never goes below the smallest size.
        {"cannot fit", status, kTextNoWrap, 20, 15, false, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto layout = Make(c.text, width, c.flags, "", c.height);
        EXPECT_EQ(layout->ShrinkToFit(c.smallest), c.fits);
        EXPECT_EQ(layout->Fits(), c.fits);
        EXPECT_EQ(layout->GetFitScale() < 1.0f, c.shrunk);
        EXPECT_GE(layout->GetFitScale() * 16.0f, float(c.smallest) - 0.01f);
        EXPECT_EQ(layout->GetLineCount(), 1u);
        const std::string shown = reader.Lines(*layout).front();
        EXPECT_EQ(shown, c.name == std::string("fits as it is") ? "Quit" : status) << "all of the text shows";
        EXPECT_LE(layout->GetTotalHeight(), c.fits ? c.height : 100);
    }
    // A new text starts at the full size again.
    auto layout = Make(status, width, kTextNoWrap, "", 20);
    ASSERT_TRUE(layout->ShrinkToFit(8));
    layout->SetText(str("Quit"));
    EXPECT_EQ(layout->GetFitScale(), 1.0f);
}

TEST_F(TextLayoutTest, ATextThatDoesNotKeepToOneLineIsCutWithAnEllipsis)
{
    const std::string widest = "\u0152\u0152\u0152\u0152\u0152\u0152\u0152\u0152";
    struct TCase
    {
        const char* name;
        std::string text;
        int32_t flags;
        // In a box just wide enough for it (a wrapping line keeps a pixel more free): one more character
        // would not fit.
        std::string shown;
    };
    const TCase cases[] = {
        {"fits as it is", "ABCDE", 0, "ABCDE"},
        {"one line too wide", "ABCDEFGH", kTextNoWrap, "ABCDE\u2026"},
        {"wrapped to a second line", "ABCDEFGH", 0, "ABCDE\u2026"},
        {"a space before the cut goes", "ABCD EFGH", kTextNoWrap, "ABCD\u2026"},
        {"a tag is never cut", "ABC<u>DEFGH</u>", kTextNoWrap, "ABCDE\u2026"},
        {"an escape stays whole", "AB\\<CDEFGH", kTextNoWrap, "AB<CD\u2026"},
        {"a line break", "AB\nCD", 0, "AB\u2026"},
        {"a broken byte",
         "AB\xff"
         "CDEFGH",
         kTextNoWrap, "AB\uFFFDCD\u2026"},
        {"the widest letters", widest, 0, widest.substr(0, 8) + "\u2026"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t width = Measure(c.shown) + (c.flags & kTextNoWrap ? 1 : 2);
        auto layout = Make(c.text, width, c.flags, "", 40);
        EXPECT_TRUE(layout->CutToFit());
        EXPECT_EQ(reader.Lines(*layout), std::vector<std::string>{c.shown});
        EXPECT_LE(layout->GetLines().front()->runs.back().endX, width);
    }
    // Not even the ellipsis fits: it shows alone.
    auto narrow = Make("ABC", 4);
    EXPECT_FALSE(narrow->CutToFit());
    EXPECT_EQ(reader.Lines(*narrow), std::vector<std::string>{"\u2026"});
    // Shrunk first, then cut at that size: more of the text shows than at the full size.
    auto shrunk = Make("ABCDEFGHIJKLMNOP", Measure("ABCDE\u2026") + 1, kTextNoWrap, "", 40);
    EXPECT_FALSE(shrunk->ShrinkToFit(12));
    EXPECT_TRUE(shrunk->CutToFit());
    EXPECT_GT(reader.Lines(*shrunk).front().size(), std::string("ABCDE\u2026").size());
    EXPECT_LT(shrunk->GetFitScale(), 1.0f);
}

// ---- Markup -----------------------------------------------------------------------------------------------

TEST_F(TextLayoutTest, EscapesUnknownAndUnfinishedTagsShowAsText)
{
    struct TCase
    {
        std::string text;
        std::string shown;
    };
    const TCase cases[] = {
        {"\\<b>bold\\</b>", "<b>bold</b>"},
        {"a\\\\b", "a\\b"},
        {"end\\", "end\\"},
        {"a<q>b<zzz x='1'>c", "abc"},
        {"a < b", "a < b"},
        {"x<font size='20'", "x<font size='20'"},
        {"<b>b</b><i>i</i><u>u</u><cursor>c", "biuc"},
    };
    for (const TCase& test : cases)
    {
        auto layout = Make(test.text);
        ASSERT_EQ(layout->GetLineCount(), 1u) << test.text;
        EXPECT_EQ(reader.Line(*layout->GetLines()[0]), test.shown) << test.text;
    }
}

TEST_F(TextLayoutTest, TagsStyleTheirRuns)
{
    struct TCase
    {
        std::string text;
        TColor colour;
        TColor linkColour;
        int32_t height;
        bool bold, italic, underline;
    };
    const TColor red(1, 0, 0, 1);
    const TColor half(0, 1, 0, float(0x80) / 255.0f);
    const TCase cases[] = {
        {"<font color='ff0000'>x", red, kInk, 16, false, false, false},
        {"<font color='#ff0000'>x", red, kInk, 16, false, false, false},
        {"<font color='00FF0080'>x", half, kInk, 16, false, false, false},
        {"<font color=\"#00ff0080\" size='30'>x", half, kInk, 30, false, false, false},
        {"<font size='30'></font>x", kInk, kInk, 16, false, false, false},
        {"<a id='l' color='0000ff'>x", kInk, TColor(0, 0, 1, 1), 16, false, false, false},
        {"<font color='ff0000'><a id='l'>x", red, red, 16, false, false, false},
        {"<B>x", kInk, kInk, 16, true, false, false},
        {"<b><i><u></b>x", kInk, kInk, 16, false, true, true},
    };
    for (const TCase& test : cases)
    {
        auto layout = Make(test.text);
        const TTextRun* run = RunAt(*layout, int32_t(test.text.size()) - 1);
        ASSERT_NE(run, nullptr) << test.text;
        EXPECT_EQ(run->colour, test.colour) << test.text;
        EXPECT_EQ(run->linkColour, test.linkColour) << test.text;
        EXPECT_EQ(run->height, test.height) << test.text;
        EXPECT_EQ(run->bold, test.bold) << test.text;
        EXPECT_EQ(run->italic, test.italic) << test.text;
        EXPECT_EQ(run->underline, test.underline) << test.text;
    }

    auto outlined = Make("<outline color='102030' track='wide' size='3'>x</outline>y");
    const std::string outlineText = "<outline color='102030' track='wide' size='3'>x</outline>y";
    const TTextRun* wide = RunAt(*outlined, int32_t(outlineText.find('x')));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->outlineSize, 3.0f);
    EXPECT_TRUE(wide->outlineWide);
    EXPECT_EQ(wide->outlineColour, TColor(float(0x10) / 255, float(0x20) / 255, float(0x30) / 255, 1));
    EXPECT_EQ(RunAt(*outlined, int32_t(outlineText.rfind('y')))->outlineSize, 0.0f);
    // A wide outline adds its room above and below the line.
    EXPECT_EQ(outlined->GetLines()[0]->height, 16 + 6);
}

TEST_F(TextLayoutTest, DeepNestingNeverLeavesTheStacks)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<font size='" + std::to_string(10 + i) + "'><center>";
    text += "x";
    for (int i = 0; i < 45; ++i)
        text += "</font></center>";
    text += "y";
    auto layout = Make(text);
    // The 32nd entry stays in force while deeper pushes are counted.
    EXPECT_EQ(RunAt(*layout, int32_t(text.find('x')))->height, 10 + 30);
    EXPECT_EQ(RunAt(*layout, int32_t(text.size()) - 1)->height, 16);
}

TEST_F(TextLayoutTest, MarkupNumbersAreHeldToTheirRange)
{
    // Typed into an edit that shows its text as markup, these overflowed the layout's ints.
    const std::string extreme[] = {"2147483647", "-2147483648", "99999999999"};
    for (const std::string& number : extreme)
    {
        SCOPED_TRACE(number);
        auto padded = Make("x<br pad='" + number + "'>y");
        const int32_t pad = number[0] == '-' ? -10000 : 10000;
        EXPECT_EQ(padded->GetLines()[0]->height, 16 + pad);
        auto tabbed = Make("a<tab pos='" + number + "'>b");
        EXPECT_EQ(tabbed->GetLines()[0]->runs.back().tabX, pad * 4);
        auto sized = Make("<font size='" + number + "'>x</font>");
        EXPECT_EQ(RunAt(*sized, int32_t(std::string("<font size='").size() + number.size() + 2))->height,
                  pad);
    }
}

// ---- Lines, alignment, tabs -------------------------------------------------------------------------------

TEST_F(TextLayoutTest, AlignmentPlacesEachLine)
{
    const int32_t width = Measure("abc");
    struct TCase
    {
        std::string text;
        int32_t flags;
        int32_t line;
        int32_t x;
        float fraction;
    };
    // The first glyph's shift and half a pixel are added to every line.
    const float shift = Make("abc")->GetLines()[0]->xFraction;
    const TCase cases[] = {
        {"abc", 0, 0, 0, shift},
        {"abc", kTextCenter, 0, 200, shift - float(width) / 2.0f},
        {"abc", kTextRight, 0, 399, shift - float(width)},
        {"<right>abc", 0, 1, 399, shift - float(width)},
        {"<center>abc</center>abc", kTextRight, 1, 200, shift - float(width) / 2.0f},
        {"<center>abc</center>abc", kTextRight, 2, 399, shift - float(width)},
        {"<left>abc", kTextCenter, 1, 0, shift},
    };
    for (const TCase& test : cases)
    {
        auto layout = Make(test.text, 400, test.flags);
        ASSERT_GT(layout->GetLineCount(), size_t(test.line)) << test.text;
        const TTextLine& line = *layout->GetLines()[size_t(test.line)];
        EXPECT_EQ(line.x, test.x) << test.text;
        EXPECT_FLOAT_EQ(line.xFraction, test.fraction) << test.text;
    }

    // An alignment tag at the start makes an empty first line of no height.
    auto centred = Make("<center>abc");
    ASSERT_EQ(centred->GetLineCount(), 2u);
    EXPECT_EQ(centred->GetLines()[0]->height, 0);
    EXPECT_EQ(centred->GetLines()[1]->height, 16);
    // A break on an otherwise empty line keeps the full height, and its padding adds to it.
    auto broken = Make("<br>x<br pad='5'>y");
    EXPECT_EQ(broken->GetLines()[0]->height, 16);
    EXPECT_EQ(broken->GetLines()[1]->height, 21);
    EXPECT_EQ(broken->GetTotalHeight(), 16 + 21 + 16);
}

TEST_F(TextLayoutTest, VerticalAlignmentAndTabs)
{
    auto middle = Make("a\nb", 400, kTextVCenter, "", 100);
    EXPECT_EQ(middle->GetTop(), 50);
    EXPECT_EQ(middle->GetYOffset(), -16.0f);
    auto bottom = Make("a\nb", 400, kTextBottom, "", 100);
    EXPECT_EQ(bottom->GetTop(), 100);
    EXPECT_EQ(bottom->GetYOffset(), -32.0f);

    auto tabbed = Make("a<tab pos='75'>b");
    const TTextRun& run = tabbed->GetLines()[0]->runs.front();
    ASSERT_EQ(run.glyphs.size(), 2u);
    const float b = float(run.startX * 4) + run.glyphs[1].pen;
    EXPECT_NEAR(b, 300.0f, 4.0f) << "the pen goes to 75 pixels";
    EXPECT_EQ(run.tabX, 300);
}

// ---- Links, hit tests, bounds -----------------------------------------------------------------------------

TEST_F(TextLayoutTest, LinksAreFoundUnderThePointAndHovered)
{
    auto layout = Make("go <a id='next'>here</a> now\nnext line", 400);
    layout->SetLineSpacing(4);
    const TTextLine& line = *layout->GetLines()[0];
    const TTextRun* link = RunAt(*layout, int32_t(std::string("go <a id='next'>").size()));
    ASSERT_NE(link, nullptr);
    const int32_t inside = line.x + (link->startX + link->endX) / 2;
    EXPECT_EQ(layout->HitTest(inside, 8), str("next"));
    EXPECT_EQ(layout->HitTest(line.x + 1, 8), str(""));
    EXPECT_EQ(layout->HitTest(inside, 18), str("")) << "the second line, below the spacing";
    EXPECT_EQ(layout->HitTest(inside, -2), str("next")) << "the spacing above a line belongs to it";

    EXPECT_TRUE(layout->UpdateHover(inside, 8));
    EXPECT_EQ(layout->GetHoveredLink(), str("next"));
    EXPECT_FALSE(layout->UpdateHover(inside + 1, 8));
    EXPECT_TRUE(layout->ClearHover());
    EXPECT_FALSE(layout->ClearHover());
}

TEST_F(TextLayoutTest, BoundsFollowTheAlignedLinesAndScrolling)
{
    auto layout = Make("abc\nabcabc", 400, kTextCenter | kTextVCenter, "", 100);
    const TTextBounds bounds = layout->GetBounds(1.0f);
    const TTextLine& wide = *layout->GetLines()[1];
    EXPECT_FLOAT_EQ(bounds.left, float(wide.runs.front().startX + wide.x) + wide.xFraction);
    EXPECT_FLOAT_EQ(bounds.right, float(wide.runs.back().endX + wide.x) + wide.xFraction);
    EXPECT_FLOAT_EQ(bounds.top, 50.0f - 16.0f);
    EXPECT_FLOAT_EQ(bounds.bottom, 50.0f + 16.0f);
    EXPECT_FLOAT_EQ(layout->GetBounds(2.0f).bottom, 50.0f - 32.0f + 64.0f);

    auto empty = Make("");
    EXPECT_EQ(empty->GetLineCount(), 0u);
    EXPECT_EQ(empty->GetBounds(1.0f).left, 0.0f);

    // Five lines of 16 in a box of 40: from line 3 on the rest fits.
    auto tall = Make("1\n2\n3\n4\n5", 400, 0, "", 40);
    EXPECT_EQ(tall->GetFirstLineForBottom(1.0f), 3u);
    EXPECT_EQ(tall->GetFirstLineForBottom(0.1f), 0u);
    EXPECT_EQ(tall->GetFirstLineForBottom(3.0f), 5u) << "not even the last line fits";
}

// ---- Fonts ------------------------------------------------------------------------------------------------

TEST_F(TextLayoutTest, CharactersTheFaceLacksComeFromTheDefaultFont)
{
    WriteAsset("fonts/letters.mvec", SubsetFont(U"abc "));
    auto layout = Make("ab1c", 400, 0, "fonts/letters.mvec");
    const auto& runs = layout->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 3u);
    TVectorFont* letters = GetFont("fonts/letters.mvec");
    EXPECT_EQ(runs[0].font, letters);
    EXPECT_EQ(runs[1].font, GetFont("fonts/default.mvec"));
    EXPECT_EQ(runs[1].alternate, letters);
    EXPECT_EQ(runs[2].font, letters);
    EXPECT_EQ(runs[1].glyphs.size(), 1u);
    EXPECT_TRUE(layout->HasGlyph('1', true));
    EXPECT_FALSE(layout->HasGlyph('1', false));
    EXPECT_FALSE(layout->HasGlyph(0x4E00, true));
}

TEST_F(TextLayoutTest, ACharacterNoFontHasShowsAsTheReplacementCharacterUnlessItTakesNoRoom)
{
    struct TCase
    {
        const char* name;
        std::string text;
        std::string shown;
    };
    const TCase cases[] = {
        {"an emoji", "a\U0001F600b", "a\uFFFDb"},
        {"CJK", "\u6F22\u5B57", "\uFFFD\uFFFD"},
        {"Hebrew", "\u05D3\u05D5\u05D3", "\uFFFD\uFFFD\uFFFD"},
        {"each byte that is no UTF-8",
         "a\xff\xfe"
         "b",
         "a\uFFFD\uFFFDb"},
        {"a combining mark takes no room", "e\u0301", "e"},
        {"direction marks and joiners take none", "\u200Fa\u200Db\u202E\uFEFF", "ab"},
        {"nor control characters", "a\x01\tb\u0085", "ab"},
        {"what the font has", "\u00C6\u2026\uFFFD", "\u00C6\u2026\uFFFD"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto layout = Make(c.text);
        ASSERT_EQ(layout->GetLineCount(), 1u);
        EXPECT_EQ(reader.Line(*layout->GetLines()[0]), c.shown);
    }
    // An edit still refuses what no font has.
    EXPECT_FALSE(Make("x")->HasGlyph(0x1F600, true));

    // A face without the replacement character takes it from the default font.
    WriteAsset("fonts/letters.mvec", SubsetFont(U"ab"));
    auto layout = Make("a\u6F22b", 400, 0, "fonts/letters.mvec");
    const TTextRun* standIn = RunAt(*layout, 1);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->font, GetFont("fonts/default.mvec"));
    ASSERT_EQ(standIn->glyphs.size(), 1u);
    EXPECT_EQ(standIn->glyphs[0].glyph, GetFont("fonts/default.mvec")->FindGlyph(0xFFFD));
    EXPECT_EQ(layout->GetLines()[0]->runs.size(), 3u);
}

TEST_F(TextLayoutTest, MissingAndBrokenFontsFallBackOrAreReported)
{
    // No such file and no default file: the built-in font.
    auto missing = Make("x", 400, 0, "fonts/none.mvec");
    EXPECT_EQ(missing->GetLines()[0]->runs[0].glyphs.size(), 1u);
    EXPECT_EQ(GetFont("fonts/none.mvec")->GetGlyphCount(), GetFont("__DEFAULT")->GetGlyphCount());

    WriteAsset("fonts/broken.mvec", "MVC4 not a font");
    log.Clear();
    auto broken = Make("xy", 400, 0, "fonts/broken.mvec");
    EXPECT_TRUE(broken->GetLines()[0]->runs[0].glyphs.empty());
    int fontNotFound = 0;
    int fontMissing = 0;
    for (const std::string& line : Log())
    {
        fontNotFound += line.find("Font not found: fonts/broken.mvec") != std::string::npos;
        fontMissing += line.find("ERROR: FONT missing in text when attempting to render string xy.") !=
                       std::string::npos;
    }
    EXPECT_EQ(fontNotFound, 1);
    EXPECT_EQ(fontMissing, 1);
    // Nothing to draw, and no harm in trying.
    broken->Draw(0, 0, -1, 1.0f, 1.0f, false);
}

TEST_F(TextLayoutTest, TinyRotationsCountAsNoneAndLayNothingOutAgain)
{
    auto layout = Make("abc");
    // Copies of the line list keep the old lines, so a new layout shows as new lines.
    std::shared_ptr<TTextLine> before = layout->GetLines()[0];
    layout->SetRotation(0.00001f, 0, 0);
    EXPECT_EQ(layout->GetRotationCos(), 1.0f);
    EXPECT_EQ(layout->GetRotationSin(), 0.0f);
    EXPECT_EQ(layout->GetLines()[0], before);
    layout->SetRotation(90.0f, 10, 10);
    EXPECT_NEAR(layout->GetRotationCos(), 0.0f, 1e-6);
    EXPECT_NEAR(layout->GetRotationSin(), 1.0f, 1e-6);
    EXPECT_NE(layout->GetLines()[0], before);
    // The same text again lays nothing out.
    before = layout->GetLines()[0];
    layout->SetText("abc");
    EXPECT_EQ(layout->GetLines()[0], before);
}

} // namespace
} // namespace KV50
