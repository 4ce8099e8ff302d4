// Modal windows: hot keys and the character they swallow, Enter and Escape with default and cancel
// buttons, the focus window, the opacity that follows the windows covering a modal window; layered
// windows showing one layer at a time.

#include "ui/modal_window.h"

#include "support/window_fixture.h"
#include "ui/button.h"
#include "ui/layered_window.h"
#include "ui/lua/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::TProbeWindow;
using TJournal = std::vector<std::string>;

// Each Click and Press is recorded in the fixture's journal as "<name>.click" or "<name>.press".
// Click always reports that it was handled, and Press reports whatever onPress returns, or false
// if onPress is unset.
class TTestButton : public TButton
{
public:
    // The journal is held by reference, so it must outlive the button.
    TTestButton(const std::string& name, TJournal& journal) : mJournal(journal) { SetName(name.c_str()); }

    bool Click() override
    {
        mJournal.push_back(std::string(GetName().CStr()) + ".click");
        return true;
    }
    bool Press() override
    {
        mJournal.push_back(std::string(GetName().CStr()) + ".press");
        return onPress ? onPress() : false;
    }

    // onPress lets a test run code in the middle of a press, such as popping the dialog.
    std::function<bool()> onPress;

private:
    TJournal& mJournal;
};

// Each test starts with a modal "dialog" holding a 10 x 10 probe "edit" that has the focus. The
// journal entries made during this setup are dropped.
class ModalWindowTest : public Test::TWindowFixture
{
protected:
    ModalWindowTest()
    {
        dialog = PushDialog("dialog");
        edit = Probe("edit", TRect(0, 0, 10, 10), dialog);
        manager.SetFocus(edit);
        TakeJournal();
    }

    // A 20 x 20 test button with extra window flags is added to the given parent, or to the dialog
    // when the parent is null.
    TTestButton* Button(const std::string& name, uint32_t flags = 0, TWindow* parent = nullptr)
    {
        auto* button = new TTestButton(name, journal);
        button->SetSize(20, 20);
        button->SetFlags(button->GetFlags() | flags);
        (parent ? parent : dialog)->AddChild(button, true);
        return button;
    }

    TModalWindow* dialog;
    TProbeWindow* edit;
};

// Modifiers become lowercase and are put in the order shift, ctrl, alt, and "Control" becomes
// "ctrl". A single letter becomes uppercase, a named key such as F1 or Delete becomes lowercase,
// and a leading "@" is kept.
TEST(HotKeyNameTest, NamesAreNormalizedToOneSpelling)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl-s", "ctrl-S"},
        {"Control-s", "ctrl-S"},
        {"shift-ctrl-x", "shift-ctrl-X"},
        {"ctrl-shift-x", "shift-ctrl-X"},
        {"Shift-Alt-Control-Delete", "shift-ctrl-alt-delete"},
        {"F1", "f1"},
        {"ctrl-F1", "ctrl-f1"},
        {"a", "A"},
        {"@q", "@Q"},
        {"@F1", "@f1"},
        {"@", "@"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_STREQ(TModalWindow::NormalizeHotKey(name).CStr(), expected) << name;
}

