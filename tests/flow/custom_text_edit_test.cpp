// The game's text field in a Lua dialog: typed letters enter as capitals (of every script), every
// accepted character picks a typing sound from the field's own generator (the same sequence in every
// field), the initial text is cleared by the first click or edit, the "enablewindow" button follows the
// text: hidden and disabled exactly while the field is empty, whatever emptied it (Backspace, Delete, a
// clearing click), a fit width holds the text, typed or pasted, to one line of that width, and every
// refused character (one no font shows, one ignored, one past the width or the length) gets a line that
// says why, which goes again once the name changes.

#include "game/flow/frontend/custom_text_edit.h"

#include "core/event.h"
#include "core/string_table.h"
#include "support/dialog_fixture.h"
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

class CustomTextEditTest : public Test::TDialogFixture
{
protected:
    CustomTextEditTest() { manager.RegisterWindowType("TextEdit", &TCustomTextEdit::Create); }
    ~CustomTextEditTest() override { platform.strings = nullptr; }

    // A dialog with the field "name" (focused) and a button window "ok" after it.
    TCustomTextEdit* Make(const std::string& fields)
    {
        Run("PushModal('dialog'); MakeDialog { TextEdit { name = 'name', x = 10, y = 10, w = 200, h = 24, " +
            fields + " }, Window { name = 'ok', x = 10, y = 40, w = 60, h = 20 } }");
        auto* edit = static_cast<TCustomTextEdit*>(manager.GetTopModal()->FindChild("name", -1));
        manager.SetFocus(edit);
        return edit;
    }

    bool ButtonShown() const
    {
        TWindow* ok = manager.GetTopModal()->FindChild("ok", -1);
        return ok->HasFlags(kWindowActive) && ok->HasFlags(kWindowVisible);
    }

    // The typing sound of each character typed.
    std::vector<int> Sounds(TCustomTextEdit& edit, const std::string& text)
    {
        std::vector<int> sounds;
        for (char c : text)
        {
            Key(kEventChar, c);
            sounds.push_back(edit.GetLastTypingSound());
        }
        return sounds;
    }

    static std::string Text(const TCustomTextEdit& edit) { return edit.GetText().CStr(); }

    // The refusal lines' labels in a string table the window system looks them up in.
    void UseRefusalStrings()
    {
        WriteAsset("strings.xml", R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="Texts"><Table>
  <Row><Cell><Data ss:Type="String">unshown</Data></Cell><Cell><Data ss:Type="String">Not shown</Data></Cell></Row>
  <Row><Cell><Data ss:Type="String">full</Data></Cell><Cell><Data ss:Type="String">No room</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>
)");
        ASSERT_TRUE(strings.Load("strings.xml"));
        platform.strings = &strings;
    }

    // A dialog with the field "name" (focused) and its refusal line "line" after it, which shows "line".
    TCustomTextEdit* MakeWithLine(const std::string& fields)
    {
        Run("PushModal('dialog'); MakeDialog { TextEdit { name = 'name', x = 10, y = 10, w = 200, h = 24, "
            "label = '', unshownwindow = 'line', unshownlabel = 'unshown', fulllabel = 'full', " +
            fields + " }, Text { name = 'line', x = 10, y = 40, w = 400, h = 24, label = '' } }");
        TText::Cast(manager.GetTopModal()->FindChild("line", -1))->SetText("line");
        auto* edit = static_cast<TCustomTextEdit*>(manager.GetTopModal()->FindChild("name", -1));
        manager.SetFocus(edit);
        return edit;
    }

    std::string Line() const
    {
        return TText::Cast(manager.GetTopModal()->FindChild("line", -1))->GetText().CStr();
    }

    TStringTable strings;
};

TEST_F(CustomTextEditTest, LettersEnterAsCapitalsWithTheSameSoundSequenceInEveryField)
{
    TCustomTextEdit* first = Make("label = '', length = 12");
    EXPECT_STREQ(first->GetClassName(), "TCustomTextEdit");
    EXPECT_TRUE(first->IsKindOf(TTextEdit::ClassId()));
    const std::vector<int> sounds = Sounds(*first, "anna k-9.z");
    EXPECT_EQ(Text(*first), "ANNA K-9.Z");
    for (int sound : sounds)
    {
        EXPECT_GE(sound, 1);
        EXPECT_LE(sound, TCustomTextEdit::kTypingSounds);
    }
    // Not one sound over and over.
    EXPECT_NE(std::count(sounds.begin(), sounds.end(), sounds[0]), long(sounds.size()));

    TCustomTextEdit* second = Make("label = '', length = 12");
    EXPECT_EQ(Sounds(*second, "anna k-9.z"), sounds);

    // A refused character (past the length) plays nothing.
    TCustomTextEdit* shortField = Make("label = '', length = 1");
    Key(kEventChar, 'a');
    const int played = shortField->GetLastTypingSound();
    EXPECT_FALSE(Key(kEventChar, 'b'));
    EXPECT_EQ(shortField->GetLastTypingSound(), played);
    EXPECT_EQ(Text(*shortField), "A");
}

