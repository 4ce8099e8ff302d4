// The firefly hints on the world's test level: the limits per screen and per level, the catch flight
// timed by distance and speed, the recharge on a screen with no way out (after a full panel too), a
// caught firefly spent on a listed item, the point of interest and the sliding-block puzzle's skip
// dots, the lizard net that may be held while catching, a catch that finds every place taken, a level
// without "level_hints" after one with, the saved game with the count carried to the next level, and
// the cheat key.

#include "core/prefs_db.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame.h"
#include "game/visual/animators.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/right_panel.h"
#include "support/minigame_test_bed.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

constexpr const char* kHallHints = "{ fly_speed = 2, { screen_name = 'hall_scr', state_count = 3 }, "
                                   "{ screen_name = 'garden_scr_left', state_count = 1 }, "
                                   "{ screen_name = 'desk_cu', state_count = 1 } }";

TVec2 WorldOf(const GHintFirefly* firefly)
{
    const GVObject* visual = firefly->GetRootVisual();
    return TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
}

class HintFireflyTest : public TWorldFixture
{
protected:
    void SetUp() override
    {
        StartLevel();
        ConfigureHints(kHallHints);
    }
    GRightPanel& Panel() { return *ctrl->GetRightPanel(); }
    GHintFirefly* Waiting(size_t index = 0) const
    {
        return index < hints.GetScreenFireflies().size() ? hints.GetScreenFireflies()[index] : nullptr;
    }
    // A click on the firefly waiting on the current screen, through the level (after a tick, which a
    // screen shown again needs before it takes input).
    void ClickOn(const GHintFirefly* firefly)
    {
        Tick();
        const TVec2 at = WorldOf(firefly);
        Click(int(at.x), int(at.y));
    }
    // A press and a release on a seated firefly, through the right panel: selects, then spends.
    void Spend(GHintFirefly* firefly)
    {
        const TVec2 at = WorldOf(firefly);
        Panel().OnMouseDown(TPoint{int(at.x), int(at.y)});
        Panel().OnMouseUp(TPoint{int(at.x), int(at.y)});
    }
    int TickUntil(const std::function<bool()>& done, int limit = 400)
    {
        int ticks = 0;
        while (!done() && ticks < limit)
        {
            Tick();
            ++ticks;
        }
        return ticks;
    }
};

TEST_F(HintFireflyTest, ScreensGetFirefliesWithinTheirLimitsAndACatchFliesByDistanceAndSpeed)
{
    GGameScreen* hall = Screen("hall_scr");
    hints.TrySetFireflyToScreen(hall, false);
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    GHintFirefly* firefly = Waiting();
    EXPECT_EQ(firefly->GetName(), str("hint_firefly_00"));
    EXPECT_EQ(firefly->GetOwnerScreen(), hall);
    EXPECT_EQ(firefly->GetStartState(), firefly->GetVisualState());
    hints.TrySetFireflyToScreen(hall, false);
    level->OpenScreen(Screen("garden_scr"));
    EXPECT_EQ(hints.GetScreenFireflies().size(), 1u) << "one per screen and one on the level";
    level->CloseScreen(Screen("garden_scr"));

    // Caught: off the screen into the first free place, flying distance / speed.
    const TVec2 from = WorldOf(firefly);
    const TVec2 place = Panel().GetFreePlacePosition();
    EXPECT_EQ(place.x, 1024.0f - 300.0f);
    ClickOn(firefly);
    EXPECT_EQ(firefly->GetVisualState(), str("on_scene_clicked"));
    EXPECT_FALSE(firefly->IsClickable());
    TickUntil([&] { return firefly->GetVisualState() == str("fly_to_panel"); });
    EXPECT_EQ(firefly->GetMode(), GHintFirefly::kCaught);
    EXPECT_TRUE(hints.GetScreenFireflies().empty());
    EXPECT_EQ(Panel().GetFirefly(0), firefly);
    GVInterpolator* flight = firefly->GetRootVisual()->GetStates().FindState("fly_to_panel")->GetAnimator(2);
    EXPECT_EQ(flight->GetTimes().back(), int32_t(std::hypot(place.x - from.x, place.y - from.y) / 2.0f));
    TickUntil([&] { return firefly->GetVisualState() == str("on_panel"); });
    EXPECT_TRUE(firefly->IsClickable());
    EXPECT_NEAR(WorldOf(firefly).x, place.x, 0.5f);
    EXPECT_NEAR(WorldOf(firefly).y, place.y, 0.5f);

    // Room on the level again: the garden gets one.
    level->OpenScreen(Screen("garden_scr"));
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    EXPECT_EQ(Waiting()->GetHintScreenName(), str("garden_scr_left"));
}

