// The first level's scenes and the demo's clip: the painting's scene played as its step file says
// (support/demo_playthrough.h), and bad content, a clip that is missing, cut or no video and a scene
// naming what does not exist: each is logged, the clip or the scene ends, and the game plays on.

#include "app/playthrough.h"
#include "render/gl_test_support.h"
#include "support/demo_playthrough.h"
#include "support/installed_game.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace KV50::Test
{
namespace
{

TEST(ScenesPlaythroughTest, ThePaintingsScenePlaysTheClipWhichAClickEndsOnlyAfterItsFirstSecond)
{
    PlayDemoStepFile("scenes.steps", true);
}

// A text as a step's quoted word writes it: its quotes escaped.
std::string Quoted(const std::string& text)
{
    std::string quoted;
    for (char c : text)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted;
}

// From the main menu (its clip played out) into the first level with a new player, the first tip closed.
constexpr const char* kIntoTheStudy = R"(limit 1500
expect window mainmenu
expect window directshow
expect gone directshow
click player
expect window playerpanel
type "Ada"
click create
click done
level 1
expect window game_ctrl
frames 50
click btn_ok
)";

// The level goes on: the bow taken brings the inventory's tip.
constexpr const char* kTheStudyPlaysOn = R"(expect gone directshow
click key_bow
frames 60
expect text tut_text "What you take goes into the inventory. Open it and drag a thing onto what it fits."
)";

class ScenesBadContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<TInstalledGame>();
        const std::string clip = game->Tree().Read("assets/movies/keeper.avi");
        game->Tree().Write("assets/movies/cut.avi", clip.substr(0, clip.size() / 3));
        game->Tree().Write("assets/movies/letter.avi", "Dear keeper, this is a letter, not a movie.\n");
    }
    void TearDown() override { game.reset(); }

    TPlayResult Play(const std::string& steps)
    {
        TPlayOptions options;
        options.stepFile = game->Tree().Write("steps/test.steps", steps);
        options.outFolder = game->Tree().Path("out");
        return RunPlaythrough(options);
    }

    std::unique_ptr<TInstalledGame> game;
};

