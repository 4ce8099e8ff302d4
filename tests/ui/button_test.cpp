// Buttons: the state machine of the pointer and the layer each state shows for push, toggle and radio
// buttons, radio groups, the hit mask, the messages of a press (close, send to parent) and the click
// and rollover sounds.

#include "ui/button.h"

#include "core/event.h"
#include "media/sound/sound.h"
#include "render/device_test_support.h"
#include "support/dialog_fixture.h"
#include "support/sound_rig.h"
#include "ui/image.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using TJournal = std::vector<std::string>;

class ButtonTest : public Test::TDialogFixture
{
protected:
    ButtonTest()
    {
        for (const char* name : {"up", "down", "over", "onover"})
            shelf.textures[name] = std::make_shared<test::TFakeTexture>(40, 20);
        Run("PushModal('dialog')");
        dialog = manager.GetTopModalWindow();
    }

    TButton* Make(const std::string& name, const std::string& fields)
    {
        Run("MakeDialog { Button { name = '" + name + "', " + fields + " } }");
        return TButton::Cast(dialog->FindChild(name.c_str(), -1));
    }

    // A button made without a style, with the flags, attached to the parent.
    static TButton* Attach(const char* name, uint32_t flags, TWindow* parent)
    {
        TButton* button = TButton::Cast(TButton::Create());
        button->SetName(name);
        button->SetFlags(button->GetFlags() | flags);
        parent->AddChild(button, true);
        return button;
    }

    // The state image on show.
    static std::string Shown(TButton& button)
    {
        std::string shown;
        for (TWindow* child : button.GetChildren())
            if (child->HasFlags(kWindowVisible)) shown += child->GetName().CStr();
        return shown;
    }

    KV50::Test::TTextureShelf shelf;
    TModalWindow* dialog = nullptr;
};

TEST_F(ButtonTest, PointerEventsWalkTheStatesAndEachStateShowsItsLayer)
{
    const std::string graphics = "graphics = { 'up', 'down', 'over', 'onover' }, ";
    struct TStep
    {
        int event;
        int x;
        int state;
        const char* shown;
        bool on;
    };
    struct TCase
    {
        const char* type;
        std::vector<TStep> steps;
    };
    const TCase cases[] = {
        {"kPush",
         {{kEventMouseMove, 10, TButton::kHover, "image2", false},
          {kEventMouseDown, 10, TButton::kDown, "image1", false},
          {kEventMouseUp, 10, TButton::kHover, "image2", false},
          {kEventMouseMove, 100, TButton::kNormal, "image0", false}}},
        // Clicked twice a toggle button is off again; its layers follow.
        {"kToggle",
         {{kEventMouseMove, 10, TButton::kHover, "image2", false},
          {kEventMouseDown, 10, TButton::kDown, "image1", false},
          {kEventMouseUp, 10, TButton::kHover, "image3", true},
          {kEventMouseMove, 100, TButton::kNormal, "image1", true},
          {kEventMouseDown, 10, TButton::kDown, "image0", true},
          {kEventMouseUp, 10, TButton::kHover, "image2", false}}},
        // Pressed, then released outside: no click.
        {"kPush",
         {{kEventMouseDown, 10, TButton::kDown, "image1", false},
          {kEventMouseUp, 100, TButton::kNormal, "image0", false}}},
    };
    int index = 0;
    for (const TCase& test : cases)
    {
        const std::string name = "b" + std::to_string(index++);
        TButton* button = Make(name, graphics + "x = 0, y = 0, type = " + test.type);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetRect(), TRect(0, 0, 40, 20)) << "sized to its images";
        EXPECT_EQ(Shown(*button), "image0");
        for (const TStep& step : test.steps)
        {
            Send(step.event, step.x, 5);
            EXPECT_EQ(button->GetButtonState(), step.state) << name << " event " << step.event;
            EXPECT_EQ(Shown(*button), step.shown) << name << " event " << step.event;
            EXPECT_EQ(button->IsOn(), step.on) << name << " event " << step.event;
        }
        manager.ProcessMessages();
        Send(kEventMouseMove, 500, 500);
        button->SetFlags(button->GetFlags() & ~uint32_t(kWindowVisible));
    }
    // Only the clicks posted presses: two of the toggle and one of the first push button.
    EXPECT_EQ(Eval("(function() local n = 0 for _, m in ipairs(gMessageQueue) do "
                   "if m.type == kButtonPress then n = n + 1 end end return n end)()"),
              "3");
}

