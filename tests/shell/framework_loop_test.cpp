// The framework's message loop on virtual time with the recording device: idle frames and their pacing,
// the window timer and the two-timer rule, the 50 ms wait while the device is lost, rendering is
// paused or the application is inactive, the quit message and its exit code, no hot keys of its own,
// and the fake desktop.

#include "core/platform/desktop.h"
#include "core/platform/sdl_message_source.h"
#include "core/time_source.h"
#include "render/device/gl/gl_window.h"
#include "render/device/recording/recording_device.h"
#include "shell/framework.h"
#include "shell/shell_test_support.h"
#include "support/gl_required.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using test::RecordingFactory;

Message Make(uint32_t number, uintptr_t wParam = 0)
{
    Message message;
    message.message = number;
    message.wParam = wParam;
    return message;
}

class FrameworkLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TFrameworkCallbacks& c = framework.GetCallbacks();
        c.onFrameMove = [this](double time, float elapsed)
        {
            trace.push_back("frame@" + std::to_string(clock.Now() - kStart));
            frameTimes.push_back(time);
            elapsedTimes.push_back(elapsed);
        };
        c.onMessage = [this](const Message& message, bool&) -> LRESULT
        {
            switch (message.message)
            {
            case WM_TIMER:
                trace.push_back("timer@" + std::to_string(clock.Now() - kStart));
                break;
            case WM_USER:
                trace.push_back("user" + std::to_string(message.wParam));
                break;
            default:
                trace.push_back("msg" + std::to_string(message.message));
                break;
            }
            if (onMessage) onMessage(message);
            return 0;
        };
    }

    void CreateDevice()
    {
        TDeviceSettings settings;
        settings.backBufferWidth = 64;
        settings.backBufferHeight = 48;
        ASSERT_EQ(DEV_OK, framework.CreateDevice(settings));
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(trace);
        return taken;
    }

    static constexpr uint32_t kStart = 100000;
    TVirtualTimeSource clock{kStart};
    TScopedTimeSource scope{clock};
    std::vector<std::string> trace;
    std::vector<double> frameTimes;
    std::vector<float> elapsedTimes;
    std::function<void(const Message&)> onMessage;
    TFramework framework{RecordingFactory()};
};

using TTrace = std::vector<std::string>;

TEST_F(FrameworkLoopTest, IdleFramesArePacedOnTheTimeSource)
{
    CreateDevice();
    EXPECT_EQ(4, framework.RunFrames(4, 16));
    EXPECT_EQ((TTrace{"frame@0", "frame@16", "frame@32", "frame@48"}), Take());
    EXPECT_EQ((std::vector<float>{0.0f, 0.016f, 0.016f, 0.016f}), elapsedTimes);
    EXPECT_NEAR(0.048, frameTimes.back(), 1e-6);
    EXPECT_EQ(4u, framework.GetFrameCount());
    EXPECT_EQ(16u, framework.GetFramePace()) << "the step is for the run only";

    // Time the game spends between turns counts toward the pace.
    framework.GetCallbacks().onFrameRender = [this](TDevice&, double, float) { clock.Advance(10); };
    framework.RunFrames(3, 16);
    EXPECT_EQ((TTrace{"frame@64", "frame@80", "frame@96"}), Take());
    // Paused time: frames go on, their clock does not.
    framework.Pause(true, false);
    framework.RunFrames(2, 16);
    EXPECT_EQ(0.0f, elapsedTimes.back());
    EXPECT_DOUBLE_EQ(frameTimes[frameTimes.size() - 3], frameTimes.back());
}

TEST_F(FrameworkLoopTest, WindowTimerComesEveryPeriodOfTheTimeSource)
{
    CreateDevice();
    framework.SetTimer(1, 250);
    EXPECT_TRUE(framework.IsTimerRunning());
    onMessage = [](const Message& message) { EXPECT_EQ(1u, message.wParam); };
    EXPECT_EQ(40, framework.RunFrames(40, 16));
    std::vector<std::string> timers;
    for (const std::string& entry : Take())
        if (entry.rfind("timer", 0) == 0) timers.push_back(entry);
    EXPECT_EQ((TTrace{"timer@256", "timer@512"}), timers);

    framework.KillTimer();
    framework.RunFrames(40, 16);
    for (const std::string& entry : Take())
        EXPECT_EQ(0u, entry.rfind("frame", 0)) << entry;
}

