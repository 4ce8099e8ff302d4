// Text windows: labels translated unless literal or numbers, the font a style gives (or the default),
// link commands that press the button they name, hover and scrolling, and a text too long for its box
// set smaller or cut as the style asks.

#include "ui/text_window.h"

#include "core/string_table.h"
#include "render/vector_font.h"
#include "support/dialog_fixture.h"
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

// The string table loaded by the first test: one row that maps "Hello" in its first cell to
// "Bonjour" in its second.
const char* const kStrings = R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="Texts"><Table>
  <Row><Cell><Data ss:Type="String">Hello</Data></Cell><Cell><Data ss:Type="String">Bonjour</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>
)";

// Run, WriteAsset, Log, screen, manager and platform used below come from Test::TDialogFixture.
class TextWindowTest : public Test::TDialogFixture
{
protected:
    // A text window made from the Lua fields, on the screen.
    TText* Make(const std::string& fields)
    {
        // The fields are spliced into the Lua source as they stand, so "w = 100, h = 20" builds
        // "MakeDialog { Text { name = 't', w = 100, h = 20 } }".
        Run("MakeDialog { Text { name = 't', " + fields + " } }");
        TText* text = TText::Cast(screen->FindChild("t", -1));
        // The fields are streamed into the failure message, so a failing case names itself.
        EXPECT_NE(text, nullptr) << fields;
        return text;
    }
};

TEST_F(TextWindowTest, LabelsAreTranslatedUnlessLiteralOrNumbers)
{
    // The table is written as an asset first so that Load can read it by the same path.
    WriteAsset("strings.xml", kStrings);
    TStringTable strings;
    ASSERT_TRUE(strings.Load("strings.xml"));
    // The platform reaches the table through this pointer, which points at the local table and so
    // lasts as long as the loop below.
    platform.strings = &strings;
    struct TCase
    {
        const char* label;
        bool translate;
        const char* shown;
    };
    // Traced: with translation on, "Hello" is looked up as "Bonjour", "#Hello" loses its '#' and
    // is not looked up, and "12.5" is kept as a number; with it off, both labels stay as written;
    // an empty label stays empty.
    const TCase cases[] = {
        {"Hello", true, "Bonjour"}, {"#Hello", true, "Hello"},   {"12.5", true, "12.5"},
        {"Hello", false, "Hello"},  {"#Hello", false, "#Hello"}, {"", true, ""},
    };
    for (const TCase& test : cases)
    {
        // The setting is made before each Make, so every case builds its window under its own
        // value.
        manager.SetTranslateLabels(test.translate);
        TText* text = Make(std::string("w = 100, h = 20, label = '") + test.label + "'");
        EXPECT_EQ(std::string(text->GetText().CStr()), test.shown) << test.label << " " << test.translate;
        // Clearing the screen and running the deferred destroys between cases leaves one window
        // named 't', so FindChild in the next Make finds the new one.
        screen->DestroyChildren();
        manager.ProcessDeferredDestroys();
    }
}

