// The game window and the control window in a headless modal "game" made from the window script: level
// mode and the level started, the HUD loaded and stepped by 16 ms, the routing table of presses,
// releases, moves, the other buttons and keys under the busy and leaving flags and a tutorial, and a
// HUD whose descriptions are missing.

#include "core/file_table.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/game_wnd.h"
#include "support/hud_fixture.h"
#include "support/tutorial_swap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// Writes "<event> x,y" for each event; takes presses, releases and moves while told to.
class TScriptedTutorial final : public GITutorial
{
public:
    void Init(bool) override {}
    void SetEnabled(bool) override {}
    void Update(int32_t) override {}
    void RestoreSeen() override {}
    bool TutMessage(int32_t, int32_t, int32_t) override { return false; }
    void SaveState(TiXmlElement*) const override {}
    void LoadState(const TiXmlElement*) override {}
    bool OnMouseDown(TPoint p) override { return Note("down", p, takesPress); }
    bool OnMouseUp(TPoint p) override { return Note("up", p, takesRelease); }
    bool OnMouseMove(TPoint p) override { return Note("move", p, overPanel); }
    bool IsMessageShown() const override { return shown; }
    void CloseMessage() override
    {
        calls.push_back("close");
        shown = false;
    }

    bool Note(const char* what, TPoint p, bool answer)
    {
        calls.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        return answer;
    }

    std::vector<std::string> calls;
    bool takesPress = false;
    bool takesRelease = false;
    bool overPanel = false;
    bool shown = false;
};

// Levels get a scripted tutorial while set (the HUD level asks for one).
bool gWithTutorial = false;

class HudCtrlTest : public THudFixture
{
protected:
    HudCtrlTest() { gWithTutorial = false; }

    TTutorialSwap tutorialSwap{[]() -> std::unique_ptr<GITutorial>
                               { return gWithTutorial ? std::make_unique<TScriptedTutorial>() : nullptr; }};

    // The last point the level saw of the pointer.
    std::string LevelPointer() const
    {
        return std::to_string(level->GetPointer().x) + "," + std::to_string(level->GetPointer().y);
    }
    // A fresh level with the scripted tutorial or without one.
    TScriptedTutorial* StartLevelWithTutorial(bool with)
    {
        gWithTutorial = with;
        StartLevel();
        return dynamic_cast<TScriptedTutorial*>(level->GetTutorial());
    }
};

TEST_F(HudCtrlTest, TheGameWindowEntersLevelModeAndStartsTheSaveSlotsLevel)
{
    log.Clear();
    OpenGame(false);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_TRUE(ctrl->HasFlags(0x2));
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("SetFlags"), std::string::npos) << line;
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    ASSERT_NE(mediator.GetGameWindow(), nullptr);
    EXPECT_EQ(mediator.GetGameModal(), manager.GetTopModal());
    ASSERT_NE(mediator.GetLevel(), nullptr);
    EXPECT_EQ(mediator.GetLevel()->GetNumber(), 2);
    EXPECT_EQ(mediator.GetControlWindow(), ctrl);
    EXPECT_NE(ctrl->GetItemPanel()->GetRoot(), nullptr);
    EXPECT_NE(ctrl->GetGoalPanel()->GetRoot(), nullptr);
    EXPECT_NE(ctrl->GetRightPanel()->GetRoot(), nullptr);
    EXPECT_NE(ctrl->GetHintTextPanel()->GetRoot(), nullptr);
    ASSERT_NE(ctrl->GetMistSmoke(), nullptr);
    EXPECT_EQ(StateOf(ctrl->GetMistSmoke()), "smoke");
    EXPECT_EQ(ctrl->GetMistSmoke()->GetLocal().delta_x, 512.0f);
    EXPECT_EQ(ctrl->GetHintArrow().GetFirst(),
              GVObject::FindChild(ctrl->GetRightPanel()->GetRoot(), "arrow_dir_1"));
    EXPECT_EQ(manager.GetFocus(), ctrl);

    manager.PopModal();
    RunFrames(2);
    EXPECT_FALSE(mediator.IsInLevel());
    EXPECT_EQ(mediator.GetLevel(), nullptr) << "the session left and deleted the level";
    EXPECT_EQ(mediator.GetControlWindow(), nullptr);
}

