// Content mistakes and forged saves that used to end the real program with exit code 1: a saved game
// whose level number names no level, and a scene command that calls a level function the level lacks.
// The program logs them and plays on.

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

// A new player "Ada" from the main menu into the first level, its first tip closed.
constexpr const char* kNewPlayer = R"(limit 1500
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
)";

class ContentFaultsPlaythroughTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<KV50::Test::TInstalledGame>();
    }
    void TearDown() override { game.reset(); }

    TPlayResult Play(const std::string& steps)
    {
        TPlayOptions options;
        options.stepFile = game->Tree().Write("steps/test.steps", steps);
        options.outFolder = game->Tree().Path("out");
        return RunPlaythrough(options);
    }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
};

TEST_F(ContentFaultsPlaythroughTest, ContinueGoesOnInTheHighestLevelThatExists)
{
    const struct
    {
        const char* stored;
        const char* logged;
    } cases[] = {
        {"999", "Level 999 does not exist (there is no scripts/levels/level_999.lua); level 3 is played"},
        {"4", "Level 4 does not exist (there is no scripts/levels/level_4.lua); level 3 is played"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // The player leaves the first level for the menu (it saves itself); the stored level number is
        // then changed as a forged or stale save would have it, and the next program goes on from it.
        const TPlayResult result = Play(std::string(kNewPlayer) + R"(click menu_btn
click tomenu
expect window mainmenu
expect lua "CPP_SetLoadLevelNum()" + c.stored +
                                        R"() == nil"
restart
expect window mainmenu
expect log ")" + c.logged + R"("
click continue
expect window game_ctrl
expect level "GetLizardState ~= nil"
expect lua "CPP_GetLoadLevelNum() == 3"
frames 30
resume
)");
        EXPECT_TRUE(result.passed) << result.error;
        EXPECT_EQ(result.programRuns, 2);
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST_F(ContentFaultsPlaythroughTest, ASceneCallingALevelFunctionTheLevelLacksEndsAloneAndTheLevelPlaysOn)
{
    // The demo's first level has no "AddFindItems".
    game->Tree().Write("assets/scripts/scenes/level_1/probe.lua", R"(
function Create(name) end
local step = 0
function Resume()
  step = step + 1
  if step == 1 then
    cmAddFindItems("anything")
    return true, -1
  end
  return true, 0
end
)");
    const TPlayResult result = Play(std::string(kNewPlayer) + R"(expect level "CPP_RunScene('probe') ~= nil"
expect log "ends with an error: cmAddFindItems calls"
expect log "which the level script does not have"
frames 30
expect window game_ctrl
click key_bow
frames 30
)");
    EXPECT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
}

} // namespace
} // namespace KV50
