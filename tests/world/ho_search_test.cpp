// The hidden-object search window on a small location, with the group draws injected: the click
// road (fireflies first, the deepest visible candidate, the sub-location's rules), script-confirmed
// finds flying to their list entries and crossed out at most once per column per 550 ms, the end of
// the location (best time, preferences, "well_done", then the swap to the map or the menu), Escape as
// the way out, the countdown and the time-is-up dialog, the developer keys by key code, and what the script
// cannot break (forged ids, a find confirmed twice, more groups asked than there are, a group that names
// nothing, "SetSave" after the window has gone, the hint countdown without a control window).

#include "core/event.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/interpolator.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/player_feedback.h"
#include "support/ho_fixture.h"
#include "ui/lua/script.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <functional>

namespace KV50::Test
{
namespace
{

class HOSearchTest : public THOFixture
{
protected:
    // Groups 1 (key), 0 (the cups) and 2 (coin): all three in column 0.
    GHOSearchWindow* Open(const std::string& fields = "")
    {
        draws = {1, 0, 1, 2};
        window = OpenSearch(fields);
        return window;
    }
    GVObject* Find(const char* name) { return window->FindObject(name); }
    GVObject* Slot(int slot) { return Find(("ho_text" + std::to_string(slot)).c_str()); }
    // A press and a release at the object's centre.
    void Click(GVObject* object)
    {
        const TPoint at = Centre(object);
        window->OnMouseDown(at);
        window->OnMouseUp(at);
    }
    // Frames until `done` holds (at most `limit`); -1 when it never did.
    int FramesUntil(const std::function<bool()>& done, int limit = 400)
    {
        for (int frame = 0; frame <= limit; ++frame)
        {
            if (done()) return frame;
            Tick();
        }
        return -1;
    }

