// After the end of the game, New game, Continue and player switches in other orders than house.steps
// plays: each short sequence starts where Ada has just taken the keeper's medal and Bob has a game of
// his own half-way (after_end.steps, which brings in the kept save house_final.xml as the developer's
// "save.xml"), and then presses the menu's buttons in its order, with rough presses on the way. No
// sequence may log a script error; at its end each player's stored game must be as it should: Ada's
// nothing to continue or a new game begun clean (the first level, no inventory, no firefly caught, nothing
// taken from the rooms), Bob's his own, untouched by her or begun anew when he asked for it.

#include "support/demo_playthrough.h"

#include <string>

namespace KV50::Test
{
namespace
{

enum class TStored
{
    // No game to continue.
    kNothing,
    // The first level afresh.
    kFresh,
    // Bob's first level with the key's bow in his inventory.
    kBobsBow,
    // That, and the study's firefly caught.
    kBobsBowAndFirefly,
};

struct TCase
{
    const char* name;
    // Played after after_end.steps; they end with "save ada" and "save bob", each player's stored game.
    const char* steps;
    TStored ada;
    TStored bob;
};

const TCase kCases[] = {
    {"a player switch, then Continue: Bob's game; Ada's ended one is not offered",
     R"(click player
        click button0
        click done
        expect text welcome_text "Welcome, BOB!"
        click continue
        key escape
        rclick 500,400
        expect window game_ctrl
        frames 40
        save bob
        key escape
        click tomenu
        click player
        click button1
        click done
        expect text welcome_text "Welcome, ADA!"
        expect gone continue
        save ada)",
     TStored::kNothing, TStored::kBobsBow},
    {"New game, a switch to Bob and back, then Continue: Ada's new game",
     R"(click newgame
        rclick 500,400
        key escape
        expect window game_ctrl
        frames 50
        click btn_ok
        key escape
        click tomenu
        expect window continue
        click player
        click button0
        click done
        expect window continue
        click player
        click button1
        click done
        expect text welcome_text "Welcome, ADA!"
        click continue
        expect window game_ctrl
        frames 40
        save ada
        key escape
        click tomenu
        click player
        click button0
        click done
        save bob)",
     TStored::kFresh, TStored::kBobsBow},
    {"New game twice: the second drops the firefly and the bow the first had",
     R"(click newgame
        expect window game_ctrl
        frames 50
        click btn_ok
        frames 40
        click hint_firefly*
        frames 60
        click key_bow
        frames 60
        click btn_ok
        key escape
        click tomenu
        click newgame
        key escape
        rclick 500,400
        expect window game_ctrl
        frames 50
        save ada
        key escape
        click tomenu
        click player
        click button0
        click done
        save bob)",
     TStored::kFresh, TStored::kBobsBow},
    {"the program started again: still no Continue, and New game begins clean",
     R"(restart
        expect window mainmenu
        expect window directshow
        expect gone directshow
        resume
        expect text welcome_text "Welcome, ADA!"
        expect gone continue
        rclick 500,400
        click newgame
        expect window game_ctrl
        frames 50
        click btn_ok
        save ada
        key escape
        click tomenu
        click player
        click button0
        click done
        save bob)",
     TStored::kFresh, TStored::kBobsBow},
    {"Bob, who has not finished, plays on first; then Ada's New game",
     R"(click player
        click button0
        click done
        click continue
        expect window game_ctrl
        frames 40
        click hint_firefly*
        frames 60
        key escape
        click tomenu
        click player
        click button1
        click done
        expect gone continue
        click newgame
        expect window game_ctrl
        frames 50
        click btn_ok
        save ada
        key escape
        click tomenu
        click player
        click button0
        click done
        click continue
        expect window game_ctrl
        frames 40
        save bob)",
     TStored::kFresh, TStored::kBobsBowAndFirefly},
    {"both begin new games: Bob's drops his bow, Ada's Continue finds hers",
     R"(click newgame
        expect window game_ctrl
        frames 50
        click btn_ok
        key escape
        click tomenu
        click player
        click button0
        click done
        click newgame
        expect window game_ctrl
        frames 50
        save bob
        key escape
        click tomenu
        click player
        click button1
        click done
        click continue
        expect window game_ctrl
        frames 40
        save ada)",
     TStored::kFresh, TStored::kFresh},
};

// Why the stored game is not what the case expects; empty when it is.
std::string Judge(const std::string& save, TStored expected)
{
    const auto has = [&](const char* text) { return save.find(text) != std::string::npos; };
    if (expected == TStored::kNothing) return save.empty() ? "" : "a game to continue";
    if (!has("<saved_data level=\"1\"")) return "not the first level";
    const bool firefly = has("hint_on_panel=\"1\"");
    if (expected == TStored::kFresh)
    {
        if (!has("<item_panel visible=\"0\" />")) return "things in the inventory";
        if (firefly) return "a firefly caught";
        if (has("<deleted_objects>")) return "things gone from the rooms";
        return "";
    }
    if (!has("<key_bow />")) return "no bow in the inventory";
    if (firefly != (expected == TStored::kBobsBowAndFirefly)) return "the firefly caught or not as it was";
    return "";
}

TEST(AfterEndPlaythroughTest, NewGameContinueAndPlayerSwitchesInEveryOrderKeepEachPlayersGame)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    const std::string folder = std::string(KV_TEST_DATA_DIR) + "/playthrough/";
    const std::string start = ReadWholeFile(folder + "after_end.steps");
    const std::string ended = ReadWholeFile(folder + "house_final.xml");
    ASSERT_NE(ended.find("<saved_data level=\"3\""), std::string::npos);
    for (const TCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        TInstalledGame game;
        game.Tree().Write("save.xml", ended);
        TPlayOptions options;
        options.stepFile = game.Tree().Write("after_end.steps", start + c.steps + "\n");
        options.outFolder = game.Tree().Path("out");
        options.programArguments = {"options=cheatmode=1"};
        const TPlayResult result = RunPlaythrough(options);
        EXPECT_TRUE(result.passed) << result.error;
        if (!result.passed) continue;
        ExpectNoLogFaults(game, {"Failed to run script", "Cannot run function"});
        EXPECT_EQ(Judge(game.Tree().Read("out/ada.xml"), c.ada), "") << "Ada's game";
        EXPECT_EQ(Judge(game.Tree().Read("out/bob.xml"), c.bob), "") << "Bob's game";
    }
}

} // namespace
} // namespace KV50::Test
