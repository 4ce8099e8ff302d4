// Counts in the puzzles' descriptions are held to their bounds before any work depends on them: a
// shuffle of 2^31 - 1 steps or of -1 opens and starts the puzzle with the bound and one log line that
// names the level script, the screen and the key.

#include "game/minigames/box_lizard.h"
#include "game/minigames/circles.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/elevator_lock.h"
#include "game/minigames/monkey_box.h"
#include "game/minigames/monkey_box_phys.h"
#include "game/minigames/plate.h"
#include "game/minigames/toggles.h"
#include "game/visual/animators.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace KV50::Test
{
namespace
{

// Adds one reader of the test bed's log, so that each case can demand exactly one clamp line for a
// key, or none when the value is in range.
class DescriptionCountsTest : public TMinigameTestBed
{
protected:
    // The one log line about the key, or "" when there is none (a second one fails the test).
    std::string LineAbout(const std::string& key) const
    {
        // A line counts only when it holds the key in double quotes and also the word "outside",
        // as every clamp line checked below does; lines about other keys or other faults are
        // passed over.
        std::string found;
        for (const std::string& line : Log())
            if (line.find("\"" + key + "\"") != std::string::npos &&
                line.find("outside") != std::string::npos)
            {
                // EXPECT, not ASSERT, so the scan goes on after a second match: the test fails,
                // and the later line is the one returned.
                EXPECT_TRUE(found.empty()) << "a second line: " << line;
                found = line;
            }
        return found;
    }
};

// Reads the depth through whichever of the three puzzle classes the screen holds. No row of the
// depth table expects -2, so an unknown class also fails the comparison.
int32_t ShuffleDepthOf(GMinigame* puzzle)
{
    if (auto* circles = TypeCast<GMinigameCircles>(puzzle)) return circles->GetShuffleDepth();
    if (auto* lizard = TypeCast<GMinigameBoxLizard>(puzzle)) return lizard->GetShuffleDepth();
    if (auto* lock = TypeCast<GMinigameRubik>(puzzle)) return lock->GetShuffleDepth();
    ADD_FAILURE() << "no shuffle";
    return -2;
}

TEST_F(DescriptionCountsTest, EveryShuffleOpensAndStartsWithinItsBound)
{
    // Each row names the text in the screen's description to replace and the text to put there,
    // with %s standing for the depth. The lock's description has no shuffle_deep of its own, so
    // the key is added after action_type.
    const struct
    {
        const char* screen;
        const char* from;
        const char* to;
    } puzzles[] = {
        {"minigame_circles_scr", "shuffle_deep = 6", "shuffle_deep = %s"},
        {"minigame_box_lizard_scr", "shuffle_deep = 0", "shuffle_deep = %s"},
        {"minigame_lock_scr", "action_type = 102,", "action_type = 102, shuffle_deep = %s,"},
    };
    // Each row gives what is written, the log text expected after the screen's name, and the depth
    // the puzzle must report. 0/0 is expected to be logged as nan; 1000 is the bound itself, so it
    // is kept and nothing is logged.
    const struct
    {
        const char* value;
        const char* logged;
        int32_t used;
    } depths[] = {
        {"2147483647", "\"shuffle_deep\" is 2147483647, outside 0..1000; 1000 is used", 1000},
        {"-1", "\"shuffle_deep\" is -1, outside 0..1000; 0 is used", 0},
        {"0/0", "\"shuffle_deep\" is nan, outside 0..1000; 0 is used", 0},
        {"1000", "", 1000},
    };
    for (const auto& puzzle : puzzles)
        for (const auto& depth : depths)
        {
            SCOPED_TRACE(std::string(puzzle.screen) + " " + depth.value);
            // Cleared for each of the twelve runs, so a line left from the previous run cannot
            // count as a second match in LineAbout.
            log.Clear();
            std::string to = puzzle.to;
            to.replace(to.find("%s"), 2, depth.value);
            StartPuzzleLevel({{puzzle.screen, ReplacedDescription(puzzle.screen, puzzle.from, to)}});
            GMinigame* opened = OpenPuzzle(puzzle.screen);
            ASSERT_NE(opened, nullptr);
            // A fixed seed before the start message, so that whatever the start draws at random is
            // the same on every run.
            SeedRandom(400211);
            opened->OnMessage(kMinigameStartMessage);
            EXPECT_TRUE(opened->IsStarted());
            // The depth the puzzle works with, not the written one: 2147483647 must come out as
            // 1000, and both -1 and nan as 0.
            EXPECT_EQ(ShuffleDepthOf(opened), depth.used);
            const std::string line = LineAbout("shuffle_deep");
            if (*depth.logged == '\0')
                EXPECT_EQ(line, "");
            else
                EXPECT_EQ(line, std::string("scripts/levels/level_1.lua: screen \"") + puzzle.screen +
                                    "\": " + depth.logged);
        }
}

TEST_F(DescriptionCountsTest, OtherCountsAreClampedOrTheScreenIsRefused)
{
    // Each case replaces one entry, expects its clamp line in full and runs its own check on the
    // puzzle. The weight -1e12 is expected to be logged as -2147483648, so it is brought into
    // 32-bit range before the -1000..1000 clamp.
    const struct
    {
        const char* name;
        const char* screen;
        const char* from;
        const char* to;
        const char* logged;
        std::function<void(GMinigame*)> check;
    } cases[] = {
        {"hint moves past the bound", "test_puzzle_scr", "hint_action_count = 2.9", "hint_action_count = 1e9",
         "\"hint_action_count\" is 1000000000, outside 1..100; 100 is used",
         [](GMinigame* puzzle) { EXPECT_EQ(puzzle->GetHintActionCount(), 100); }},
        {"no hint moves", "test_puzzle_scr", "hint_action_count = 2.9", "hint_action_count = 0",
         "\"hint_action_count\" is 0, outside 1..100; 1 is used",
         [](GMinigame* puzzle) { EXPECT_EQ(puzzle->GetHintActionCount(), 1); }},
        {"cracks that are no number", "minigame_plate_scr", "cracks_number = 8", "cracks_number = 0/0",
         "\"cracks_number\" is nan, outside 0..1000; 0 is used",
         [](GMinigame* puzzle) { EXPECT_NE(puzzle, nullptr); }},
        {"a weight past the scale", "minigame_monkey_box_scr", "box5 = 5", "box5 = -1e12",
         "\"box_weights.box5\" is -2147483648, outside -1000..1000; -1000 is used",
         [](GMinigame* puzzle)
         {
             // Any item weighing -1000 passes; which item carries box5 is not checked.
             const auto* monkey = TypeCast<GMinigameMonkeyBox>(puzzle);
             ASSERT_NE(monkey, nullptr);
             const auto& items = monkey->GetPhysics()->GetItems();
             EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                     [](const MonkeyBoxItem& item) { return item.weight == -1000; }));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        StartPuzzleLevel({{c.screen, ReplacedDescription(c.screen, c.from, c.to)}});
        // Puzzle, not OpenPuzzle: the clamped value and its line are expected as soon as
        // StartPuzzleLevel returns.
        GMinigame* puzzle = Puzzle(c.screen);
        ASSERT_NE(puzzle, nullptr);
        const std::string logged = c.logged;
        // The key is the text between the first two quotes of the expected line. For
        // "\"box_weights.box5\" is ...", the closing quote is at 17, so substr(1, 16) gives
        // box_weights.box5.
        const std::string key = logged.substr(1, logged.find('"', 1) - 1);
        EXPECT_EQ(LineAbout(key),
                  std::string("scripts/levels/level_1.lua: screen \"") + c.screen + "\": " + logged);
        c.check(puzzle);
    }

    // Past the panel's bound the toggles are looked for up to the bound, and a panel without them all is
    // refused.
    log.Clear();
    // The count is clamped to 100, so toggles are looked for up to toggle_100. The description was
    // written for 25, so toggle_26 is expected to be the first one missing, and the screen is
    // refused.
    ExpectScreenRefused(
        "minigame_toggles_scr",
        {{"minigame_toggles_scr",
          ReplacedDescription("minigame_toggles_scr", "toggles_count = 25", "toggles_count = 2147483647")}},
        "\"toggle_26\" is missing (it takes 100 toggles)");
    // The clamp line must still be logged even though the screen is refused.
    EXPECT_EQ(LineAbout("toggles_count"), "scripts/levels/level_1.lua: screen \"minigame_toggles_scr\": "
                                          "\"toggles_count\" is 2147483647, outside 1..100; 100 is used");
}

// Both the grid's rotation and the visual's angle are checked, since one start value feeds both: 5
// mod 4 is 1, hence 90, and 2147483647 mod 4 is 3, hence 270.
TEST_F(DescriptionCountsTest, QuarterTurnsPastAWholeTurnComeRound)
{
    // Element 5 starts a quarter turn on, written as a whole turn and one more; 2^31 - 1 turns are three
    // quarters.
    const std::string start = "start_rotate_element = \"0,0,0,0,1,";
    StartPuzzleLevel({{"minigame_cable_scr", ReplacedDescription("minigame_cable_scr", start,
                                                                 "start_rotate_element = \"0,0,0,0,5,")}});
    auto* cable = TypeCast<GMinigameElectricalCable>(Puzzle("minigame_cable_scr"));
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->GetGrid().elements[4].rotation, 90);
    EXPECT_FLOAT_EQ(cable->GetElement(4)->angle, 90.0f);
    // Any one matching line is enough; how often it is logged is not checked.
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || line ==
                               "scripts/levels/level_1.lua: screen \"minigame_cable_scr\": "
                               "\"start_rotate_element\" holds quarter turns outside 0..3; they are taken "
                               "modulo 4";
    EXPECT_TRUE(logged);

    log.Clear();
    StartPuzzleLevel(
        {{"minigame_cable_scr",
          ReplacedDescription("minigame_cable_scr", start, "start_rotate_element = \"0,0,0,0,2147483647,")}});
    cable = TypeCast<GMinigameElectricalCable>(Puzzle("minigame_cable_scr"));
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->GetGrid().elements[4].rotation, 270);
    EXPECT_FLOAT_EQ(cable->GetElement(4)->angle, 270.0f);
}

