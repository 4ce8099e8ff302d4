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

#include <initializer_list>
#include <string>

namespace KV50
{
namespace
{

// Plays the steps on the demo with those scripts under the strict mode: the steps pass, the program
// ends with 0, and nothing the engine did met the mode.
void PlayWithStrictGlobals(std::initializer_list<const char*> scripts, const char* steps)
{
    KV50::Test::TInstalledGame game;
    for (const char* script : scripts)
        game.Tree().Write(script, KV50::Test::WithStrictGlobals(game.Tree().Read(script)));
    TPlayOptions options;
    options.stepFile = game.Tree().Write("steps/test.steps", steps);
    options.outFolder = game.Tree().Path("out");
    const TPlayResult result = RunPlaythrough(options);
    const std::string log = game.Tree().Read("out/user/logfile.txt");
    EXPECT_TRUE(result.passed) << result.error << "\n" << log;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(log.find("strict: undeclared"), std::string::npos) << log;
    EXPECT_EQ(log.find("unprotected error"), std::string::npos) << log;
}

TEST(StrictGlobalsPlaythroughTest, TheMenuAndALevelPlayWithStrictGlobals)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    // The window script (the main loop, the menus and the game window), the game's main script and the
    // first level's.
    PlayWithStrictGlobals({"assets/scripts/mainloop.lua", "assets/scripts/levels/game.lua",
                           "assets/scripts/levels/level_1.lua"},
                          R"(limit 1500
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
}

// The same for a level's scene and the hidden-object location: a scene's script meets the commands, its
// id and its calls, the location's scripts the call-outs and the name tables the engine hands them.
TEST(StrictGlobalsPlaythroughTest, ASceneAndAHiddenObjectSearchPlayWithStrictGlobals)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    PlayWithStrictGlobals({"assets/scripts/mainloop.lua", "assets/scripts/levels/game.lua",
                           "assets/scripts/levels/level_1.lua", "assets/scripts/scenes/level_1/painting.lua",
                           "assets/scripts/ho_mod/ho_mod_map.lua", "assets/scripts/ho_mod/map_logic.lua",
                           "assets/scripts/ho_mod/ho_mod_loc1.lua", "assets/scripts/ho_mod/loc1_logic.lua"},
                          R"(limit 2000
frames 30
expect window mainmenu
expect window directshow
expect gone directshow
click newgame
expect window playerpanel
type "Ada"
click create
click done
expect window game_ctrl
frames 50
click btn_ok
click painting
expect text hint_text_1 "The keeper's study, painted the day he locked his medal away."
frames 40
expect window directshow
frames 170
click directshow
expect gone directshow
click key_bow
frames 60
click btn_ok
key escape
expect window ingamepanel
click tomenu
expect window mainmenu
click hidden
seed 3
click marker0
expect text ho_text0 apple_3
click ho_firefly
expect text count_hints "Hints: 4 / 5"
frames 60
click apple_1
click apple_2
click apple_3
click key
click teacup
click enable_sub_loc0
expect state loc1_cabinet show
click bell
click feather
click disable_sub_loc0
click star_1
click star_2
click candle
click ring
expect state done_effects well_done
frames 30
expect window ho_map
expect state time_loc0 complite
key escape
click back_btn
expect window mainmenu
)");
}

} // namespace
} // namespace KV50