// Frames come when the queue is empty, and after every second timer message in a row even when more
// messages wait; any other message breaks the row.
TEST_F(FrameworkLoopTest, TwoTimerMessagesInARowRenderAFrame)
{
    CreateDevice();
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_USER, 1));
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_USER, 2));
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_TIMER));
    framework.PostMessage(Make(WM_USER, 3));
    EXPECT_EQ(3, framework.RunFrames(3, 16));
    EXPECT_EQ((TTrace{"timer@0", "timer@0", "frame@0", "user1", "timer@0", "user2", "timer@0", "timer@0",
                      "frame@0", "timer@0", "user3", "frame@16"}),
              Take());
}

// A flood of messages whose handling takes time: the timer keeps its period, and never more than one
// of its messages waits.
TEST_F(FrameworkLoopTest, TimerMessagesNeverPileUpBehindAFlood)
{
    CreateDevice();
    framework.SetTimer(7, 250);
    int left = 6;
    onMessage = [&](const Message& message)
    {
        EXPECT_LE(framework.GetMessageQueue().Count(WM_TIMER), 1u) << "timer messages pile up";
        if (message.message != WM_USER) return;
        clock.Advance(400);
        if (--left > 0) framework.PostMessage(Make(WM_USER, uintptr_t(left)));
    };
    framework.PostMessage(Make(WM_USER, 6));
    framework.RunFrames(1, 16);
    EXPECT_EQ((TTrace{"user6", "user5", "timer@800", "user4", "user3", "timer@1600", "user2", "user1",
                      "timer@2400", "frame@2400"}),
              Take());
}

TEST_F(FrameworkLoopTest, WaitsFiftyMillisecondsBeforeFramesWhileLostPausedInactiveOrWithoutDevice)
{
    EXPECT_EQ(0, framework.RunFrames(2, 16)) << "no device yet";
    EXPECT_EQ(kStart + 100, clock.Now());

    CreateDevice();
    framework.Pause(false, true);
    EXPECT_EQ(0, framework.RunFrames(2, 16));
    EXPECT_EQ(kStart + 200, clock.Now());
    framework.Pause(false, false);

    // Inactive: frames still run, each after the wait. A minimised activation counts as inactive.
    framework.PostMessage(Make(WM_ACTIVATE, WA_INACTIVE));
    EXPECT_EQ(2, framework.RunFrames(2, 16));
    EXPECT_FALSE(framework.IsActive());
    EXPECT_EQ(kStart + 300, clock.Now());
    framework.PostMessage(Make(WM_ACTIVATE, MakeWParam(WA_ACTIVE, 1)));
    framework.RunFrames(1, 16);
    EXPECT_FALSE(framework.IsActive());
    framework.PostMessage(Make(WM_ACTIVATE, WA_CLICKACTIVE));
    framework.RunFrames(1, 16);
    EXPECT_TRUE(framework.IsActive());
    uint32_t before = clock.Now();
    framework.RunFrames(1, 16);
    EXPECT_EQ(before + 16, clock.Now());

    // Lost and held: Present notices it, then every turn waits and no frame runs until released.
    framework.SimulateDeviceLoss(true);
    EXPECT_EQ(1, framework.RunFrames(1, 16));
    EXPECT_TRUE(framework.IsDeviceLost());
    before = clock.Now();
    EXPECT_EQ(0, framework.RunFrames(3, 16));
    EXPECT_EQ(before + 150, clock.Now());
    framework.ReleaseDeviceLoss();
    EXPECT_EQ(1, framework.RunFrames(1, 16));
    EXPECT_FALSE(framework.IsDeviceLost());
}

TEST_F(FrameworkLoopTest, QuitMessageEndsTheLoopWithItsCode)
{
    CreateDevice();
    framework.PostMessage(Make(WM_USER, 1));
    framework.PostQuitMessage(7);
    framework.PostMessage(Make(WM_USER, 2));
    EXPECT_EQ(7, framework.MainLoop());
    EXPECT_TRUE(framework.IsQuitTaken());
    EXPECT_EQ((TTrace{"user1"}), Take());
    EXPECT_EQ(1u, framework.GetMessageQueue().GetCount()) << "messages after the quit stay";
    framework.Shutdown(0);
    EXPECT_EQ(7, framework.GetExitCode()) << "the shutdown keeps the quit message's code";
}

TEST_F(FrameworkLoopTest, QuitPostedByTheGameDuringAFrameEndsTheLoopAfterThatFrame)
{
    CreateDevice();
    framework.GetCallbacks().onFrameRender = [this](TDevice&, double, float)
    {
        // The frame being rendered is counted once it is done.
        if (framework.GetFrameCount() == 2) framework.PostQuitMessage(-1);
    };
    EXPECT_EQ(-1, framework.MainLoop());
    EXPECT_EQ(3u, framework.GetFrameCount());
    EXPECT_EQ(0, framework.RunFrames(5, 16)) << "nothing runs after the quit";
    EXPECT_EQ(-1, framework.MainLoop());
}

