// The playthrough runner: step files are checked line by line before anything runs, a step that cannot
// be done fails within its frame limit naming its line, a frame unlike its golden picture is written
// with its difference, and a restart ends the program and starts a new one on the same user folder.

#include "app/playthrough.h"
#include "render/device/gl/pixel_image.h"
#include "render/gl_test_support.h"
#include "support/installed_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

TEST(StepFileTest, EachLineIsOneStepWithItsWords)
{
    TStepFile file;
    std::string error;
    ASSERT_TRUE(
        ParseStepFile("a.steps",
                      "# a comment\n\nframes 3\r\nclick 10,20  # where\n"
                      "expect text greeting \"Hello, \\\"ADA\\\"!\"\nrestart\nkey alt+enter\nresume\n",
                      file, error))
        << error;
    ASSERT_EQ(file.steps.size(), 6u);
    EXPECT_EQ(file.steps[0].line, 3);
    // The trailing comment after the position is dropped, so click keeps only "10,20".
    EXPECT_EQ(file.steps[1].args, std::vector<std::string>{"10,20"});
    // A quoted text becomes one argument with its spaces and comma kept, and each \" inside it
    // becomes a plain quote.
    EXPECT_EQ(file.steps[2].args, (std::vector<std::string>{"text", "greeting", "Hello, \"ADA\"!"}));
    EXPECT_EQ(file.steps[2].line, 5);
    // DescribeStep puts quotes back around the argument with spaces but leaves its inner quotes
    // bare, so the description is for reading rather than for parsing again.
    EXPECT_EQ(DescribeStep(file.steps[2]), "expect text greeting \"Hello, \"ADA\"!\"");
}

// Each faulty text is refused by the parser alone. The error names the file and the line of the
// step, and no step of the file is kept as passing.
TEST(StepFileTest, AStepThatCannotBeDoneIsNamedWithItsLine)
{
    struct TCase
    {
        const char* text;
        const char* error;
    };
    // The last three cases check restart and resume across the whole file: a resume needs a
    // restart before it, and a second restart needs the first one's resume. A restart still open
    // at the end is reported at its own line (2), not at the last line.
    const TCase cases[] = {
        {"frames 2\nwalk door\n", "a.steps:2: unknown step \"walk\""},
        {"frames\n", "a.steps:1: \"frames\" takes 1 argument, not 0"},
        {"frames two\n", "a.steps:1: \"frames\" takes a whole number, not \"two\""},
        {"limit 0\n", "a.steps:1: \"limit\" takes a number from 1 up"},
        {"level 0\n", "a.steps:1: \"level\" takes a number from 1 up"},
        {"level two\n", "a.steps:1: \"level\" takes a whole number, not \"two\""},
        {"rclick\n", "a.steps:1: \"rclick\" takes 1 argument, not 0"},
        {"drag a\n", "a.steps:1: \"drag\" takes 2 arguments, not 1"},
        {"down\n", "a.steps:1: \"down\" takes 1 argument, not 0"},
        {"up 1,2 3,4\n", "a.steps:1: \"up\" takes 1 argument, not 2"},
        {"language DE\n", "a.steps:1: \"language\" takes a code of lower-case letters, not \"DE\""},
        {"key f13\n", "a.steps:1: no key is called \"f13\""},
        {"key alt+f13\n", "a.steps:1: no key is called \"alt+f13\""},
        {"key alt+alt+enter\n", "a.steps:1: no key is called \"alt+alt+enter\""},
        {"type \"open\n", "a.steps:1: a quoted text is not closed"},
        {"expect colour door red\n", "a.steps:1: nothing can be expected of \"colour\""},
        {"expect state door\n", "a.steps:1: \"expect state\" takes 2 arguments"},
        {"expect cursor\n", "a.steps:1: \"expect cursor\" takes 1 argument"},
        {"golden Menu\n",
         "a.steps:1: \"golden\" takes a name of lower-case letters, digits, \"_\" and \"-\""},
        {"window 800\n", "a.steps:1: \"window\" takes 2 arguments, not 1"},
        {"window 800 0\n", "a.steps:1: \"window\" takes numbers from 1 up"},
        {"window wide 600\n", "a.steps:1: \"window\" takes whole numbers, not \"wide\""},
        {"golden menu frame\n", "a.steps:1: \"golden\" takes \"window\" after its name, not \"frame\""},
        {"expect end now\n", "a.steps:1: \"expect end\" takes no argument"},
        {"external Close\n",
         "a.steps:1: \"external\" takes a name of lower-case letters, digits, \"_\" and \"-\""},
        {"resume\n", "a.steps:1: \"resume\" without a restart before it"},
        {"restart\nframes 1\nrestart\n", "a.steps:3: a restart before the last one's \"resume\""},
        {"frames 1\nrestart\nframes 1\n", "a.steps:2: the restart has no \"resume\""},
    };
    for (const TCase& test : cases)
    {
        TStepFile file;
        std::string error;
        EXPECT_FALSE(ParseStepFile("a.steps", test.text, file, error)) << test.text;
        EXPECT_EQ(error, test.error);
    }
    // A file that cannot be read is reported with its path and no line number.
    TStepFile file;
    std::string error;
    EXPECT_FALSE(ReadStepFile("/nowhere/a.steps", file, error));
    EXPECT_EQ(error, "/nowhere/a.steps: cannot be read");
}