TEST_F(CustomTextEditTest, LettersOfEveryScriptEnterAsCapitalsUnlessTheFontCannotShowTheCapital)
{
    struct TCase
    {
        uint32_t typed;
        uint32_t shown;
    };
    const TCase cases[] = {
        {'e', 'E'},
        {0xEB, 0xCB},
        {0xF8, 0xD8},
        {0xFF, 0x178},
        {0x101, 0x100},
        {0x131, 'I'},
        {0x17F, 'S'},
        {0xDF, 0xDF},
        {'7', '7'},
        {0xC9, 0xC9},
        // The micro sign's capital is the Greek capital mu, which the font lacks: it stays.
        {0xB5, 0xB5},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        TCustomTextEdit* edit = Make("label = '', length = 4");
        EXPECT_TRUE(Key(kEventChar, int(c.typed)));
        EXPECT_EQ(edit->GetText(), str::FromCodePoint(c.shown));
    }
}

TEST_F(CustomTextEditTest, AFitWidthHoldsTypedAndPastedTextToOneLineOfIt)
{
    TCustomTextEdit* edit = Make("label = '', length = 2000, fitwidth = 120, fitsize = 18");
    for (int i = 0; i < 40; ++i)
        Key(kEventChar, 'w');
    const std::string typed = Text(*edit);
    EXPECT_GT(typed.size(), 3u);
    EXPECT_LT(typed.size(), 40u);
    EXPECT_EQ(typed, std::string(typed.size(), 'W'));
    EXPECT_TRUE(edit->Fits(edit->GetText()));
    EXPECT_FALSE(edit->Fits(edit->GetText() + str("W")));
    EXPECT_FALSE(Key(kEventChar, 'w')) << "refused";
    Key(kEventChar, 8);
    EXPECT_EQ(Text(*edit), typed.substr(1));
    for (int i = 0; i < 40; ++i)
        Key(kEventChar, 8);

    // Letters of every width, a narrower one taken after a wider one was refused: the window that shows
    // the name at that width and size keeps it on one line.
    for (const char c : std::string("abcdefghijklmnopqrstuvwxyz"))
        Key(kEventChar, c);
    const KV50::TTextLayout label(edit->GetText(), 120, 1000, KV50::kTextCenter, edit->GetLayout()->GetFace(),
                                  18, KV50::TColor());
    EXPECT_EQ(label.GetLineCount(), 1u) << Text(*edit);
    for (int i = 0; i < 40; ++i)
        Key(kEventChar, 8);
    for (int i = 0; i < 40; ++i)
        Key(kEventChar, 'w');
    Key(kEventChar, 8);
    EXPECT_EQ(Text(*edit), typed.substr(1));

    struct TCase
    {
        const char* name;
        std::string clipboard;
        std::string text;
    };
    const TCase cases[] = {
        {"a thousand letters", std::string(1000, 'w'), typed},
        {"control bytes",
         "a\x01"
         "b\x7f"
         "c\x1b",
         "ABC"},
        {"letters of other scripts", "\xc3\xab\xc3\xb8", "\xc3\x8b\xc3\x98"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform.clipboard = c.clipboard;
        Key(kEventKeyDown, 'V', kModControl);
        EXPECT_EQ(Text(*edit), c.text);
    }
    // Without a fit width the length alone limits.
    TCustomTextEdit* free = Make("label = '', length = 30");
    for (int i = 0; i < 40; ++i)
        Key(kEventChar, 'w');
    EXPECT_EQ(Text(*free), std::string(30, 'W'));
}

TEST_F(CustomTextEditTest, TheInitialTextIsClearedByTheFirstEditOrClick)
{
    struct TCase
    {
        const char* fields;
        const char* action;
        const char* text;
    };
    const TCase cases[] = {
        {"label = 'Name', clearinitial = true", "type", "X"},
        {"label = 'Name', clearinitial = true", "click", ""},
        {"label = 'Name', clearinitial = true", "backspace", ""},
        {"label = 'Name', clearinitial = true", "left", ""},
        {"label = 'Name'", "type", "NameX"},
        {"label = 'Name'", "backspace", "Nam"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.fields) + " " + c.action);
        TCustomTextEdit* edit = Make(c.fields);
        EXPECT_EQ(Text(*edit), "Name");
        const std::string action = c.action;
        if (action == "type") Key(kEventChar, 'x');
        if (action == "backspace") Key(kEventChar, 8);
        if (action == "left") Key(kEventKeyDown, kKeyCodeLeft);
        if (action == "click")
        {
            const TRect rect = edit->GetScreenRect();
            Click(rect.left + 5, rect.top + 5);
        }
        EXPECT_EQ(Text(*edit), c.text);
        EXPECT_TRUE(edit->IsCleared());
        // Typing goes on normally afterwards.
        Key(kEventChar, 'y');
        EXPECT_EQ(Text(*edit), std::string(c.text) + "Y");
    }
}