    GHOSearchWindow* window = nullptr;
};

TEST_F(HOSearchTest, TheChosenGroupsAreListedAndOnlyTheyCanBeSearched)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(window->GetChosenGroups().size(), 3u) << "the second draw of group 1 is thrown away";
    EXPECT_EQ(TextOf(Slot(0)), "key");
    EXPECT_EQ(TextOf(Slot(1)), "cup_c") << "a group shows its last name";
    EXPECT_EQ(TextOf(Slot(2)), "coin");
    EXPECT_EQ(TextOf(Slot(3)), "");
    for (const char* name : {"key", "cup_a", "cup_b", "cup_c", "coin"})
        EXPECT_EQ(StateOf(Find(name)), "can_search") << name;
    for (const char* name : {"ring", "hat", "bell"})
        EXPECT_EQ(StateOf(Find(name)), "can_not_search") << name;
    EXPECT_EQ(StateOf(Find("rock")), "normal") << "background objects keep their state";
    EXPECT_EQ(window->GetCandidates().size(), 9u);
    EXPECT_EQ(TextOf(Find("count_hints")), "5 of 5");
    EXPECT_EQ(TakeCalls(window), "init 0");
}

TEST_F(HOSearchTest, APressTakesAFireflyFirstThenTheDeepestVisibleCandidate)
{
    ASSERT_NE(Open(), nullptr);
    TakeCalls(window);
    // A firefly over a hidden object: only the firefly is handled; it flies to the first searchable
    // object of the scene.
    GHintFireflyHO* firefly = window->GetFirefly(0);
    GVObject::SetWorldPosition(firefly->GetRootVisual(), 170.0f, 120.0f);
    window->OnMouseDown(TPoint{170, 120});
    EXPECT_EQ(StateOf(firefly->GetRootVisual()), "begin_fly");
    EXPECT_EQ(firefly->GetFlightTarget().x, Find("key")->GetWorld().delta_x);
    EXPECT_EQ(StateOf(Find("cup_b")), "can_search");
    EXPECT_EQ(TextOf(Find("count_hints")), "4 of 5");
    EXPECT_EQ(TakeCalls(window), "");
    ASSERT_GE(FramesUntil([&] { return StateOf(firefly->GetRootVisual()) == "fly_from_panel"; }), 0);
    // From (170, 120) to the key at (300, 100) at 1 pixel per ms.
    EXPECT_EQ(
        firefly->GetRootVisual()->GetStates().FindState("fly_from_panel")->GetAnimator(0)->GetTimes().back(),
        131);
    EXPECT_GE(FramesUntil([&] { return firefly->GetMode() == GHintFireflyHO::kSpent; }), 0);
    EXPECT_FALSE(firefly->GetRootVisual()->GetWorld().visible);

    // "hat" (depth 3) lies over "rock" (depth 2); the script refuses a hat that is not listed.
    window->OnMouseDown(TPoint{125, 320});
    EXPECT_EQ(TakeCalls(window), "down hat");
    EXPECT_EQ(GetCursorKind(), kCursorNegative);
    window->HideObject(Find("hat"));
    window->OnMouseDown(TPoint{125, 320});
    EXPECT_EQ(TakeCalls(window), "down rock") << "a candidate that is not visible is never hit";
    ASSERT_EQ(window->GetHiddenList().size(), 1u);
    // A candidate that moved is hit where it went, and no longer where it was.
    GVObject::SetPositionXY(Find("rock"), 600.0f, 500.0f);
    window->OnMouseDown(TPoint{125, 320});
    window->OnMouseDown(TPoint{615, 515});
    EXPECT_EQ(TakeCalls(window), "down rock");
}

TEST_F(HOSearchTest, AnOpenSubLocationTakesThePressesAroundIt)
{
    ASSERT_NE(Open(), nullptr);
    TakeCalls(window);
    GVObject* sub = window->GetSubLocation(0);
    window->OnMouseDown(TPoint{820, 70});
    EXPECT_EQ(window->GetOpenSubLocation(), sub);
    EXPECT_EQ(StateOf(sub), "show");
    // Its objects are hit; the scene's are not, and neither is its opener.
    window->OnMouseDown(Centre(Find("bell")));
    window->OnMouseDown(TPoint{860, 210});
    EXPECT_EQ(TakeCalls(window), "down enable_sub_loc0;down bell;down disable_sub_loc0");
    EXPECT_EQ(window->GetOpenSubLocation(), nullptr);
    window->OnMouseDown(TPoint{820, 70});
    SetCursorKind(kCursorNormal);
    // A press outside it: "bad_click", it closes, the cursor stays as it was.
    window->OnMouseDown(Centre(Find("key")));
    EXPECT_EQ(TakeCalls(window), "down enable_sub_loc0");
    EXPECT_EQ(window->GetOpenSubLocation(), nullptr);
    EXPECT_EQ(StateOf(sub), "hide");
    EXPECT_EQ(GetCursorKind(), kCursorNormal);
    EXPECT_EQ(StateOf(Find("key")), "can_search");
    // With nothing open, a press on nothing turns the cursor negative.
    window->OnMouseDown(TPoint{1000, 400});
    EXPECT_EQ(GetCursorKind(), kCursorNegative);
}

TEST_F(HOSearchTest, EscapeClosesAnOpenSubLocationThenLeavesAsTheWayOutDoes)
{
    ASSERT_NE(Open(), nullptr);
    TakeCalls(window);
    window->OnMouseDown(TPoint{820, 70});
    ASSERT_NE(window->GetOpenSubLocation(), nullptr);
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(window->GetOpenSubLocation(), nullptr);
    EXPECT_EQ(TakeCalls(window), "down enable_sub_loc0");
    // The script's own judgement of a press on its way out.
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(TakeCalls(window), "down menu_btn");
    EXPECT_FALSE(window->OnChar(str("a")));
    // Once everything is found the way out is the location's own.
    for (const auto& group : window->GetChosenGroups())
        for (GVObject* object : group)
            GVObject::SetState(object, "invisible", -1);
    ASSERT_TRUE(window->UpdateAllFound());
    EXPECT_TRUE(Send(kEventChar, 0, 0, kKeyCodeEscape));
    EXPECT_EQ(TakeCalls(window), "");
}

TEST_F(HOSearchTest, FindsFlyToTheirEntryAndEachColumnCrossesOutOncePer550Ms)
{
    ASSERT_NE(Open("timer_for_screen = 600000"), nullptr);
    TakeCalls(window);
    GVObject* cup = Find("cup_c");
    Click(cup);
    EXPECT_EQ(StateOf(cup), "found");
    EXPECT_EQ(GetCursorKind(), kCursorPositive);
    EXPECT_EQ(TakeCalls(window), "down cup_c;up cup_c");
    ASSERT_GE(FramesUntil([&] { return StateOf(cup) == "invisible"; }), 0);
    EXPECT_EQ(cup->GetWorld().delta_x, Slot(1)->GetWorld().delta_x) << "it landed on its entry";
    EXPECT_EQ(TextOf(Slot(1)), "cup_b") << "two of three left: the second name";
    EXPECT_TRUE(window->GetInFlight().empty());

    // Two groups of one column found together: crossed out one after the other, 35 ticks apart.
    Click(Find("key"));
    Click(Find("coin"));
    ASSERT_GE(FramesUntil([&] { return StateOf(Slot(0)) == "disappear"; }), 0);
    EXPECT_EQ(StateOf(Slot(1)), "move_up") << "the entries below move up";
    EXPECT_EQ(FramesUntil([&] { return StateOf(Slot(2)) == "disappear"; }), 35);
    EXPECT_EQ(TextOf(window->GetColumn(0).GetEntries()[0].text), "cup_b");
    EXPECT_FALSE(window->IsAllFound());

    Click(Find("cup_b"));
    ASSERT_GE(FramesUntil([&] { return StateOf(Find("cup_b")) == "invisible"; }), 0);
    EXPECT_EQ(TextOf(window->GetColumn(0).GetEntries()[0].text), "cup_a") << "then the first name";
    Click(Find("cup_a"));
    ASSERT_GE(FramesUntil([&] { return window->IsAllFound(); }), 0);
    EXPECT_FALSE(window->IsInputLocked()) << "well_done waits for the last cross-out";
    EXPECT_EQ(ProfileInt("ho_level_id"), 1);
    ASSERT_GE(FramesUntil([&] { return window->IsInputLocked(); }), 0);
    EXPECT_EQ(StateOf(Find("done_effects")), "well_done");
    EXPECT_EQ(Global(), "");
    ASSERT_GE(FramesUntil([&] { return !window->IsInputLocked(); }), 0);
    EXPECT_EQ(Global(), "SwapToModal('scripts/ho_mod/ho_mod_map.lua');");
}

TEST_F(HOSearchTest, FinishingRecordsTheTimeAndChoosesTheWayOut)
{
    struct TCase
    {
        int reached;
        bool completedBefore;
        int reachedAfter;
        const char* openPage;
        const char* way;
    };
    const TCase cases[] = {
        {0, false, 1, "1", "ho_mod/ho_mod_map"},
        {8, false, 9, "1", "ho_mod/ho_mod_map"},
        {9, false, 10, "1", "mainmenu"},
        {3, true, 3, "0", "ho_mod/ho_mod_map"},
    };
    Run("is_restart_btn_ho_mode_enabled = 1");
    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    auto* session = new GGameSession();
    session->Init();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.reached);
        SetProfileInt("ho_level_id", c.reached);
        SetProfileInt("isFOL_0", c.completedBefore ? 0 : 1);
        SetProfileInt("min_0", 0);
        SetProfileInt("sec_0", 9);
        SetProfileInt("ho_location_been_started_0", 0);
        GHOLocationTable::Reset();
        Run("gGlobal = {}");
        ASSERT_NE(Open("timer_for_screen = 600000"), nullptr);
        // 125 ticks: 2000 ms, the best time 0:02 against a stored 0:09.
        Tick(125);
        window->OnKeyDown(67, 0);
        EXPECT_TRUE(window->IsAllFound());
        EXPECT_TRUE(window->IsInputLocked());
        EXPECT_EQ(ProfileInt("ho_level_id"), c.reachedAfter);
        EXPECT_EQ(ProfileInt("sec_0"), 2);
        EXPECT_EQ(ProfileInt("isFOL_0"), 0);
        EXPECT_EQ(Eval("ho_OpenPageBook"), c.openPage);
        EXPECT_EQ(Eval("is_restart_btn_ho_mode_enabled"), "0");
        if (!c.completedBefore)
            EXPECT_EQ(Eval("ho_id_current_location"), "ho_mod_loc" + std::to_string(c.reachedAfter) + ".lua");
        ASSERT_GE(FramesUntil([&] { return !window->IsInputLocked(); }), 0);
        EXPECT_EQ(Global(), "SwapToModal('scripts/" + std::string(c.way) + ".lua');");
        CloseAll();
        EXPECT_TRUE(StoredProgress().empty()) << "a finished location saves nothing";
    }
}