TEST_F(HintFireflyTest, PlaceStatesNeverRepeatAndACountOfOneIsAlwaysPlaceOne)
{
    GGameScreen* hall = Screen("hall_scr");
    str last;
    for (int i = 0; i < 12; ++i)
    {
        hints.DeleteNotTakenFirefly(hall);
        hints.TrySetFireflyToScreen(hall, false);
        ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
        const str state = Waiting()->GetVisualState();
        EXPECT_NE(state, last);
        last = state;
    }
    EXPECT_EQ(Object("hint_firefly_00"), nullptr) << "deleted with its screen's leftovers";
    level->OpenScreen(Screen("desk_cu"));
    hints.DeleteNotTakenFirefly(hall);
    hints.TrySetFireflyToScreen(Screen("desk_cu"), false);
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    EXPECT_EQ(Waiting()->GetVisualState(), str("desk_cu_1"));
}

TEST_F(HintFireflyTest, ACatchOnAScreenWithNoWayOutRechargesUnlessTheScreenChanges)
{
    ConfigureHints("{ addition_time = 3000, { screen_name = 'hall_scr', state_count = 3 } }");
    GGameScreen* hall = Screen("hall_scr");
    hints.TrySetFireflyToScreen(hall, false);
    ClickOn(Waiting());
    TickUntil([&] { return hints.GetScreenFireflies().empty(); });
    EXPECT_FALSE(hints.IsRechargeArmed()) << "the hall has a way out";

    hall->SetNoWayOut(true);
    hints.TrySetFireflyToScreen(hall, false);
    ClickOn(Waiting());
    TickUntil([&] { return hints.GetScreenFireflies().empty(); });
    ASSERT_TRUE(hints.IsRechargeArmed());
    level->OpenScreen(Screen("desk_cu"));
    EXPECT_TRUE(hints.IsRechargeArmed()) << "a close-up is no screen change of the hints";
    const int ticks = TickUntil([&] { return !hints.GetScreenFireflies().empty(); });
    EXPECT_NEAR(ticks, 3000 / 16, 2);
    EXPECT_EQ(Waiting()->GetOwnerScreen(), hall) << "on the location below the close-up";
    EXPECT_EQ(Waiting()->GetVisualState(), str("appear"));
    // Where its place state puts it (the hall's place n is at x = 100 n), though it shows "appear".
    const std::string place = Waiting()->GetStartState().CStr();
    EXPECT_NEAR(WorldOf(Waiting()).x, 100.0f * float(place.back() - '0'), 0.5f) << place;

    // The location left and shown again puts it back in its place state, at its place all the same.
    level->CloseScreen(Screen("desk_cu"));
    level->CloseScreen(hall);
    level->OpenScreen(hall);
    EXPECT_EQ(Waiting()->GetVisualState(), Waiting()->GetStartState());
    EXPECT_NEAR(WorldOf(Waiting()).x, 100.0f * float(place.back() - '0'), 0.5f) << place;
    ClickOn(Waiting());
    TickUntil([&] { return hints.GetScreenFireflies().empty(); });
    ASSERT_TRUE(hints.IsRechargeArmed());
    level->OpenScreen(Screen("garden_scr"));
    EXPECT_FALSE(hints.IsRechargeArmed()) << "a screen change disarms it";
    Tick(200);
    EXPECT_TRUE(hints.GetScreenFireflies().empty());
}