TEST_F(CustomTextEditTest, TheEnableWindowIsShownExactlyWhileTheFieldHoldsText)
{
    TCustomTextEdit* edit = Make("label = '', enablewindow = 'ok'");
    // The first blink of the cursor.
    Frames(15);
    EXPECT_FALSE(ButtonShown()) << "an empty field at the start";
    struct TStep
    {
        int type;
        int code;
        const char* text;
        bool shown;
    };
    const TStep steps[] = {
        {kEventChar, 'a', "A", true},
        {kEventChar, 'b', "AB", true},
        {kEventChar, 8, "A", true},
        {kEventChar, 8, "", false},
        {kEventChar, 'c', "C", true},
        {kEventKeyDown, kKeyCodeLeft, "C", true},
        // Delete removes the last character without asking for an edit step.
        {kEventKeyDown, kKeyCodeDelete, "", false},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.text);
        Key(step.type, step.code);
        EXPECT_EQ(Text(*edit), step.text);
        EXPECT_EQ(ButtonShown(), step.shown);
    }
    // Pasting a name shows it; a field whose initial text a click clears hides it.
    platform.clipboard = "Zed";
    Key(kEventKeyDown, 'V', kModControl);
    EXPECT_TRUE(ButtonShown());

    TCustomTextEdit* initial = Make("label = 'Name', clearinitial = true, enablewindow = 'ok'");
    // The first blink of the cursor.
    Frames(15);
    EXPECT_TRUE(ButtonShown());
    const TRect rect = initial->GetScreenRect();
    Click(rect.left + 5, rect.top + 5);
    EXPECT_FALSE(ButtonShown());
}