TEST_F(HOSearchTest, TheCountdownShowsMinutesAndSecondsAndEndsInTheTimeIsUpDialog)
{
    ASSERT_NE(Open("timer_for_screen = 10000"), nullptr);
    auto digits = [&]
    {
        std::string shown;
        for (int digit = 1; digit <= 4; ++digit)
            shown += TextOf(Find(("timer_text_" + std::to_string(digit)).c_str()));
        return shown;
    };
    Tick();
    EXPECT_EQ(digits(), "0009");
    EXPECT_EQ(FramesUntil([&] { return digits() == "0008"; }), 62) << "once per second";
    CloseAll();
    // Each window here starts afresh.
    SetProfileInt("ho_location_been_started_0", 0);

    // 100 minutes or more leave the digits alone.
    ASSERT_NE(Open("timer_for_screen = 6001000"), nullptr);
    Tick(3);
    EXPECT_EQ(digits(), "");
    CloseAll();
    SetProfileInt("ho_location_been_started_0", 0);
    const std::vector<uint8_t> stored = StoredProgress();

    ASSERT_NE(Open("timer_for_screen = 160"), nullptr);
    Tick(9);
    EXPECT_EQ(Global(), "");
    Tick();
    EXPECT_EQ(Global(), "modal scripts/time_is_up.lua");
    EXPECT_TRUE(window->IsProgressDiscarded());
    EXPECT_EQ(window->GetElapsed(), 0) << "the countdown starts again";
    SetProfileInt("ho_location_been_started_0", 1);
    CloseAll();
    EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 0) << "discarded progress: the mark goes";
    EXPECT_EQ(StoredProgress(), stored) << "and nothing is written";
}

