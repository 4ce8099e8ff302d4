// A saved game whose level number names no level: the real program logs it at the main menu, and
// "Continue" goes on in the highest level that exists instead of ending the program.

#include "app/playthrough.h"
#include "render/gl_test_support.h"
#include "support/installed_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KV50
{
namespace
{

class SavedLevelPlaythroughTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    }
};

TEST_F(SavedLevelPlaythroughTest, ContinueGoesOnInTheHighestLevelThatExists)
{
    const struct
    {
        const char* stored;
        const char* logged;
    } cases[] = {
        {"999", "Level 999 does not exist (there is no scripts/levels/level_999.lua); level 2 is played"},
        {"3", "Level 3 does not exist (there is no scripts/levels/level_3.lua); level 2 is played"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // A player leaves the first level for the menu (it saves itself); the stored level number is
        // then changed as a forged or stale save would have it, and the next program goes on from it.
        const std::string steps = std::string(R"(limit 1500
frames 30
expect window mainmenu
click newgame
expect window playerpanel
type "Ada"
click create
click done
expect window game_ctrl
frames 50
click btn_ok
click menu_btn
click tomenu
expect window mainmenu
expect lua "CPP_SetLoadLevelNum()") +
                                  c.stored + R"() == nil"
restart
expect window mainmenu
expect log ")" + c.logged + R"("
click continue
expect window game_ctrl
expect level "Puzzle ~= nil"
expect lua "CPP_GetLoadLevelNum() == 2"
frames 30
resume
)";
        auto game = std::make_unique<KV50::Test::TInstalledGame>();
        TPlayOptions options;
        options.stepFile = game->Tree().Write("steps/test.steps", steps);
        options.outFolder = game->Tree().Path("out");
        const TPlayResult result = RunPlaythrough(options);
        EXPECT_TRUE(result.passed) << result.error;
        EXPECT_EQ(result.programRuns, 2);
        EXPECT_EQ(result.exitCode, 0);
    }
}

} // namespace
} // namespace KV50