// A firefly waiting over the hall's top coin is drawn and pressed over it, so its middle catches it;
// one that appears while the desk's close-up is open stays under the close-up, and is over the coin
// again when the hall is shown again, the coin risen meanwhile.
TEST_F(HintFireflyTest, AFireflyWaitingOverAnObjectIsDrawnAndPressedOverIt)
{
    std::string description = FireflyDescription();
    const std::string place = R"(<state name="hall_scr_1" delta_x="100" delta_y="51">)";
    ASSERT_NE(description.find(place), std::string::npos);
    description.replace(description.find(place), place.size(),
                        R"(<state name="hall_scr_1" delta_x="630" delta_y="420">)");
    WriteAsset("xml/level_1/hint_firefly.xml", description);
    ConfigureHints("{ fly_speed = 2, { screen_name = 'hall_scr', state_count = 1 } }");
    GGameScreen* hall = Screen("hall_scr");
    const GVObject* coin = Object("coin_d")->GetRootVisual();
    const auto drawnAfter = [this](const GVObject* above, const GVObject* below)
    {
        const std::vector<GVObject*> order = ctrl->GetVisualManager().GetDrawOrder();
        return std::find(order.begin(), order.end(), above) > std::find(order.begin(), order.end(), below);
    };

    hints.TrySetFireflyToScreen(hall, false);
    GHintFirefly* firefly = Waiting();
    ASSERT_NE(firefly, nullptr);
    EXPECT_NEAR(WorldOf(firefly).x, 630.0f, 0.5f);
    EXPECT_GT(firefly->GetRootVisual()->GetWorld().delta_z, coin->GetWorld().delta_z);
    EXPECT_TRUE(drawnAfter(firefly->GetRootVisual(), coin));
    ClickOn(firefly);
    EXPECT_EQ(firefly->GetVisualState(), str("on_scene_clicked")) << "caught";
    EXPECT_EQ(ActionLog().find("coin_d"), std::string::npos);
    TickUntil([&] { return hints.GetScreenFireflies().empty(); });

    level->OpenScreen(Screen("desk_cu"));
    Tick(2);
    hints.TrySetFireflyToScreen(hall, true);
    firefly = Waiting();
    ASSERT_NE(firefly, nullptr);
    const GVObject* desk = Screen("desk_cu")->GetRootVisual();
    EXPECT_LT(firefly->GetRootVisual()->GetWorld().delta_z, desk->GetWorld().delta_z);
    EXPECT_TRUE(drawnAfter(desk, firefly->GetRootVisual()));
    // The coin rises meanwhile (a thing put there comes over what the firefly rose over).
    GVObject::SetDepth(Object("coin_d")->GetRootVisual(), 40.0f);
    level->CloseScreen(Screen("desk_cu"));
    level->CloseScreen(hall);
    level->OpenScreen(hall);
    EXPECT_TRUE(drawnAfter(firefly->GetRootVisual(), coin));
    ClickOn(firefly);
    EXPECT_EQ(firefly->GetVisualState(), str("on_scene_clicked"));
    EXPECT_EQ(ActionLog().find("coin_d"), std::string::npos);
}

// A player who fills the panel and waits: the firefly the last catch made due finds no place; spent
// ones make room again, and the next firefly comes a while later, a close-up open or not.
TEST_F(HintFireflyTest, AFullPanelLongWaitedOnGetsTheNextFireflyOnceOneIsSpent)
{
    ConfigureHints("{ addition_time = 3000, { screen_name = 'hall_scr', state_count = 3 } }");
    GGameScreen* hall = Screen("hall_scr");
    hall->SetNoWayOut(true);
    const int addition = 3000 / 16;
    hints.TrySetFireflyToScreen(hall, false);
    // Each catch brings the next a while later (counted from the click).
    const auto catchWaiting = [&]
    {
        GHintFirefly* firefly = Waiting();
        ClickOn(firefly);
        return TickUntil([&] { return !hints.GetScreenFireflies().empty() && Waiting() != firefly; });
    };
    for (int caught = 1; caught < GRightPanel::kPlaces; ++caught)
        EXPECT_NEAR(catchWaiting(), addition, 15) << caught;
    EXPECT_EQ(catchWaiting(), 400) << "the fifth fills the panel";
    EXPECT_FALSE(Panel().HasFreeFireflyPlace());
    EXPECT_TRUE(hints.GetScreenFireflies().empty()) << "no place for the one due";
    Tick(4000);
    EXPECT_TRUE(hints.GetScreenFireflies().empty());

    // Three spent on the desk's drawer, the desk open in front of the hall.
    level->OpenScreen(Screen("desk_cu"));
    Tick();
    hints.SetPointOfInterest(Object("drawer")->GetNameId());
    for (int place = 0; place < 3; ++place)
    {
        Spend(Panel().GetFirefly(place));
        ASSERT_EQ(Panel().GetFirefly(place), nullptr) << "spent";
    }
    ASSERT_NEAR(TickUntil([&] { return !hints.GetScreenFireflies().empty(); }), addition, 2);
    EXPECT_EQ(Waiting()->GetOwnerScreen(), hall) << "on the location behind the desk";
    EXPECT_EQ(Waiting()->GetVisualState(), str("appear"));

    // Back on the hall (which takes presses from the second tick after the desk went) it is caught, and
    // the next comes as before.
    level->CloseScreen(Screen("desk_cu"));
    Tick(2);
    EXPECT_NEAR(catchWaiting(), addition, 15);
}

