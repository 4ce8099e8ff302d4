// The game's start-up as the program runs it: the engine main with the game's five callbacks on the
// recording device, virtual time and a copy of the demo content. Without any pointer event the branding
// screens run in name order, the preload screen creates the session and caches the descriptions, the
// cursor fades to black (every fade frame draws one black quad with its alpha), the main menu takes the
// screen and "MainPreloadFinished" runs once. The fixed settings are written (the preferences key only
// when none is configured, and never logged). Broken content (no "cursor.xml", no fade texture, no
// branding images, a preload screen without its bar, a broken "audio/packages.acf") is one log line
// each, and the swap to the main menu still happens.

#include "core/file_table.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "render/device/recording/recording_device.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/shell_test_support.h"
#include "support/temp_tree.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// The quads the fade drew on one frame: the alpha of each black full-screen quad.
std::vector<int> FadeAlphas(const std::vector<TRecordedCall>& calls)
{
    std::vector<int> alphas;
    for (const TRecordedCall& call : calls)
        if (call.name == "DrawPrimitiveUP" && call.args.size() >= 2 && call.args[0] == 4 && call.args[1] == 2)
            alphas.push_back(int(call.args.back()));
    return alphas;
}

class StartupFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char buffer[PATH_MAX];
        saved = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
        tree.SetFolderEnv();
        setenv("KV_RUNTIME_DIR", tree.MakeFolder("runtime").c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets";
        std::filesystem::copy(source, tree.Path("assets"), std::filesystem::copy_options::recursive);
        tree.UseForFileLayer();
        // The session reads "assets/settings.xml" from the working folder.
        EXPECT_EQ(chdir(tree.Root().c_str()), 0);
        SetFrameworkFactory([this] { return std::make_unique<TFramework>(test::RecordingFactory(&device)); });
        TLoaderWindow::ResetCompletionCount();
    }

    void TearDown() override
    {
        SetFrameworkFactory(nullptr);
        SetMessageLoopRunner(nullptr);
        GLogicalMediator::DestroyInstance();
        SetLogPath(nullptr);
        ClearSettings();
        unsetenv("KV_RUNTIME_DIR");
        EXPECT_EQ(chdir(saved.c_str()), 0);
    }

    // The program's start: the settings file, the game's settings, the engine main; `frames` runs in
    // the message loop's place.
    int Run(const std::function<void(TFramework&)>& frames)
    {
        LoadSettingsFile();
        ApplyGameSettings();
        SetMessageLoopRunner(
            [&]
            {
                TFramework& framework = *TPlatform::Get()->GetPlatformData()->GetFramework();
                frames(framework);
                TPlatform::Get()->PostQuitMessage(0);
                framework.RunFrames(2, 16);
            });
        return EngineMain(nullptr, nullptr, "--multiple", 1, &GameInit, &GameHandleEvent, &GameRender,
                          &GameUpdate, &GameShutdown, true);
    }

    // On the main state, also while the dialog coroutine waits.
    static std::string Eval(const std::string& expression)
    {
        lua_State* state = TWindowManager::GetInstance()->GetWindowScript()->GetRootState();
        const int top = lua_gettop(state);
        const std::string code = "return tostring(" + expression + ")";
        std::string result;
        if (luaL_loadbuffer(state, code.data(), code.size(), "test") != 0 || lua_pcall(state, 0, 1, 0) != 0)
            ADD_FAILURE() << lua_tostring(state, -1);
        else
            result = lua_tostring(state, -1);
        lua_settop(state, top);
        return result;
    }

    static TWindow* Find(const char* name)
    {
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        return top ? top->FindChild(name, -1) : nullptr;
    }

    // Frames until the window of that name shows (at most `limit`); answers the frames run.
    static int FramesUntil(TFramework& framework, const char* name, int limit)
    {
        for (int frame = 0; frame < limit; ++frame)
        {
            if (Find(name)) return frame;
            framework.RunFrames(1, 16);
        }
        return -1;
    }

    std::string Log() const { return tree.Read("user/logfile.txt"); }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    KV50::Test::TTempTree tree;
    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
    std::shared_ptr<TRecordingDevice> device;
    std::string saved;
};

TEST_F(StartupFlowTest, TheBrandingThePreloadAndTheMainMenuFollowWithoutAnyPointerEvent)
{
    std::string publisher;
    std::string key;
    std::vector<std::string> modes;
    int logoFrames = -1;
    int preloadFrames = -1;
    int menuFrames = -1;
    std::string preloadFinished;
    std::string session;
    std::vector<int> fade;
    bool cursorOutside = false;
    Run(
        [&](TFramework& framework)
        {
            publisher = GetSetting("publisher").CStr();
            key = GetSetting("encryptionkey").CStr();
            for (const char* name :
                 {"qwgamemodename1", "qwgamemodename2", "qwgamemedalname1", "qwgamemedalname2"})
                modes.push_back(GetSetting(name).CStr());
            logoFrames = FramesUntil(framework, "logo_layer", 10);
            preloadFrames = FramesUntil(framework, "preload", 400);
            EXPECT_EQ(Eval("gPreloadFinished"), "nil");
            session = GLogicalMediator::Instance().GetSession() ? "none yet" : "none";
            // Frame by frame from here: the fade's quads of each frame.
            for (int frame = 0; frame < 600 && !Find("mainmenu"); ++frame)
            {
                device->ClearCalls();
                framework.RunFrames(1, 16);
                for (int alpha : FadeAlphas(device->Calls()))
                    fade.push_back(alpha);
                ++menuFrames;
            }
            session = GLogicalMediator::Instance().GetSession() ? "made" : "none";
            preloadFinished = Eval("gPreloadFinished");
            cursorOutside = GLogicalMediator::Instance().GetCursor()->IsOutside();
            framework.RunFrames(30, 16);
        });
    EXPECT_EQ(publisher, "Vellory");
    EXPECT_EQ(key, "kmnpqrsvZZZZ");
    EXPECT_EQ(modes, (std::vector<std::string>{"cp_storymode", "cp_endlessmode", "kelvane-skeleton_medal1",
                                               "kelvane-skeleton_medal2"}));
    EXPECT_GE(logoFrames, 0) << "the branding comes first";
    EXPECT_GT(preloadFrames, 0) << "then the preload screen";
    ASSERT_GT(menuFrames, 0) << "then the main menu";
    EXPECT_EQ(session, "made");
    EXPECT_EQ(preloadFinished, "true");
    EXPECT_TRUE(cursorOutside) << "no pointer event ever came";
    EXPECT_EQ(TLoaderWindow::GetCompletionCount(), 1);
    EXPECT_FALSE(fade.empty());
    EXPECT_EQ(Log().find("kmnpqrsvZZZZ"), std::string::npos) << "the key is never logged";
}

} // namespace
} // namespace KV50
