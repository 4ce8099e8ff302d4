// Alt+Enter and Alt+F1, the window's own keys, with every dialog of the demo open in turn (options,
// players, credits, quit, the engine demo's menu and dialogs, the in-game menu and the cheat window), on
// an X server of the test's own without a window manager (support/x_server.h), as window_keys.steps
// plays them: each dialog stays as it was, the options show the full screen as it is, and nothing logs a
// script error or a device error.

#include "app/playthrough.h"
#include "support/demo_playthrough.h"
#include "support/installed_game.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace KV50::Test
{
namespace
{

TEST(WindowKeysTest, AltEnterAndAltF1LeaveEveryDialogAsItWas)
{
    TXServer server(1280, 1024);
    ASSERT_EQ(server.GetError(), "");
    TInstalledGame game;
    TUseXServer use(server);
    TPlayOptions options;
    options.stepFile = std::string(KV_TEST_DATA_DIR) + "/playthrough/window_keys.steps";
    options.outFolder = game.Tree().Path("out");
    options.programArguments = {"options=cheatmode=1"};
    options.updateGolden = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    const TPlayResult result = RunPlaythrough(options);
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    ExpectNoLogFaults(game, {"DX Error", "X error", "does not answer"});
}

} // namespace
} // namespace KV50::Test