// Escape, Alt+Enter and Pause are the game's: the framework neither quits, toggles nor pauses.
TEST_F(FrameworkLoopTest, FrameworkHasNoHotKeys)
{
    CreateDevice();
    framework.Init(true, true, true);
    framework.PostMessage(Make(WM_KEYDOWN, VK_ESCAPE));
    framework.PostMessage(Make(WM_KEYUP, VK_ESCAPE));
    Message altEnter = Make(WM_SYSKEYDOWN, VK_RETURN);
    altEnter.lParam = KF_ALTDOWN_BIT | 1;
    framework.PostMessage(altEnter);
    framework.PostMessage(Make(WM_KEYDOWN, VK_PAUSE));
    EXPECT_EQ(2, framework.RunFrames(2, 16));
    EXPECT_FALSE(framework.IsQuitTaken());
    EXPECT_TRUE(framework.GetMessageQueue().IsEmpty());
    EXPECT_TRUE(framework.IsWindowed());
    EXPECT_FALSE(framework.IsTimePaused());
    EXPECT_FALSE(framework.IsRenderingPaused());
}

TEST(FakeDesktopTest, AnswersTheFakeDisplaysUntilCleared)
{
    TDesktopInfo wide;
    wide.width = 1920;
    wide.height = 1080;
    wide.usableWidth = 1920;
    wide.usableHeight = 1040;
    wide.frameWidth = 4;
    wide.captionHeight = 23;
    TDesktopInfo square;
    square.width = 1280;
    square.height = 1024;
    {
        TScopedFakeDesktop fake({wide, square});
        EXPECT_TRUE(TDesktop::IsFake());
        EXPECT_EQ(2, TDesktop::GetDisplayCount());
        EXPECT_EQ(1040, TDesktop::Get(0).usableHeight);
        EXPECT_EQ(23, TDesktop::Get(0).captionHeight);
        EXPECT_EQ(1280, TDesktop::Get(1).width);
        EXPECT_EQ(1920, TDesktop::Get(5).width) << "an unknown display answers the first";
        EXPECT_EQ(1920, TDesktop::Get(-1).width);
    }
    EXPECT_FALSE(TDesktop::IsFake());
    {
        TScopedFakeDesktop none(std::vector<TDesktopInfo>{});
        EXPECT_EQ(0, TDesktop::Get(0).width);
    }
    // The real answer from SDL: whatever the driver says, never a crash.
    TDesktopInfo real = TDesktop::Get(0);
    EXPECT_GE(real.width, 0);
}

// The loop with a real SDL window: SDL's events arrive as messages, the source answers the window
// procedure's requests, and SDL_QUIT ends the loop with code 0.
TEST(FrameworkSdlTest, SdlEventsReachTheWindowProcedureAndSdlQuitEndsTheLoop)
{
    TVirtualTimeSource clock{1000};
    TScopedTimeSource scope{clock};
    TDeviceFactory factory = RecordingFactory();
    factory.needsWindow = true;
    TFramework framework{factory};
    std::vector<uint32_t> seen;
    framework.GetCallbacks().onMessage = [&](const Message& message, bool&) -> LRESULT
    {
        seen.push_back(message.message);
        return 0;
    };
    if (!framework.CreateWindow("loop test", 64, 48)) KV_NO_GL_CONTEXT("no GL window can be made here");
    ASSERT_NE(nullptr, framework.GetMessageSource());
    EXPECT_EQ(framework.GetMessageSource(), &TMessageSystem::Current());
    TDeviceSettings settings;
    settings.backBufferWidth = 64;
    settings.backBufferHeight = 48;
    ASSERT_EQ(DEV_OK, framework.CreateDevice(settings));
    framework.RunFrames(2, 16);
    seen.clear();

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(framework.GetWindow()->GetSdlWindow());
    ASSERT_EQ(1, SDL_PushEvent(&event));
    framework.RunFrames(1, 16);
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), WM_CLOSE));
    EXPECT_FALSE(framework.IsQuitTaken()) << "a close click is a request, not the end";

    event = SDL_Event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    EXPECT_EQ(0, framework.MainLoop());

    framework.Shutdown(3);
    EXPECT_EQ(0, framework.GetExitCode());
    EXPECT_EQ(nullptr, framework.GetMessageSource());
    EXPECT_NE(static_cast<TMessageSystem*>(nullptr), &TMessageSystem::Current());
}

} // namespace
} // namespace KV50
