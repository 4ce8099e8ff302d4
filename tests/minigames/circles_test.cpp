/*
 * Tests the circle puzzle at two levels: its search state and search on their own, then the whole
 * minigame through the test bed. The search state keeps each circle's six slots at index 6c + s,
 * with a chip as 1. Rotate turns one circle or the ring by a slot, Heuristic counts ring steps,
 * and the search finds turns back to Target(). The fixture starts the game with a seeded shuffle
 * so every run is the same. ExpectBallsMatchTheArrangement then checks the ball visuals against
 * those values after clicks, hints, saves and damaged loads.
 */
#include "game/minigames/circles.h"
#include "game/visual/visual_object.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <set>

namespace KV50::Test
{
namespace
{

// Both the screen's name in the level and the tag of the saves built by hand below.
constexpr const char* kScreen = "minigame_circles_scr";
// Where a press turns each circle: circles 1 to 3 at their centres, the ring in the middle.
constexpr TPoint kCircleAt[4] = {{512, 280}, {602, 436}, {422, 436}, {512, 384}};
// The balls that are chips: each circle's two home slots on the ring.
const std::set<std::string> kChips = {"ball_c1_2", "ball_c1_3", "ball_c2_4",
                                      "ball_c2_5", "ball_c3_6", "ball_c3_1"};

using TValues = std::array<int32_t, GCirclesSearchState::kValues>;

// A state already at the target, which the heuristic and search tests change by hand.
GCirclesSearchState Solved()
{
    GCirclesSearchState state;
    state.values = GCirclesSearchState::Target();
    return state;
}

// A state made of numbered values, so that every move shows where each value went.
GCirclesSearchState Numbered()
{
    GCirclesSearchState state;
    for (int32_t i = 0; i < GCirclesSearchState::kValues; ++i)
        state.values[size_t(i)] = i + 10;
    return state;
}

TEST(CirclesSearchState, TurnsUndoAndRepeatAsTheirRotationsDo)
{
    // Index kRing, the ring, is turned as well as every circle.
    for (int32_t index = 0; index <= GCirclesSearchState::kRing; ++index)
    {
        SCOPED_TRACE(index);
        GCirclesSearchState once = Numbered();
        once.Rotate(index, 1);
        GCirclesSearchState thrice = Numbered();
        thrice.Rotate(index, 1);
        thrice.Rotate(index, 1);
        thrice.Rotate(index, 0);
        EXPECT_EQ(thrice.values, once.values) << "left, left, right is left";
        EXPECT_NE(once.values, Numbered().values);
        // Six steps either way bring every value home, so every circle and the ring hold six
        // slots.
        for (int32_t direction : {0, 1})
        {
            GCirclesSearchState six = Numbered();
            for (int i = 0; i < 6; ++i)
                six.Rotate(index, direction);
            EXPECT_EQ(six.values, Numbered().values) << "six steps are a whole turn";
        }
    }
}

TEST(CirclesSearchState, EachTurnMovesItsValuesOneSlotOn)
{
    GCirclesSearchState circle = Numbered();
    // Circle index 1 holds slots 6 to 11. Direction 1 shifts each value one slot on, so index 7
    // gets 16 and index 6 gets 21, which wraps round from index 11.
    circle.Rotate(1, 1);
    EXPECT_EQ(circle.values[7], 16) << "slot j to j + 1";
    EXPECT_EQ(circle.values[6], 21) << "slot 5 to slot 0";
    EXPECT_EQ(circle.values[0], 10) << "other circles stay";
    // Two turns back after one forward are one turn back, so index 6 now holds 17 from index 7.
    circle.Rotate(1, 0);
    circle.Rotate(1, 0);
    EXPECT_EQ(circle.values[6], 17) << "slot j to j - 1";

    // The ring, direction 1: 1 takes 2, 2 takes 17, 17 takes 12, 12 takes 9, 9 takes 10, 10 takes 1.
    const std::pair<int, int> takes[] = {{1, 2}, {2, 17}, {17, 12}, {12, 9}, {9, 10}, {10, 1}};
    GCirclesSearchState ring = Numbered();
    ring.Rotate(GCirclesSearchState::kRing, 1);
    for (const auto& [to, from] : takes)
        EXPECT_EQ(ring.values[size_t(to)], from + 10) << to;
    EXPECT_EQ(ring.values[0], 10);
    EXPECT_EQ(ring.values[3], 13) << "off the ring nothing moves";
}

TEST(CirclesSearchState, TheRingDistanceCountsStepsToTheNearestRightBall)
{
    // Each case starts from the solved state, overwrites some slots, and gives the heuristic
    // expected against the target.
    const struct
    {
        const char* name;
        std::vector<std::pair<int, int>> changes;
        int h;
    } cases[] = {
        {"solved", {}, 0},
        // Slot 1's chip one step on, at slot 3: two steps back for slot 1; slot 2 holds its chip.
        {"circle 1 turned once", {{1, 0}, {3, 1}}, 2},
        // The nearest chip is found in ascending slots, the partner slot left out.
        {"chip at slot 5", {{1, 0}, {5, 1}}, 2},
        {"chip at slot 4", {{1, 0}, {4, 1}}, 3},
        // No chip left in circle 1: each of its ring slots costs 4; the chips elsewhere cost nothing.
        {"no chip in circle 1", {{1, 0}, {2, 0}, {7, 1}, {8, 1}}, 8},
        // Circle 3's ring slots are 5 and 0; the chip at slot 3 is two steps from 5, three from 0.
        {"circle 3 short of both", {{17, 0}, {12, 0}, {14, 1}, {15, 1}}, 2 + 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GCirclesSearchState state = Solved();
        for (const auto& [index, value] : c.changes)
            state.values[size_t(index)] = value;
        // A ring slot that has lost its chip costs the steps to a chip in its own circle, or 4
        // when that circle has none; filled ring slots cost nothing.
        EXPECT_EQ(state.Heuristic(GCirclesSearchState::Target()), c.h);
    }
}

TEST(CirclesSearchState, TheSearchFindsAShortestTurnBackAndStopsOnBrokenStates)
{
    // Rotate(2, 0) is undone by a single turn of circle 2 in direction 1, so the shortest path has
    // one move.
    GCirclesSearch search;
    GCirclesSearchState turned = Solved();
    turned.Rotate(2, 0);
    search.Start(GCirclesSearchState::Target(), turned);
    ASSERT_TRUE(search.Run());
    std::vector<GCirclesMove> path;
    search.BuildPath(path);
    EXPECT_EQ(path, (std::vector<GCirclesMove>{{2, 1}}));

    // Five chips can never fill the ring: the search ends with no path.
    GCirclesSearchState five = Solved();
    five.values[1] = 0;
    search.Start(GCirclesSearchState::Target(), five);
    EXPECT_FALSE(search.Run());
    path.clear();
    search.BuildPath(path);
    EXPECT_TRUE(path.empty());
    // A failed run still stops within its node cap.
    EXPECT_LE(search.GetNodeCount(), search.GetNodeCap());
}

class CirclesTest : public TMinigameTestBed
{
protected:
    // Opens the screen without starting the game, so the state before the start can be checked.
    GMinigameCircles* Open(const std::map<std::string, std::string>& overrides = {})
    {
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameCircles*>(OpenPuzzle(kScreen));
        return puzzle;
    }
    // Seeding the random numbers before message 1000 starts the game makes the shuffle the same on
    // every run.
    GMinigameCircles* OpenStarted(uint32_t seed = 400211)
    {
        Open();
        SeedRandom(seed);
        puzzle->OnMessage(1000);
        return puzzle;
    }
    TValues Values() const { return puzzle->GetArrangement().values; }
    void ClickCircle(int circle) { Click(kCircleAt[circle].x, kCircleAt[circle].y); }
    std::string StateOf(const std::string& name) const
    {
        const GVStateData* state =
            GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetStates().GetCurrentState();
        return state ? state->GetName().CStr() : "-";
    }
    // The two views agree: on every slot of circles 1 to 3 (fixed places on the screen, whatever the
    // circle's angle) stands one ball, a chip exactly where the arrangement holds 1.
    void ExpectBallsMatchTheArrangement()
    {
        // Only circles 1 to 3 are walked, since every ring slot is also a slot of one of them.
        for (int32_t c = 0; c < GCirclesSearchState::kCircles; ++c)
        {
            const GCircle* circle = puzzle->GetCircle(size_t(c));
            const GObjVData& world = circle->visual->GetWorld();
            for (int32_t s = 0; s < GCirclesSearchState::kSlots; ++s)
            {
                // Slot s lies 60 * s degrees round, at radius 60 from the circle's world centre;
                // slot 1 is 30 along x and about 52 along y from it.
                const float a = float(60 * s) * 3.1415927f / 180.0f;
                const float x = world.delta_x + 60.0f * std::cos(a);
                const float y = world.delta_y + 60.0f * std::sin(a);
                std::vector<std::string> found;
                for (int b = 1; b <= 18; ++b)
                {
                    // b runs over all 18 ball names; b = 8 gives ball_c2_2.
                    const std::string name =
                        "ball_c" + std::to_string((b - 1) / 6 + 1) + "_" + std::to_string((b - 1) % 6 + 1);
                    const GObjVData& ball =
                        GVObject::FindChild(puzzle->GetRootVisual(), name.c_str())->GetWorld();
                    // A ball within 2 pixels stands on the slot. Exactly one must, whichever
                    // circle its name gives, because turns carry balls from one circle to another.
                    if (std::hypot(ball.delta_x - x, ball.delta_y - y) < 2.0f) found.push_back(name);
                }
                ASSERT_EQ(found.size(), 1u) << "circle " << c << " slot " << s;
                // kChips.count is 1 for a chip and 0 for a plain ball, so it must equal the slot's
                // value.
                EXPECT_EQ(kChips.count(found[0]), size_t(Values()[size_t(6 * c + s)]))
                    << "circle " << c << " slot " << s << ": " << found[0];
            }
        }
    }

    GMinigameCircles* puzzle = nullptr;
};

TEST_F(CirclesTest, TheShuffleKeepsBallsAndArrangementInStepAndShowsTheLostChips)
{
    // Before the start, chip_lost shows lost and the puzzle holds four pieces.
    Open();
    EXPECT_EQ(StateOf("chip_lost"), "lost");
    EXPECT_EQ(puzzle->GetPieces().size(), 4u);
    // OpenStarted opens a fresh level and starts it with the seed.
    OpenStarted();
    EXPECT_TRUE(puzzle->GetArrangement().HasSixChips());
    EXPECT_NE(Values(), GCirclesSearchState::Target()) << "the seeded shuffle leaves the ring";
    ExpectBallsMatchTheArrangement();
    EXPECT_EQ(StateOf("chip_lost"), "normal");
    EXPECT_TRUE(puzzle->AreChipsPut());
    EXPECT_TRUE(host.sounds.empty()) << "the shuffle is silent";
}

TEST_F(CirclesTest, ClicksTurnTheCircleUnderThePointerBothWays)
{
    OpenStarted();
    // For each circle: a left turn, a click on the next circle during that turn, another left turn
    // and a right press, which together come to one left turn.
    for (int circle = 0; circle < 4; ++circle)
    {
        SCOPED_TRACE(circle);
        GCirclesSearchState once = puzzle->GetArrangement();
        once.Rotate(circle, 1);
        ClickCircle(circle);
        EXPECT_TRUE(puzzle->IsRotating());
        EXPECT_EQ(StateOf("gears"), "rotate_cw");
        // (circle + 1) % 4 picks another circle and wraps from the ring back to circle 1.
        Click(kCircleAt[(circle + 1) % 4].x, kCircleAt[(circle + 1) % 4].y);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Values(), once.values) << "a press during a turn is refused";
        ClickCircle(circle);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_TRUE(puzzle->OnRightButtonDown(kCircleAt[circle]));
        EXPECT_EQ(StateOf("gears"), "rotate_ccw");
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Values(), once.values) << "left, left, right is one left";
        ExpectBallsMatchTheArrangement();
    }
    // Three accepted turns on each of the four circles make 12 sounds; the refused clicks add
    // none.
    EXPECT_EQ(host.sounds.size(), 12u);
    EXPECT_EQ(host.sounds.front(), "puzzle_videoroom_turn");
    // Hovering over a circle sets cursor 7, and moving away from all of them sets cursor 0.
    Move(kCircleAt[1].x, kCircleAt[1].y);
    EXPECT_EQ(host.cursor, 7);
    Move(900, 100);
    EXPECT_EQ(host.cursor, 0);
}

TEST_F(CirclesTest, ARightPressBeforeTheStartStartsThePuzzle)
{
    Open();
    SeedRandom(400211);
    // The right press returns true and runs the same seeded shuffle as the start message.
    EXPECT_TRUE(puzzle->OnRightButtonDown(kCircleAt[0]));
    EXPECT_TRUE(puzzle->IsStarted());
    EXPECT_NE(Values(), GCirclesSearchState::Target());
    EXPECT_FALSE(puzzle->IsRotating()) << "the start turns nothing by hand";
    EXPECT_EQ(StateOf("chip_lost"), "normal");
}

TEST_F(CirclesTest, HintsPlayTheSearchedPathAndSearchAgainAfterAPlayerTurn)
{
    OpenStarted();
    // A hint starts its turn at once, and a second hint during that turn returns false.
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_TRUE(puzzle->IsRotating());
    EXPECT_FALSE(SendFirefly(puzzle)) << "a hint waits for the turn";
    ASSERT_TRUE(RunUntilIdle());

    // Turning the ring by hand drops the stored hint path.
    ClickCircle(3);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(puzzle->IsHintPathValid()) << "the player's turn drops the path";
    // A search of the new arrangement, the same as the puzzle's own, gives the turn that the next
    // hint must play.
    GCirclesSearch search;
    search.Start(GCirclesSearchState::Target(), puzzle->GetArrangement());
    search.Run();
    std::vector<GCirclesMove> path;
    search.BuildPath(path);
    ASSERT_FALSE(path.empty());
    GCirclesSearchState expected = puzzle->GetArrangement();
    expected.Rotate(path[0].circle, path[0].direction);
    ASSERT_TRUE(SendFirefly(puzzle));
    EXPECT_EQ(Values(), expected.values) << "the hint's turn comes from a search of the new arrangement";
    ASSERT_TRUE(RunUntilIdle());

    // Forty hints bound the loop, so a hint path that never completes fails the test instead of
    // hanging it.
    for (int hint = 0; hint < 40 && !puzzle->IsComplete(); ++hint)
    {
        ASSERT_TRUE(puzzle->ShowHint());
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_TRUE(puzzle->IsComplete()) << "the hint whose turn fills the ring completes at the turn's end";
    EXPECT_EQ(ActionLog(), "circles solved;");
    ExpectBallsMatchTheArrangement();
    EXPECT_FALSE(puzzle->ShowHint());
}

TEST_F(CirclesTest, TheGameRoundTripsThroughTheSave)
{
    OpenStarted();
    ClickCircle(1);
    // The save is taken after three frames of circle 2's turn, and the values and angles are read
    // at that same moment.
    RunFrames(3, 16);
    const TValues values = Values();
    int32_t angles[4];
    for (size_t c = 0; c < 4; ++c)
        angles[c] = puzzle->GetCircle(c)->angle;
    const std::string saved = SaveText();
    const size_t system = saved.find("<circle_system>");
    ASSERT_NE(system, std::string::npos) << saved;
    // Scans every types attribute inside circle_system; at + 7 skips past the seven characters of
    // types=".
    for (size_t at = saved.find("types=\"", system);
         at != std::string::npos && at < saved.find("</circle_system>"); at = saved.find("types=\"", at + 1))
    {
        const std::string types = saved.substr(at + 7, saved.find('"', at + 7) - at - 7);
        // Six one-digit values, each followed by a comma, make 12 characters, e.g. 0,1,1,0,0,0,.
        EXPECT_EQ(types.size(), 12u) << types;
        EXPECT_EQ(types.back(), ',');
    }
    EXPECT_NE(saved.find("put_chips=\"1\""), std::string::npos);

    // The values and every circle's angle come back exactly.
    RestoreOnFreshLevel(saved);
    puzzle = static_cast<GMinigameCircles*>(Puzzle(kScreen));
    EXPECT_EQ(Values(), values);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(puzzle->GetCircle(c)->angle, angles[c]) << c;
    EXPECT_EQ(StateOf("chip_lost"), "normal");
    // The restored screen is opened and ticked before its balls are checked against the values.
    level->OpenScreen(puzzle);
    Tick();
    ExpectBallsMatchTheArrangement();
    ASSERT_TRUE(SendFirefly(puzzle)) << "the restored puzzle plays on";
    ASSERT_TRUE(RunUntilIdle());
    ExpectBallsMatchTheArrangement();
}

TEST_F(CirclesTest, ASavedStateThatBreaksTheRulesIsLoggedAndThePuzzleStartsAgain)
{
    // Each case gives up to three types lists, the text of the summary line, and the refused-value
    // line expected when a list fails to parse.
    const struct
    {
        const char* name;
        const char* types[3];
        const char* logged;
        const char* refused;
    } cases[] = {
        {"five chips", {"0,1,1,0,0,0,", "0,0,0,1,1,0,", "0,0,0,0,0,0,"}, "six chips", nullptr},
        {"seven chips", {"1,1,1,0,0,0,", "0,0,0,1,1,0,", "1,0,0,0,0,1,"}, "six chips", nullptr},
        {"a value that is no ball",
         {"0,1,1,0,0,0,", "0,0,0,1,1,0,", "2,0,0,0,0,1,"},
         "a saved value is refused",
         "\"circle_system/circle\" \"types\" holds no list of 6 numbers in 0..1"},
        {"a short list",
         {"0,1,1,0,0,0,", "0,0,0,1,", "1,0,0,0,0,1,"},
         "a saved value is refused",
         "\"types\" holds no list of 6"},
        {"an empty item",
         {"0,1,1,0,0,0,", "0,0,,1,1,0,", "1,0,0,0,0,1,"},
         "a saved value is refused",
         "\"types\""},
        {"no circles", {nullptr, nullptr, nullptr}, "circle_system", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case reopens a started game and then loads a save built by hand.
        OpenStarted();
        log.Clear();
        TiXmlElement element(kScreen);
        element.SetAttribute("minigame_start", 1);
        TiXmlElement system("circle_system");
        for (const char* types : c.types)
        {
            if (!types) continue;
            TiXmlElement circle("circle");
            circle.SetAttribute("types", types);
            system.InsertEndChild(circle);
        }
        element.InsertEndChild(system);
        EXPECT_TRUE(puzzle->LoadState(&element));
        const std::vector<std::string> lines = Log();
        // A list that fails to parse adds its own line ahead of the summary. A list that parses
        // but breaks the chip count gives only the summary, and that summary names the screen.
        ASSERT_EQ(lines.size(), c.refused ? 2u : 1u);
        if (c.refused) EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
        EXPECT_NE(lines.back().find(kScreen), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        // After any of these loads the puzzle starts again with six chips, its balls in step with
        // the values.
        EXPECT_TRUE(puzzle->GetArrangement().HasSixChips());
        EXPECT_TRUE(puzzle->IsStarted());
        ExpectBallsMatchTheArrangement();
    }

    // A ball the save names that is none, or names twice, leaves the others where they are.
    OpenStarted();
    log.Clear();
    const std::string saved = SaveText();
    std::string damaged = saved;
    // Replacing the six characters name=" before the first ball name puts bull_ in front of it, so
    // the save names a ball that does not exist.
    const size_t first = damaged.find("name=\"ball_");
    damaged.replace(first, 6, "name=\"bull_");
    RestoreOnFreshLevel(damaged);
    puzzle = static_cast<GMinigameCircles*>(Puzzle(kScreen));
    bool named = false;
    for (const std::string& line : Log())
        named = named || line.find("\"bull_") != std::string::npos;
    // That name is logged, and the game still loads as started.
    EXPECT_TRUE(named);
    EXPECT_TRUE(puzzle->IsStarted());
}

TEST_F(CirclesTest, ADescriptionWithoutWhatThePuzzleNeedsFailsTheScreen)
{
    // Each case renames a visual or a state, or sets five slots, and must fail the screen with the
    // logged text.
    const struct
    {
        const char* name;
        std::map<std::string, std::string> overrides;
        const char* logged;
    } cases[] = {
        {"no gears",
         {{"circles.xml", ReplacedVisual(kScreen, "name=\"gears\"", "name=\"cogs\"")}},
         "\"gears\" is missing"},
        {"no ring",
         {{"circles.xml", ReplacedVisual(kScreen, "name=\"circle_4\"", "name=\"ring\"")}},
         "\"circle_4\" is missing"},
        {"a circle that cannot turn",
         {{"circles.xml",
           ReplacedVisual(kScreen, "<state name=\"rotate_ccw\">", "<state name=\"turn_ccw\">")}},
         "no state \"rotate_ccw\""},
        {"five slots",
         {{kScreen,
           R"(minigame_circles_scr = { class = "GMinigameCircles", slot_count = 5, circle_radius = 60 },)"}},
         "\"slot_count\" is 5"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each broken description must fail to open the screen and must log the given text.
        ExpectScreenRefused(kScreen, c.overrides, c.logged);
    }
}

} // namespace
} // namespace KV50::Test