TEST_F(HintFireflyTest, OnlyTheNetMayBeHeldWhileCatching)
{
    hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
    GHintFirefly* firefly = Waiting();
    level->SetDragObject(Object("hammer"));
    EXPECT_FALSE(firefly->OnDraggedClick(Object("hammer"))) << "the hammer is not used: it goes back";
    EXPECT_EQ(firefly->GetVisualState(), firefly->GetStartState());
    level->ClearDragObject();
    level->SetDragObject(Object("net"));
    EXPECT_TRUE(firefly->OnDraggedClick(Object("net"))) << "the net catches and stays in the hand";
    EXPECT_EQ(firefly->GetVisualState(), str("on_scene_clicked"));
}

TEST_F(HintFireflyTest, ACatchThatFindsEveryPlaceTakenGoesBackToItsScreenPlace)
{
    hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
    GHintFirefly* firefly = Waiting();
    const str place = firefly->GetVisualState();
    const TVec2 at = WorldOf(firefly);
    ClickOn(firefly);
    for (int i = 0; i < GRightPanel::kPlaces; ++i)
        hints.AddFireflyToPanel();
    EXPECT_FALSE(Panel().HasFreeFireflyPlace());
    TickUntil([&] { return firefly->GetVisualState() != str("on_scene_clicked"); });
    EXPECT_EQ(firefly->GetVisualState(), place);
    EXPECT_EQ(firefly->GetMode(), GHintFirefly::kOnScreen);
    EXPECT_TRUE(firefly->IsClickable());
    EXPECT_EQ(hints.GetScreenFireflies(), std::vector<GHintFirefly*>{firefly});
    EXPECT_EQ(hints.GetPanelFireflies().size(), 5u);
    EXPECT_NEAR(WorldOf(firefly).x, at.x, 0.5f);

    // With a place free again it is caught as before.
    hints.SetHintText("hint_look_around");
    Spend(Panel().GetFirefly(4));
    ClickOn(firefly);
    TickUntil([&] { return firefly->GetVisualState() == str("on_panel"); });
    EXPECT_EQ(Panel().GetFirefly(4), firefly);
}

TEST_F(HintFireflyTest, ASpentFireflyPointsAtAListedItemThenAtThePointOfInterest)
{
    findItems->AddItems({Object("vase")->GetNameId(), Object("ruby")->GetNameId()});
    TickUntil([&] { return !findItems->IsBusy() && !findItems->IsMoving(); });
    hints.AddFireflyToPanel();
    hints.AddFireflyToPanel();
    GHintFirefly* first = Panel().GetFirefly(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetVisualState(), str("on_panel"));

    // The vase is the one listed item on the hall.
    Spend(first);
    EXPECT_EQ(first->GetVisualState(), str("begin_fly"));
    EXPECT_EQ(first->GetFinalState(), str("fly_around"));
    float x = 0;
    float y = 0;
    Screen("hall_scr")->GetObjectHintPoint(x, y, Object("vase"));
    EXPECT_EQ(first->GetFlightTarget().x, x);
    EXPECT_EQ(Panel().GetFirefly(0), nullptr) << "spent: its place is free";
    TickUntil([&] { return first->GetMode() == GHintFirefly::kSpent; });
    EXPECT_EQ(first->GetMode(), GHintFirefly::kSpent);
    EXPECT_FALSE(first->GetRootVisual()->GetLocal().visible);

    // Nothing listed any more: the point of interest, the drawer of the desk, through the door.
    findItems->MarkFound(Object("vase")->GetNameId());
    findItems->MarkFound(Object("ruby")->GetNameId());
    hints.SetPointOfInterest(Object("drawer")->GetNameId());
    GHintFirefly* second = Panel().GetFirefly(1);
    Spend(second);
    Screen("hall_scr")->GetObjectHintPoint(x, y, Object("door"));
    EXPECT_EQ(second->GetVisualState(), str("begin_fly"));
    EXPECT_EQ(second->GetFlightTarget().x, x);

    // Nothing at all on a location: the hint text shows and the firefly opens and closes.
    hints.SetPointOfInterest(GNameId());
    hints.AddFireflyToPanel();
    GHintFirefly* third = Panel().GetFirefly(0);
    TakeJournal();
    Spend(third);
    EXPECT_EQ(third->GetVisualState(), str("clicked")) << "no hint text: it stays selected";
    hints.SetHintText("hint_look_around");
    Spend(third);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"text hint_look_around"});
    EXPECT_EQ(third->GetVisualState(), str("open_close"));
}

