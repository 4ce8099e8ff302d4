#pragma once

// The keeper's house taken up from a saved game in its kitchen (tests/data/playthrough/
// house_restored.steps): the kept save house_middle.xml as the game wrote it, then copies of it forged or
// damaged as a player's disk may hold them, each brought in as the developer's "save.xml" and played on
// to the medal. Each copy must log the lines its case names and come back as the game's own save does:
// the same stored game, the same saves on the way, and in every frame from "Continue" past the level's
// first tick a save that is the stored game.

#include "support/demo_playthrough.h"

#include <string>
#include <vector>

namespace KV50::Test
{

struct THouseRestoredCase
{
    const char* name;
    // The copy, made from the kept save's text.
    std::string (*forge)(const std::string& save);
    // The lines the restore logs, each after the saved game's name, in their order.
    std::vector<std::string> logged;
};

// The text with its only `from` replaced; a failure when `from` is not in it once.
inline std::string SwapOnce(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(at == std::string::npos ? at : text.find(from, at + 1), std::string::npos)
        << from << " is there twice";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The lines of the log about the saved game being restored, after its name.
inline std::vector<std::string> SavedGameLines(const std::string& log)
{
    const std::string head = "Saved game \"saved_data\": ";
    std::vector<std::string> lines;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
        lines.push_back(log.substr(at + head.size(), log.find('\n', at) - at - head.size()));
    return lines;
}

// Plays the game's own save, then each case's copy, and compares each run with the first.
inline void PlayHouseRestored(const std::vector<THouseRestoredCase>& cases)
{
    if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    const std::string folder = std::string(KV_TEST_DATA_DIR) + "/playthrough/";
    const std::string kept = ReadWholeFile(folder + "house_middle.xml");
    ASSERT_NE(kept.find("<goal index=\"4\" finished_targets=\"2\">"), std::string::npos)
        << "the kitchen's save stands at the cooking goal";
    std::vector<THouseRestoredCase> all = {
        {"the game's own save", [](const std::string& save) { return save; }, {}}};
    all.insert(all.end(), cases.begin(), cases.end());
    // The saves of the game's own save's run, which every copy's run must give again.
    const std::vector<std::string> compared = {"stored", "restarted", "ladder", "final"};
    std::vector<std::string> own;
    for (const THouseRestoredCase& c : all)
    {
        SCOPED_TRACE(c.name);
        TInstalledGame game;
        game.Tree().Write("save.xml", c.forge(kept));
        TPlayOptions options;
        options.stepFile = folder + "house_restored.steps";
        options.outFolder = game.Tree().Path("out");
        options.programArguments = {"options=cheatmode=1"};
        const TPlayResult result = RunPlaythrough(options);
        EXPECT_TRUE(result.passed) << result.error;
        if (!result.passed) continue;
        EXPECT_EQ(result.programRuns, 2);
        // The first program's log, kept as the one before when the second started.
        const std::string first = game.Tree().Read("out/user/logfile.old.txt");
        EXPECT_EQ(SavedGameLines(first), c.logged);
        // Saved in the frame Continue made the level, and as the program ended in the frame after.
        EXPECT_EQ(CountOf(first, "Level 3 is saved before its first tick: the stored game stays as it was"),
                  2);
        const std::string second = game.Tree().Read("out/user/logfile.txt");
        EXPECT_EQ(SavedGameLines(second), std::vector<std::string>{})
            << "the game's own save of the copy restores without a line";
        for (const char* fault :
             {"Lua error", "Missing string for label", "Failed to run script", "Cannot run function"})
            EXPECT_EQ((first + second).find(fault), std::string::npos) << fault;
        const std::string stored = game.Tree().Read("out/stored.xml");
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(game.Tree().Read("out/continue_" + std::to_string(frame) + ".xml"), stored)
                << "saved in the frame " << frame << " after Continue";
        std::vector<std::string> saves;
        for (const std::string& name : compared)
            saves.push_back(game.Tree().Read("out/" + name + ".xml"));
        if (own.empty())
            own = saves;
        else
            for (size_t i = 0; i < compared.size(); ++i)
                EXPECT_EQ(saves[i], own[i]) << compared[i];
    }
}

} // namespace KV50::Test
