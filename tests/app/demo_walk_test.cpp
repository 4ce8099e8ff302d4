// A new player's road through the demo from a fresh start: every control of the main menu and the
// dialogs it opens (options, players, credits, quit), of the engine demo and of the hidden-object mode,
// then every screen, object, close-up and HUD control of the first level, pressed in turn by the walker
// (support/demo_walk.h); the in-game menu's "Main menu" and the quit dialog's "Quit" end the road.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, ANewPlayerPressesEveryControlOfTheMenusAndTheFirstLevel)
{
    TWalker walker;
    std::string menu;
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); },
                      [&]
                      {
                          menu = walker.MainMenuDialog();
                          walker.WalkDialog(menu, {});
                      },
                      [&] { walker.BackTo(menu); }, [&] { walker.EnsurePlayer(); },
                      [&] { walker.WalkFromMenu(menu, "hidden"); },
                      [&] { walker.WalkFromMenu(menu, "demo"); }, [&] { walker.StartLevel(1); },
                      [&] { walker.WalkLevel(); }, [&] { walker.LeaveLevel(); }, [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(walker.Presses(), 60);
    walker.ExpectWalked({"menu:", "options:", "players:", "quit:", "credits:", "menu:ho_map",
                         "scripts/menu.lua:", "scripts/demo.lua:", "scripts/xsell.lua:", "ingame_menu:",
                         "room_scr", "attic_scr", "minigame_chessknight_scr", "minigame_puzzle_blocks_scr"});
}

} // namespace
} // namespace KV50::Test::Walk
