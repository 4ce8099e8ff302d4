// The next day's road through the demo, from a saved game: a first program starts the second level for a
// new player and goes back to the main menu, which saves it, and quits; the next program, on the same
// user folder, goes on with "Continue", and the walker (support/demo_walk.h) presses every screen,
// object, close-up and HUD control of the restored level in turn, the in-game menu's too.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, APlayerBackFromASavedGamePressesEveryControlOfTheSecondLevel)
{
    TWalker first;
    const int saved = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { first.WaitForMainMenu(); }, [&] { first.EnsurePlayer(); },
                      [&] { first.StartLevel(2); }, [&] { first.LeaveLevel(); }, [&] { first.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    ASSERT_EQ(saved, 0);
    ASSERT_FALSE(HasFailure()) << "the saved game is made";

    TWalker walker;
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.PressNamed("continue"); },
                      [&] { walker.WaitForLevel(2); }, [&] { walker.WalkLevel(); },
                      [&] { walker.LeaveLevel(); }, [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(walker.Presses(), 150);
    walker.ExpectWalked({"puzzle_room_scr", "study_scr", "minigame_lock_scr", "minigame_cable_scr",
                         "minigame_circles_scr", "minigame_box_lizard_scr", "minigame_prism_scr",
                         "minigame_bricks_scr", "minigame_monkey_box_scr", "minigame_annagramma_scr",
                         "minigame_manacles_scr", "minigame_plate_scr", "minigame_toggles_scr",
                         "minigame_torn_note_scr", "ingame_menu:"});
}

} // namespace
} // namespace KV50::Test::Walk
