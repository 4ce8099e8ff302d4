// The next day's road through the second level's puzzle room, from a saved game: a first program starts
// the level for a new player and goes back to the main menu, which saves it; the next, on the same user
// folder, goes on with "Continue", and the walker (support/demo_walk.h) presses every object of the
// room, every piece and control of its close-ups and the HUD's and in-game menu's controls.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, APlayerBackFromASavedGamePressesEveryControlOfThePuzzleRoom)
{
    MakeSavedGame(2);
    ASSERT_FALSE(HasFailure()) << "the saved game is made";
    TWalker walker;
    WalkSavedGame(walker, 2, {"puzzle_room_scr"});
    EXPECT_GT(walker.Presses(), 100);
    EXPECT_EQ(walker.WaitingPlacesChecked(), 4) << "the puzzle room's four firefly places";
    walker.ExpectWalked({"puzzle_room_scr", "minigame_lock_scr", "minigame_cable_scr", "minigame_circles_scr",
                         "minigame_box_lizard_scr", "minigame_prism_scr", "minigame_bricks_scr",
                         "minigame_monkey_box_scr", "ingame_menu:"});
}

} // namespace
} // namespace KV50::Test::Walk
