#pragma once

// The demo content copied into a temporary folder that is the file layer's asset root, the user
// folders and the working folder while the object lives: the game as installed there, for tests that
// run the whole program in-process. It goes with what such a run leaves: the message-loop runner, the
// mediator, the log and the settings.

#include "core/log.h"
#include "core/settings.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/logical_mediator.h"
#include "shell/engine_main.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace KV50::Test
{

class TInstalledGame
{
public:
    TInstalledGame()
    {
        char buffer[PATH_MAX];
        mSaved = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
        mTree.SetFolderEnv();
        setenv("KV_RUNTIME_DIR", mTree.MakeFolder("runtime").c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets";
        std::filesystem::copy(source, mTree.Path("assets"), std::filesystem::copy_options::recursive);
        mTree.UseForFileLayer();
        // The game session reads "assets/settings.xml" of the working folder.
        EXPECT_EQ(chdir(mTree.Root().c_str()), 0);
        TLoaderWindow::ResetCompletionCount();
    }
    ~TInstalledGame()
    {
        SetMessageLoopRunner(nullptr);
        GLogicalMediator::DestroyInstance();
        SetLogPath(nullptr);
        ClearSettings();
        unsetenv("KV_RUNTIME_DIR");
        EXPECT_EQ(chdir(mSaved.c_str()), 0);
    }
    TInstalledGame(const TInstalledGame&) = delete;
    TInstalledGame& operator=(const TInstalledGame&) = delete;

    TTempTree& Tree() { return mTree; }
    // What the program logged so far.
    std::string Log() const { return mTree.Read("user/logfile.txt"); }

private:
    TTempTree mTree;
    std::string mSaved;
};

} // namespace KV50::Test
