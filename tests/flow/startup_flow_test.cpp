// The game's start-up as the program runs it: the engine main with the game's five callbacks on the
// recording device, virtual time and a copy of the demo content. Without any pointer event the branding
// screens run in name order, the preload screen creates the session and caches the descriptions, the
// cursor fades to black (every fade frame draws one black quad with its alpha), the main menu takes the
// screen and "MainPreloadFinished" runs once. The fixed settings are written (the preferences key only
// when none is configured, and never logged). Broken content (no "cursor.xml", no fade texture, no
// branding images, a preload screen without its bar, a broken "audio/packages.acf", no particle library
// configuration) is one log line each, and the swap to the main menu still happens.

#include "core/event.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/interface_layer.h"
#include "game/visual/qw_visual_factory.h"
#include "render/device/recording/recording_device.h"
#include "render/vertex_array.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/shell_test_support.h"
#include "support/installed_game.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// The alpha (0..255) of the fade's black full-screen quad when it was the frame's last draw (the
// cursor window draws last, and without a pointer event its visual is not drawn), else -1.
int FadeAlpha(const TRecordingDevice& device)
{
    const std::vector<TRecordedCall> draws = device.CallsNamed("DrawPrimitiveUP");
    if (draws.empty() || draws.back().args != std::vector<double>{4, 2, 24}) return -1;
    const std::vector<uint8_t> bytes = device.LastDrawVertices();
    if (bytes.size() != 6 * sizeof(TColourVertex)) return -1;
    TColourVertex first;
    std::memcpy(static_cast<void*>(&first), bytes.data(), sizeof(first));
    return first.colour.GetValue() & 0xFFFFFFu ? -1 : first.colour.GetAlpha();
}

class StartupFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Fresh();
        SetFrameworkFactory([this] { return std::make_unique<TFramework>(test::RecordingFactory(&device)); });
    }

    // A new installation of the demo content.
    void Fresh()
    {
        game.reset();
        game = std::make_unique<KV50::Test::TInstalledGame>();
        // Without the clip before the first main menu, which has tests of its own: the menu here is the
        // one the fade uncovers, and its buttons take the first click.
        std::string settings = game->Tree().Read("assets/scripts/levels/game.lua");
        const size_t clip = settings.find("preMainMenuVideo =");
        ASSERT_NE(clip, std::string::npos);
        settings.insert(clip, "-- ");
        game->Tree().Write("assets/scripts/levels/game.lua", settings);
    }

    void TearDown() override
    {
        SetFrameworkFactory(nullptr);
        game.reset();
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

    std::string Log() const { return game->Log(); }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
    std::shared_ptr<TRecordingDevice> device;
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
    bool demoShown = false;
    int vortexSets = 0;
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
            // Frame by frame from here: the fade to the main menu, from the frame the bar is full.
            for (int frame = 0; frame < 600 && (fade.empty() || fade.back() != -1); ++frame)
            {
                device->ClearCalls();
                framework.RunFrames(1, 16);
                if (TLoaderWindow::GetCompletionCount() == 1) fade.push_back(FadeAlpha(*device));
                if (Find("mainmenu") && menuFrames < 0) menuFrames = frame;
            }
            session = GLogicalMediator::Instance().GetSession() ? "made" : "none";
            if (const auto* sets =
                    GEmbrixParticleManager::Instance().GetSets("embrix/object_used_vortex.embrix"))
                vortexSets = int(sets->size());
            preloadFinished = Eval("gPreloadFinished");
            cursorOutside = GLogicalMediator::Instance().GetCursor()->IsOutside();
            framework.RunFrames(30, 16);
            // The engine's demo is one click away.
            if (TWindow* button = Find("demo"))
            {
                const TRect rect = button->GetScreenRect();
                for (int type : {kMouseMove, kMouseDown, kMouseUp})
                {
                    TEvent event(type, 0, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0);
                    GameHandleEvent(&event);
                }
            }
            framework.RunFrames(10, 16);
            demoShown = GQWVInterfaceLayer::FindLayer("main") != nullptr;
        });
    EXPECT_EQ(publisher, "Vellory");
    EXPECT_EQ(key, "kmnpqrsvZZZZ");
    EXPECT_EQ(modes, (std::vector<std::string>{"cp_storymode", "cp_endlessmode", "kelvane-skeleton_medal1",
                                               "kelvane-skeleton_medal2"}));
    EXPECT_GE(logoFrames, 0) << "the branding comes first";
    EXPECT_GT(preloadFrames, 0) << "then the preload screen";
    ASSERT_GT(menuFrames, 0) << "then the main menu";
    EXPECT_EQ(session, "made");
    EXPECT_EQ(vortexSets, 2) << "the particle library's pools are loaded as its configuration asks";
    EXPECT_EQ(preloadFinished, "true");
    EXPECT_TRUE(cursorOutside) << "no pointer event ever came";
    EXPECT_EQ(TLoaderWindow::GetCompletionCount(), 1);
    EXPECT_TRUE(demoShown) << "the main menu's button opens the engine's demo";
    // Black over 256 ms, one frame held, back over 256 ms (starting 16 ms in): one quad per frame.
    std::vector<int> expected;
    for (int elapsed = 16; elapsed <= 256; elapsed += 16)
        expected.push_back(int(float(elapsed) / 256.0f * 255.0f));
    expected.push_back(255);
    for (int elapsed = 32; elapsed <= 256; elapsed += 16)
        expected.push_back(int((1.0f - float(elapsed) / 256.0f) * 255.0f));
    expected.push_back(-1);
    EXPECT_EQ(fade, expected);
    EXPECT_EQ(Log().find("kmnpqrsvZZZZ"), std::string::npos) << "the key is never logged";
}

