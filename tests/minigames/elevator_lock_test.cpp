/*
 * Tests the elevator lock minigame: four arms of balls and a central slot that turns to face an
 * arm, takes that arm's front ball and puts it back. The fixture opens the screen on the minigame
 * test bed, sets any layout by building a save element for `LoadState`, and reads the arms back
 * from the piece system front first. Most tests follow the same order: they start the lock,
 * restore a layout, click or send a firefly, run frames until the lock is idle, then check arms,
 * visuals, sounds, logs or save text. Hint tests compare what the lock plays with a fresh
 * `GLockSearch` run over the same arms.
 */
#include "core/str_format.h"
#include "game/minigames/elevator_lock.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>

namespace KV50::Test
{
namespace
{

// Used three ways: as the screen to open, as the name of the save element `Restore` builds, and as
// the key of description overrides.
constexpr const char* kScreen = "minigame_lock_scr";
// With `hint_action_count = 2`, one firefly plays two whole searched moves. The action writes
// "lock solved" to the log that `ActionLog()` returns.
constexpr const char* kTwoMoves = R"(minigame_lock_scr = { class = "GMinigameRubik", action_type = 102,
    hint_action_count = 2, action = function() Log("lock solved") end },)";

// Ball ids by arm, front first; ball id i is of colour i / 4.
using TArms = std::vector<std::vector<int32_t>>;

// The goal layout: arm a holds ids 4a to 4a+3, so each arm holds only its own colour.
const TArms kSorted = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
// Two moves from sorted: arm 0's front ball went to arm 1, arm 2's to arm 3.
const TArms kTwoOff = {{1, 2, 3}, {0, 4, 5, 6, 7}, {9, 10, 11}, {8, 12, 13, 14, 15}};

class ElevatorLockTest : public TMinigameTestBed
{
protected:
    // The seed is set before `OpenPuzzle` because the first show shuffles the arms (see the first
    // test). Seeding first makes the shuffled layout repeat from run to run.
    GMinigameRubik* Open(const std::map<std::string, std::string>& overrides = {}, uint32_t seed = 400211)
    {
        StartPuzzleLevel(overrides);
        SeedRandom(seed);
        puzzle = static_cast<GMinigameRubik*>(OpenPuzzle(kScreen));
        return puzzle;
    }
    // The tests below treat message 1000 as the start. Before it `IsStarted()` is false and lost
    // balls stay hidden; after it they appear and no shuffle takes place.
    GMinigameRubik* OpenStarted(const std::map<std::string, std::string>& overrides = {})
    {
        Open(overrides);
        puzzle->OnMessage(1000);
        return puzzle;
    }

