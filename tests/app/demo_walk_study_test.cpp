// The next day's road through the second level beyond its puzzle room, from a saved game (as
// demo_walk_saved_test.cpp makes and continues it): the walker (support/demo_walk.h) presses every
// object of the study (and of any other screen of the level), every piece and control of their close-ups
// (the anagram, the manacles, the plate, the toggles, the torn note) and the HUD's and in-game menu's
// controls.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, APlayerBackFromASavedGamePressesEveryControlOfTheStudy)
{
    MakeSavedGame(2);
    ASSERT_FALSE(HasFailure()) << "the saved game is made";
    TWalker walker;
    WalkSavedGame(walker, 2, {}, {"puzzle_room_scr"});
    EXPECT_GT(walker.Presses(), 60);
    EXPECT_EQ(walker.WaitingPlacesChecked(), 3) << "the study's three firefly places";
    walker.ExpectWalked({"study_scr", "minigame_annagramma_scr", "minigame_manacles_scr",
                         "minigame_plate_scr", "minigame_toggles_scr", "minigame_torn_note_scr",
                         "ingame_menu:"});
}

} // namespace
} // namespace KV50::Test::Walk