TEST_F(ScenesBadContentTest, AClipThatIsMissingCutOrNoVideoIsLoggedAndEndsAndTheSceneGoesOn)
{
    const struct
    {
        const char* clip;
        const char* logged;
    } cases[] = {
        {"nowhere", "Movie assets/movies/nowhere.avi cannot be opened"},
        {"cut", "Movie assets/movies/cut.avi ends early: the file is cut"},
        {"letter", "Movie assets/movies/letter.avi cannot be"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clip);
        game->Tree().Write("assets/scripts/scenes/level_1/probe.lua", std::string(R"(
local step = 0
function Create(name) end
function Resume()
  step = step + 1
  if step == 1 then
    cmPlayVideo(")") + c.clip + R"(", 0)
    if not _IsEnd() then return true, -1 end
  end
  cmShowRemark("lev1_scene_painting")
  return true, 0
end
)");
        const TPlayResult result = Play(std::string(kIntoTheStudy) +
                                        R"(expect level "CPP_RunScene('probe') ~= nil"
expect log ")" + c.logged + R"("
expect text hint_text_1 "The keeper's study, painted the day he locked his medal away."
)" + kTheStudyPlaysOn);
        EXPECT_TRUE(result.passed) << result.error;
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST_F(ScenesBadContentTest, APreMenuClipThatCannotPlayIsLoggedAndTheMenuComes)
{
    std::string gameScript = game->Tree().Read("assets/scripts/levels/game.lua");
    const std::string named = "videoName = \"keeper\"";
    ASSERT_NE(gameScript.find(named), std::string::npos);
    game->Tree().Write("assets/scripts/levels/game.lua",
                       gameScript.replace(gameScript.find(named), named.size(), "videoName = \"letter\""));
    const TPlayResult result = Play(R"(limit 1500
expect window mainmenu
expect log "Movie assets/movies/letter.avi cannot be"
expect gone directshow
click player
expect window playerpanel
)");
    EXPECT_TRUE(result.passed) << result.error;
}

TEST_F(ScenesBadContentTest, ASceneNamingWhatDoesNotExistIsLoggedAndTheLevelGoesOn)
{
    const struct
    {
        const char* command;
        const char* logged;
        // Whether the scene goes on after the command (a missing object of cmSetAnimState ends it).
        bool goesOn;
    } cases[] = {
        {"cmSetAnimState(\"ghost\", 0, \"\", \"open\")", "C_cmSetAnimState names no object \"ghost\"", false},
        {"cmSetVisibleObject(\"ghost\", true)", "C_cmSetVisibleObject names no object \"ghost\"", true},
        {"cmShowScreen(\"cellar_scr\", true)", "C_cmShowScreen names no screen \"cellar_scr\"", true},
        {"cmPlaySound(\"gong\", false, 0)", "C_cmPlaySound names no sound \"gong\"", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        game->Tree().Write("assets/scripts/scenes/level_1/probe.lua", std::string(R"(
function Create(name) end
function Resume()
  )") + c.command + R"(
  cmShowRemark("lev1_scene_painting")
  return true, 0
end
)");
        std::string steps = std::string(kIntoTheStudy) + R"(expect level "CPP_RunScene('probe') ~= nil"
expect log ")" + Quoted(c.logged) +
                            "\"\n";
        steps += c.goesOn ? "expect text hint_text_1 \"The keeper's study, painted the day he locked his "
                            "medal away.\"\n"
                          : "expect log \"ends with an error: object not found!\"\n";
        const TPlayResult result = Play(steps + kTheStudyPlaysOn);
        EXPECT_TRUE(result.passed) << result.error;
        EXPECT_EQ(result.exitCode, 0);
    }
}

// The demo's own steps up to the mended key dropped on the chest, which starts its scene (the frames it
// compares with its pictures left out).
std::string UpToTheChestsScene()
{
    std::istringstream demo(ReadTestData("playthrough/demo.steps"));
    std::string steps;
    for (std::string line; std::getline(demo, line);)
    {
        if (line.rfind("golden ", 0) == 0) continue;
        steps += line + "\n";
        if (line == "drag old_key chest") return steps;
    }
    ADD_FAILURE() << "demo.steps drops the old key on the chest no more";
    return steps;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The game installed as for bad content, its scenes' own test of a long scene.
class ScenesContinueTest : public ScenesBadContentTest
{
};

TEST_F(ScenesContinueTest, ALongSceneSavedWhileItWaitsComesBackOnContinueWhereItWasAndSavesTheSame)
{
    // The chest's scene begins with three runs of 400 commands, each with a wait after it; the game is
    // saved as its clip begins and continued in a new run, which replays the 1,203 commands at once.
    std::string scene = game->Tree().Read("assets/scripts/scenes/level_1/chest_opens.lua");
    const std::string play = "local function Play()\n";
    ASSERT_NE(scene.find(play), std::string::npos);
    scene.insert(scene.find(play) + play.size(), "  for run = 1, 3 do\n"
                                                 "    for i = 1, 400 do cmEnableCurScreen(true) end\n"
                                                 "    cmWait(100, 100)\n"
                                                 "    Await()\n"
                                                 "  end\n");
    game->Tree().Write("assets/scripts/scenes/level_1/chest_opens.lua", scene);
    const TPlayResult result = Play(UpToTheChestsScene() + R"(expect window directshow
save before
restart
expect window mainmenu
expect window directshow
frames 70
click directshow
expect gone directshow
click continue
expect window game_ctrl
expect window directshow
save after
resume
)");
    EXPECT_TRUE(result.passed) << result.error;
    const std::string before = game->Tree().Read("out/before.xml");
    const std::string after = game->Tree().Read("out/after.xml");
    EXPECT_EQ(Occurrences(before, "<C_cmEnableCurScreen />"), 1200u);
    EXPECT_TRUE(std::regex_search(before, std::regex("<C_cmPlayVideo shown=\"0\" at=\"[0-9]+\" />")));
    EXPECT_EQ(after, before);
    const std::string log = game->Tree().Read("out/user/logfile.txt");
    for (const char* fault : {"without waiting", "does not match the script", "ends with an error"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault;
}

// The chest's scene saved in each of its steps, the game left there by the end of the program or for the
// main menu (chest_saves.steps): each save keeps the command the scene waited for with what it had done
// of it, the scene comes back there after Continue and plays to its end, and nothing is logged amiss.
TEST_F(ScenesContinueTest, TheChestsSceneSavedInEachOfItsStepsComesBackThereAndPlaysToItsEnd)
{
    TPlayOptions options;
    options.stepFile = std::string(KV_TEST_DATA_DIR) + "/playthrough/chest_saves.steps";
    options.outFolder = game->Tree().Path("out");
    options.programArguments = {"options=cheatmode=1"};
    const TPlayResult result = RunPlaythrough(options);
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.programRuns, 5);
    const struct
    {
        const char* save;
        // The end of the scene's history.
        const char* last;
    } steps[] = {
        {"wait", "<C_cmShowRemark showing=\"1\" />\\s*<C_cmWait remaining=\"[1-5]?[0-9]{1,2}\" />"},
        {"opening", "<C_cmWait />\\s*<C_cmSetAnimStateAndWait waiting=\"1\" />"},
        {"flight", "<C_cmSetAnimStateAndWait />[\\s\\S]*<C_cmSetAnimStateAndWait waiting=\"1\" />"},
        {"clip", "<C_cmPlayVideo shown=\"1\" at=\"1[0-9]{3}\" />"},
        {"row", "<C_cmPlayVideo shown=\"1\" />\\s*<C_cmAddFindItems waiting=\"1\" />"},
        {"remark", "<C_cmAddFindItems />\\s*<C_cmEnableObject />\\s*<C_cmShowRemarkAndWait waiting=\"1\" />"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.save);
        const std::string save = game->Tree().Read(std::string("out/") + step.save + ".xml");
        EXPECT_TRUE(std::regex_search(save, std::regex(std::string(step.last) + "\\s*</history>"))) << save;
    }
    const std::string end = game->Tree().Read("out/end.xml");
    EXPECT_EQ(end.find("<scene "), std::string::npos) << "the scene is over: " << end;
    EXPECT_NE(end.find("<goal index=\"2\""), std::string::npos) << "the chest's goal is done: " << end;
    for (const char* log : {"out/user/logfile.txt", "out/user/logfile.old.txt"})
    {
        const std::string text = game->Tree().Read(log);
        for (const char* fault :
             {"does not match the script", "ends with an error", "Lua error", "refused", "its start is kept"})
            EXPECT_EQ(text.find(fault), std::string::npos) << fault << " in " << log << ":\n" << text;
    }
}

} // namespace
} // namespace KV50::Test