    // One inner vector per container, in container order, holding only ball ids. A ball in the
    // slot is in none of them.
    TArms Arms() const
    {
        TArms arms;
        for (const auto& container : puzzle->GetSystem().containers)
        {
            arms.emplace_back();
            for (const GPieceEntry& entry : container)
                arms.back().push_back(entry.id);
        }
        return arms;
    }
    // The lock restored as a save would hold it: each ball on its place, the slot at the angle and
    // holding the ball `held` (-1: empty).
    void Restore(const TArms& arms, int32_t angle = 0, int32_t held = -1)
    {
        // `minigame_start` is set so that the load treats the lock as already started. A later
        // show therefore keeps the restored arms and does not shuffle them.
        TiXmlElement element(kScreen);
        element.SetAttribute("minigame_start", 1);
        TiXmlElement system("piece_system");
        // Any ball not placed on an arm keeps the slot-local spot (0, -52) with rotation 0. That
        // is where `ExpectVisualsMatchArms` expects a held ball.
        std::vector<TVec2> positions(16, TVec2(0.0f, -52.0f));
        std::vector<int32_t> rotations(16, 0);
        for (size_t arm = 0; arm < arms.size(); ++arm)
        {
            TiXmlElement container(("container_" + std::to_string(arm)).c_str());
            for (size_t place = 0; place < arms[arm].size(); ++place)
            {
                const int32_t id = arms[arm][place];
                TiXmlElement info("object_info");
                info.SetAttribute("id", id);
                // The saved type is the colour plus one. For example, id 13 is colour 3 and is
                // saved as type 4.
                info.SetAttribute("type", id / 4 + 1);
                container.InsertEndChild(info);
                // Each ball's saved rotation is its arm times 90, so a ball on arm 3 is saved at
                // 270.
                positions[size_t(id)] = LockArmPlace(int(arm), int(place));
                rotations[size_t(id)] = int32_t(arm) * 90;
            }
            system.InsertEndChild(container);
        }
        element.InsertEndChild(system);
        // Every one of the sixteen ids gets a `ball` element, the held ball included.
        for (int32_t id = 0; id < 16; ++id)
        {
            TiXmlElement ball("ball");
            ball.SetAttribute("id", id);
            ball.SetAttribute("position", (std::to_string(positions[size_t(id)].x) + "," +
                                           std::to_string(positions[size_t(id)].y))
                                              .c_str());
            ball.SetAttribute("ball_slot_rotate", rotations[size_t(id)]);
            element.InsertEndChild(ball);
        }
        TiXmlElement slot("slot");
        // The `taken_object` element below is written only when a ball is held, and it carries the
        // same type rule as the arms.
        slot.SetAttribute("empty", held < 0 ? 1 : 0);
        slot.SetAttribute("rotate", angle);
        element.InsertEndChild(slot);
        if (held >= 0)
        {
            TiXmlElement taken("taken_object");
            taken.SetAttribute("id", held);
            taken.SetAttribute("type", held / 4 + 1);
            element.InsertEndChild(taken);
        }
        // This checks that `LoadState` reports success. The rule-breaking saves in a later test
        // also pass through here, so those saves must load, log a message and reset the lock
        // rather than fail the load.
        EXPECT_TRUE(puzzle->LoadState(&element));
    }
    // Every ball's visual stands where the arms say, showing its arm; a held ball sits in the slot.
    void ExpectVisualsMatchArms()
    {
        const auto& containers = puzzle->GetSystem().containers;
        for (size_t arm = 0; arm < containers.size(); ++arm)
            for (size_t place = 0; place < containers[arm].size(); ++place)
            {
                // An `ASSERT` here leaves only this helper. The calling test goes on, with the
                // failure recorded.
                const GLockPiece* ball = puzzle->FindBall(containers[arm][place].id);
                ASSERT_NE(ball, nullptr);
                SCOPED_TRACE("ball " + std::to_string(ball->id));
                const TVec2 at = LockArmPlace(int(arm), int(place));
                // Balls on the arms hang from the root visual at their arm place. Their slot
                // rotation is the arm times 90, and each must be idle, so the check only holds
                // once every slide has ended.
                EXPECT_EQ(ball->visual->GetParent(), puzzle->GetRootVisual());
                EXPECT_NEAR(ball->visual->GetLocal().delta_x, at.x, 0.01f);
                EXPECT_NEAR(ball->visual->GetLocal().delta_y, at.y, 0.01f);
                EXPECT_NEAR(ball->GetBallSlotRotation(), float(arm) * 90.0f, 0.01f);
                EXPECT_TRUE(ball->idle);
            }
        // When the slot is empty there is no held ball to check.
        if (puzzle->GetSlot()->empty) return;
        const GLockPiece* held = puzzle->GetHeldBall();
        ASSERT_NE(held, nullptr);
        // The held ball is reparented to the slot visual at the fixed local spot and unrotated, so
        // it turns with the slot.
        EXPECT_EQ(held->visual->GetParent(), puzzle->GetSlot()->visual);
        EXPECT_NEAR(held->visual->GetLocal().delta_x, 0.0f, 0.01f);
        EXPECT_NEAR(held->visual->GetLocal().delta_y, -52.0f, 0.01f);
        EXPECT_NEAR(held->GetBallSlotRotation(), 0.0f, 0.01f);
    }
    void ClickSlot()
    {
        // The point is the slot centre `kLockSlot` offset by (300, 100). The pointer test uses the
        // same point to find the slot.
        const int x = 300 + int(kLockSlot.x);
        const int y = 100 + int(kLockSlot.y);
        Press(x, y);
        Release(x, y);
    }
    // A click on the puzzle beside the slot and the balls turns the slot clockwise.
    void ClickBeside()
    {
        Press(320, 120);
        Release(320, 120);
    }
    // Runs a new search from a copy of the current piece system to the puzzle's goal. The tests
    // can then check that a hint plays exactly these moves. The path is empty when the search
    // finds nothing.
    std::vector<GLockMove> SearchedPath() const
    {
        GLockSearch search;
        GLockSearchState start;
        start.system = puzzle->GetSystem();
        search.Start(puzzle->GetGoal(), start);
        search.Run();
        std::vector<GLockMove> path;
        search.BuildPath(path);
        return path;
    }
    // A move takes the source arm's front ball and makes it the destination's front. For example,
    // the move from arm 0 to arm 1 applied to `kSorted` gives {{1,2,3},{0,4,5,6,7},...}, which is
    // the first half of `kTwoOff`.
    static TArms Apply(TArms arms, const GLockMove& move)
    {
        auto& from = arms[size_t(move.source)];
        auto& to = arms[size_t(move.destination)];
        to.insert(to.begin(), from.front());
        from.erase(from.begin());
        return arms;
    }
    // Counts how many times the named sound appears in the sounds the host has recorded, in any
    // order.
    long Count(const std::string& sound) const
    {
        return std::count(host.sounds.begin(), host.sounds.end(), sound);
    }