TEST_F(HOSearchTest, DeveloperKeysWorkByKeyCodeInCheatModeOnly)
{
    ASSERT_NE(Open(), nullptr);
    window->OnKeyDown(67, 0);
    EXPECT_FALSE(window->IsAllFound()) << "cheat mode is off";
    CloseAll();

    WriteAsset("settings.xml", "<settings><cheatmode>1</cheatmode></settings>");
    auto* session = new GGameSession();
    session->Init();
    ASSERT_NE(Open(), nullptr);
    // A spent firefly comes back with H; the hint count is not written again.
    GHintFireflyHO* firefly = window->GetFirefly(0);
    GVObject::SetWorldPosition(firefly->GetRootVisual(), 170.0f, 120.0f);
    window->OnMouseDown(TPoint{170, 120});
    EXPECT_EQ(TextOf(Find("count_hints")), "4 of 5");
    EXPECT_TRUE(window->OnKeyDown(72, 0));
    EXPECT_EQ(window->CountAvailableHints(), 5);
    EXPECT_NE(window->GetFirefly(0), firefly);
    EXPECT_EQ(TextOf(Find("count_hints")), "4 of 5");
    // Only the key code of C finishes; the code of "c" does nothing.
    EXPECT_TRUE(window->OnKeyDown(99, 0));
    EXPECT_FALSE(window->IsAllFound());
    EXPECT_TRUE(window->OnKeyDown(67, 0));
    EXPECT_TRUE(window->IsAllFound());
    for (const auto& group : window->GetChosenGroups())
        for (GVObject* object : group)
            EXPECT_EQ(StateOf(object), "invisible");
    EXPECT_EQ(StateOf(Find("done_effects")), "well_done");
}

