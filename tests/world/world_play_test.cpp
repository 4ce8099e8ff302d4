/*
 * Starts the fixture's level and checks that its three screens and the ring exist, that the hall
 * is the current screen and that there are three goals. It then prints the fixture's log lines for
 * reading.
 */
#include "game/flow/game_action.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

class WorldPlayTest : public TWorldFixture
{
};

TEST_F(WorldPlayTest, TheFixtureLevelLoads)
{
    StartLevel();
    ASSERT_NE(Screen("hall_scr"), nullptr);
    ASSERT_NE(Screen("garden_scr"), nullptr);
    ASSERT_NE(Screen("desk_cu"), nullptr);
    ASSERT_NE(Object("ring"), nullptr);
    EXPECT_EQ(level->currentScreen, Screen("hall_scr"));
    EXPECT_EQ(level->goals.size(), 3u);
    // Only printed and never asserted, so log content cannot fail this test.
    for (const auto& line : Log())
        std::printf("%s\n", line.c_str());
}

} // namespace
} // namespace KV50::Test