    GMinigameRubik* puzzle = nullptr;
};

// Each arm keeps four balls and its deepest ball after the shuffle. Closing the screen and showing
// it again keeps the shuffled layout.
TEST_F(ElevatorLockTest, TheFirstShowShufflesTheArmsWithTheirVisualsAndKeepsTheDeepestBalls)
{
    Open();
    EXPECT_FALSE(puzzle->IsStarted());
    EXPECT_NE(Arms(), kSorted);
    for (size_t arm = 0; arm < 4; ++arm)
    {
        EXPECT_EQ(Arms()[arm].size(), 4u);
        EXPECT_EQ(Arms()[arm].back(), kSorted[arm].back()) << "the deepest ball never moves";
    }
    ExpectVisualsMatchArms();
    const TArms shuffled = Arms();
    level->CloseScreen(puzzle);
    OpenPuzzle(kScreen);
    EXPECT_EQ(Arms(), shuffled) << "only the first show shuffles";

    // Started before it was ever shown, the lock keeps its sorted layout.
    StartPuzzleLevel();
    // `Puzzle` takes the screen without showing it. Starting the lock first means the show that
    // follows finds a started lock and leaves it sorted.
    puzzle = static_cast<GMinigameRubik*>(Puzzle(kScreen));
    puzzle->OnMessage(1000);
    OpenPuzzle(kScreen);
    EXPECT_EQ(Arms(), kSorted);
}