TEST_F(ButtonTest, ARadioButtonSwitchesOffTheOthersOfItsGroupOnly)
{
    Run("MakeDialog { Button { name = 'lone', type = kRadio, w = 10, h = 10 }, BeginGroup(),"
        " Button { name = 'a', type = kRadio, w = 10, h = 10 },"
        " Button { name = 'b', type = kRadio, w = 10, h = 10 },"
        " Button { name = 'c', type = kRadio, w = 10, h = 10 }, BeginGroup(),"
        " Button { name = 'd', type = kRadio, w = 10, h = 10 },"
        " Button { name = 'e', type = kRadio, w = 10, h = 10 } }");
    auto on = [this]()
    {
        std::string names;
        for (const char* name : {"lone", "a", "b", "c", "d", "e"})
            if (TButton::Cast(dialog->FindChild(name, -1))->IsOn()) names += name;
        return names;
    };
    for (const char* name : {"lone", "a", "c", "d", "e"})
        TButton::Cast(dialog->FindChild(name, -1))->SetToggleState(true);
    EXPECT_EQ(on(), "lonece") << "each group keeps its last";
    TButton::Cast(dialog->FindChild("b", -1))->Click();
    EXPECT_EQ(on(), "lonebe");
    TButton::Cast(dialog->FindChild("d", -1))->Click();
    EXPECT_EQ(on(), "lonebd");
    // Before the first group start nothing else is switched off, and nothing there is touched.
    TButton::Cast(dialog->FindChild("a", -1))->SetToggleState(true);
    TButton::Cast(dialog->FindChild("lone", -1))->SetToggleState(true);
    EXPECT_EQ(on(), "lonead");
}

