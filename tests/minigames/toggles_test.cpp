/*
 * Tests of the toggles panel through the puzzle test bed: ordinary toggles alone complete it, a
 * resetter switches everything off, hints mark ordinary toggles that are off, and the save keeps
 * both the opened count and the resetter placement. Open seeds the random generator with a fixed
 * value before the level starts, so the resetters land on the same toggles in every run and across
 * a save and restore. Toggles are numbered from 1 everywhere, as TogglePoint takes them, while
 * GMinigameToggles::Toggle indexes from 0, hence the n − 1 conversions.
 */
#include "game/minigames/toggles.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

constexpr const char* kScreen = "minigame_toggles_scr";

class TogglesTest : public TMinigameTestBed
{
protected:
    GMinigameToggles* Open(const std::map<std::string, std::string>& overrides = {})
    {
        // The seed must come before StartPuzzleLevel; Ordinary(true) after a restore is compared
        // with the list taken before the save.
        SeedRandom(400211);
        StartPuzzleLevel(overrides);
        puzzle = static_cast<GMinigameToggles*>(OpenPuzzle(kScreen));
        // Skipped when OpenPuzzle answers null, so the tests' ASSERT_TRUE(Open()) fails cleanly.
        if (puzzle) puzzle->OnMessage(1000);
        return puzzle;
    }
    // Toggles of the given count and resetters asked for.
    GMinigameToggles* OpenWith(int count, int resetters)
    {
        // Replaces the screen's description with the given counts and an action that logs "toggles
        // solved", and supplies a layout built for exactly count toggles.
        return Open({{kScreen, std::string(kScreen) +
                                   " = { class = \"GMinigameToggles\", action_type = 102, "
                                   "action = function() Log(\"toggles solved\") end, "
                                   "toggles_count = " +
                                   std::to_string(count) +
                                   ", toggle_reseter_count = " + std::to_string(resetters) + " },"},
                     {"toggles.xml", TogglesScreenXml(count)}});
    }
    // Presses the toggle (1 ..) and lets its switch end.
    void Switch(int n)
    {
        const TPoint at = TogglePoint(n);
        Click(at.x, at.y);
        // Asserted so a switch that never settles ends the test here, not in a later expectation.
        ASSERT_TRUE(RunUntilIdle());
    }
    // Answers the 1-based numbers of the ordinary toggles in ascending order, or of the resetters
    // when asked for true.
    std::vector<int> Ordinary(bool resetters = false) const
    {
        std::vector<int> numbers;
        for (size_t i = 0; i < puzzle->ToggleCount(); ++i)
            if (puzzle->Toggle(i)->IsResetter() == resetters) numbers.push_back(int(i) + 1);
        return numbers;
    }
    static std::string StateOf(const GToggle* toggle)
    {
        const GVStateData* state = toggle->visual->GetStates().GetCurrentState();
        // An empty name when no state is current, so comparisons simply fail.
        return state ? state->GetName().CStr() : "";
    }

    GMinigameToggles* puzzle = nullptr;
};

TEST_F(TogglesTest, TheOrdinaryTogglesAloneCompleteThePanel)
{
    ASSERT_TRUE(Open());
    // 25 toggles with 10 resetters leave 15 ordinary ones; each switch raises the opened count by
    // one and the 15th completes the panel, with one sound per switch.
    EXPECT_EQ(puzzle->ToggleCount(), 25u);
    EXPECT_EQ(puzzle->ResetterCount(), 10);
    const std::vector<int> ordinary = Ordinary();
    ASSERT_EQ(ordinary.size(), 15u);
    for (size_t k = 0; k < ordinary.size(); ++k)
    {
        EXPECT_FALSE(puzzle->IsComplete()) << k;
        Switch(ordinary[k]);
        EXPECT_EQ(puzzle->GetOpenedCount(), int(k) + 1);
    }
    EXPECT_TRUE(puzzle->IsComplete());
    EXPECT_EQ(ActionLog(), "toggles solved;");
    EXPECT_EQ(host.sounds.size(), 15u);
    EXPECT_EQ(host.sounds.back(), "switch_puzzle_move_switch");
}