TEST_F(ElevatorLockTest, LostBallsStayHiddenUntilTheStart)
{
    // The names map to ids as colour times four plus number minus one: green_4 is id 7 and
    // purple_2 is id 13. The unknown name is passed over without failing the screen.
    Open({{kScreen, R"(minigame_lock_scr = { class = "GMinigameRubik", shuffle_deep = 0,
                         lost_balls = { "lock_piece_green_4", "no_such_ball", "lock_piece_purple_2" } },)"}});
    EXPECT_EQ(Arms(), kSorted) << "shuffle_deep 0";
    const GVObject* green = puzzle->FindBall(7)->visual;
    const GVObject* purple = puzzle->FindBall(13)->visual;
    EXPECT_FALSE(green->GetWorld().visible);
    EXPECT_FALSE(purple->GetWorld().visible);
    EXPECT_TRUE(puzzle->FindBall(6)->visual->GetWorld().visible);
    puzzle->OnMessage(1000);
    EXPECT_TRUE(green->GetWorld().visible);
    EXPECT_TRUE(purple->GetWorld().visible);
    // Lost balls enter with the "appear" state at the start.
    EXPECT_EQ(std::string(green->GetStates().GetCurrentState()->GetName().CStr()), "appear");
    EXPECT_EQ(Arms(), kSorted) << "the start does not shuffle";
}

TEST_F(ElevatorLockTest, AutomaticTurnsTakeTheShorterWayAndHalfATurnClockwise)
{
    // Clockwise here means the angle rises modulo 360. A quarter turn goes the short way, and
    // every half turn (0 to 180, 180 to 0, 90 to 270, 270 to 90) counts as clockwise.
    const struct
    {
        int32_t from;
        int32_t to;
        bool clockwise;
    } cases[] = {
        {270, 90, true}, {0, 270, false}, {0, 180, true},    {90, 0, false},
        {180, 0, true},  {90, 270, true}, {270, 180, false}, {180, 90, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GRubikSlot::TurnsClockwise(c.from, c.to), c.clockwise) << c.from << " to " << c.to;

    OpenStarted();
    Restore(kSorted, 270);
    host.sounds.clear();
    // From 270 to 90 is a half turn, so the slot goes clockwise through 0. It steps a quarter turn
    // at a time, which gives two rotate sounds.
    puzzle->GetSlot()->TurnTo(90);
    EXPECT_EQ(std::string(puzzle->GetSlot()->visual->GetStates().GetCurrentState()->GetName().CStr()),
              "rotate_cw");
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(puzzle->GetSlot()->angle, 90);
    EXPECT_EQ(Count("elevator_lock_rotate"), 2) << "through 0";
    EXPECT_NEAR(RadiansToDegrees(puzzle->GetSlot()->visual->GetLocal().rotate), 90.0f, 0.01f);
    EXPECT_FALSE(puzzle->IsBusy());
}

// The lock ticks as a plain screen (a lock restored complete does not close itself), yet its skip dots stay
// lit when the third enables the skip button, which shows its "normal" state on its dots too.
TEST_F(ElevatorLockTest, TheSkipDotsStayLitWhenTheThirdEnablesTheSkipButton)
{
    OpenStarted();
    // The third dot enables the skip button. The test then checks that its "normal" state did not
    // put the dots back.
    for (int hint = 0; hint < 3; ++hint)
    {
        int32_t x = 0;
        int32_t y = 0;
        puzzle->ShowSkipDot(x, y);
    }
    ASSERT_TRUE(puzzle->GetSkipButton()->IsEnabled());
    RunFrames(1, 16);
    for (int dot = 1; dot <= 3; ++dot)
    {
        // The dots are looked up by name, dot_1 to dot_3, under the root visual.
        const GVObject* visual = GVObject::FindChild(puzzle->GetRootVisual(), FormatPattern("dot_%d", dot));
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(std::string(visual->GetStates().GetCurrentState()->GetName().CStr()), "appear") << dot;
    }
}

TEST_F(ElevatorLockTest, TakingAndPuttingSlideEachArmOneStep)
{
    OpenStarted();
    // `kTwoOff` holds arms of 3, 5, 3 and 5 balls, and the slot starts at 0 facing arm 0. So every
    // arm can give one ball and take it back.
    Restore(kTwoOff);
    ExpectVisualsMatchArms();
    // Round the four arms: take from the faced arm, put the ball back, turn on.
    for (int32_t arm = 0; arm < 4; ++arm)
    {
        SCOPED_TRACE("arm " + std::to_string(arm));
        const TArms before = Arms();
        host.sounds.clear();
        ClickSlot();
        EXPECT_TRUE(puzzle->IsBusy());
        // A take plays one move sound per ball of the faced arm: the taken ball plus each ball
        // sliding one step forward. Arm 0 here gives three sounds.
        EXPECT_EQ(Count("elevator_lock_move_piece"), long(before[size_t(arm)].size()));
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_FALSE(puzzle->IsBusy());
        EXPECT_FALSE(puzzle->GetSlot()->empty);
        EXPECT_EQ(puzzle->GetHeldEntry().id, before[size_t(arm)].front());
        EXPECT_EQ(Arms()[size_t(arm)].size(), before[size_t(arm)].size() - 1);
        ExpectVisualsMatchArms();

        ClickSlot();
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_TRUE(puzzle->GetSlot()->empty);
        EXPECT_EQ(Arms(), before);
        ExpectVisualsMatchArms();

        ClickBeside();
        ASSERT_TRUE(RunUntilIdle());
        // Each click beside the slot adds 90 degrees. After arm 3 the angle wraps to 0.
        EXPECT_EQ(puzzle->GetSlot()->angle, (arm + 1) * 90 % 360);
        EXPECT_EQ(std::string(puzzle->GetSlot()->visual->GetStates().GetCurrentState()->GetName().CStr()),
                  "highlight");
    }
    // A right press turns back anticlockwise.
    EXPECT_TRUE(puzzle->OnRightButtonDown(TPoint{0, 0}));
    ASSERT_TRUE(RunUntilIdle());
    // The right press turns anticlockwise from 0, which lands on 270.
    EXPECT_EQ(puzzle->GetSlot()->angle, 270);
    EXPECT_FALSE(puzzle->IsComplete());
}

TEST_F(ElevatorLockTest, ThePointerOverTheSlotShowsTheHand)
{
    OpenStarted();
    const int x = 300 + int(kLockSlot.x);
    const int y = 100 + int(kLockSlot.y);
    host.cursorKinds.clear();
    // The second move stays over the slot, and the third leaves the puzzle's balls and slot.
    level->OnMouseMove(TPoint{x, y});
    level->OnMouseMove(TPoint{x + 5, y});
    level->OnMouseMove(TPoint{320, 120});
    // The host records only changes of cursor kind. Two moves over the slot give one entry, and
    // leaving it gives kind 0.
    EXPECT_EQ(host.cursorKinds, (std::vector<int32_t>{7, 0}));
}

TEST_F(ElevatorLockTest, TheSlotRefusesToEmptyAnArmOrOverfillOne)
{
    OpenStarted();
    // Arm 0 holds one ball: no take.
    Restore({{1}, {0, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
    host.sounds.clear();
    ClickSlot();
    // A refused take leaves the slot empty and the lock idle, and plays no sound.
    EXPECT_TRUE(puzzle->GetSlot()->empty);
    EXPECT_FALSE(puzzle->IsBusy());
    EXPECT_TRUE(host.sounds.empty());
    // Holding a ball, facing a full arm: no put.
    Restore({{0, 2, 3, 4, 5}, {1}, {6, 7, 8, 9}, {11, 12, 13, 14, 15}}, 0, 10);
    ExpectVisualsMatchArms();
    ClickSlot();
    EXPECT_FALSE(puzzle->GetSlot()->empty);
    EXPECT_FALSE(puzzle->IsBusy());
}

TEST_F(ElevatorLockTest, PuttingTheLastBallHomeOpensTheLock)
{
    OpenStarted();
    // Only ball 0 is away from home, and it is in the slot facing arm 0, so one put sorts the
    // lock.
    Restore({{1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}, 0, 0);
    ClickSlot();
    // Completion is checked as the put starts. The action log and the cursor reset come before the
    // slide ends.
    EXPECT_TRUE(puzzle->IsComplete()) << "checked as the put starts";
    EXPECT_EQ(ActionLog(), "lock solved;");
    EXPECT_EQ(host.cursor, 0);
    ASSERT_TRUE(RunUntilIdle());
    ExpectVisualsMatchArms();
    // A complete lock offers no hint.
    EXPECT_FALSE(puzzle->ShowHint());
    // Complete, presses go to the screen; the lock never closes itself.
    Tick(3);
    EXPECT_EQ(level->GetCurrentScreen(), puzzle);
}

// The hint's take and put end in one frame for the held ball and the arm's others; the visual
// manager steps them in the order their visuals were listed. Both orders play both moves whole.
TEST_F(ElevatorLockTest, OneHintPlaysHintActionCountWholeMovesWhicheverBallEndsLast)
{
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "held ball stepped after the arm" : "held ball stepped before the arm");
        // `LockScreenXml(reversed)` lists the held ball's visual after the arm's visuals instead
        // of before them. This changes which ball the manager steps last.
        OpenStarted({{kScreen, kTwoMoves}, {"lock.xml", LockScreenXml(reversed)}});
        Restore(kTwoOff);
        const std::vector<GLockMove> path = SearchedPath();
        ASSERT_EQ(path.size(), 2u);
        host.sounds.clear();
        // Hint phase 2 turns the empty slot to the first move's source. Phase 1, shown in the next
        // test, first puts a held ball away.
        ASSERT_TRUE(SendFirefly(puzzle));
        EXPECT_EQ(puzzle->GetHintPhase(), 2) << "turning to the source";
        // Input is swallowed while the hint plays.
        Tick(12);
        // The right press is still reported as handled, but nothing turns. A second firefly is
        // refused while the hint plays.
        EXPECT_TRUE(puzzle->OnRightButtonDown(TPoint{0, 0}));
        ClickSlot();
        ClickBeside();
        EXPECT_FALSE(SendFirefly(puzzle));
        ASSERT_TRUE(RunUntilIdle(400));
        // The two searched moves applied to `kTwoOff` must give exactly what the hint left on the
        // arms.
        EXPECT_EQ(Arms(), Apply(Apply(kTwoOff, path[0]), path[1]));
        EXPECT_TRUE(puzzle->IsComplete());
        EXPECT_EQ(ActionLog(), "lock solved;");
        EXPECT_EQ(puzzle->GetHintPhase(), 0);
        EXPECT_EQ(puzzle->GetHintMovesPlayed(), 0);
        // Both moves cost one firefly. The hint counters reset to zero when the hint ends.
        EXPECT_EQ(puzzle->GetFirefliesUsed(), 1);
        EXPECT_TRUE(puzzle->GetSlot()->empty);
        EXPECT_FALSE(puzzle->IsBusy());
        ExpectVisualsMatchArms();
        // Each move: a take from an arm of five (its four others and the held ball slide) and a put
        // into an arm of three (its three and the held ball).
        EXPECT_EQ(Count("elevator_lock_move_piece"), 2 * (5 + 4));
    }
}

TEST_F(ElevatorLockTest, AHintPutsAwayTheHeldBallFirstNextToAFullArm)
{
    OpenStarted();
    // Facing a full arm 0 with a purple ball in the slot: it goes to arm 3 (anticlockwise), then one
    // searched move (green from arm 0 to arm 1) opens the lock.
    Restore({{4, 0, 1, 2, 3}, {5, 6, 7}, {8, 9, 10, 11}, {13, 14, 15}}, 0, 12);
    ExpectVisualsMatchArms();
    ASSERT_TRUE(SendFirefly(puzzle));
    // Arm 0 is full, so the held purple ball cannot go there. Arm 3 has room, and it is reached by
    // turning anticlockwise from 0 to 270.
    EXPECT_EQ(puzzle->GetHintPhase(), 1);
    EXPECT_EQ(std::string(puzzle->GetSlot()->visual->GetStates().GetCurrentState()->GetName().CStr()),
              "rotate_ccw");
    ASSERT_TRUE(RunUntilIdle(400));
    EXPECT_EQ(Arms(), kSorted);
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(puzzle->GetFirefliesUsed(), 1);
    ExpectVisualsMatchArms();
}

TEST_F(ElevatorLockTest, AMoveThatNoLongerFitsTheArmsEndsTheHint)
{
    OpenStarted({{kScreen, kTwoMoves}});
    Restore(kTwoOff);
    const std::vector<GLockMove> path = SearchedPath();
    ASSERT_EQ(path.size(), 2u);
    ASSERT_TRUE(SendFirefly(puzzle));
    // Frames are ticked until phase 5, with 200 frames as the bound, so the arms are changed while
    // the first move is still sliding.
    for (int frame = 0; frame < 200 && puzzle->GetHintPhase() != 5; ++frame)
        Tick();
    ASSERT_EQ(puzzle->GetHintPhase(), 5) << "the first move's put slides";
    // Meanwhile the arms change: the second move's source keeps one ball, its destination is full.
    TArms changed(4);
    const auto source = size_t(path[1].source);
    const auto destination = size_t(path[1].destination);
    // The changed layout gives ball 0 alone to the second move's source, balls 1 to 5 to its
    // destination, and ids 6 to 10 and 11 to 15 to the other two arms. That is 1, 5, 5 and 5
    // balls, sixteen in all. A one-ball source cannot give a ball, and a full destination cannot
    // take one.
    std::vector<int32_t> rest;
    for (int32_t id = 0; id < 16; ++id)
        rest.push_back(id);
    changed[source] = {rest[0]};
    changed[destination] = {rest[1], rest[2], rest[3], rest[4], rest[5]};
    size_t next = 6;
    for (size_t arm = 0; arm < 4; ++arm)
        if (arm != source && arm != destination)
            for (int i = 0; i < 5 && next < rest.size(); ++i)
                changed[arm].push_back(rest[next++]);
    // Types follow the same colour-plus-one rule as a save.
    GPieceSystem system;
    for (size_t arm = 0; arm < 4; ++arm)
        for (int32_t id : changed[arm])
            system.containers[arm].push_back(GPieceEntry{id, id / 4 + 1});
    // This replaces the arms under the running hint.
    puzzle->SetSystem(system);
    // The log is cleared here, so the single line checked below is the hint's own report of the
    // stale move.
    log.Clear();
    ASSERT_TRUE(RunUntilIdle(400));
    EXPECT_EQ(Arms(), changed) << "no ball was moved by the stale move";
    EXPECT_EQ(puzzle->GetHintPhase(), 0);
    EXPECT_EQ(puzzle->GetHintMovesPlayed(), 0);
    // The stale move also clears the stored hint path.
    EXPECT_FALSE(puzzle->GetHintPath().IsValid());
    EXPECT_TRUE(puzzle->GetSlot()->empty);
    EXPECT_FALSE(puzzle->IsBusy());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("no longer fits"), std::string::npos) << Log()[0];
}

TEST_F(ElevatorLockTest, TheLockRoundTripsThroughTheSaveWithTheHeldBallInTheSlot)
{
    OpenStarted();
    Restore(kTwoOff);
    // The slot turns to 90 and takes from arm 1, which holds five balls in `kTwoOff`. The save is
    // then written with a ball held.
    ClickBeside();
    ASSERT_TRUE(RunUntilIdle());
    ClickSlot();
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_FALSE(puzzle->GetSlot()->empty);
    const TArms arms = Arms();
    const GPieceEntry held = puzzle->GetHeldEntry();
    const std::string saved = SaveText();
    // The held ball must be saved as a `taken_object` element carrying its id.
    EXPECT_NE(saved.find("<taken_object id=\"" + std::to_string(held.id) + "\""), std::string::npos) << saved;

    // The level is rebuilt from the save text, and the screen is taken without showing it, so the
    // checks below see only the load.
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameRubik*>(Puzzle(kScreen));
    EXPECT_EQ(Arms(), arms);
    EXPECT_EQ(puzzle->GetHeldEntry(), held);
    EXPECT_EQ(puzzle->GetSlot()->angle, 90);
    EXPECT_NEAR(RadiansToDegrees(puzzle->GetSlot()->visual->GetLocal().rotate), 90.0f, 0.01f);
    ExpectVisualsMatchArms();
    // Showing the screen after the restore must not shuffle, because the save carries the started
    // state.
    OpenPuzzle(kScreen);
    EXPECT_EQ(Arms(), arms) << "a started lock is not shuffled by its show";
    ASSERT_TRUE(SendFirefly(puzzle)) << "the restored lock plays on";
    ASSERT_TRUE(RunUntilIdle(400));
    EXPECT_TRUE(puzzle->GetSlot()->empty);
    ExpectVisualsMatchArms();
}

TEST_F(ElevatorLockTest, ASaveTakenWhileBallsSlideRestoresThemWhereTheSlideEnds)
{
    OpenStarted();
    // The slot faces arm 1, so the held ball slides in the slot's turned frame.
    Restore(kTwoOff, 90);
    for (const char* step : {"take", "put"})
    {
        SCOPED_TRACE(step);
        ClickSlot();
        // Four frames puts the check in the middle of the slide. The arms read here already hold
        // the move's outcome, and the restore must place the balls at those ends.
        Tick(4);
        ASSERT_TRUE(puzzle->IsBusy());
        const TArms arms = Arms();
        const std::string saved = SaveText();
        RestoreOnFreshLevel(saved);
        puzzle = static_cast<GMinigameRubik*>(OpenPuzzle(kScreen));
        EXPECT_EQ(Arms(), arms);
        ExpectVisualsMatchArms();
    }
}

TEST_F(ElevatorLockTest, ARestoredLockThatBreaksItsRulesIsLoggedAndStartsAgain)
{
    const struct
    {
        const char* name;
        TArms arms;
        int32_t held;
        const char* logged;
    } cases[] = {
        {"six in an arm",
         {{0, 1, 2, 3, 4, 5}, {6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}},
         -1,
         "arms of one to five"},
        {"an empty arm",
         {{}, {4, 5, 6, 7, 0}, {8, 9, 10, 11, 1}, {12, 13, 14, 15, 2}},
         3,
         "arms of one to five"},
        {"a ball twice", {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 14}}, -1, "sixteen balls"},
        {"fifteen balls", {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14}}, -1, "sixteen balls"},
        // Its number and its colour refused.
        {"an unknown held ball",
         {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14}},
         99,
         "holds a refused value"},
    };
    // In each case the save breaks one rule. The arms with the held ball still count sixteen
    // except where a ball is doubled (14 twice, 15 missing) or left out.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenStarted();
        log.Clear();
        Restore(c.arms, 0, c.held);
        const std::vector<std::string> lines = Log();
        // An out-of-range held id logs its own range message first, then the screen's rule line.
        // Every other case logs only the rule line.
        ASSERT_EQ(lines.size(), c.held == 99 ? 3u : 1u);
        if (c.held == 99)
            EXPECT_NE(lines[0].find("\"taken_object\" \"id\" is 99, outside -1..15"), std::string::npos);
        EXPECT_NE(lines.back().find(kScreen), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        // After a refused save the lock resets to four balls per arm and an empty slot, and a hint
        // can still solve it.
        for (const auto& arm : Arms())
            EXPECT_EQ(arm.size(), 4u);
        EXPECT_TRUE(puzzle->GetSlot()->empty);
        ExpectVisualsMatchArms();
        ASSERT_TRUE(SendFirefly(puzzle)) << "and it plays";
        EXPECT_TRUE(RunUntilIdle(400));
        ExpectVisualsMatchArms();
    }

    // A ball whose colour the save gets wrong.
    OpenStarted();
    log.Clear();
    // Ball 0 is colour 0, so its type should be 1. Type 3 breaks the colour rule and gives the one
    // "four colours" line.
    TiXmlDocument document;
    document.Parse("<minigame_lock_scr minigame_start=\"1\"><piece_system><container_0><object_info id=\"0\" "
                   "type=\"3\"/></container_0></piece_system></minigame_lock_scr>");
    puzzle->LoadState(document.RootElement());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("four colours"), std::string::npos) << Log()[0];
}

