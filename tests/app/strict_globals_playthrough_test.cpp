// Scripts that guard their globals with a strict mode (support/strict_globals.h): the engine reads and
// writes globals of its own in the window script, the game's main script and a level, many of them
// outside any protected call, where the strict mode's error used to end the program through Lua's panic
// ("unprotected error", exit code 1). The menu, a new player and the first level's first goal play as
// ever, and nothing the engine does meets the strict mode.

#include "app/playthrough.h"
#include "render/gl_test_support.h"
#include "support/installed_game.h"
#include "support/strict_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

TEST(StrictGlobalsPlaythroughTest, TheMenuAndALevelPlayWithStrictGlobals)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    KV50::Test::TInstalledGame game;
    // The window script (the main loop, the menus and the game window), the game's main script and the
    // first level's.
    for (const char* script : {"assets/scripts/mainloop.lua", "assets/scripts/levels/game.lua",
                               "assets/scripts/levels/level_1.lua"})
        game.Tree().Write(script, KV50::Test::WithStrictGlobals(game.Tree().Read(script)));

    TPlayOptions options;
    options.stepFile = game.Tree().Write("steps/test.steps", R"(limit 1500
frames 30
expect window mainmenu
expect window directshow
expect gone directshow
expect lua "getmetatable(_G) ~= nil"
click newgame
expect window playerpanel
type "Ada"
click create
click done
expect window game_ctrl
expect level "getmetatable(_G) ~= nil"
frames 50
click btn_ok
expect text hint_text_1 "The keeper kept his medal in the chest, and the chest is locked."
click key_bow
frames 60
click btn_ok
key escape
expect window ingamepanel
click tomenu
expect window mainmenu
expect window continue
)");
    options.outFolder = game.Tree().Path("out");
    const TPlayResult result = RunPlaythrough(options);
    const std::string log = game.Tree().Read("out/user/logfile.txt");
    EXPECT_TRUE(result.passed) << result.error << "\n" << log;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(log.find("strict: undeclared"), std::string::npos) << log;
    EXPECT_EQ(log.find("unprotected error"), std::string::npos) << log;
}

} // namespace
} // namespace KV50