TEST_F(TextWindowTest, TheFontTableGivesFaceSizeAndColourWithDefaultsForTheRest)
{
    struct TCase
    {
        std::string font;
        std::string face;
        int32_t size;
        TColor colour;
    };
    // No font field gives the built-in face at 16 in (0,1,0,1); a full table sets face, size and
    // RGBA colour; a nil face with size 0 falls back to the built-in face at 12 with the default
    // colour.
    const TCase cases[] = {
        {"", TVectorFont::kBuiltInName, 16, TColor(0, 1, 0, 1)},
        {"font = { 'fonts/x.mvec', 20, { 1, 0, 0, 0.5 } },", "fonts/x.mvec", 20, TColor(1, 0, 0, 0.5f)},
        {"font = { nil, 0 },", TVectorFont::kBuiltInName, 12, TColor(0, 1, 0, 1)},
    };
    for (const TCase& test : cases)
    {
        // The font string comes first because each one ends with its own comma; kHAlignCenter
        // reaches the layout as kTextCenter and padding 3 reads back as line spacing 3.
        TText* text = Make(test.font + "w = 100, h = 20, flags = kHAlignCenter, padding = 3");
        const TTextLayout* layout = text->GetLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_STREQ(layout->GetFace().CStr(), test.face.c_str()) << test.font;
        EXPECT_EQ(layout->GetSize(), test.size) << test.font;
        EXPECT_EQ(layout->GetColour(), test.colour) << test.font;
        EXPECT_EQ(layout->GetFlags(), kTextCenter);
        EXPECT_EQ(layout->GetLineSpacing(), 3);
        screen->DestroyChildren();
        manager.ProcessDeferredDestroys();
    }

    // Without a size there is no layout: the window shows and keeps nothing.
    TText* empty = Make("label = 'lost'");
    EXPECT_EQ(empty->GetLayout(), nullptr);
    empty->SetText("still nothing");
    EXPECT_STREQ(empty->GetText().CStr(), "");
    // With no w or h the size is (0,0), and the error names both the window and its label.
    EXPECT_EQ(Log().back(), "ERROR: Attempting to create text window of size(0,0): named 't', label 'lost'");
}

TEST_F(TextWindowTest, ALinkPressesTheButtonItNamesWhenReleasedOnTheSameLink)
{
    // Of the four link ids, only 'ok' names a button; 't' names the text window itself, and no
    // window is named 'other' or 'gone'.
    WriteAsset("dialogs/links.lua", R"(MakeDialog {
        Text { name = 't', w = 600, h = 20, label = "<a id='ok'>OK link</a> and <a id='other'>other link</a> and "
                                                    .. "<a id='t'>self</a> and <a id='gone'>gone</a>" },
        Button { name = 'ok', x = 0, y = 100, w = 10, h = 10, command = function() gPressed = (gPressed or 0) + 1 end },
    })");
    // The button's command runs in the waiting dialog.
    StartDialog("DoModal('dialogs/links.lua')");
    TText* text = TText::Cast(screen->FindChild("t", -1));
    ASSERT_NE(text, nullptr);
    // The middle of each link's run.
    auto at = [text](const char* link)
    {
        // Only the first line's runs are searched; y 8 lies inside the 20-pixel line, and a run
        // from x 0 to 40 gives the point (20, 8).
        for (const TTextRun& run : text->GetLayout()->GetLines()[0]->runs)
            if (run.link == str(link)) return TPoint{(run.startX + run.endX) / 2, 8};
        ADD_FAILURE() << link;
        return TPoint{};
    };
    // A press and release on the same link run the button's command once, so gPressed goes from
    // nil to 1.
    Send(kEventMouseDown, at("ok").x, at("ok").y);
    Send(kEventMouseUp, at("ok").x, at("ok").y);
    EXPECT_EQ(Eval("gPressed"), "1");

    // Pressed on one link, released on another: nothing, and nothing remembered.
    Send(kEventMouseDown, at("ok").x, 8);
    Send(kEventMouseUp, at("other").x, 8);
    // Calling OnMouseUp directly, with no press before it, returns false, which shows that the
    // earlier press on ok was dropped.
    EXPECT_FALSE(text->OnMouseUp(at("ok")));
    EXPECT_EQ(Eval("gPressed"), "1");

    // The log is cleared so that only the two link errors are compared.
    log.Clear();
    for (const char* link : {"t", "gone"})
    {
        Send(kEventMouseDown, at(link).x, 8);
        Send(kEventMouseUp, at(link).x, 8);
    }
    // Each failed link logs one error and runs no command.
    EXPECT_EQ(Log(), (std::vector<std::string>{"ERROR: Command window t not a derived class of TButton",
                                               "ERROR: Command window gone not found"}));
}

