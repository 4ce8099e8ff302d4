// A new player's road through the first level, from a fresh start: every screen, object and close-up
// (the knight's board, the chest's sliding blocks) and every control of the HUD and the in-game menu,
// pressed in turn by the walker (support/demo_walk.h); the in-game menu's "Main menu" and the quit
// dialog's "Quit" end the road.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, ANewPlayerPressesEveryControlOfTheFirstLevel)
{
    TWalker walker;
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.EnsurePlayer(); },
                      [&] { walker.StartLevel(1); }, [&] { walker.WalkLevel(); },
                      [&] { walker.LeaveLevel(); }, [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(walker.Presses(), 40);
    EXPECT_EQ(walker.WaitingPlacesChecked(), 4) << "the study's two firefly places and the attic's";
    walker.ExpectWalked(
        {"room_scr", "attic_scr", "minigame_chessknight_scr", "minigame_puzzle_blocks_scr", "ingame_menu:"});
}

} // namespace
} // namespace KV50::Test::Walk
