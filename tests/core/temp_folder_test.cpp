// The tests' temporary folders lie in the run folder of the test program, which the program removes as
// it exits: a process that ends without running destructors (a death test's child) leaves its folders
// there, and a child forked from the program does not take the run folder with it when it exits.

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
} // namespace KV50::Test