TEST_F(TextWindowTest, HoveringALinkTracksThePointerUntilItLeaves)
{
    // The link is the line's first run; the middle of that run at y 5 lies inside the 20-pixel
    // line.
    TText* text = Make("w = 300, h = 20, label = \"<a id='x' color='ff0000'>link</a> text\"");
    const TTextRun& link = text->GetLayout()->GetLines()[0]->runs.front();
    // The move is handled, the layout records the link id, and the window joins the top modal's
    // tracked windows, so it will be told when the pointer leaves.
    EXPECT_TRUE(text->OnMouseMove({(link.startX + link.endX) / 2, 5}));
    EXPECT_EQ(text->GetLayout()->GetHoveredLink(), str("x"));
    EXPECT_TRUE(manager.GetTopModalWindow()->IsTracked(text));
    // The leave resets the hovered id to the empty string and removes the window from tracking.
    EXPECT_TRUE(text->OnMouseLeave());
    EXPECT_EQ(text->GetLayout()->GetHoveredLink(), str(""));
    EXPECT_FALSE(manager.GetTopModalWindow()->IsTracked(text));
}

TEST_F(TextWindowTest, ScrollingMovesTheFirstLineTowardsTheEnd)
{
    // The escaped "\\n" reaches Lua as "\n", so the label has five lines in a 40-pixel window.
    TText* text = Make("w = 300, h = 40, label = '1\\n2\\n3\\n4\\n5'");
    // From line 3 on the rest fits into 40 pixels.
    text->SetScroll(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(text->GetLayout()->GetFirstLine(), 3.5f);
    text->SetScroll(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(text->GetLayout()->GetFirstLine(), 0.0f);
}

// The font's widest capital letter, Œ, that many times.
std::string Widest(int times)
{
    str text;
    for (int i = 0; i < times; ++i)
        text.AppendChar(0x152);
    // The returned std::string copies the characters before the local str is destroyed.
    return text.CStr();
}

TEST_F(TextWindowTest, AStyleSetsATooLongTextSmallerOrCutsItWithAnEllipsis)
{
    struct TCase
    {
        const char* name;
        std::string fields;
        std::string text;
        bool shrunk;
        bool cut;
    };
    // The window is 300 by 28 with an 18-pixel face. "ADA" fits as it is, 24 wide letters are cut,
    // a no-wrap line is scaled below 1, 60 letters are still too long after scaling and are cut
    // too, and with neither option the text wraps onto a second line.
    const TCase cases[] = {
        {"fits as it is", "ellipsis = true, shrink = 9", "ADA", false, false},
        {"cut at its size", "ellipsis = true", Widest(24), false, true},
        {"set smaller", "flags = kNoWrap, shrink = 9", "Playing: " + Widest(24), true, false},
        {"smaller, then cut", "flags = kNoWrap, shrink = 9, ellipsis = true", Widest(60), true, true},
        {"neither: a second line", "", Widest(24), false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TText* text = Make("w = 300, h = 28, font = { '__DEFAULT', 18 }, " + c.fields);
        text->SetText(str(c.text.c_str()));
        const TTextLayout& layout = *text->GetLayout();
        // A fit scale below 1 is what marks a text as set smaller.
        EXPECT_EQ(layout.GetFitScale() < 1.0f, c.shrunk);
        const std::string shown = text->GetText().CStr();
        // A cut text differs from its input and ends in the ellipsis character, whose three UTF-8
        // bytes substr(size - 3) takes.
        EXPECT_EQ(shown != c.text, c.cut);
        if (c.cut) EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
        // Only the shrunk, cut or already short cases end on a single line that fits; the wrapping
        // case must fail this check.
        const bool fitted = c.shrunk || c.cut || c.text == "ADA";
        EXPECT_EQ(layout.Fits() && layout.GetLineCount() == 1, fitted);
        // The same text again changes nothing; another starts from the full size.
        text->SetText(str(c.text.c_str()));
        EXPECT_EQ(std::string(text->GetText().CStr()), shown);
        text->SetText("ADA");
        EXPECT_EQ(std::string(text->GetText().CStr()), "ADA");
        // A new text starts again at scale 1, so a scale from one text does not carry over to the
        // next.
        EXPECT_EQ(layout.GetFitScale(), 1.0f);
        screen->DestroyChildren();
        manager.ProcessDeferredDestroys();
    }
}

} // namespace
} // namespace KV50