// The visuals of the tree that are in their hint flight, with the flight's last duration.
void CollectFlights(GVObject* visual, std::vector<int32_t>& times)
{
    if (!visual) return;
    const GVStateData* state = visual->GetStates().GetCurrentState();
    // A state with no animators is skipped, so GetAnimator(0) is only asked for when it exists.
    if (state && state->GetName() == str("move_hint") && state->GetAnimatorCount() > 0)
        times.push_back(state->GetAnimator(0)->GetTimes().back());
    for (int i = 0; i < visual->GetChildCount(); ++i)
        CollectFlights(GVObject::GetChild(visual, i), times);
}

TEST_F(DescriptionCountsTest, HintFlightsAtSpeedsNearZeroOrNoNumberTakeABoundedTime)
{
    // The messages are sent in order after opening, to bring each puzzle to a point where a hint
    // has something to fly. For the torn note, moved names a piece shifted to (200, 150) first.
    const struct
    {
        const char* screen;
        const char* from;
        const char* key;
        std::vector<int32_t> messages;
        // A piece away from its place, so that the hint flies it.
        const char* moved;
    } puzzles[] = {
        {"minigame_torn_note_scr",
         "speec_fly_piece_hint = 0.5",
         "speec_fly_piece_hint",
         {1000, 1},
         "number_piece_0"},
        {"minigame_plate_scr", "speec_fly_plate_hint = 2", "speec_fly_plate_hint", {1000, 2}, nullptr},
        {"minigame_prism_scr", "speec_fly_prizma_hint = 2", "speec_fly_prizma_hint", {1000}, nullptr},
        {"minigame_annagramma_scr", "speec_fly_letter_hint = 1.0", "speec_fly_letter_hint", {1000}, nullptr},
    };
    // A speed of 1e-30 must give the longest flight, kMaxFlightTime, while nan from 0/0 and a
    // negative speed must give a flight time of 0.
    const struct
    {
        const char* speed;
        bool longest;
    } speeds[] = {{"1e-30", true}, {"0/0", false}, {"-1", false}};
    for (const auto& puzzle : puzzles)
        for (const auto& speed : speeds)
        {
            SCOPED_TRACE(std::string(puzzle.screen) + " " + speed.speed);
            SeedRandom(400211);
            StartPuzzleLevel(
                {{puzzle.screen, ReplacedDescription(puzzle.screen, puzzle.from,
                                                     std::string(puzzle.key) + " = " + speed.speed)}});
            GMinigame* opened = OpenPuzzle(puzzle.screen);
            ASSERT_NE(opened, nullptr);
            for (int32_t message : puzzle.messages)
                opened->OnMessage(message);
            // Lets what the messages started play out before the piece is moved and the hint is
            // sent.
            RunUntilIdle();
            if (puzzle.moved)
                GVObject::SetPosition(GVObject::FindChild(opened->GetRootVisual(), puzzle.moved),
                                      TVec2(200, 150));
            ASSERT_TRUE(SendFirefly(opened));
            std::vector<int32_t> times;
            CollectFlights(opened->GetRootVisual(), times);
            ASSERT_FALSE(times.empty()) << "a hint flight starts";
            for (int32_t time : times)
                EXPECT_EQ(time, speed.longest ? kMaxFlightTime : 0);
        }
}

} // namespace
} // namespace KV50::Test
