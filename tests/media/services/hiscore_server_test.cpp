// The local high-score server module: what it is told and in which order, that it is freed at the end,
// that it is taken only from the program's folder by absolute path, and that a module without its
// required exports counts as absent.

#include "media/services/hiscore_server.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "media/services/hiscores.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace KV50
{
namespace
{

// The module's trace, read through a handle of the test's own that keeps the module loaded.
class TModuleProbe
{
public:
    explicit TModuleProbe(const std::string& folder)
        : mModule(dlopen((folder + "/" + kHiscoreServerModule).c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (auto clear = reinterpret_cast<void (*)()>(Symbol("ClearServerTrace"))) clear();
    }
    ~TModuleProbe()
    {
        if (mModule) dlclose(mModule);
    }
    std::string Trace() const
    {
        auto trace = reinterpret_cast<const char* (*)()>(Symbol("ServerTrace"));
        return trace ? trace() : "<no module>";
    }

private:
    void* Symbol(const char* name) const { return mModule ? dlsym(mModule, name) : nullptr; }
    void* mModule;
};

class HiscoreServerTest : public testing::Test
{
protected:
    ~HiscoreServerTest() override
    {
        SetHiscoreServerFolder(str());
        Settings({});
    }
    // Sets these keys and empties the other settings the service reads.
    static void Settings(std::map<std::string, std::string> values)
    {
        for (const char* key : {"qwgamemodename1", "qwgamemodename2", "qwgamemodename3", "qwgamemedalname1",
                                "qwgamemedalname2", "encryptionkey", "gamename"})
            SetSetting(key, values.count(key) ? values[key].c_str() : "");
    }
};

TEST_F(HiscoreServerTest, TheServerIsToldTheSettingsOnceAndFreedAtTheEnd)
{
    const struct
    {
        const char* gameHandle;
        std::map<std::string, std::string> settings;
        const char* trace;
    } cases[] = {
        {"kelvane",
         {{"qwgamemodename1", "story"}, {"qwgamemodename2", "arcade"}, {"qwgamemedalname1", "gold"}},
         "create;info 77 kelvane secretkey [story,arcade] [gold];free 77;"},
        {"kelvane",
         {{"qwgamemodename1", "story"}, {"qwgamemodename3", "lost"}},
         "create;info 77 kelvane secretkey [story] [null];free 77;"},
        {"kelvane", {{"qwgamemedalname1", "gold"}}, "create;free 77;"},
        {"", {{"qwgamemodename1", "story"}}, "create;deffile 77;free 77;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.trace);
        Settings(c.settings);
        TModuleProbe probe(KV_SERVER_FULL_DIR);
        {
            THiscoreServer server;
            server.Init(KV_SERVER_FULL_DIR, c.gameHandle, "secretkey");
            EXPECT_TRUE(server.IsLoaded());
            EXPECT_EQ(server.GetHandle(), 77);
            server.Init(KV_SERVER_FULL_DIR, c.gameHandle, "secretkey");
        }
        EXPECT_EQ(probe.Trace(), c.trace);
    }

    // A module without the informing exports is still made and freed.
    Settings({{"qwgamemodename1", "story"}});
    TModuleProbe quiet(KV_SERVER_NO_INFO_DIR);
    {
        THiscoreServer server;
        server.Init(KV_SERVER_NO_INFO_DIR, "kelvane", "secretkey");
        EXPECT_TRUE(server.IsLoaded());
        server.Init(str(), "", "");
    }
    EXPECT_EQ(quiet.Trace(), "create;free 77;");
}

TEST_F(HiscoreServerTest, TheModuleComesOnlyFromTheProgramFolderByAbsolutePath)
{
    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log(tree);
    TModuleProbe probe(KV_SERVER_FULL_DIR);
    // The default is the running program's own folder, which holds no module.
    char program[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    EXPECT_EQ(std::string(GetHiscoreServerFolder().CStr()),
              std::filesystem::path(program).parent_path().string());
    {
        THiscoreServer server;
        server.Init(str(), "kelvane", "secretkey");
        EXPECT_FALSE(server.IsLoaded());
    }

    // A module in the working folder is never found, not even through a relative folder.
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    ASSERT_EQ(chdir(KV_SERVER_FULL_DIR), 0);
    for (const char* registered : {".", "", "hiscore_servers/full"})
    {
        SCOPED_TRACE(registered);
        SetHiscoreServerFolder(registered);
        THiscoreServer server;
        server.Init(str(), "kelvane", "secretkey");
        EXPECT_FALSE(server.IsLoaded());
    }
    SetHiscoreServerFolder(str(tree.MakeFolder("empty").c_str()));
    {
        THiscoreServer server;
        server.Init(str(), "kelvane", "secretkey");
        EXPECT_FALSE(server.IsLoaded());
    }
    ASSERT_EQ(chdir(folder), 0);
    EXPECT_EQ(probe.Trace(), "");

    // A module without the create export is left alone.
    TModuleProbe broken(KV_SERVER_NO_CREATE_DIR);
    {
        THiscoreServer server;
        server.Init(KV_SERVER_NO_CREATE_DIR, "kelvane", "secretkey");
        EXPECT_FALSE(server.IsLoaded());
    }
    EXPECT_EQ(broken.Trace(), "");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("lacks the server exports"), std::string::npos);
}

TEST_F(HiscoreServerTest, TheHighScoreServiceOffersItsSettingsToTheRegisteredFolder)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    Settings(
        {{"qwgamemodename1", "cp_storymode"}, {"encryptionkey", "kelvdemoQXKZ"}, {"gamename", "Kelvane"}});
    SetHiscoreServerFolder(KV_SERVER_FULL_DIR);
    TModuleProbe probe(KV_SERVER_FULL_DIR);
    TQwHiscores scores(false);
    EXPECT_EQ(probe.Trace(), "create;info 77 Kelvane kelvdemoQXKZ [cp_storymode] [null];");
    scores.Release();
    EXPECT_EQ(probe.Trace(), "create;info 77 Kelvane kelvdemoQXKZ [cp_storymode] [null];free 77;");
}

} // namespace
} // namespace KV50