TEST_F(HOSearchTest, ScriptsCannotBreakTheWindowWithBadIdsOrRepeatedFinds)
{
    ASSERT_NE(Open(), nullptr);
    TakeCalls(window);
    TScript& lua = window->GetScript();
    lua.DoLuaString("HideObject(0) HideObject(987654) FoundObject(-3) FlyObject(0, 'invisible') SetZ(0, 1)");
    EXPECT_TRUE(window->GetHiddenList().empty());
    EXPECT_TRUE(window->GetInFlight().empty());
    // A find confirmed twice flies once and is crossed out once.
    lua.DoLuaString("local key = GetObject('key') FoundObject(key) FoundObject(key)");
    EXPECT_EQ(window->GetInFlight().size(), 1u);
    ASSERT_GE(FramesUntil([&] { return StateOf(Slot(0)) == "disappear"; }), 0);
    Tick(100);
    EXPECT_EQ(TextOf(window->GetColumn(0).GetEntries()[0].text), "cup_c");
    EXPECT_EQ(TextOf(window->GetColumn(0).GetEntries()[1].text), "coin");
    // "SetSave" acts on the running window only.
    Run("SetSave(true)");
    EXPECT_TRUE(window->IsProgressDiscarded());
    Run("SetSave(false)");
    CloseAll();
    Run("SetSave(true)");
    EXPECT_EQ(GLogicalMediator::Instance().GetHOWindow(), nullptr);
}

TEST_F(HOSearchTest, GroupCountsTheLocationCannotMeetNeverHang)
{
    // More groups asked than there are: all six, each once.
    draws = {5, 5, 4, 3, 2, 1, 0};
    window = OpenSearch("count_need_hidden = 20");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetChosenGroups().size(), 6u);
    EXPECT_TRUE(Logged("20 groups to find, but the location has 6"));
    EXPECT_EQ(TextOf(Slot(3)), "coin");
    EXPECT_EQ(TextOf(Slot(4)), "key") << "groups spill into the next column";
    CloseAll();

    // A group that names nothing is left out of the choice; no groups at all finish at once.
    WriteAsset("scripts/ho_test.lua", std::string(R"(
        function OnInit() end function OnMouseDown() return false end function OnMouseUp() end
        function OnMouseIn() end function OnMouseOut() end
        ho_list1 = { object_1 = { "nothing" }, object_2 = { "key" } })"));
    draws = {0, 1};
    window = OpenSearch("count_need_hidden = 2");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetGroups().size(), 2u);
    ASSERT_EQ(window->GetChosenGroups().size(), 1u);
    EXPECT_TRUE(Logged("group 1 names no object"));
    CloseAll();

    WriteAsset("scripts/ho_test.lua", "function OnInit() end ho_list1 = {}");
    window = OpenSearch();
    ASSERT_NE(window, nullptr);
    Tick();
    EXPECT_TRUE(window->IsAllFound());
}

TEST_F(HOSearchTest, TheHintTextCountdownEndsWithoutAControlWindow)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(GLogicalMediator::Instance().GetControlWindow(), nullptr);
    GHintTextPanel* hints = window->GetHintTextPanel();
    ASSERT_NE(hints, nullptr);
    hints->SetGoalFollows(true);
    hints->ShowText("");
    ASSERT_TRUE(hints->IsCountdownRunning());
    ASSERT_GE(FramesUntil([&] { return !hints->IsCountdownRunning(); }, 1000), 0);
    EXPECT_FALSE(hints->GoalFollows());
}

} // namespace
} // namespace KV50::Test