TEST_F(ModalWindowTest, HotKeysClickTheirButtonAndSwallowTheCharacterOfThatKeyPress)
{
    Button("save");
    dialog->SetHotKey("Control-s", "save");
    dialog->SetHotKey("@q", "save");
    // The key-down reaches the focused edit first, as "edit.key 83 2", and only then clicks save.
    EXPECT_TRUE(Key(kEventKeyDown, 'S', kModControl));
    // The character 19 that follows Ctrl+S is swallowed: it is reported as handled and edit never
    // sees it.
    EXPECT_TRUE(Key(kEventChar, 19, kModControl));
    // An ordinary character after that is not swallowed; it goes on to edit and is reported as
    // unhandled.
    EXPECT_FALSE(Key(kEventChar, 'x'));
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.key 83 2", "save.click", "edit.char x"}));

    // "@" bindings fire whatever the modifiers.
    EXPECT_TRUE(Key(kEventKeyDown, 'Q', kModShift | kModAlt));
    // The modifier value 5 in the journal comes from shift and alt together, yet the "@q" binding
    // still clicks save.
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.key 81 5", "save.click"}));
    TWindow::SetHotKeyFlag(false);

    // A hot key without a character swallows nothing of the next key press.
    dialog->SetHotKey("F1", "save");
    EXPECT_TRUE(Key(kEventKeyDown, kKeyCodeF1));
    // After F1, both the key-down and the character of "A" reach edit untouched.
    Key(kEventKeyDown, 'A');
    Key(kEventChar, 'a');
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.key -100 0", "save.click", "edit.key 65 0",
                                       "edit.message 4 raw:A", "edit.char a"}));

    // Unbound, and bound to a window that is no button.
    dialog->SetHotKey("ctrl-S", "");
    // Binding the name to "" removes the hot key, so Ctrl+S is no longer handled.
    EXPECT_FALSE(Key(kEventKeyDown, 'S', kModControl));
    dialog->SetHotKey("ctrl-e", "edit");
    // A hot key whose target is not a button still counts as handled, but it logs an error and
    // clicks nothing.
    EXPECT_TRUE(Key(kEventKeyDown, 'E', kModControl));
    EXPECT_EQ(Log(), TJournal{"ERROR: Hot key button not found. Button:'edit'"});
}

TEST_F(ModalWindowTest, EnterAndEscapePressTheVisibleDefaultAndCancelButtons)
{
    // Without buttons: one default-action message to the focus window, and up to the script.
    EXPECT_TRUE(Key(kEventChar, 13));
    // Edit gets the character first, and then message 2 follows with an empty text.
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.char \r", "edit.message 2 "}));
    EXPECT_EQ(script->messages, TJournal{"2 "});

    TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100), dialog);
    // The default button sits inside a panel, so the search reaches grandchildren of the dialog.
    TTestButton* ok = Button("ok", kWindowDefault, panel);
    TWindow* hidden = Button("hidden", kWindowCancel);
    // The first cancel button is made invisible, so Escape passes over it and presses the visible
    // "cancel".
    hidden->SetFlags(hidden->GetFlags() & ~uint32_t(kWindowVisible));
    Button("cancel", kWindowCancel);
    TakeJournal();
    EXPECT_TRUE(Key(kEventChar, 13));
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.char \r", "ok.press", "edit.message 2 "}));
    EXPECT_TRUE(Key(kEventChar, 27));
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.char \x1b", "cancel.press", "edit.message 2 "}));
    // Each of the three Enter and Escape presses so far sent one message up to the script.
    EXPECT_EQ(script->messages.size(), 3u);

    // A press that takes the dialog away leaves no default-action message.
    ok->onPress = [this]
    {
        manager.DoPopModal("dialog");
        return true;
    };
    EXPECT_TRUE(Key(kEventChar, 13));
    // Popping the dialog sends "popped" to its probes, and no default-action message follows the
    // press.
    EXPECT_EQ(TakeJournal(), (TJournal{"edit.char \r", "ok.press", "panel.popped", "edit.popped"}));
    EXPECT_EQ(manager.GetTopModal(), screen);
    EXPECT_EQ(script->messages.size(), 3u);

    // Other characters are not the modal window's.
    EXPECT_FALSE(screen->OnChar("a"));
}

TEST_F(ModalWindowTest, TheFocusWindowTakesTheFocusWithItsModalWindow)
{
    dialog->SetFocusWindow(edit);
    // Giving the focus to the dialog passes it on to the dialog's focus window.
    manager.SetFocus(dialog);
    EXPECT_EQ(manager.GetFocus(), edit);
    TProbeWindow* other = Probe("other", TRect(500, 500, 510, 510), dialog);
    manager.SetFocus(other);
    TakeJournal();
    // The click at (300, 300) misses "other", which sits at 500..510, and it moves the focus back
    // to edit.
    EXPECT_TRUE(Send(kEventMouseDown, 300, 300));
    EXPECT_EQ(manager.GetFocus(), edit);
    EXPECT_EQ(TakeJournal(), TJournal{"edit.focus"});
    // The same click again is not handled, since edit already has the focus.
    EXPECT_FALSE(Send(kEventMouseDown, 300, 300));

    // A destroyed focus window is forgotten.
    dialog->RemoveChild(edit);
    manager.SafeDestroyWindow(edit);
    manager.ProcessDeferredDestroys();
    // Once the deferred destroy has run, the dialog no longer refers to the destroyed edit.
    EXPECT_EQ(dialog->GetFocusWindow(), nullptr);
}

