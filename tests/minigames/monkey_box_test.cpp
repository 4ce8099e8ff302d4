// The monkey-box screen on the test bed: its load (hidden boxes until the start, lamps, segments, the
// debug drawing attached), the boxes placed solved coming to rest on the pans with the balance as the
// sum of the sides and the win, no win while a box hangs on the joint, dragging and hovering through the
// pointer, the lamp row, the red lamp and the segments (and the run-wide last balance), saving and
// restoring the poses (damaged ones start the puzzle again), and descriptions the screen refuses.

#include "game/minigames/debug_phys_draw_effect.h"
#include "game/minigames/monkey_box.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_monkey_box_scr";
constexpr int kSettleFrames = 1500;

class MonkeyBoxTest : public TMinigameTestBed
{
protected:
    MonkeyBoxTest() { GMinigameMonkeyBox::ResetRunWideValues(); }

    GMinigameMonkeyBox* Open(const std::map<std::string, std::string>& overrides = {}, bool start = true)
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameMonkeyBox*>(OpenPuzzle(kScreen));
        if (puzzle && start) puzzle->OnMessage(1000);
        return puzzle;
    }
    MonkeyBoxPhys& Physics() const { return *puzzle->GetPhysics(); }
    GVObject* Visual(const std::string& name) const
    {
        return GVObject::FindChild(puzzle->GetRootVisual(), name.c_str());
    }
    std::string State(const std::string& name) const
    {
        const GVStateData* state = Visual(name)->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "";
    }
    // The box's centre in screen pixels.
    TPoint At(int box) const
    {
        const TVec2 centre = Physics().GetItems()[size_t(box)].body->GetPosition();
        return TPoint{int(std::lround(centre.x * 128.0f)), int(std::lround(centre.y * 128.0f))};
    }
    bool AllAsleep() const
    {
        for (const MonkeyBoxItem& item : Physics().GetItems())
            if (!item.body->IsSleeping()) return false;
        return true;
    }
    // Frames until the test holds; false after `limit`.
    bool TickUntil(const std::function<bool()>& done, int limit = kSettleFrames)
    {
        for (int i = 0; i < limit && !done(); ++i)
            Tick();
        return done();
    }
    // The box stands still at x (metres) above the pans, and the next display sees it there.
    void StandStill(int box, float x)
    {
        GPhysBody* body = Physics().GetItems()[size_t(box)].body;
        body->SetXForm(TVec2(x, 3.0f), 0.0f);
        body->SetLinearVelocity(TVec2(0.0f, 0.0f));
        body->SetAngularVelocity(0.0f);
    }
    // Every box still: `left` of them on the left pan and `right` on the right, the rest on the shelf.
    void Arrange(const std::vector<int>& left, const std::vector<int>& right)
    {
        for (int box = 0; box < 6; ++box)
            StandStill(box, 2.5f);
        for (int box : left)
            StandStill(box, 4.5f);
        for (int box : right)
            StandStill(box, 6.5f);
    }
    // The segments that are open, 1-based.
    std::vector<int> OpenSegments() const
    {
        std::vector<int> open;
        for (int i = 1; i <= 12; ++i)
            if (State("rt" + std::to_string(i)) == "open") open.push_back(i);
        return open;
    }

    GMinigameMonkeyBox* puzzle = nullptr;
};