TEST_F(StartupFlowTest, BrokenContentIsOneLogLineEachAndTheMainMenuStillComes)
{
    struct TCase
    {
        const char* name;
        std::function<void(KV50::Test::TTempTree&)> breakIt;
        const char* logged;
    };
    const TCase cases[] = {
        {"no cursor.xml", [](KV50::Test::TTempTree& t) { t.Remove("assets/cursor/cursor.xml"); },
         "cursor/cursor.xml"},
        {"no fade texture", [](KV50::Test::TTempTree& t) { t.Remove("assets/ascr_back/black_fade.png"); },
         "ascr_back/black_fade"},
        {"an empty branding folder",
         [](KV50::Test::TTempTree& t)
         {
             for (const auto& entry : std::filesystem::directory_iterator(t.Path("assets/branding")))
                 std::filesystem::remove(entry.path());
         },
         "branding/"},
        {"a preload screen without its bar",
         [](KV50::Test::TTempTree& t) {
             t.Write("assets/scripts/preload.lua",
                     "MakeDialog { Loader { name = 'preload', x = 0, y = 0 } }");
         },
         "LoadingProgressing"},
        {"a broken sound packages file",
         [](KV50::Test::TTempTree& t) { t.Write("assets/audio/packages.acf", "<sounds><common>"); },
         "audio/packages.acf"},
        // Read once per run, by the game session.
        {"no particle library configuration",
         [](KV50::Test::TTempTree& t) { t.Remove("assets/embrix/embrix.xml"); },
         "GEmbrixParticleManager: cannot read"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        c.breakIt(game->Tree());
        int menuFrames = -1;
        std::string preloadFinished;
        Run(
            [&](TFramework& framework)
            {
                menuFrames = FramesUntil(framework, "mainmenu", 1000);
                preloadFinished = Eval("gPreloadFinished");
            });
        EXPECT_GT(menuFrames, 0);
        EXPECT_EQ(preloadFinished, "true");
        EXPECT_EQ(Count(Log(), c.logged), 1) << Log();
    }
}

} // namespace
} // namespace KV50