TEST_F(HintFireflyTest, ALevelWithoutHintsAfterOneWithStartsClean)
{
    hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
    hints.AddFireflyToPanel();
    hints.SetPointOfInterest(Object("vase")->GetNameId());
    ASSERT_EQ(hints.GetPanelFireflies().size(), 1u);
    LoadLevel(1);
    EXPECT_TRUE(hints.GetScreenFireflies().empty()) << "the garden's arrows offered it while loading";
    EXPECT_TRUE(hints.GetPanelFireflies().empty());
    EXPECT_EQ(Panel().GetFirefly(0), nullptr);
    EXPECT_TRUE(hints.GetPointOfInterest().IsNull());
    // The screen entries of the level before still hold: the new level's hall gets a firefly of
    // its own.
    Tick();
    level->OpenScreen(Screen("hall_scr"));
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    EXPECT_EQ(Waiting()->GetOwnerScreen(), Screen("hall_scr"));
    EXPECT_NE(SaveText().find("hint_on_panel=\"0\""), std::string::npos);
}

TEST_F(HintFireflyTest, TheSaveHoldsTheFirefliesAndTheCountCarriesToTheNextLevel)
{
    hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
    hints.AddFireflyToPanel();
    hints.AddFireflyToPanel();
    hints.SetHintText("hint_saved");
    hints.SetPointOfInterest(Object("drawer")->GetNameId());
    const std::string text = SaveText();
    EXPECT_NE(text.find("<firefly screen=\"hall_scr\""), std::string::npos);

    RestoreOnFreshLevel(text);
    EXPECT_EQ(hints.GetPanelFireflies().size(), 2u);
    EXPECT_EQ(Panel().GetFirefly(1), hints.GetPanelFireflies()[1]);
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    EXPECT_EQ(Waiting()->GetOwnerScreen(), Screen("hall_scr"));
    EXPECT_EQ(hints.GetHintText(), str("hint_saved"));
    EXPECT_EQ(hints.GetPointOfInterest(), Object("drawer")->GetNameId());

    TPrefsDB& prefs = GGameOptions::Instance()->GetPrefs();
    hints.SavePanelCount();
    EXPECT_EQ(prefs.GetInt("panelHintCount", 0, -2), 2);
    StartLevel();
    ConfigureHints("{}");
    EXPECT_EQ(hints.GetPanelFireflies().size(), 2u) << "carried over";
    EXPECT_EQ(prefs.GetInt("panelHintCount", -1, -2), 0);
}