TEST_F(MonkeyBoxTest, TheLoadFindsTheBoxesLampsAndSegmentsAndHidesFourBoxesUntilTheStart)
{
    ASSERT_NE(Open({}, false), nullptr);
    EXPECT_EQ(puzzle->GetLamps().size(), 7u);
    EXPECT_EQ(puzzle->GetSegments().size(), 12u);
    EXPECT_EQ(puzzle->GetWinWeight(), 5);
    const int weights[6] = {1, 2, 3, 4, 2, 5};
    for (int box = 0; box < 6; ++box)
    {
        EXPECT_EQ(Visual("box" + std::to_string(box))->GetWorld().visible, box >= 4) << box;
        EXPECT_EQ(Physics().GetItems()[size_t(box)].weight, weights[box]);
        EXPECT_EQ(Physics().GetItems()[size_t(box)].side, box % 2 == 1);
    }
    auto* debug = dynamic_cast<GDebugPhysDrawEffect*>(Visual("debug_draw")->GetEffects().FindEffect("debug"));
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->GetPhysics(), &Physics());

    // The world runs before the start: the boxes settle on the shelf, where the visuals follow.
    ASSERT_TRUE(TickUntil([&] { return AllAsleep(); }));
    const TPoint at = At(0);
    EXPECT_NEAR(Visual("box0")->GetWorld().delta_x, float(at.x), 1.0f);
    EXPECT_NEAR(Visual("box0")->GetWorld().delta_y, float(at.y), 1.0f);
    // Nothing is played yet: a press takes no box.
    puzzle->OnMouseDown(at);
    EXPECT_EQ(Physics().GetMouseJoint(), nullptr);

    puzzle->OnMessage(1000);
    for (int box = 0; box < 6; ++box)
        EXPECT_TRUE(Visual("box" + std::to_string(box))->GetWorld().visible) << box;
}

TEST_F(MonkeyBoxTest, SkippedBoxesComeToRestOnThePansAndTheBalanceWins)
{
    ASSERT_NE(Open(), nullptr);
    puzzle->DoSkip();
    // Still boxes count as resting, so the win comes while they settle; they land on their pans.
    ASSERT_TRUE(TickUntil([&] { return puzzle->IsComplete(); }));
    ASSERT_TRUE(TickUntil([&] { return AllAsleep(); }));
    for (int box = 0; box < 6; ++box)
        EXPECT_TRUE(Physics().IsOnPan(box, box % 2 == 1)) << box;
    EXPECT_TRUE(puzzle->AllOnPans());
    EXPECT_EQ(puzzle->GetBalance(), (2 + 4 + 5) - (1 + 3 + 2));
    EXPECT_EQ(State("lamp_green"), "on");
    EXPECT_EQ(ActionLog(), "monkey solved;");
    EXPECT_EQ(host.cursor, 0);
}

TEST_F(MonkeyBoxTest, EveryBoxOnAPanWithAnotherBalanceDoesNotWin)
{
    const std::string heavier =
        R"(minigame_monkey_box_scr = { class = "GMinigameMonkeyBox", win_weight = 4,
             box_weights = { box0 = 1, box1 = 2, box2 = 3, box3 = 4, box4 = 2, box5 = 5 } },)";
    ASSERT_NE(Open({{kScreen, heavier}}), nullptr);
    puzzle->DoSkip();
    ASSERT_TRUE(TickUntil([&] { return puzzle->AllOnPans() && AllAsleep(); }));
    Tick(30);
    EXPECT_EQ(puzzle->GetBalance(), 5);
    EXPECT_FALSE(puzzle->IsComplete());
    EXPECT_NE(State("lamp_green"), "on");
}

TEST_F(MonkeyBoxTest, NoWinWhileABoxHangsOnTheJoint)
{
    ASSERT_NE(Open(), nullptr);
    puzzle->DoSkip();
    // Box 3 is taken before it falls onto its pan and held above it.
    const TPoint held = At(3);
    EXPECT_TRUE(puzzle->OnMouseDown(held));
    ASSERT_NE(Physics().GetMouseJoint(), nullptr);
    EXPECT_EQ(puzzle->GetGrabbed(), Visual("box3"));
    EXPECT_EQ(host.cursor, 5);
    Tick(600);
    EXPECT_FALSE(puzzle->IsComplete());
    EXPECT_FALSE(puzzle->AllOnPans());
    EXPECT_FALSE(Physics().IsOnPan(3, true));

    puzzle->OnMouseUp(held);
    EXPECT_EQ(Physics().GetMouseJoint(), nullptr);
    EXPECT_EQ(puzzle->GetGrabbed(), nullptr);
    EXPECT_EQ(host.cursor, 0);
    EXPECT_TRUE(TickUntil([&] { return puzzle->IsComplete(); }));
}

