// Text edits: typing and the cursor keys, the maximum length, the password mask with its blinking
// cursor, ignored and 8-bit characters, pasting, the Tab order of a dialog's edits, and the change
// messages a script sees.

#include "ui/text_edit.h"

#include "core/event.h"
#include "support/dialog_fixture.h"
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Records every edit step it is asked to approve, then answers as the base does.
class TRecordingEdit : public TTextEdit
{
public:
    bool OnEditAction(int action, int32_t character) override
    {
        asked.push_back(std::to_string(action) + ":" + std::to_string(character));
        return TTextEdit::OnEditAction(action, character);
    }

    static TWindow* Create() { return new TRecordingEdit(); }

    std::vector<std::string> asked;
};

class TextEditTest : public Test::TDialogFixture
{
protected:
    TextEditTest() { manager.RegisterWindowType("RecordingEdit", &TRecordingEdit::Create); }

    // Edits made from the Lua fields in a dialog of their own, the first focused.
    TRecordingEdit* Make(const std::string& fields)
    {
        Run("PushModal('dialog'); MakeDialog { RecordingEdit { name = 'e', x = 10, y = 10, w = 200, h = "
            "24, " +
            fields + " } }");
        auto* edit = static_cast<TRecordingEdit*>(manager.GetTopModal()->FindChild("e", -1));
        manager.SetFocus(edit);
        edit->asked.clear();
        return edit;
    }

    // The change messages that reached the script since the last call.
    int Changes()
    {
        manager.ProcessMessages();
        const int count = std::stoi(Eval("#gMessageQueue"));
        Run("gMessageQueue = {}");
        return count;
    }

    std::string Text(const TTextEdit& edit) { return edit.GetText().CStr(); }
    std::string Shown(const TTextEdit& edit) { return edit.GetLayout()->GetText().CStr(); }
};

TEST_F(TextEditTest, TypingAndEditingKeysMoveTheCursorThroughTheText)
{
    TRecordingEdit* edit = Make("label = ''");
    Type("held");
    EXPECT_EQ(Text(*edit), "held");
    EXPECT_EQ(Changes(), 4);
    edit->asked.clear();
    struct TStep
    {
        int key;
        std::string text;
        int cursor;
    };
    const TStep steps[] = {
        {kKeyCodeLeft, "held", 3},
        {kKeyCodeLeft, "held", 2},
        {kKeyCodeDelete, "hed", 2},
        {kKeyCodeRight, "hed", 3},
        {kKeyCodeRight, "hed", 3},
        {kKeyCodeDelete, "hed", 3},
        {'l', "hedl", 4},
        {8, "hed", 3},
        {kKeyCodeLeft, "hed", 2},
        {8, "hd", 1},
        {'e', "hed", 2},
    };
    for (const TStep& step : steps)
    {
        if (step.key == 8 || step.key > 0)
            Key(kEventChar, step.key);
        else
            EXPECT_TRUE(Key(kEventKeyDown, step.key));
        EXPECT_EQ(Text(*edit), step.text) << step.key;
        EXPECT_EQ(edit->GetCursor(), step.cursor) << step.key;
    }
    // Refused steps are announced; Delete asks nothing and posts nothing.
    EXPECT_EQ(Changes(), 4);
    EXPECT_EQ(edit->asked, (std::vector<std::string>{"1:-126", "1:-126", "1:-125", "5:-125", "5:-1", "0:108",
                                                     "1:8", "1:-126", "1:8", "0:101"}));

    // Backspace at the start asks about a refused step and posts nothing.
    edit->SetText("ab");
    Key(kEventKeyDown, kKeyCodeLeft);
    Key(kEventKeyDown, kKeyCodeLeft);
    edit->asked.clear();
    EXPECT_FALSE(Key(kEventChar, 8)) << "unhandled, it goes on to the dialog";
    EXPECT_EQ(edit->asked, std::vector<std::string>{"5:8"});
    EXPECT_EQ(Changes(), 0);
}

TEST_F(TextEditTest, TheMaximumLengthIgnoredAndEightBitCharacters)
{
    TRecordingEdit* edit = Make("ignore = '-'");
    Type("0123456789");
    EXPECT_EQ(Changes(), 10);
    EXPECT_FALSE(Key(kEventChar, 'x')) << "the 11th character";
    EXPECT_EQ(Text(*edit), "0123456789");
    EXPECT_EQ(Changes(), 0);
    EXPECT_EQ(edit->asked.back(), std::to_string(TTextEdit::kEditRefused) + ":" + std::to_string('x'));

    // Ignored and control characters change nothing but count as handled.
    edit->SetText("");
    EXPECT_TRUE(Key(kEventChar, '-'));
    EXPECT_TRUE(Key(kEventChar, 2));
    EXPECT_EQ(Text(*edit), "");
    EXPECT_EQ(Changes(), 2);

    // Above 127 only with utf8 (or a password); a character no font has is refused.
    Type("\xc3\xa9");
    EXPECT_EQ(Text(*edit), "\xc3\xa9");
    edit->SetUtf8(false);
    EXPECT_FALSE(Key(kEventChar, 0xE8));
    EXPECT_EQ(Text(*edit), "\xc3\xa9");
    edit->SetUtf8(true);
    EXPECT_FALSE(Key(kEventChar, 0x4E00));
    EXPECT_EQ(Text(*edit), "\xc3\xa9");

    // Escape is always the dialog's; without editing, so is every character.
    EXPECT_FALSE(edit->OnChar(str::FromCodePoint(27)));
    edit->SetEditable(false);
    EXPECT_FALSE(edit->OnChar("a"));
    EXPECT_EQ(Text(*edit), "\xc3\xa9");
}

