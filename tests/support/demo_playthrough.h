#pragma once

// The demo's step files (tests/data/playthrough/*.steps) played through the real program, installed in
// a temporary folder. The demo's own (demo.steps) goes from the logo to the end of its first level; its
// final save must equal the one kept beside the step file (final.xml), with the restart the file asks
// for and without it: the two runs are two test programs, so that each stays well inside its time
// limit. The others (the puzzle room, the hidden-object location) each have a test program of their
// own. KV_UPDATE_GOLDEN=1 rewrites the golden frames and the kept saves.

#include "app/playthrough.h"
#include "render/gl_test_support.h"
#include "support/installed_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KV50::Test
{

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The lines of a saved game's restore that the game's own saves never give: an element written twice, a
// name the level does not have, goals whose path cannot be followed.
inline const std::vector<std::string>& SavedGameFaults()
{
    static const std::vector<std::string> faults = {
        "is written twice",          "; it is left out",     "the goals go on", "every goal done",
        "the placement is left out", "the hand stays empty", "the others go on"};
    return faults;
}

// Neither log of a run (out/user/logfile.txt and the one before it) names a missing label of the string
// table, a Lua error, a line a saved game of the game's own never gives (SavedGameFaults) or any of the
// texts of `faults`.
inline void ExpectNoLogFaults(TInstalledGame& game, const std::vector<std::string>& faults = {})
{
    std::vector<std::string> logFaults = {"Missing string for label", "Lua error", "Lua Error"};
    logFaults.insert(logFaults.end(), SavedGameFaults().begin(), SavedGameFaults().end());
    logFaults.insert(logFaults.end(), faults.begin(), faults.end());
    for (const char* log : {"out/user/logfile.txt", "out/user/logfile.old.txt"})
    {
        const std::string text = game.Tree().Read(log);
        for (const std::string& fault : logFaults)
            EXPECT_EQ(text.find(fault), std::string::npos) << fault << " in " << log << ":\n" << text;
    }
}

// Plays a step file of tests/data/playthrough/ (with or without its restarts) through the demo and
// checks the run: every step passed, one program ran per restart and one more, no label of the string
// table was missing, no script failed and none of the texts of `faults` was logged. Each kept save named,
// the run's save of that name, must equal the kept one beside the step file (<name>.xml), which
// KV_UPDATE_GOLDEN=1 rewrites with the golden frames. The program gets the arguments given (as
// "options=cheatmode=1").
inline void PlayDemoStepFile(const std::string& stepFile, bool restarts,
                             const std::vector<std::string>& keptSaves = {},
                             const std::vector<std::string>& arguments = {},
                             const std::vector<std::string>& faults = {})
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TInstalledGame game;
    const std::string folder = std::string(KV_TEST_DATA_DIR) + "/playthrough/";
    TPlayOptions options;
    options.stepFile = folder + stepFile;
    options.outFolder = game.Tree().Path("out");
    options.restarts = restarts;
    options.programArguments = arguments;
    options.updateGolden = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    TStepFile steps;
    std::string error;
    ASSERT_TRUE(ReadStepFile(options.stepFile, steps, error)) << error;
    const int programs =
        1 + (restarts ? int(std::count_if(steps.steps.begin(), steps.steps.end(),
                                          [](const TPlayStep& step) { return step.verb == "restart"; }))
                      : 0);
    const TPlayResult result = RunPlaythrough(options);
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.programRuns, programs);
    ExpectNoLogFaults(game, faults);
    for (const std::string& keptSave : keptSaves)
    {
        const std::string save = game.Tree().Read("out/" + keptSave + ".xml");
        ASSERT_NE(save.find("<saved_data"), std::string::npos) << keptSave << ": " << save;
        if (options.updateGolden) std::ofstream(folder + keptSave + ".xml", std::ios::binary) << save;
        // Byte for byte: a restored game saves what the game it restores would have saved.
        EXPECT_EQ(save, ReadWholeFile(folder + keptSave + ".xml")) << keptSave;
    }
}

// The demo from the logo to the puzzle room (demo.steps), ending with the kept save final.xml.
inline void PlayTheDemoLevel(bool restarts)
{
    PlayDemoStepFile("demo.steps", restarts, {"final"});
}

} // namespace KV50::Test