TEST_F(HudCtrlTest, TheHudStepsExactly16MsPerTimerCall)
{
    OpenGame();
    // A slide of 300 ms takes 19 steps of 16 ms (the last one short), whatever the frames last.
    ASSERT_TRUE(Items().SetOpened(true));
    for (int step = 0; step < 18; ++step)
        ctrl->OnTimer();
    EXPECT_TRUE(Items().IsSliding());
    ctrl->OnTimer();
    EXPECT_FALSE(Items().IsSliding());
    EXPECT_EQ(Items().GetTopPart()->GetLocal().delta_y, float(GItemPanel::kOpenedY));
}

TEST_F(HudCtrlTest, PressesReleasesAndMovesReachTheLevelOnlyThroughTheControlWindow)
{
    OpenGame();
    // The chest is hit by nothing of the HUD: the level gets each event, with its point.
    EXPECT_TRUE(Press(620, 420));
    EXPECT_EQ(LevelPointer(), "620,420");
    EXPECT_TRUE(Release(630, 425));
    EXPECT_EQ(LevelPointer(), "630,425");
    EXPECT_TRUE(Move(640, 430));
    EXPECT_EQ(LevelPointer(), "640,430");
    // Over the closed inventory's bar the HUD takes the press; the level does not see it.
    Press(100, 630);
    EXPECT_EQ(LevelPointer(), "640,430");
}

TEST_F(HudCtrlTest, TheRoutingTableUnderBusyAndLeaving)
{
    OpenGame();
    GGameObject* gem = Object("gem_1");
    level->SetDragObject(gem);
    struct TCase
    {
        const char* name;
        bool busy;
        bool leaving;
        // Whether the level sees press, release and move; whether the carried object follows; keys.
        bool press, release, move, carried, keysHandled;
    };
    const TCase cases[] = {
        {"idle", false, false, true, true, true, true, false},
        {"busy", true, false, false, true, false, true, true},
        {"leaving", false, true, false, false, false, false, true},
    };
    int x = 600;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ctrl->SetBusy(c.busy);
        if (c.leaving) ctrl->SetLeaving();
        x += 10;
        Press(x, 410);
        EXPECT_EQ(LevelPointer() == std::to_string(x) + ",410", c.press);
        Release(x, 411);
        EXPECT_EQ(LevelPointer() == std::to_string(x) + ",411", c.release);
        // (a press with something in the hand is a drop: the hand is filled again for the move)
        level->SetDragObject(gem);
        Move(x, 412);
        EXPECT_EQ(LevelPointer() == std::to_string(x) + ",412", c.move);
        const GObjVData& carried = gem->GetRootVisual()->GetLocal();
        EXPECT_EQ(carried.delta_x == float(x) && carried.delta_y == 412.0f, c.carried)
            << carried.delta_x << "," << carried.delta_y;
        EXPECT_EQ(ctrl->OnKeyDown('A', 0), c.keysHandled);
        EXPECT_EQ(ctrl->OnKeyUp('A'), c.keysHandled);
    }
}