TEST_F(MonkeyBoxTest, ABoxDraggedOntoAPanRestsThereAndThePointerShowsTheHandOverBoxes)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(TickUntil([&] { return AllAsleep(); }));
    EXPECT_EQ(Physics().CountInStartArea(), 6);

    // Hovering a box shows the hand; leaving it, the normal cursor.
    puzzle->OnMouseMove(At(3));
    EXPECT_EQ(host.cursor, 7);
    EXPECT_EQ(puzzle->GetHovered(), Visual("box3"));
    puzzle->OnMouseMove(TPoint{150, 200});
    EXPECT_EQ(host.cursor, 0);
    EXPECT_EQ(puzzle->GetHovered(), nullptr);
    // A press on empty space takes nothing.
    puzzle->OnMouseDown(TPoint{150, 200});
    EXPECT_EQ(Physics().GetMouseJoint(), nullptr);
    EXPECT_EQ(puzzle->GetGrabbed(), nullptr);
    puzzle->OnMouseUp(TPoint{150, 200});

    // The top box of the right stack, carried in small steps up and over onto the left pan.
    TPoint pointer = At(3);
    puzzle->OnMouseDown(pointer);
    ASSERT_NE(Physics().GetMouseJoint(), nullptr);
    const TPoint goal{580, 300};
    while (pointer.x != goal.x || pointer.y != goal.y)
    {
        if (pointer.y > goal.y)
            pointer.y = std::max(goal.y, pointer.y - 6);
        else
            pointer.x = std::min(goal.x, pointer.x + 6);
        puzzle->OnMouseMove(pointer);
        Tick();
        ASSERT_NE(Physics().GetMouseJoint(), nullptr) << pointer.x << "," << pointer.y;
    }
    Tick(60);
    puzzle->OnMouseUp(pointer);
    ASSERT_TRUE(
        TickUntil([&] { return Physics().IsResting(3) && Physics().GetItems()[3].body->IsSleeping(); }));
    EXPECT_TRUE(Physics().IsOnPan(3, true)) << At(3).x;
    Tick();
    EXPECT_EQ(puzzle->GetBalance(), 4);
    EXPECT_EQ(OpenSegments(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(State("lamp1_0"), "normal");
    EXPECT_EQ(State("lamp1_5"), "normal");
    EXPECT_EQ(State("lamp1_6"), "off");
}

TEST_F(MonkeyBoxTest, TheReadOutShowsPositiveAndNegativeUnitsAndTheRedLampBeyondItsRange)
{
    ASSERT_NE(Open(), nullptr);
    struct Case
    {
        std::vector<int> left;
        std::vector<int> right;
        int balance;
        std::vector<int> open;
        const char* red;
    };
    // Weights 1, 2, 3, 4, 2, 5 (box0 .. box5).
    const Case cases[] = {
        {{5, 3}, {}, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "off"},
        {{5, 3, 0}, {}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "on"},
        {{1}, {}, 2, {1, 2}, "off"},
        {{}, {2}, -3, {10, 11, 12}, "off"},
        {{}, {3}, -4, {10, 11, 12}, "on"},
        {{}, {0}, -1, {10}, "off"},
        // Box0 left, box1 right: -1 again, which was displayed already.
        {{0}, {1}, -1, {10}, "off"},
    };
    for (const Case& c : cases)
    {
        Arrange(c.left, c.right);
        puzzle->UpdateDisplay();
        EXPECT_EQ(puzzle->GetBalance(), c.balance);
        if (c.balance == GMinigameMonkeyBox::GetLastDisplayedBalance())
        {
            EXPECT_EQ(OpenSegments(), c.open) << c.balance;
            EXPECT_EQ(State("lamp_red"), c.red) << c.balance;
        }
    }
    // Back to -1 from -1: nothing refreshed, even after the segments were changed by hand.
    GVObject::SetState(Visual("rt10"), "close", -1);
    puzzle->UpdateDisplay();
    EXPECT_EQ(OpenSegments(), std::vector<int>{});

    // The red lamp turned the green one off.
    Arrange({5, 3, 0}, {});
    puzzle->UpdateDisplay();
    EXPECT_EQ(State("lamp_green"), "off");
}

TEST_F(MonkeyBoxTest, TheLampRowCountsTheBoxesRestingOnTheShelf)
{
    ASSERT_NE(Open(), nullptr);
    struct Case
    {
        std::vector<int> onPans;
        std::vector<std::string> lamps;
    };
    const Case cases[] = {
        {{}, {"normal", "normal", "normal", "normal", "normal", "normal", "normal"}},
        {{0, 1, 2, 3}, {"normal", "normal", "normal", "off", "off", "off", "off"}},
        {{0, 1, 2, 3, 4, 5}, {"on", "off", "off", "off", "off", "off", "off"}},
    };
    for (const Case& c : cases)
    {
        Arrange(c.onPans, {});
        puzzle->UpdateDisplay();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(State("lamp1_" + std::to_string(i)), c.lamps[size_t(i)]) << c.onPans.size() << " " << i;
    }
    // A held box is not on the shelf either.
    Arrange({0, 1, 2, 3, 4}, {});
    puzzle->OnMouseDown(At(5));
    ASSERT_NE(Physics().GetMouseJoint(), nullptr);
    puzzle->UpdateDisplay();
    EXPECT_EQ(State("lamp1_0"), "on");
    EXPECT_FALSE(puzzle->AllOnPans());
}

TEST_F(MonkeyBoxTest, TheLastDisplayedBalanceIsSharedByEveryPuzzleOfTheRun)
{
    ASSERT_NE(Open(), nullptr);
    Arrange({1}, {});
    puzzle->UpdateDisplay();
    EXPECT_EQ(GMinigameMonkeyBox::GetLastDisplayedBalance(), 2);
    EXPECT_EQ(OpenSegments(), (std::vector<int>{1, 2}));

    // A new level's puzzle whose first balance is the stale 2 refreshes nothing.
    ASSERT_NE(Open(), nullptr);
    Arrange({1}, {});
    puzzle->UpdateDisplay();
    EXPECT_EQ(OpenSegments(), std::vector<int>{});
    // Started afresh, the same balance shows.
    GMinigameMonkeyBox::ResetRunWideValues();
    Arrange({}, {});
    puzzle->UpdateDisplay();
    Arrange({1}, {});
    puzzle->UpdateDisplay();
    EXPECT_EQ(OpenSegments(), (std::vector<int>{1, 2}));
}

TEST_F(MonkeyBoxTest, AHintDropsTheFirstMisplacedBoxOntoItsPanAndResetPutsThemBack)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_NEAR(float(At(0).x), 795.0f, 1.0f);
    EXPECT_NEAR(float(At(0).y), 384.0f - 76.0f, 1.0f);
    ASSERT_TRUE(TickUntil([&] { return Physics().IsWellPlaced(0) && AllAsleep(); }));
    ASSERT_TRUE(SendFirefly(puzzle));
    ASSERT_TRUE(TickUntil([&] { return Physics().IsWellPlaced(1) && AllAsleep(); }));
    EXPECT_TRUE(Physics().IsWellPlaced(0));

    puzzle->Reset();
    EXPECT_EQ(At(0).x, 330);
    EXPECT_EQ(At(1).y, 384 + 129);
}