TEST_F(ElevatorLockTest, ARestoredCompleteLockStaysOpen)
{
    OpenStarted();
    const std::string saved = [&]
    {
        // `Skip` completes the lock before the save, so the restore loads a finished state.
        puzzle->Skip();
        EXPECT_TRUE(puzzle->IsComplete());
        return SaveText();
    }();
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameRubik*>(OpenPuzzle(kScreen));
    Tick(3);
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(level->GetCurrentScreen(), puzzle) << "the lock does not close itself";
}

TEST_F(ElevatorLockTest, ADescriptionWithoutWhatTheLockNeedsFailsTheScreen)
{
    const struct
    {
        const char* name;
        std::string from;
        std::string to;
        const char* logged;
    } cases[] = {
        {"no slot", "name=\"slot\"", "name=\"hub\"", "\"slot\" is missing"},
        {"a slot that cannot turn", "name=\"rotate_ccw\"", "name=\"turn_ccw\"", "no state \"rotate_ccw\""},
        {"a ball missing", "name=\"lock_piece_yellow_3\"", "name=\"yellow_3\"",
         "\"lock_piece_yellow_3\" is missing"},
        {"a ball that cannot slide", "name=\"move_left\"", "name=\"slide_left\"", "no state \"move_left\""},
        {"an arm place missing", "name=\"place_2\"", "name=\"arm_2\"", "\"place_2\" is missing"},
    };
    // `ReplacedVisual` renames one part in the screen's description. Each rename takes away a part
    // or state the lock needs, so the screen must be refused with the logged message.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only this screen is refused; the blocks puzzle screen still loads from the same level.
        ExpectScreenRefused(kScreen, {{"lock.xml", ReplacedVisual(kScreen, c.from, c.to)}}, c.logged);
        EXPECT_NE(Screen("minigame_puzzle_blocks_scr"), nullptr) << "the other screens load";
    }
}

} // namespace
} // namespace KV50::Test
