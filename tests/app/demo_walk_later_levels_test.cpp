// A new player's road through every level after the second that the demo has (the game's level scripts
// "scripts/levels/level_<N>.lua" from 3 up), each started afresh from the main menu: the walker
// (support/demo_walk.h) presses every screen, object, close-up and HUD control of each, then the in-game
// menu's "Main menu"; the quit dialog's "Quit" ends the road.

#include "support/demo_walk.h"

#include <filesystem>

namespace KV50::Test::Walk
{
namespace
{

TEST_F(DemoWalkTest, ANewPlayerPressesEveryControlOfEveryLaterLevel)
{
    const std::filesystem::path levels =
        std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets" / "scripts" / "levels";
    std::vector<int> later;
    for (int number = 3; std::filesystem::exists(levels / ("level_" + std::to_string(number) + ".lua"));
         ++number)
        later.push_back(number);
    if (later.empty()) GTEST_SKIP() << "the demo has two levels";
    TWalker walker;
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.EnsurePlayer(); }});
                for (int number : later)
                    if (!HasFatalFailure())
                        Road({[&] { walker.StartLevel(number); }, [&] { walker.WalkLevel(); },
                              [&] { walker.LeaveLevel(); }});
                if (!HasFatalFailure()) walker.Quit();
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(walker.Presses(), 20 * int(later.size()));
}

} // namespace
} // namespace KV50::Test::Walk
