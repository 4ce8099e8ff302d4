// The program's own frames of the swap to the main menu, on the OpenGL device without a display: the
// first frame of the fade over the full preload screen (black at 16/256) and the frame held black, as
// golden pictures.

#include "core/log.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/game_entry.h"
#include "game/flow/logical_mediator.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "render/gl_test_support.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "support/installed_game.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

namespace KV50
{
namespace
{

// Fixture that gives each test an installed game and a virtual clock starting at 1000, which the
// scoped source installs as the program's time source. The clock is declared before useClock, so
// it is built first and outlives the scope that points at it.
class StartupFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty reason means a GL context can be made. Any other text is handed to
        // KV_NO_GL_CONTEXT, and the installed game is only made after that check.
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<KV50::Test::TInstalledGame>();
    }

    void TearDown() override { game.reset(); }

    // Reads the GL device's back buffer and compares it with the named picture under the test
    // data's golden folder, with the comparison's message printed on a mismatch. A framework whose
    // device is not the GL device fails the assertion and returns at once.
    static void ExpectGolden(TFramework& framework, const std::string& name)
    {
        auto* device = dynamic_cast<TGlDevice*>(framework.GetDevice());
        ASSERT_NE(device, nullptr);
        TPixelImage frame;
        ASSERT_TRUE(device->ReadBackBuffer(frame));
        std::string message;
        EXPECT_TRUE(
            test::MatchesGolden(frame, std::string(KV_TEST_DATA_DIR) + "/golden/" + name, 3, message, false))
            << message;
    }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
};

TEST_F(StartupFramesTest, TheFirstFadeFrameAndTheBlackHoldOfTheSwapToTheMainMenu)
{
    LoadSettingsFile();
    ApplyGameSettings();
    bool first = false;
    bool black = false;
    SetMessageLoopRunner(
        [&]
        {
            TFramework& framework = *TPlatform::Get()->GetPlatformData()->GetFramework();
            // Up to 1500 frames of 16 ms each (24 s of virtual time), stopping at the first frame
            // in which the loader window reports a completion.
            for (int frame = 0; frame < 1500 && TLoaderWindow::GetCompletionCount() == 0; ++frame)
                framework.RunFrames(1, 16);
            // With no completion (or more than one), neither picture is checked and both flags
            // stay false, so the checks after EngineMain fail.
            if (TLoaderWindow::GetCompletionCount() == 1)
            {
                // The frame in which the bar reached 100 % drew the fade's first step.
                first = true;
                ExpectGolden(framework, "startup_fade_first.png");
                GScreenFade& fade = GLogicalMediator::Instance().GetCursor()->GetFade();
                // At most 40 more frames wait for the fade to reach phase 1, then one more frame
                // is run before the black picture is read.
                for (int frame = 0; frame < 40 && fade.GetPhase() != 1; ++frame)
                    framework.RunFrames(1, 16);
                framework.RunFrames(1, 16);
                black = fade.GetPhase() == 2;
                ExpectGolden(framework, "startup_fade_black.png");
            }
            TPlatform::Get()->PostQuitMessage(0);
            framework.RunFrames(2, 16);
        });
    // The runner set above runs inside EngineMain, and assertion failures in it only leave the
    // lambda or ExpectGolden, so the flags are checked here, after EngineMain returns.
    EngineMain(nullptr, nullptr, "--multiple", 1, &GameInit, &GameHandleEvent, &GameRender, &GameUpdate,
               &GameShutdown, true);
    EXPECT_TRUE(first);
    EXPECT_TRUE(black);
}

} // namespace
} // namespace KV50