// The installed demo played by step files of the test's own.
class PlaythroughTest : public testing::Test
{
protected:
    // Without a GL context the test is skipped; otherwise each test gets an installed demo of its
    // own.
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<KV50::Test::TInstalledGame>();
    }
    void TearDown() override { game.reset(); }

    // The steps are written to steps/test.steps in the game's tree, so golden pictures are looked
    // up in steps/golden beside it. Pictures and the user folder with its log go to out.
    TPlayResult Play(const std::string& steps, bool restarts = true, bool updateGolden = false,
                     bool realTime = false)
    {
        TPlayOptions options;
        options.stepFile = game->Tree().Write("steps/test.steps", steps);
        options.outFolder = game->Tree().Path("out");
        options.restarts = restarts;
        options.updateGolden = updateGolden;
        options.realTime = realTime;
        return RunPlaythrough(options);
    }
    // Paths of files the run leaves in the out folder, such as first.actual.png or
    // user/logfile.txt.
    std::string Out(const std::string& name) const { return game->Tree().Path("out/" + name); }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
};

TEST_F(PlaythroughTest, AStepThatIsNeverDoneFailsWithinItsLimitNamingItsLine)
{
    const TPlayResult result = Play("limit 12\nframes 2\nexpect window nowhere\nframes 5\n");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.error, game->Tree().Path("steps/test.steps") +
                                ":3: expect window nowhere: not so after 12 frames (it is not there)");
    EXPECT_EQ(result.stepsDone, 2);
    EXPECT_EQ(result.programRuns, 1);
}

// The frame is 1024 pixels wide, and 786432 = 1024 × 768, so a 4×4 golden makes every pixel of the
// frame count as differing. The actual picture and the difference are named after the golden.
TEST_F(PlaythroughTest, AFrameUnlikeItsGoldenIsWrittenBesideTheLogWithItsDifference)
{
    // A golden picture of another size: every pixel differs.
    TPixelImage small(4, 4);
    std::filesystem::create_directories(game->Tree().Path("steps/golden"));
    ASSERT_TRUE(small.SavePng(game->Tree().Path("steps/golden/first.png")));
    const std::string steps = "frames 3\ngolden first\n";
    TPlayResult result = Play(steps);
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.error.find("test.steps:2: golden first: 786432 pixels differ"), std::string::npos)
        << result.error;
    TPixelImage actual;
    TPixelImage difference;
    ASSERT_TRUE(actual.LoadPng(Out("first.actual.png")));
    ASSERT_TRUE(difference.LoadPng(Out("first.diff.png")));
    EXPECT_EQ(actual.GetWidth(), 1024);
    EXPECT_EQ(difference.GetArgb(0, 0), 0xFFFF0000u) << "a differing pixel is red";
    EXPECT_TRUE(std::filesystem::exists(Out("user/logfile.txt")));

    // At the wall clock's pace loads and clips run beside the frames: a person watches, nothing is
    // compared.
    std::filesystem::remove(Out("first.actual.png"));
    // With realTime set, frames are not compared, so the same mismatching golden passes and no
    // actual picture is written.
    result = Play(steps, true, false, true);
    EXPECT_TRUE(result.passed) << result.error;
    EXPECT_FALSE(std::filesystem::exists(Out("first.actual.png")));

    // Updated, the golden picture is this frame; the next run matches it.
    EXPECT_TRUE(Play(steps, true, true).passed);
    // With updateGolden the golden file is replaced by the 1024-wide frame, so the plain run after
    // it matches.
    TPixelImage golden;
    ASSERT_TRUE(golden.LoadPng(game->Tree().Path("steps/golden/first.png")));
    EXPECT_EQ(golden.GetWidth(), 1024);
    result = Play(steps);
    EXPECT_TRUE(result.passed) << result.error;
}

// The expect after restart reads the new program's log, which holds its "Command line" line. The
// user folder is shared, so the first log is kept as logfile.old.txt.
TEST_F(PlaythroughTest, ARestartStartsANewProgramOnTheSameUserFolder)
{
    const std::string steps = "frames 2\nrestart\nexpect log \"Command line\"\nframes 2\nresume\nframes 1\n";
    TPlayResult result = Play(steps);
    EXPECT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.programRuns, 2);
    EXPECT_EQ(result.stepsDone, 5);
    // The first program's log was kept beside the second's.
    EXPECT_TRUE(std::filesystem::exists(Out("user/logfile.old.txt")));

    // With restarts off, the same file runs in one program and counts only two steps done.
    result = Play(steps, false);
    EXPECT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.programRuns, 1);
    EXPECT_EQ(result.stepsDone, 2);
}

} // namespace
} // namespace KV50