TEST_F(ButtonTest, AMaskLimitsTheHitAreaWhateverItsSize)
{
    // A mask twice the button's size: solid on its left half, below the threshold on the right.
    auto mask = std::make_shared<test::TFakeTexture>(80, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            mask->pixels[size_t(y * 80 + x)] = x < 40 ? TColor32(0, 0, 20, 255) : TColor32(19, 19, 19, 255);
    shelf.textures["mask"] = mask;
    TButton* button = Make("masked", "graphics = { 'up', 'down', 'over' }, scale = 1, mask = 'mask'");
    ASSERT_EQ(button->GetWidth(), 40);
    struct TCase
    {
        int x;
        bool hit;
    };
    for (const TCase& test :
         {TCase{0, true}, TCase{19, true}, TCase{20, false}, TCase{39, false}, TCase{40, false}})
        EXPECT_EQ(button->HitTest({test.x, 5}), test.hit) << test.x;
    // A press on a clear pixel resets the button but is still taken.
    EXPECT_TRUE(button->OnMouseDown({30, 5}));
    EXPECT_EQ(button->GetButtonState(), TButton::kNormal);
    EXPECT_TRUE(button->OnMouseDown({5, 5}));
    EXPECT_EQ(button->GetButtonState(), TButton::kDown);
}

TEST_F(ButtonTest, ACloseButtonClosesItsModalBeforeItsPressIsPostedAndNamesItselfToTheScript)
{
    // Probes hold the focus and the button and take every message they get, so the order shows.
    KV50::Test::TProbeWindow* focus = Probe("focus", TRect(0, 0, 1, 1), dialog, true);
    manager.SetFocus(focus);
    KV50::Test::TProbeWindow* panel = Probe("panel", TRect(0, 0, 100, 100), dialog, true);
    TButton* ok = Attach("ok", kWindowClose, panel);
    TakeJournal();
    EXPECT_FALSE(ok->Press());
    manager.ProcessMessages();
    EXPECT_EQ(TakeJournal(), (TJournal{"focus.message 1 " + std::string(dialog->FormatHexId().CStr()),
                                       "panel.message 3 ok"}));
    EXPECT_EQ(Eval("gReturnValue"), "ok");

    // A "sendToParent" press goes to the parent of the top modal window.
    auto* lower = new KV50::Test::TProbeWindow("lower", journal, true);
    manager.PushModal(lower);
    auto* top = new TModalWindow();
    manager.PushModal(top);
    TButton* send = Attach("send", kWindowSendToParent, top);
    TakeJournal();
    EXPECT_FALSE(send->Press());
    manager.ProcessMessages();
    EXPECT_EQ(TakeJournal(), TJournal{"lower.message 3 send"});
}

TEST_F(ButtonTest, EnterPressesTheDefaultButtonWithoutToggling)
{
    TButton* button = Make("go", "type = kToggle, default = true, w = 10, h = 10");
    manager.SetFocus(dialog);
    EXPECT_TRUE(Key(kEventChar, 13));
    EXPECT_FALSE(button->IsOn()) << "a press, not a click";
    manager.ProcessMessages();
    EXPECT_EQ(Eval("#gMessageQueue"), "2") << "its press and the default action";
}

// ---- Sounds -------------------------------------------------------------------------------------------

class ButtonSoundTest : public testing::Test
{
protected:
    ButtonSoundTest()
    {
        rig.AddPcm("click.pcm", KV50::Test::TPcm(2 * 2000, 1000));
        rig.AddPcm("over.pcm", KV50::Test::TPcm(2 * 2000, 3000));
        TWindowManager::SetInstance(&manager);
        SetWindowPlatformLink(&platform);
        screen = new TScreen();
        manager.SetScreen(screen);
        screen->SetSize(800, 600);
        button = new TButton();
        button->SetSize(40, 20);
        screen->AddChild(button, true);
        button->LoadSound(1, "click.pcm");
        button->LoadSound(2, "over.pcm");
    }

    ~ButtonSoundTest() override
    {
        manager.DestroyAllWindows();
        TWindowManager::SetInstance(nullptr);
        SetWindowPlatformLink(nullptr);
    }

    // Which of the two sounds the output played over the last steps.
    std::string Heard() { return rig.HeardSince(mHeard, "click", "over"); }

    KV50::Test::TSoundRig rig;
    KV50::Test::TFakeWindowPlatform platform;
    TWindowManager manager;
    TScreen* screen = nullptr;
    TButton* button = nullptr;

private:
    size_t mHeard = 0;
};

TEST_F(ButtonSoundTest, TheRolloverSoundPlaysOnEnteringTheHoverAndTheClickSoundOnAClick)
{
    EXPECT_EQ(button->GetSound(1)->GetFileName(), str("click.pcm"));
    EXPECT_TRUE(button->GetSound(1)->IsInMemory());
    manager.HandleEvent(TEvent(kEventMouseMove, 0, 10, 10, 0));
    EXPECT_EQ(Heard(), "over");
    manager.HandleEvent(TEvent(kEventMouseMove, 0, 12, 10, 0));
    manager.HandleEvent(TEvent(kEventMouseDown, 0, 12, 10, 0));
    EXPECT_EQ(Heard(), "") << "neither staying in the hover nor pressing makes a sound";
    // The release clicks, and the button is back in its hover state.
    manager.HandleEvent(TEvent(kEventMouseUp, 0, 12, 10, 0));
    EXPECT_EQ(Heard(), "clickover");
    // A hidden button is silent.
    manager.HandleEvent(TEvent(kEventMouseMove, 0, 500, 500, 0));
    button->SetFlags(button->GetFlags() & ~uint32_t(kWindowVisible));
    button->Click();
    button->SetButtonState(TButton::kHover);
    EXPECT_EQ(Heard(), "");
}

} // namespace
} // namespace KV50
