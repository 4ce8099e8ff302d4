#pragma once

// The demo's step file (tests/data/playthrough/demo.steps) played through the real program, installed in
// a temporary folder, from the logo to the end of its level. Its final save must equal the one kept
// beside the step file (final.xml), with the restart the file asks for and without it: the two runs
// are two test programs, so that each stays well inside its time limit. KV_UPDATE_GOLDEN=1 rewrites the
// golden frames and the kept save.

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

// The save's lines in order: a program started again in the same process numbers names on from the
// first one's, and some elements of a save follow that numbering, so the two runs list them apart.
inline std::string SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines)
        sorted += line + "\n";
    return sorted;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Plays the demo (with or without its restart) and checks the run: every step passed, no label of
// the string table was missing, and the final save is the kept one.
inline void PlayTheDemoLevel(bool restarts)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    TInstalledGame game;
    const std::string folder = std::string(KV_TEST_DATA_DIR) + "/playthrough/";
    TPlayOptions options;
    options.stepFile = folder + "demo.steps";
    options.outFolder = game.Tree().Path("out");
    options.restarts = restarts;
    options.updateGolden = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    const TPlayResult result = RunPlaythrough(options);
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.programRuns, restarts ? 2 : 1);
    for (const char* log : {"out/user/logfile.txt", "out/user/logfile.old.txt"})
        EXPECT_EQ(game.Tree().Read(log).find("Missing string for label"), std::string::npos)
            << game.Tree().Read(log);
    const std::string save = game.Tree().Read("out/final.xml");
    ASSERT_NE(save.find("<saved_data"), std::string::npos) << save;
    if (options.updateGolden) std::ofstream(folder + "final.xml", std::ios::binary) << save;
    EXPECT_EQ(SortedLines(save), SortedLines(ReadWholeFile(folder + "final.xml")));
}

} // namespace KV50::Test
