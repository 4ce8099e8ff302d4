// A new player's first road through the demo, from a fresh start: every control of the main menu and of
// the dialogs it opens (options, players, credits, quit), of the engine demo (its menu of visual
// objects, the demo dialog, the cross-sell dialog) and of the hidden-object mode (the map, the location
// and its close-up), pressed in turn by the walker (support/demo_walk.h); the quit dialog's "Quit" ends
// the road.

#include "support/demo_walk.h"

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, ANewPlayerPressesEveryControlOfTheMenusTheEngineDemoAndTheHiddenObjects)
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
                      [&] { walker.WalkFromMenu(menu, "demo"); }, [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(walker.Presses(), 30);
    walker.ExpectWalked({"menu:", "options:", "players:", "quit:", "credits:", "menu:ho_map",
                         "scripts/menu.lua:", "scripts/demo.lua:", "scripts/xsell.lua:"});
}

} // namespace
} // namespace KV50::Test::Walk