// The world steps only with the close-up in front: closed while a hint's box falls, while a skip's boxes
// settle, or with a box in hand, the close-up lets them land at once, so that opened again, or restored
// from a game saved meanwhile, it shows them where they came to rest.
TEST_F(MonkeyBoxTest, ClosedWhileBoxesFallOrOneIsHeldItShowsThemLandedAgainAndInItsSave)
{
    enum TMoment
    {
        kHintFalling,
        kSkipSettling,
        kBoxInHand,
    };
    for (const TMoment moment : {kHintFalling, kSkipSettling, kBoxInHand})
    {
        SCOPED_TRACE(moment);
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(TickUntil([&] { return AllAsleep(); }));
        if (moment == kHintFalling) ASSERT_TRUE(SendFirefly(puzzle));
        if (moment == kSkipSettling)
        {
            puzzle->DoSkip();
            ASSERT_TRUE(TickUntil([&] { return puzzle->IsComplete(); }));
        }
        if (moment == kBoxInHand)
        {
            const TPoint at = At(4);
            puzzle->OnMouseDown(at);
            puzzle->OnMouseMove(TPoint{at.x + 200, at.y - 150});
            Tick(3);
            ASSERT_NE(puzzle->GetGrabbed(), nullptr);
        }
        ASSERT_FALSE(AllAsleep());
        level->CloseScreen(puzzle);
        if (moment == kSkipSettling)
        {
            // The skipped puzzle stays shown solved for its moment; the close asked meanwhile comes at
            // its end, boxes still moving or not.
            EXPECT_EQ(level->GetCurrentScreen(), puzzle);
            ASSERT_TRUE(TickUntil([&] { return level->GetCurrentScreen() != puzzle; }));
        }
        EXPECT_TRUE(AllAsleep());
        EXPECT_EQ(Physics().GetMouseJoint(), nullptr);
        EXPECT_EQ(puzzle->GetGrabbed(), nullptr);
        std::vector<TPoint> landed;
        for (int box = 0; box < 6; ++box)
        {
            landed.push_back(At(box));
            EXPECT_NEAR(Visual("box" + std::to_string(box))->GetWorld().delta_y, float(landed.back().y),
                        1.0f);
            if (moment == kSkipSettling) EXPECT_TRUE(Physics().IsWellPlaced(box)) << box;
        }

        const std::string saved = SaveText();
        OpenPuzzle(kScreen);
        for (int box = 0; box < 6; ++box)
            EXPECT_EQ(At(box).y, landed[size_t(box)].y) << box;
        RestoreOnFreshLevel(saved);
        puzzle = static_cast<GMinigameMonkeyBox*>(Puzzle(kScreen));
        for (int box = 0; box < 6; ++box)
        {
            EXPECT_NEAR(At(box).x, landed[size_t(box)].x, 1) << box;
            EXPECT_NEAR(At(box).y, landed[size_t(box)].y, 1) << box;
        }
    }
}