TEST_F(CustomTextEditTest, ACharacterNoFontShowsIsRefusedAndTheUnshownWindowSaysWhy)
{
    UseRefusalStrings();
    Run("PushModal('dialog'); MakeDialog { TextEdit { name = 'name', x = 10, y = 10, w = 200, h = 24, label "
        "= '', "
        "length = 3, unshownwindow = 'line', unshownlabel = 'unshown' }, Text { name = 'line', x = 10, y = "
        "40, w = "
        "200, h = 24, label = '' } }");
    auto* edit = static_cast<TCustomTextEdit*>(manager.GetTopModal()->FindChild("name", -1));
    TText* line = TText::Cast(manager.GetTopModal()->FindChild("line", -1));
    ASSERT_NE(line, nullptr);
    manager.SetFocus(edit);
    struct TCase
    {
        const char* name;
        uint32_t typed;
        bool taken;
        bool told;
    };
    const TCase cases[] = {
        {"a letter", 'a', true, false},
        {"an emoji", 0x1F600, false, true},
        {"CJK", 0x6F22, false, true},
        {"Hebrew", 0x5D3, false, true},
        {"a combining mark", 0x301, false, true},
        {"a right-to-left mark", 0x200F, false, true},
        {"a letter the font has", 0xC6, true, false},
        {"a letter", 'b', true, false},
        // Past the length: refused, but not for want of a font.
        {"one too many", 'c', false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        line->SetText("");
        const std::string before = Text(*edit);
        Key(kEventChar, int(c.typed));
        EXPECT_EQ(Text(*edit) != before, c.taken);
        EXPECT_EQ(std::string(line->GetText().CStr()), c.told ? "Not shown" : "");
    }
    // A paste keeps what shows and says what did not come.
    while (!edit->GetText().IsEmpty())
        Key(kEventChar, 8);
    line->SetText("");
    platform.clipboard = "a\xf0\x9f\x98\x80"
                         "b";
    Key(kEventKeyDown, 'V', kModControl);
    EXPECT_EQ(Text(*edit), "AB");
    EXPECT_EQ(std::string(line->GetText().CStr()), "Not shown");
}

TEST_F(CustomTextEditTest, EveryRefusedCharacterIsToldUntilTheNameChanges)
{
    UseRefusalStrings();
    // Narrow letters reach the length before the width; wide ones the width before the length.
    TCustomTextEdit* edit = MakeWithLine("length = 8, fitwidth = 80, fitsize = 18, ignore = '<>'");
    const uint32_t kEmoji = 0x1F600;
    struct TStep
    {
        const char* name;
        int type;
        uint32_t code;
        const char* text;
        const char* line;
    };
    const TStep steps[] = {
        {"a letter", kEventChar, 'i', "I", "line"},
        {"an emoji", kEventChar, kEmoji, "I", "Not shown"},
        {"a letter after it", kEventChar, 'i', "II", "line"},
        {"a markup character", kEventChar, '<', "II", "Not shown"},
        {"Backspace after it", kEventChar, 8, "I", "line"},
        {"a second refusal in a row", kEventChar, '>', "I", "Not shown"},
        {"  and a third", kEventChar, kEmoji, "I", "Not shown"},
        {"the line before both", kEventChar, 'i', "II", "line"},
        {"narrow", kEventChar, 'i', "III", "line"},
        {"narrow", kEventChar, 'i', "IIII", "line"},
        {"narrow", kEventChar, 'i', "IIIII", "line"},
        {"narrow", kEventChar, 'i', "IIIIII", "line"},
        {"narrow", kEventChar, 'i', "IIIIIII", "line"},
        {"narrow up to the length", kEventChar, 'i', "IIIIIIII", "line"},
        {"past the length", kEventChar, 'i', "IIIIIIII", "No room"},
        {"an emoji when full", kEventChar, kEmoji, "IIIIIIII", "Not shown"},
        {"Delete with the cursor at the end", kEventKeyDown, uint32_t(kKeyCodeDelete), "IIIIIIII",
         "Not shown"},
        {"Backspace", kEventChar, 8, "IIIIIII", "line"},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        Key(step.type, int(step.code));
        EXPECT_EQ(Text(*edit), step.text);
        EXPECT_EQ(Line(), step.line);
    }

    // Wide letters: refused where the width ends, a narrower one still taken, with the line gone.
    Type("\b\b\b\b\b\b\b");
    EXPECT_EQ(Text(*edit), "");
    std::string typed;
    while (edit->Fits(edit->GetText() + str("W")))
    {
        Key(kEventChar, 'w');
        typed += 'W';
    }
    ASSERT_EQ(Text(*edit), typed);
    EXPECT_EQ(Line(), "line");
    EXPECT_FALSE(Key(kEventChar, 'w'));
    EXPECT_EQ(Line(), "No room");
    ASSERT_TRUE(edit->Fits(edit->GetText() + str(".")));
    Key(kEventChar, '.');
    EXPECT_EQ(Text(*edit), typed + ".");
    EXPECT_EQ(Line(), "line");

    // What the dialog's script writes to the line meanwhile stays.
    Key(kEventChar, 'w');
    EXPECT_EQ(Line(), "No room");
    Run("SetLabel('line', 'Create')");
    Key(kEventChar, 8);
    EXPECT_EQ(Line(), "Create");
}

TEST_F(CustomTextEditTest, APasteIsToldWhatItLeftOut)
{
    UseRefusalStrings();
    TCustomTextEdit* edit = MakeWithLine("length = 8, fitwidth = 80, fitsize = 18, ignore = '<>'");
    // "W..." stands for as many W as the width takes.
    struct TCase
    {
        const char* name;
        std::string clipboard;
        std::string text;
        const char* line;
    };
    const TCase cases[] = {
        {"all of it", "iii", "III", "line"},
        {"an emoji between", "i\xf0\x9f\x98\x80i", "II", "Not shown"},
        {"markup between", "i<i>", "II", "Not shown"},
        {"control bytes go without a word", "i\x01i\x1b", "II", "line"},
        {"past the length", std::string(12, 'i'), std::string(8, 'I'), "No room"},
        {"past the width", std::string(12, 'w'), "W...", "No room"},
        {"past the width with an emoji first", "\xf0\x9f\x98\x80" + std::string(12, 'w'), "W...", "No room"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each paste follows a refusal: the line it leaves is the paste's own.
        Key(kEventChar, '<');
        EXPECT_EQ(Line(), "Not shown");
        platform.clipboard = c.clipboard;
        Key(kEventKeyDown, 'V', kModControl);
        if (c.text == "W...")
        {
            EXPECT_EQ(Text(*edit).find_first_not_of('W'), std::string::npos) << Text(*edit);
            EXPECT_GT(Text(*edit).size(), 1u);
            EXPECT_FALSE(edit->Fits(edit->GetText() + str("W")));
        }
        else
        {
            EXPECT_EQ(Text(*edit), c.text);
        }
        EXPECT_EQ(Line(), c.line);
    }
}

} // namespace
} // namespace KV50
