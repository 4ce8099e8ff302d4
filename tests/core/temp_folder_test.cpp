// The tests' temporary folders lie in the run folder of the test program, which the program removes as
// it exits: a process that ends without running destructors (a death test's child) leaves its folders
// there, and a child forked from the program does not take the run folder with it when it exits. A run
// folder whose maker was ended before it could remove it goes at the next program's start.

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace KV50::Test
{
namespace
{

TEST(TempFolderDeathTest, AChildThatEndsAtOnceLeavesItsFolderInTheRunFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start: the note's place is one that both know.
    const std::string note = TTempFolder::RunFolder() + "/child_folder";
    EXPECT_EXIT(
        {
            TTempFolder folder;
            std::ofstream(note) << folder.Path();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string path;
    std::getline(std::ifstream(note), path);
    std::filesystem::remove(note);
    EXPECT_EQ(path.rfind(TTempFolder::RunFolder() + "/kv_", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
}

TEST(TempFolderDeathTest, AForkedChildThatExitsKeepsTheRunFolder)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TTempFolder parent;
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::is_directory(parent.Path()));
    TTempFolder after;
    EXPECT_TRUE(std::filesystem::is_directory(after.Path()));
}

TEST(TempFolderTest, OnlyARunFolderWhoseMakerHasEndedIsRemoved)
{
    namespace fs = std::filesystem;
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    TTempFolder base;
    const auto make = [&](const std::string& name)
    {
        fs::create_directories(base.Path(name + "/kv_inner"));
        std::ofstream(base.Path(name + "/kv_inner/file")) << "left";
        return base.Path(name);
    };
    const std::string endedRun = make("kv_run_" + std::to_string(ended) + "_aB3dE9");
    const std::string runningRun = make("kv_run_" + std::to_string(getpid()) + "_aB3dE9");
    const std::string other = make("kv_" + std::to_string(ended));
    TTempFolder::RemoveEndedRunFolders(base.Path());
    EXPECT_FALSE(fs::exists(endedRun));
    EXPECT_TRUE(fs::exists(runningRun));
    EXPECT_TRUE(fs::exists(other)) << "not a run folder";
    EXPECT_EQ(TTempFolder::RunFolder().rfind(
                  fs::temp_directory_path().string() + "/kv_run_" + std::to_string(getpid()) + "_", 0),
              0u)
        << TTempFolder::RunFolder();
}

} // namespace
} // namespace KV50::Test