TEST_F(TextEditTest, APasswordShowsStarsAndTheCursorBlinks)
{
    TRecordingEdit* edit = Make("password = true");
    edit->SetText("abc");
    Key(kEventKeyDown, kKeyCodeLeft);
    Key(kEventKeyDown, kKeyCodeLeft);
    // The cursor shows for 399 ms of every 800.
    std::vector<std::string> shown;
    for (int step = 0; step < 4; ++step)
    {
        clock.Advance(200);
        edit->UpdateDisplay();
        shown.push_back(Shown(*edit));
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "***"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "*<cursor>**"), shown.end());
    EXPECT_EQ(Text(*edit), "abc");
    // Without the focus no cursor.
    manager.SetFocus(nullptr);
    edit->UpdateDisplay();
    EXPECT_EQ(Shown(*edit), "***");
}

TEST_F(TextEditTest, PastingReplacesTheTextWithTheCleanedClipboard)
{
    TRecordingEdit* edit = Make("ignore = '#', length = 6");
    edit->SetText("old");
    struct TCase
    {
        std::string clipboard;
        bool utf8;
        std::string text;
    };
    const TCase cases[] = {
        {"a\tb", true, "ab"},
        {"a#b#c", true, "abc"},
        {"123456789", true, "123456"},
        {"\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9"},
        {"\xc3\xa9t\xc3\xa9", false, "old"},
        {"", true, "old"},
    };
    for (const TCase& test : cases)
    {
        edit->SetText("old");
        edit->SetUtf8(test.utf8);
        platform.clipboard = test.clipboard;
        EXPECT_TRUE(Key(kEventKeyDown, 'V', kModControl));
        EXPECT_EQ(Text(*edit), test.text) << test.clipboard;
        EXPECT_EQ(edit->GetCursor(), str(test.text.c_str()).Length());
    }
    platform.clipboard = "key";
    EXPECT_TRUE(Key(kEventKeyDown, kKeyCodePaste));
    EXPECT_EQ(Text(*edit), "key");
    EXPECT_EQ(Changes(), 0) << "pasting posts nothing";
    // Other keys: plain ones are swallowed, with Control, Alt or the extended bit they go on.
    EXPECT_TRUE(Key(kEventKeyDown, 'K'));
    EXPECT_FALSE(Key(kEventKeyDown, 'K', kModAlt));
    EXPECT_FALSE(Key(kEventKeyDown, '['));
}

TEST_F(TextEditTest, TabGoesToTheNextVisibleEditOfTheDialog)
{
    Run("PushModal('form'); MakeDialog { Window { w = 400, h = 200, "
        "TextEdit { name = 'a', w = 100, h = 20 }, TextEdit { name = 'b', y = 30, w = 100, h = 20 }, "
        "Window { y = 60, w = 300, h = 100, TextEdit { name = 'c', w = 100, h = 20 } } } }");
    TWindow* form = manager.GetTopModal();
    auto* a = TTextEdit::Cast(form->FindChild("a", -1));
    auto* b = TTextEdit::Cast(form->FindChild("b", -1));
    auto* c = TTextEdit::Cast(form->FindChild("c", -1));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->GetEditList());
    EXPECT_EQ(*a->GetEditList(), (std::vector<TTextEdit*>{a, b, c}));
    EXPECT_EQ(b->GetEditList(), a->GetEditList());
    manager.SetFocus(a);
    Key(kEventChar, 9);
    EXPECT_EQ(manager.GetFocus(), b);
    b->SetFlags(b->GetFlags() & ~uint32_t(kWindowVisible));
    manager.SetFocus(a);
    Key(kEventChar, 9);
    EXPECT_EQ(manager.GetFocus(), c) << "the hidden one is passed over";
    Key(kEventChar, 9);
    EXPECT_EQ(manager.GetFocus(), a) << "from the last back to the first";
    // A deleted edit leaves the list.
    Run("DestroyWindow('c')");
    manager.ProcessDeferredDestroys();
    EXPECT_EQ(*a->GetEditList(), (std::vector<TTextEdit*>{a, b}));
}

} // namespace
} // namespace KV50
