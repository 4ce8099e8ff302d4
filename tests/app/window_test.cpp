// The game in a real window, on an X server of the test's own without a window manager
// (support/x_server.h): a full-screen request nobody carries out, windows of other sizes (the picture
// scaled keeping its shape, the pointer through the same transform, no device error on the full-screen
// switch, a window of a pixel or far larger than the screen), a screen smaller than the window the game
// asks for (the window starts scaled down inside it), and a window taken away mid-level, by another
// program or with the whole server: the program ends by itself with exit code 0, names the cause in its
// log, and its ordinary shutdown saves the level.

#include "app/playthrough.h"
#include "app/program_frames.h"
#include "render/device/gl/gl_window.h"
#include "shell/framework.h"
#include "support/installed_game.h"
#include "support/x_server.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace KV50::Test
{
namespace
{

const std::string kStepFolder = std::string(KV_TEST_DATA_DIR) + "/playthrough/";
const char kSaveFile[] = "out/user/save.xml";
// The bow of the key, taken from the shelf before the window goes: in the inventory of the save.
const char kBowTaken[] = "<key_bow en=\"3\"";

TPlayResult Play(TInstalledGame& game, const TXServer& server, const std::string& stepFile,
                 std::function<bool(const std::string&, std::string&)> onExternal = nullptr)
{
    TUseXServer use(server);
    TPlayOptions options;
    options.stepFile = kStepFolder + stepFile;
    options.outFolder = game.Tree().Path("out");
    options.updateGolden = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    options.onExternal = std::move(onExternal);
    return RunPlaythrough(options);
}

// Another client of the program's X server, connected to it, with the program's window as the server
// knows it.
struct TOtherClient
{
    TOtherClient() = default;
    TOtherClient(const TOtherClient&) = delete;
    TOtherClient& operator=(const TOtherClient&) = delete;
    ~TOtherClient()
    {
        if (display) XCloseDisplay(display);
    }

    // False, with the reason, when the program has no window there or the server takes no connection.
    bool Connect(const TXServer& server, std::string& error)
    {
        TGlWindow* program = ProgramFramework().GetWindow();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!program || !SDL_GetWindowWMInfo(program->GetSdlWindow(), &info) ||
            info.subsystem != SDL_SYSWM_X11)
        {
            error = "the program has no window on the X server";
            return false;
        }
        window = info.info.x11.window;
        display = XOpenDisplay(server.GetDisplay().c_str());
        if (!display) error = "no second connection to " + server.GetDisplay();
        return display != nullptr;
    }

    Display* display = nullptr;
    Window window = 0;
};

// What "xdotool windowclose" does: another client destroys the program's window.
bool DestroyProgramWindow(const TXServer& server, std::string& error)
{
    TOtherClient other;
    if (!other.Connect(server, error)) return false;
    XDestroyWindow(other.display, other.window);
    XSync(other.display, False);
    return true;
}

// Where another client sees the program's window: inside a screen of width x height, all of it.
bool WindowInsideScreen(const TXServer& server, int width, int height, std::string& error)
{
    TOtherClient other;
    if (!other.Connect(server, error)) return false;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(other.display, other.window, &attributes) ||
        !XTranslateCoordinates(other.display, other.window, DefaultRootWindow(other.display), 0, 0, &x, &y,
                               &child))
    {
        error = "the server does not know the program's window";
        return false;
    }
    if (x >= 0 && y >= 0 && x + attributes.width <= width && y + attributes.height <= height) return true;
    error = "the window is " + std::to_string(attributes.width) + " x " + std::to_string(attributes.height) +
            " at (" + std::to_string(x) + ", " + std::to_string(y) + "), not inside the screen of " +
            std::to_string(width) + " x " + std::to_string(height);
    return false;
}

class WindowTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.GetError(), ""); }

    TXServer server{1280, 1024};
    TInstalledGame game;
};

TEST_F(WindowTest, AnyWindowSizeShowsTheWholePictureAndClicksLandWhereItIsDrawn)
{
    const TPlayResult result = Play(game, server, "window.steps");
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = game.Tree().Read("out/user/logfile.txt");
    EXPECT_EQ(log.find("DX Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("X error"), std::string::npos) << log;
}

TEST_F(WindowTest, AWindowDestroyedByAnotherProgramEndsTheGameWithItsLevelSaved)
{
    const TPlayResult result =
        Play(game, server, "window_lost.steps",
             [this](const std::string&, std::string& error) { return DestroyProgramWindow(server, error); });
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = game.Tree().Read("out/user/logfile.txt");
    EXPECT_NE(log.find("The program ends: the game window was destroyed by another program (X error Bad"),
              std::string::npos)
        << log;
    EXPECT_NE(game.Tree().Read(kSaveFile).find(kBowTaken), std::string::npos) << game.Tree().Read(kSaveFile);
}

TEST(SmallScreenWindowTest, TheWindowStartsInsideAScreenSmallerThanItAndShowsTheWholePicture)
{
    TXServer server(800, 600);
    ASSERT_EQ(server.GetError(), "");
    TInstalledGame game;
    const TPlayResult result = Play(game, server, "window_small_screen.steps",
                                    [&server](const std::string&, std::string& error)
                                    { return WindowInsideScreen(server, 800, 600, error); });
    ASSERT_TRUE(result.passed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
}

// The server ends under the program. SDL's video cannot be stopped on a dead connection and stays as it
// is for the process's end, so the program runs in a process of its own, which ends as the program's
// does (exit handlers included) and says what it found.
TEST(WindowDeathTest, ALostDisplayEndsTheGameWithItsLevelSaved)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TXServer server(1280, 1024);
            TInstalledGame game;
            const TPlayResult result = Play(game, server, "window_lost.steps",
                                            [&server](const std::string&, std::string&)
                                            {
                                                server.Stop();
                                                return true;
                                            });
            const std::string log = game.Tree().Read("out/user/logfile.txt");
            const std::string save = game.Tree().Read(kSaveFile);
            std::string failure;
            if (!server.GetError().empty())
                failure = server.GetError();
            else if (!result.passed || result.exitCode != 0)
                failure = result.error + " (exit code " + std::to_string(result.exitCode) + ")";
            else if (log.find("The program ends: the connection to the display " + server.GetDisplay() +
                              " was lost") == std::string::npos)
                failure = "the log names no lost display:\n" + log;
            else if (save.find(kBowTaken) == std::string::npos)
                failure = "the level is not saved with the bow taken:\n" + save;
            std::fprintf(stderr, "%s\n", failure.empty() ? "ended, level saved" : failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ended, level saved");
}

} // namespace
} // namespace KV50::Test