TEST_F(MonkeyBoxTest, ThePosesRoundTripThroughTheSaveAndADamagedSaveStartsAgain)
{
    ASSERT_NE(Open(), nullptr);
    puzzle->DoSkip();
    ASSERT_TRUE(TickUntil([&] { return AllAsleep(); }));
    std::vector<TPoint> placed;
    for (int box = 0; box < 6; ++box)
        placed.push_back(At(box));

    RestoreOnFreshLevel(SaveText());
    puzzle = static_cast<GMinigameMonkeyBox*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    for (int box = 0; box < 6; ++box)
    {
        EXPECT_NEAR(At(box).x, placed[size_t(box)].x, 1) << box;
        EXPECT_NEAR(At(box).y, placed[size_t(box)].y, 1) << box;
        EXPECT_TRUE(Visual("box" + std::to_string(box))->GetWorld().visible) << box;
    }

    // A pose that is no number: logged, and the boxes go back to the shelf.
    log.Clear();
    TiXmlElement element(kScreen);
    element.SetAttribute("minigame_start", 1);
    element.SetAttribute("minigame_complete", 0);
    TiXmlElement boxes("boxes");
    TiXmlElement box("box");
    box.SetAttribute("pos_x", "east");
    boxes.InsertEndChild(box);
    element.InsertEndChild(boxes);
    EXPECT_TRUE(puzzle->LoadState(&element));
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || (line.find("the saved boxes are damaged") != std::string::npos &&
                            line.find(kScreen) != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(At(0).x, 330);
    EXPECT_FALSE(puzzle->IsComplete());

    // Complete, the boxes go onto their pans instead.
    element.SetAttribute("minigame_complete", 1);
    EXPECT_TRUE(puzzle->LoadState(&element));
    EXPECT_EQ(At(0).x, 795);
}

TEST_F(MonkeyBoxTest, DescriptionsWithoutTheBoxesLampsOrSegmentsFailTheScreen)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* logged;
    };
    const Case cases[] = {
        {"name=\"box5\"", "name=\"box_5\"", "\"box5\" is missing"},
        {"name=\"lamp1_0\"", "name=\"lamp0\"", "\"lamp1_0\" is missing"},
        {"name=\"lamp_red\"", "name=\"red\"", "\"lamp_red\" is missing"},
        {"name=\"lamp_green\"", "name=\"green\"", "\"lamp_green\" is missing"},
        {"name=\"rt3\"", "name=\"rt_3\"", "\"rt3\" is missing"},
    };
    for (const Case& c : cases)
        ExpectScreenRefused(kScreen, {{"monkey_box.xml", ReplacedVisual(kScreen, c.from, c.to)}}, c.logged);
}

} // namespace
} // namespace KV50::Test
