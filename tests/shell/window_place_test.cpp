// Where the framework's window lies on a screen of 800 x 600, on an X server of the test's own without a
// window manager (support/x_server.h): a first place made for a desktop that was not the screen's (read
// before the server answered) is made again once the window shows, in a window and in a full screen
// nobody carries out; windowed mode applied again brings a window that lies off the screen back onto
// it; and a display that never answers is named, not swapped for SDL's offscreen driver.

#include "core/platform/desktop.h"
#include "core/platform/x11_display.h"
#include "core/time_source.h"
#include "render/device/gl/gl_window.h"
#include "shell/framework.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace KV50
{
namespace
{

TDesktopInfo Desktop(int width, int height)
{
    TDesktopInfo info;
    info.width = info.usableWidth = width;
    info.height = info.usableHeight = height;
    return info;
}

TDeviceSettings Mode(bool windowed)
{
    TDeviceSettings settings;
    settings.windowed = windowed;
    return settings;
}

TRect PlaceOf(const TFramework& framework)
{
    int x = 0, y = 0, width = 0, height = 0;
    framework.GetWindow()->GetPlace(x, y, width, height);
    return TRect(x, y, x + width, y + height);
}

std::string Describe(const TRect& rect)
{
    return std::to_string(rect.Width()) + " x " + std::to_string(rect.Height()) + " at (" +
           std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")";
}

class WindowPlaceTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.GetError(), ""); }

    // The loop's turns, on virtual time: the window's messages (its showing among them) are taken.
    void Turns(TFramework& framework, int turns) { framework.RunFrames(turns, 16); }

    KV50::Test::TXServer server{800, 600};
    KV50::Test::TUseXServer use{server};
    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
};

// The race of a start on a server that answered late: the desktop the first place was made for (SDL's
// offscreen one, 1024 x 768) let the window keep its size, and SDL centred it off the 800 x 600 screen.
TEST_F(WindowPlaceTest, AWindowPlacedForAnotherDesktopIsPlacedAgainOnceItShows)
{
    for (const bool windowed : {true, false})
    {
        SCOPED_TRACE(windowed ? "in a window" : "in a full screen nobody carries out");
        TFramework framework;
        {
            TScopedFakeDesktop unanswered(Desktop(1024, 768));
            ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(windowed)));
        }
        EXPECT_EQ(framework.GetWindow()->IsFullScreen(), !windowed);
        Turns(framework, 2);
        EXPECT_EQ(Describe(PlaceOf(framework)), Describe(TRect(0, 0, 800, 600)));
        // The back buffer keeps its size and is scaled into the window.
        EXPECT_EQ(framework.GetBackBufferDesc().Width, 1024u);
    }
}

// The player's case: the full-screen window nobody carried out lay off the screen; leaving full screen
// places the window on the screen, scaled to fit it.
TEST_F(WindowPlaceTest, WindowedModeAppliedAgainBringsTheWindowOntoTheScreen)
{
    TFramework framework;
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(false)));
    Turns(framework, 2);
    ASSERT_TRUE(TX11Display::MoveWindow(framework.GetWindow()->GetSdlWindow(), -112, -84, 1024, 768));
    ASSERT_EQ(Describe(PlaceOf(framework)), Describe(TRect(-112, -84, 912, 684)));

    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(true)));
    EXPECT_FALSE(framework.GetWindow()->IsFullScreen());
    EXPECT_EQ(Describe(PlaceOf(framework)), Describe(TRect(0, 0, 800, 600)));

    // A window the player moves is left where it is until the mode is applied again.
    framework.GetWindow()->Place(-40, 10, 800, 600);
    Turns(framework, 2);
    EXPECT_EQ(Describe(PlaceOf(framework)), Describe(TRect(-40, 10, 760, 610)));
    ASSERT_EQ(DEV_OK, framework.CreateDevice(Mode(true)));
    EXPECT_EQ(Describe(PlaceOf(framework)), Describe(TRect(0, 0, 800, 600)));
}

TEST(WindowOnScreenTest, InsideTheUsableAreaOrCoveringTheDisplay)
{
    TDesktopInfo panelled = Desktop(1280, 720);
    panelled.usableY = 40;
    panelled.usableHeight = 680;
    TDesktopInfo second = Desktop(800, 600);
    second.x = second.usableX = 1280;
    struct Case
    {
        const char* what;
        TRect client;
        TDesktopInfo desktop;
        bool onScreen;
    };
    const Case cases[] = {
        {"inside", TRect(100, 100, 1124, 868), Desktop(1280, 1024), true},
        {"centred larger than the screen", TRect(-112, -84, 912, 684), Desktop(800, 600), false},
        {"past the right edge", TRect(300, 0, 1324, 768), Desktop(1280, 1024), false},
        {"over a panel", TRect(0, 0, 1024, 700), panelled, false},
        {"full screen over the panel", TRect(0, 0, 1280, 720), panelled, true},
        {"on the second display", TRect(1280, 0, 2080, 600), second, true},
        {"on the first display, asked about the second", TRect(0, 0, 800, 600), second, false},
        {"a desktop of unknown size", TRect(-500, -500, 10, 10), TDesktopInfo(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFramework::IsWindowOnScreen(c.client, c.desktop), c.onScreen) << c.what;
}

// DISPLAY names a server that never answers: SDL's video would come up on its offscreen driver, and the
// game would run where nobody sees it. The window is refused with the display's name instead, after
// the wait a starting server gets (on virtual time here).
TEST(DisplayWaitTest, ADisplayThatNeverAnswersIsNamed)
{
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::optional<std::string> oldDisplay =
        display ? std::optional<std::string>(display) : std::nullopt;
    const std::optional<std::string> oldDriver = driver ? std::optional<std::string>(driver) : std::nullopt;
    // A display number no test server takes (they count from the lowest free one).
    setenv("DISPLAY", ":2719", 1);
    unsetenv("SDL_VIDEODRIVER");
    {
        TGlWindow window;
        EXPECT_FALSE(window.InitVideo());
        EXPECT_EQ(window.GetError(), "SDL video: the display :2719 does not answer");
        EXPECT_GE(clock.Now(), 1000u + 2000u) << "a starting server is waited for";
        TFramework framework;
        EXPECT_FALSE(framework.CreateWindow("nobody sees it", 1024, 768));
        EXPECT_FALSE(framework.HasWindow());
    }
    if (oldDisplay)
        setenv("DISPLAY", oldDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (oldDriver)
        setenv("SDL_VIDEODRIVER", oldDriver->c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

} // namespace
} // namespace KV50