TEST_F(TogglesTest, AResetterSwitchesEverythingOffAndFreesTheInputWithTheFirstTurnOff)
{
    ASSERT_TRUE(Open());
    const std::vector<int> ordinary = Ordinary();
    for (int k = 0; k < 5; ++k)
        Switch(ordinary[size_t(k)]);
    EXPECT_EQ(puzzle->GetOpenedCount(), 5);

    const int resetter = Ordinary(true).front();
    const TPoint at = TogglePoint(resetter);
    // The resetter is clicked without waiting, so the next click lands while it still switches and
    // must be ignored.
    Click(at.x, at.y);
    EXPECT_TRUE(puzzle->IsBusy());
    const TPoint other = TogglePoint(ordinary[5]);
    Click(other.x, other.y);
    EXPECT_FALSE(puzzle->Toggle(size_t(ordinary[5] - 1))->on) << "a press during a switch does nothing";
    // The resetter's switch ends: everything turns off.
    while (puzzle->Toggle(size_t(resetter - 1))->on)
        Tick();
    // Ticks run until the resetter itself is off; by then the five opened toggles and the resetter
    // are all in turn_off and the panel stays busy until those animations end.
    EXPECT_EQ(host.sounds.back(), "slide_puzzle_nomove");
    EXPECT_EQ(puzzle->GetOpenedCount(), 0);
    int on = 0;
    int turningOff = 0;
    for (size_t i = 0; i < puzzle->ToggleCount(); ++i)
    {
        on += puzzle->Toggle(i)->on ? 1 : 0;
        turningOff += StateOf(puzzle->Toggle(i)) == "turn_off" ? 1 : 0;
    }
    EXPECT_EQ(on, 0);
    EXPECT_EQ(turningOff, 6) << "the five toggles and the resetter";
    EXPECT_TRUE(puzzle->IsBusy());
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(puzzle->IsBusy());
    // After the reset the panel counts again from zero.
    Switch(ordinary[0]);
    EXPECT_EQ(puzzle->GetOpenedCount(), 1);
}

TEST_F(TogglesTest, AHintHighlightsTheOrdinaryTogglesThatAreOffAndNeverAResetter)
{
    ASSERT_TRUE(Open());
    const std::vector<int> ordinary = Ordinary();
    Switch(ordinary[0]);
    const TPoint at = TogglePoint(ordinary[1]);
    Click(at.x, at.y);
    // The hint is refused while a toggle switches and accepted once it has settled; it then marks
    // exactly the ordinary toggles that are off.
    EXPECT_FALSE(SendFirefly(puzzle)) << "not while a toggle switches";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(SendFirefly(puzzle));
    for (size_t i = 0; i < puzzle->ToggleCount(); ++i)
    {
        const GToggle* toggle = puzzle->Toggle(i);
        const bool expected = !toggle->IsResetter() && !toggle->on;
        EXPECT_EQ(StateOf(toggle) == "highlight", expected) << i + 1;
    }
}

TEST_F(TogglesTest, FewerTogglesThanResettersDrawNoneAndStaySolvable)
{
    // Eight toggles cannot hold ten resetters, so none is drawn and switching all eight completes
    // the panel.
    ASSERT_TRUE(OpenWith(8, 10));
    EXPECT_EQ(puzzle->ResetterCount(), 0);
    for (int n = 1; n <= 8; ++n)
        Switch(n);
    EXPECT_TRUE(puzzle->IsComplete());
}

TEST_F(TogglesTest, TheResettersSurviveTheSaveAndADamagedCountSwitchesThePanelOff)
{
    ASSERT_TRUE(Open());
    const std::vector<int> ordinary = Ordinary();
    const std::vector<int> resetters = Ordinary(true);
    Switch(ordinary[0]);
    Switch(ordinary[1]);
    const std::string text = SaveText();
    // Two ordinary toggles opened are saved as opened_toggle="2"; the restore brings back that
    // count, the same resetters and the turn_on_end state.
    EXPECT_NE(text.find("opened_toggle=\"2\""), std::string::npos) << text;

    RestoreOnFreshLevel(text);
    Tick();
    puzzle = static_cast<GMinigameToggles*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(Ordinary(true), resetters);
    EXPECT_TRUE(puzzle->Toggle(size_t(ordinary[1] - 1))->on);
    EXPECT_EQ(StateOf(puzzle->Toggle(size_t(ordinary[1] - 1))), "turn_on_end");
    EXPECT_EQ(puzzle->GetOpenedCount(), 2);

    std::string damaged = text;
    // 17 is the length of the saved attribute. A count of 9 that disagrees with the two toggles
    // that are on is logged with the screen name, and the panel restores with every toggle off.
    damaged.replace(damaged.find("opened_toggle=\"2\""), 17, "opened_toggle=\"9\"");
    log.Clear();
    RestoreOnFreshLevel(damaged);
    Tick();
    puzzle = static_cast<GMinigameToggles*>(Puzzle(kScreen));
    ASSERT_NE(puzzle, nullptr);
    bool logged = false;
    for (const std::string& line : Log())
        logged = logged || (line.find("Toggles puzzle") != std::string::npos &&
                            line.find(kScreen) != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(puzzle->GetOpenedCount(), 0);
    for (size_t i = 0; i < puzzle->ToggleCount(); ++i)
        EXPECT_FALSE(puzzle->Toggle(i)->on) << i;
}

TEST_F(TogglesTest, AMissingToggleFailsTheScreen)
{
    // Renaming toggle_7 in the layout makes the screen fail to load with that name in the message.
    ExpectScreenRefused(kScreen,
                        {{"toggles.xml", ReplacedVisual(kScreen, "\"toggle_7\"", "\"toggle_seven\"")}},
                        "\"toggle_7\" is missing");
}

} // namespace
} // namespace KV50::Test