TEST_F(ModalWindowTest, PushingAModalSendsTheTrackersBelowALeave)
{
    edit->SetMouseTracking(true);
    PushDialog("next");
    // Edit tracks the mouse, so pushing a second modal on top of it gives edit a leave.
    EXPECT_EQ(TakeJournal(), TJournal{"edit.leave"});
}

TEST_F(ModalWindowTest, AModalIsOpaqueWhileAnOpaqueWindowCoversIt)
{
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
    TProbeWindow* cover = Probe("cover", TRect(0, 0, 800, 600), dialog);
    cover->SetFlags(cover->GetFlags() | kWindowOpaque);
    // An opaque child covering the whole 800 x 600 screen makes the dialog opaque.
    EXPECT_TRUE(dialog->HasFlags(kWindowOpaque));
    // One row short of the screen height leaves part of the dialog showing.
    cover->SetSize(800, 599);
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
    // A child larger than the screen still covers it.
    cover->SetSize(900, 700);
    EXPECT_TRUE(dialog->HasFlags(kWindowOpaque));
    // Inside a smaller panel it is clipped and covers no more.
    TProbeWindow* panel = Probe("panel", TRect(0, 0, 400, 600), dialog);
    // The 400-wide panel clips the cover to 400 x 600, which no longer covers the screen.
    panel->AddChild(cover, false);
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
    dialog->AddChild(cover, false);
    EXPECT_TRUE(dialog->HasFlags(kWindowOpaque));
    // Taken out of the tree, hidden behind a detached parent or destroyed, it covers nothing.
    dialog->RemoveChild(cover);
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
    panel->AddChild(cover, false);
    // With the panel grown to the full screen, the cover inside it covers everything again.
    panel->SetSize(800, 600);
    cover->SetSize(900, 700);
    EXPECT_TRUE(dialog->HasFlags(kWindowOpaque));
    dialog->RemoveChild(panel);
    EXPECT_FALSE(dialog->HasFlags(kWindowOpaque));
    manager.SafeDestroyWindow(panel);

    // The screen starts opaque until its first child settles it.
    TScreen fresh;
    // A screen that has just been built is opaque, marked and a modal root, with no children yet.
    EXPECT_TRUE(fresh.HasFlags(kWindowOpaque | kWindowMarked | kWindowModalRoot));
    EXPECT_STREQ(fresh.GetName().CStr(), "_screen_");
}

// Windows added while SetLayer(i) is active belong to layer i, and a window added under kAllLayers
// belongs to every layer.
TEST_F(ModalWindowTest, LayeredWindowsShowOneLayerAndTheWindowsOfAllLayers)
{
    auto* layered = new TLayeredWindow(4);
    dialog->AddChild(layered, true);
    std::vector<TWindow*> images;
    for (int i = 0; i < 4; ++i)
    {
        layered->SetLayer(i);
        images.push_back(Probe("image" + std::to_string(i), TRect(0, 0, 10, 10), layered));
    }
    layered->SetLayer(TLayeredWindow::kAllLayers);
    TWindow* label = Probe("label", TRect(0, 0, 10, 10), layered);

    // The visible children are listed in the layered window's child order, each name followed by a
    // space.
    auto shown = [&]
    {
        std::string names;
        for (TWindow* child : layered->GetChildren())
            if (child->HasFlags(kWindowVisible)) names += std::string(child->GetName().CStr()) + " ";
        return names;
    };
    layered->SetLayer(2);
    EXPECT_EQ(shown(), "label image2 ");
    layered->SetLayer(TLayeredWindow::kAllLayers);
    // Under kAllLayers, only layer 0's image is shown beside the label.
    EXPECT_EQ(shown(), "label image0 ");
    layered->SetLayer(7);
    // Layer 7 is past the last of the four layers, so nothing is shown, not even the label.
    EXPECT_EQ(shown(), "");

    layered->RemoveChild(label);
    layered->SetLayer(1);
    EXPECT_EQ(shown(), "image1 ");
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(layered->GetLayerWindows(i).size(), 1u);
    manager.SafeDestroyWindow(label);
}

} // namespace
} // namespace KV50