// The hint system's numbers at the end of their ranges and one past: the fireflies on the panel (five
// places), the recharge's countdown (the level's "addition_time") and a screen's last place (its
// "state_count").
TEST_F(HintFireflyTest, ForgedCountsAreTakenAtTheirBoundsAndRefusedPastThem)
{
    ConfigureHints("{ fly_speed = 2, addition_time = 3000, { screen_name = 'hall_scr', state_count = 3 } }");
    const struct
    {
        const char* onPanel;
        const char* recharge;
        const char* place;
        const char* taken;
        std::vector<std::string> refused;
    } cases[] = {
        {"5", "3000", "3", "5 3000 3", {}},
        {"0", "0", "1", "0 0 1", {}},
        {"6",
         "3001",
         "4",
         "0 - 0",
         {"\"hint_system\" \"hint_on_panel\" is 6, outside 0..5",
          "\"hint_system\" \"recharge\" is 3001, outside 0..3000",
          "\"hint_system/last_place\" \"place\" is 4, outside 1..3"}},
        {"-1",
         "-1",
         "0",
         "0 - 0",
         {"\"hint_system\" \"hint_on_panel\" is -1, outside 0..5",
          "\"hint_system\" \"recharge\" is -1, outside 0..3000",
          "\"hint_system/last_place\" \"place\" is 0, outside 1..3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.onPanel);
        log.Clear();
        RestoreOnFreshLevel(std::string("<saved_data level=\"1\"><hint_system hint_on_panel=\"") + c.onPanel +
                            "\" hint_text=\"\" poiID=\"\" recharge=\"" + c.recharge +
                            "\"><last_place screen=\"hall_scr\" place=\"" + c.place +
                            "\" /></hint_system></saved_data>");
        EXPECT_EQ(log.RefusedSavedValues(), c.refused);
        const int32_t place = hints.GetScreenPlaces().empty() ? -1 : hints.GetScreenPlaces()[0].lastPlace;
        EXPECT_EQ(std::to_string(hints.GetPanelFireflies().size()) + " " +
                      (hints.IsRechargeArmed() ? std::to_string(hints.GetRechargeCountdown()) : "-") + " " +
                      std::to_string(place),
                  c.taken);
    }
}

// Where a game with fireflies is saved: what is caught, spent, waiting, and the recharge under way.
class FireflySaveTest;
struct TFireflySaveCase
{
    const char* name;
    void (*play)(FireflySaveTest&);
};

class FireflySaveTest : public HintFireflyTest, public testing::WithParamInterface<TFireflySaveCase>
{
protected:
    void CatchWaiting()
    {
        GHintFirefly* firefly = Waiting();
        ClickOn(firefly);
        TickUntil([&] { return firefly->GetVisualState() == str("on_panel"); });
    }
    // Seeded alike: the recharge's firefly and a new one on the hall, each in a place that the choices
    // made so far allow.
    std::string GoOnAndSave()
    {
        GLogicalMediator::Instance().GetRandom().Seed(7);
        Tick(250);
        hints.DeleteNotTakenFirefly(Screen("hall_scr"));
        hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
        return SaveText();
    }
    friend struct TFireflySaveCases;
};

struct TFireflySaveCases
{
    static void Caught(FireflySaveTest& test)
    {
        test.hints.TrySetFireflyToScreen(test.Screen("hall_scr"), false);
        test.CatchWaiting();
    }
    static void SpentAndWaiting(FireflySaveTest& test)
    {
        Caught(test);
        test.hints.SetHintText("hint_look_around");
        test.Spend(test.Panel().GetFirefly(0));
        test.Tick(40);
        test.hints.TrySetFireflyToScreen(test.Screen("hall_scr"), false);
    }
    static void Recharging(FireflySaveTest& test)
    {
        test.Screen("hall_scr")->SetNoWayOut(true);
        Caught(test);
        test.Tick(60);
    }
};

// A new program restores the save with its name count from zero and its generator seeded anew: the game
// it restores saves what the saved game did and, seeded alike, goes on as that game.
TEST_P(FireflySaveTest, ARestoredGameSavesWhatTheSavedOneDidAndGoesOnAlike)
{
    ConfigureHints("{ fly_speed = 2, addition_time = 3000, { screen_name = 'hall_scr', state_count = 3 } }");
    GLogicalMediator::Instance().GetRandom().Seed(1);
    GetParam().play(*this);
    const std::string saved = SaveText();
    ASSERT_EQ(saved.find("<hint_firefly_"), std::string::npos)
        << "the hint system's element alone holds them";
    const std::string straight = GoOnAndSave();

    GHintFirefly::ResetNameCounter();
    GLogicalMediator::Instance().GetRandom().Seed(99);
    RestoreOnFreshLevel(saved);
    EXPECT_EQ(SaveText(), saved);
    EXPECT_EQ(GoOnAndSave(), straight);
}

INSTANTIATE_TEST_SUITE_P(
    Fireflies, FireflySaveTest,
    testing::Values(
        TFireflySaveCase{"CaughtWithNoneWaitingOnTheHallStillShown", &TFireflySaveCases::Caught},
        TFireflySaveCase{"OneSpentAnotherWaitingInAChosenPlace", &TFireflySaveCases::SpentAndWaiting},
        TFireflySaveCase{"TheRechargeOfAScreenWithNoWayOutHalfRun", &TFireflySaveCases::Recharging}),
    [](const testing::TestParamInfo<TFireflySaveCase>& info) { return std::string(info.param.name); });

// A save of an older game names its fireflies among the level's objects, deleted ones too, and keeps no
// place: the hint system's element alone brings them back, each waiting one in a place of its screen.
TEST_F(HintFireflyTest, AnOlderSaveThatNamesItsFirefliesRestoresThemFromTheHintElement)
{
    hints.TrySetFireflyToScreen(Screen("hall_scr"), false);
    std::string text = SaveText();
    const auto replace = [&](const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("<objects>", "<deleted_objects><hint_firefly_00 /></deleted_objects><objects>"
                         "<hint_firefly_00 en=\"0\" emc=\"-1\" v=\"0\" md=\"0\" nns=\"hall_scr_9\" />");
    const size_t place = text.find(" place=\"hall_scr_");
    ASSERT_NE(place, std::string::npos);
    text.erase(place, std::string(" place=\"hall_scr_1\"").size());

    GHintFirefly::ResetNameCounter();
    RestoreOnFreshLevel(text);
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u);
    GHintFirefly* firefly = Waiting();
    EXPECT_EQ(level->FindObject(firefly->GetNameId()), firefly);
    EXPECT_EQ(firefly->GetOwnerScreen(), Screen("hall_scr"));
    EXPECT_EQ(firefly->GetStartState().Mid(0, 9), str("hall_scr_"));
    EXPECT_NE(firefly->GetStartState(), str("hall_scr_9"));
    EXPECT_EQ(SaveText().find("<hint_firefly_"), std::string::npos);
}

TEST_F(HintFireflyTest, TheCheatKeySeatsAFireflyInCheatModeOnly)
{
    PushDialog("game");
    TEvent key(kKeyUp, 'H', 10, 10, 0);
    GameHandleEvent(&key);
    EXPECT_TRUE(hints.GetPanelFireflies().empty()) << "no cheat mode";
    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    session->Init();
    GameHandleEvent(&key);
    EXPECT_EQ(hints.GetPanelFireflies().size(), 1u);
    EXPECT_NE(Panel().GetFirefly(0), nullptr);
    manager.PopModal();
}

class PuzzleFireflyTest : public TMinigameTestBed
{
};

TEST_F(PuzzleFireflyTest, AFireflySpentOnTheSlidingBlocksLightsASkipDotUntilNoneIsLeft)
{
    StartPuzzleLevel();
    GMinigame* puzzle = OpenPuzzle("minigame_puzzle_blocks_scr");
    ASSERT_NE(puzzle, nullptr);
    SeedRandom(400211);
    puzzle->OnMessage(1000);
    RunUntilIdle();
    GHintSystem& system = GHintSystem::Instance();
    GRightPanel& panel = *ctrl->GetRightPanel();
    std::vector<std::string> ends;
    for (int i = 0; i < 12 && (ends.empty() || ends.back() != "open_close"); ++i)
    {
        system.AddFireflyToPanel();
        GHintFirefly* firefly = panel.GetFirefly(0);
        ASSERT_NE(firefly, nullptr);
        firefly->OnClick();
        firefly->OnClick();
        ends.push_back(firefly->GetVisualState() == str("begin_fly") ? firefly->GetFinalState().CStr()
                                                                     : firefly->GetVisualState().CStr());
        EXPECT_EQ(panel.GetFirefly(0), nullptr) << "spent";
        RunUntilIdle();
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"disappear", "disappear", "disappear", "open_close"}))
        << "three fly to their dots; with none left the fourth opens and closes where it sits";
}

} // namespace
} // namespace KV50::Test