TEST_F(HudCtrlTest, ARightPressReachesTheScreenOnlyWithATutorialThatShowsNothing)
{
    OpenGame();
    struct TCase
    {
        const char* name;
        bool tutorial;
        bool shown;
        bool reaches;
    };
    const TCase cases[] = {
        {"no tutorial", false, false, false},
        {"a message shown", true, true, false},
        {"nothing shown", true, false, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TScriptedTutorial* tutorial = StartLevelWithTutorial(c.tutorial);
        ASSERT_EQ(tutorial != nullptr, c.tutorial);
        if (tutorial) tutorial->shown = c.shown;
        Room().rightPresses.clear();
        EXPECT_TRUE(Send(kEventMouseButton, 620, 420, kRightButtonDown));
        EXPECT_TRUE(Send(kEventMouseButton, 620, 420, kRightButtonUp));
        ASSERT_EQ(Room().rightPresses.size(), c.reaches ? 1u : 0u);
        if (c.reaches) EXPECT_EQ(Room().rightPresses[0].x, 620);
    }
    // Not while leaving.
    ctrl->SetLeaving();
    Send(kEventMouseButton, 620, 420, kRightButtonDown);
    EXPECT_EQ(Room().rightPresses.size(), 1u);
}

TEST_F(HudCtrlTest, AShownTutorialMessageSeesThePointerFirst)
{
    OpenGame();
    TScriptedTutorial* shown = StartLevelWithTutorial(true);
    ASSERT_NE(shown, nullptr);
    TScriptedTutorial& tutorial = *shown;
    GGameObject* gem = Object("gem_2");
    level->SetDragObject(gem);

    // A modal message takes the press and the release; the level sees neither.
    tutorial.takesPress = tutorial.takesRelease = true;
    const std::string before = LevelPointer();
    Press(620, 420);
    Release(620, 420);
    EXPECT_EQ(LevelPointer(), before);
    // Over its panel a move carries the dragged object and ends the screen's hover.
    tutorial.overPanel = true;
    Move(630, 430);
    EXPECT_EQ(gem->GetRootVisual()->GetLocal().delta_x, 630.0f);
    EXPECT_EQ(LevelPointer(), "630,430") << "OnMouseMoveOutside";
    // A message that lets presses through: the level gets them.
    tutorial.takesPress = tutorial.takesRelease = tutorial.overPanel = false;
    Press(640, 440);
    EXPECT_EQ(LevelPointer(), "640,440");
    EXPECT_EQ(tutorial.calls,
              (std::vector<std::string>{"down 620,420", "up 620,420", "move 630,430", "down 640,440"}));
}

TEST_F(HudCtrlTest, EscapeClosesTheShownTipElseOpensTheInGameMenuAndWaitsWhileBusyOrLeaving)
{
    OpenGame();
    TScriptedTutorial* tutorial = StartLevelWithTutorial(true);
    ASSERT_NE(tutorial, nullptr);
    Run("menus = 0 function PressMenuBtn() menus = menus + 1 end");
    struct TCase
    {
        const char* name;
        bool tip, busy, leaving;
        // Whether the tip closed; the menus opened so far.
        bool tipClosed;
        const char* menus;
    };
    const TCase cases[] = {
        {"a tip shown", true, false, false, true, "0"},
        {"the room", false, false, false, false, "1"},
        {"busy", true, true, false, false, "1"},
        {"leaving", false, false, true, false, "1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tutorial->calls.clear();
        tutorial->shown = c.tip;
        ctrl->SetBusy(c.busy);
        if (c.leaving) ctrl->SetLeaving();
        EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
        EXPECT_EQ(tutorial->calls == std::vector<std::string>{"close"}, c.tipClosed);
        EXPECT_EQ(Eval("menus"), c.menus);
    }
    EXPECT_EQ(ctrl->OnChar(str("a")), true) << "other characters are swallowed while leaving, as keys are";
}

TEST_F(HudCtrlTest, EscapeOpensNoMenuWhileTheScreensFadeToASwap)
{
    OpenGame();
    StartLevel();
    Run("menus = 0 function PressMenuBtn() menus = menus + 1 end");
    TCustomCursor cursor;
    GLogicalMediator::Instance().SetCursor(&cursor);
    // The fade took the input of the dialog on top (the in-game menu), which closed since: the game's
    // own modal takes keys again, but a menu opened now would be the modal the swap replaces.
    cursor.GetFade().StartReplace("swapped = true", true);
    TWindow* top = manager.GetTopModal();
    top->SetFlags(top->GetFlags() | kWindowActive);
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(Eval("menus"), "0");
    GLogicalMediator::Instance().SetCursor(nullptr);
}

TEST_F(HudCtrlTest, AHudWithoutItsDescriptionsLogsEachOnceAndRunsWithoutThem)
{
    for (const char* name : {"xml/items_panel.xml", "xml/goal_panel.xml", "xml/right_panel.xml",
                             "xml/hint_text.xml", "xml/mist_smoke.xml"})
        tree.Remove(std::string("assets/") + name);
    ClearFileTable();
    MountAssetRoots();
    GQWVFactory::Instance().UncacheAll();
    log.Clear();
    OpenGame();
    ASSERT_NE(ctrl, nullptr);
    int named = 0;
    for (const std::string& line : Log())
        for (const char* file : {"items_panel.xml", "goal_panel.xml", "right_panel.xml", "hint_text.xml"})
            named += line.find(std::string("HUD: ") + file) != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 4);
    EXPECT_EQ(ctrl->GetMistSmoke(), nullptr);
    // Nothing of the HUD takes the pointer: the level gets it.
    Press(100, 700);
    EXPECT_EQ(LevelPointer(), "100,700");
    EXPECT_FALSE(Items().SetOpened(true));
    Goals().SetGoalTexts({"goal_a"});
    Hints().ShowText("remark");
    Tick(5);
}

} // namespace
} // namespace KV50::Test
