/*
 * TFramework owns the window, the message source, the device and the frame clock, and drives the
 * game's callbacks through the device's life: created, reset, lost, reset again, destroyed.
 * MainLoop and RunFrames repeat LoopTurn, which pumps SDL messages into the queue and posts a due
 * timer message. It then either dispatches one message or, when the queue is empty, runs
 * LoopFrame. LoopFrame turns wall time into the elapsed seconds RenderFrame passes on. The flags
 * mDeviceObjectsCreated and mDeviceObjectsReset let onDeviceDestroyed and onDeviceLost run only
 * after a successful onDeviceCreated or onDeviceReset, and never twice. Shutdown releases GL
 * before the window goes.
 */
#include "shell/framework.h"

#include "core/log.h"
#include "core/platform/desktop.h"
#include "core/platform/sdl_message_source.h"
#include "core/time_source.h"
#include "render/device/device_test_hooks.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "shell/termination_signals.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace KV50
{

namespace
{

// snprintf cuts a line longer than 255 characters.
void LogResult(const char* what, TDevResult code)
{
    char line[256];
    std::snprintf(line, sizeof(line), "Framework: %s: %s (0x%x)", what, DxErrorText(uint32_t(code)),
                  unsigned(code));
    LogLine(line);
}

} // namespace

TDeviceFactory TDeviceFactory::Gl()
{
    TDeviceFactory factory;
    factory.needsWindow = true;
    // Create reports its failure text through error, and a null from it becomes an empty pointer,
    // which CreateDevice treats as failure.
    factory.create = [](TGlWindow* window, const TDeviceSettings& settings, std::string& error)
    {
        return std::shared_ptr<TDevice>(
            TGlDevice::Create(window, settings.backBufferWidth, settings.backBufferHeight, &error));
    };
    factory.releaseBeforeWindow = [](TDevice& device)
    {
        // Devices that are not GL devices are left untouched.
        if (auto* gl = dynamic_cast<TGlDevice*>(&device)) gl->ReleaseGl();
    };
    return factory;
}

TFramework::TFramework() : TFramework(TDeviceFactory::Gl()) {}

TFramework::TFramework(TDeviceFactory factory) : mFactory(std::move(factory)) {}

TFramework::~TFramework()
{
    // This does nothing when Shutdown already ran. Otherwise it shuts down with the recorded exit
    // code.
    Shutdown(mExitCode);
}

void TFramework::SetCallbacks(TFrameworkCallbacks callbacks)
{
    mCallbacks = std::move(callbacks);
}

void TFramework::Init(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime)
{
    // These options are only recorded in mRecorded; nothing in this file reads them.
    mRecorded.initialised = true;
    mRecorded.altEnterTogglesFullScreen = altEnterTogglesFullScreen;
    mRecorded.escapeQuits = escapeQuits;
    mRecorded.pausePausesTime = pausePausesTime;
}

void TFramework::SetCursorSettings(bool showWhileFullScreen, bool clipWhileFullScreen)
{
    mRecorded.cursorShown = showWhileFullScreen;
    mRecorded.cursorClipped = clipWhileFullScreen;
}

void TFramework::SetShortcutKeys(bool allowWhenFullScreen, bool allowWhenWindowed)
{
    mRecorded.shortcutsFullScreen = allowWhenFullScreen;
    mRecorded.shortcutsWindowed = allowWhenWindowed;
}

// ------------------------------------------------------------------------------------------------
// Window

bool TFramework::CreateWindow(const std::string& title, int width, int height)
{
    // Once Shutdown has run, no window can be made again.
    if (mShutDown) return false;
    mTitle = title;
    // A size of zero or less becomes 1.
    mWindowWidth = width > 0 ? width : 1;
    mWindowHeight = height > 0 ? height : 1;
    // A second call retitles the existing window and reapplies the window mode instead of making
    // another window.
    if (mWindowCreated)
    {
        SetWindowTitle(title);
        ApplyWindowMode();
        return true;
    }
    // A factory that needs no window leaves the framework with no SDL window and no message
    // source. It still counts as created, and GetClientSize then answers the stored size.
    if (mFactory.needsWindow)
    {
        auto window = std::make_unique<TGlWindow>();
        // The desktop comes from the video the window is made on: one read before (SDL's video started
        // for the question alone) could come from another driver when the display server answered only
        // later, and a window placed for that desktop lay off the screen.
        if (!window->InitVideo())
        {
            LogLine(str("Framework: cannot create the window: ") + window->GetError().c_str());
            return false;
        }
        // The placement is fitted to the desktop of the adapter named in the settings.
        const TWindowPlacement place =
            PlaceWindow(mWindowWidth, mWindowHeight, TDesktop::Get(int(mSettings.adapter)));
        TGlWindow::TOptions options;
        options.title = title;
        options.width = place.width;
        options.height = place.height;
        options.positioned = place.positioned;
        options.x = place.x;
        options.y = place.y;
        options.fullScreen = !mSettings.windowed;
        // Without a display nothing can be seen; the window exists for its GL context.
        options.hidden = TGlWindow::IsHeadless();
        if (!window->Create(options))
        {
            LogLine(str("Framework: cannot create the window: ") + window->GetError().c_str());
            return false;
        }
        mWindow = std::move(window);
        // The message source is bound to this window and installed. The system it replaces is kept
        // so Shutdown can put it back.
        mSource = std::make_unique<TSdlMessageSource>();
        mSource->SetWindow(mWindow->GetSdlWindow());
        mPreviousSystem = TMessageSystem::Install(mSource.get());
        TDesktop::SetFrameWindow(mWindow->GetSdlWindow());
        // A window that waits for the display's refresh paces itself.
        if (!options.hidden && SDL_GL_GetSwapInterval() != 0) mFramePace = 0;
    }
    mWindowCreated = true;
    return true;
}

// Take a usable desktop of 1920x1040 at (0,0), with edge 1, frame 4 and caption 20. Then left=5,
// top=25, and the frame adds 10x30. A 1280x720 request fits and lands at (0+315+5, 0+145+25) =
// (320,170). A 2560x1440 request is fitted into 1910x1010 and marked positioned. The position is
// computed in both cases.
TWindowPlacement TFramework::PlaceWindow(int width, int height, const TDesktopInfo& desktop)
{
    TWindowPlacement place;
    place.width = width;
    place.height = height;
    // A usable size of zero falls back to the whole desktop's size.
    const int usableWidth = desktop.usableWidth > 0 ? desktop.usableWidth : desktop.width;
    const int usableHeight = desktop.usableHeight > 0 ? desktop.usableHeight : desktop.height;
    // A desktop of unknown size: nothing to fit into.
    if (usableWidth <= 0 || usableHeight <= 0) return place;
    const int left = desktop.edgeWidth + desktop.frameWidth;
    const int top = desktop.edgeHeight + desktop.frameHeight + desktop.captionHeight;
    const int frameWidth = 2 * left;
    const int frameHeight = top + desktop.edgeHeight + desktop.frameHeight;
    const int roomWidth = usableWidth - frameWidth;
    const int roomHeight = usableHeight - frameHeight;
    if (width > roomWidth || height > roomHeight)
    {
        const TRect fitted =
            TPresentMapping::Fit(width, height, std::max(roomWidth, 1), std::max(roomHeight, 1));
        place.width = int(fitted.Width());
        place.height = int(fitted.Height());
        place.positioned = true;
    }
    // The whole outer frame is centred, then left and top move the point to where the client area
    // starts.
    place.x = desktop.usableX + (usableWidth - place.width - frameWidth) / 2 + left;
    place.y = desktop.usableY + (usableHeight - place.height - frameHeight) / 2 + top;
    return place;
}

bool TFramework::IsWindowOnScreen(const TRect& client, const TDesktopInfo& desktop)
{
    const int usableWidth = desktop.usableWidth > 0 ? desktop.usableWidth : desktop.width;
    const int usableHeight = desktop.usableHeight > 0 ? desktop.usableHeight : desktop.height;
    // A desktop of unknown size counts as on screen, so KeepWindowOnScreen never moves the window
    // then.
    if (usableWidth <= 0 || usableHeight <= 0) return true;
    // The client rectangle must lie wholly inside the usable area; touching its edges is allowed.
    const bool inside = client.left >= desktop.usableX && client.top >= desktop.usableY &&
                        client.right <= desktop.usableX + usableWidth &&
                        client.bottom <= desktop.usableY + usableHeight;
    // A full-screen window covers the panels of the usable area too.
    const bool coversDisplay = client.left == desktop.x && client.top == desktop.y &&
                               client.Width() == desktop.width && client.Height() == desktop.height;
    return inside || coversDisplay;
}

void TFramework::KeepWindowOnScreen()
{
    if (!mWindow || TGlWindow::IsHeadless()) return;
    // The desktop used is the display the window is on now, not the adapter in the settings.
    const TDesktopInfo desktop = TDesktop::Get(TDesktop::GetWindowDisplay(mWindow->GetSdlWindow()));
    int x = 0, y = 0, width = 0, height = 0;
    mWindow->GetPlace(x, y, width, height);
    if (IsWindowOnScreen(TRect(x, y, x + width, y + height), desktop)) return;
    // An off-screen window is placed again from the size it asked for, not from its current size.
    const TWindowPlacement place = PlaceWindow(mWindowWidth, mWindowHeight, desktop);
    mWindow->Place(place.x, place.y, place.width, place.height);
}

void TFramework::SetWindowTitle(const std::string& title)
{
    mTitle = title;
    if (mWindow) mWindow->SetTitle(title);
}

void TFramework::GetClientSize(int& width, int& height) const
{
    // Before a window is created the answer is 0x0. With an SDL window, the drawable size it
    // reports replaces the stored size.
    width = mWindowCreated ? mWindowWidth : 0;
    height = mWindowCreated ? mWindowHeight : 0;
    if (mWindow) mWindow->GetDrawableSize(width, height);
}

void TFramework::ApplyWindowMode()
{
    if (!mWindow) return;
    // Full screen is toggled only when the window's state differs from the settings.
    if (mWindow->IsFullScreen() != !mSettings.windowed) mWindow->SetFullScreen(!mSettings.windowed);
    if (!mSettings.windowed) return;
    const TDesktopInfo desktop = TDesktop::Get(TDesktop::GetWindowDisplay(mWindow->GetSdlWindow()));
    const TWindowPlacement place = PlaceWindow(mWindowWidth, mWindowHeight, desktop);
    // Only the size is set. KeepWindowOnScreen moves the window only when it is off screen.
    mWindow->SetSize(place.width, place.height);
    // Where the window was while it asked for full screen may lie off the screen for a window.
    KeepWindowOnScreen();
}

void TFramework::SetPresentPicture(const TRect& picture)
{
    mPresentPicture = picture;
    // The picture is remembered so that a device created later gets it in CreateDevice.
    if (auto* gl = dynamic_cast<TGlDevice*>(mDevice.get())) gl->SetPresentPicture(picture);
}

void TFramework::WindowToBackBuffer(int& x, int& y) const
{
    // Without a GL device the coordinates are left unchanged.
    if (auto* gl = dynamic_cast<TGlDevice*>(mDevice.get())) gl->WindowToBackBuffer(x, y);
}

void TFramework::BackBufferToWindow(int& x, int& y) const
{
    if (auto* gl = dynamic_cast<TGlDevice*>(mDevice.get())) gl->BackBufferToWindow(x, y);
}

// ------------------------------------------------------------------------------------------------
// Device

TDevSurfaceDesc TFramework::GetBackBufferDesc() const
{
    TDevSurfaceDesc desc;
    if (mDevice)
    {
        TDeviceSurfacePtr back;
        // The description stays default-constructed when there is no device or no back buffer.
        if (DevSucceeded(mDevice->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back)) && back)
            back->GetDesc(&desc);
    }
    return desc;
}

TDevResult TFramework::CreateDevice(const TDeviceSettings& requested)
{
    if (mShutDown) return DEVERR_INVALIDCALL;
    TDeviceSettings settings = requested;
    // The callback may edit the settings, or veto them by answering false, which gives
    // DEVERR_NOTAVAILABLE.
    if (mCallbacks.modifyDeviceSettings && !mCallbacks.modifyDeviceSettings(settings))
        return DEVERR_NOTAVAILABLE;
    // The zero-size check comes after the callback, so the callback may fill the size in.
    if (settings.backBufferWidth == 0 || settings.backBufferHeight == 0) return DEVERR_INVALIDCALL;
    // Neither device multisamples: the settings say what was obtained.
    settings.multisample = 0;

    // When a device already exists, only its mode changes. A windowed mode makes the window follow
    // the back buffer, while a full-screen mode keeps the earlier window size for a later return
    // to a window.
    if (mDevice)
    {
        // A new mode for the device that exists: lost, then reset with the new back buffer.
        mSettings = settings;
        if (settings.windowed)
        {
            mWindowWidth = int(settings.backBufferWidth);
            mWindowHeight = int(settings.backBufferHeight);
        }
        ApplyWindowMode();
        mDeviceLost = true;
        TDevResult result = ResetDevice();
        // A failed reset answers its own code and leaves the device lost, so RenderFrame retries
        // the reset on a later frame.
        return mDeviceLost ? (DevFailed(result) ? result : DEVERR_DEVICELOST) : DEV_OK;
    }

    mSettings = settings;
    // The window is made on demand at the back buffer's size.
    if (!mWindowCreated &&
        !CreateWindow(mTitle, int(settings.backBufferWidth), int(settings.backBufferHeight)))
        return DEVERR_NOTAVAILABLE;
    ApplyWindowMode();
    std::string error;
    std::shared_ptr<TDevice> device =
        mFactory.create ? mFactory.create(mWindow.get(), settings, error) : nullptr;
    if (!device)
    {
        LogLine(str("Framework: cannot create the device: ") +
                (error.empty() ? "no factory" : error.c_str()));
        return DEVERR_NOTAVAILABLE;
    }
    TDevCaps caps;
    device->GetDeviceCaps(&caps);
    if (mCallbacks.isDeviceAcceptable &&
        !mCallbacks.isDeviceAcceptable(caps, FMT_X8R8G8B8, settings.backBufferFormat, settings.windowed))
    {
        LogLine("Framework: the device is not acceptable");
        // A refused device is released here because it was never stored in mDevice.
        if (mFactory.releaseBeforeWindow) mFactory.releaseBeforeWindow(*device);
        return DEVERR_NOTAVAILABLE;
    }
    mDevice = device;
    mDeviceLost = false;
    // The picture is applied before the callbacks, so the first frame already uses it.
    if (auto* gl = dynamic_cast<TGlDevice*>(mDevice.get())) gl->SetPresentPicture(mPresentPicture);
    TDevSurfaceDesc backBuffer = GetBackBufferDesc();
    if (mCallbacks.onDeviceCreated)
    {
        TDevResult result = mCallbacks.onDeviceCreated(*mDevice, backBuffer);
        if (DevFailed(result))
        {
            LogResult("the device-created callback failed", result);
            // mDeviceObjectsCreated is still false here, so Shutdown never calls onDeviceDestroyed
            // for this device.
            if (mFactory.releaseBeforeWindow) mFactory.releaseBeforeWindow(*mDevice);
            mDevice.reset();
            return result;
        }
    }
    // This flag is set before the reset callback, so a device whose reset callback fails still
    // gets onDeviceDestroyed at Shutdown.
    mDeviceObjectsCreated = true;
    if (mCallbacks.onDeviceReset)
    {
        TDevResult result = mCallbacks.onDeviceReset(*mDevice, backBuffer);
        if (DevFailed(result))
        {
            // Tried again through the lost device path at the next frame.
            LogResult("the device-reset callback failed", result);
            // The device is kept, so the next RenderFrame calls ResetDevice. There onDeviceLost is
            // skipped because mDeviceObjectsReset is still false.
            mDeviceLost = true;
            return result;
        }
    }
    mDeviceObjectsReset = true;
    return DEV_OK;
}

TDevResult TFramework::ResetDevice()
{
    if (!mDevice) return DEVERR_INVALIDCALL;
    // onDeviceLost runs only when the last reset callback succeeded. The flag is cleared first so
    // that the callback never runs twice.
    if (mDeviceObjectsReset)
    {
        mDeviceObjectsReset = false;
        if (mCallbacks.onDeviceLost) mCallbacks.onDeviceLost();
    }
    // A failure set by FailNextReset is used once, here, and the device's own Reset is skipped for
    // that call.
    TDevResult result = mNextResetFailure;
    mNextResetFailure = DEV_OK;
    if (result == DEV_OK) result = mDevice->Reset(mSettings.backBufferWidth, mSettings.backBufferHeight);
    if (DevFailed(result))
    {
        LogResult("the device cannot be reset", result);
        mDeviceLost = true;
        return result;
    }
    mDeviceLost = false;
    if (mCallbacks.onDeviceReset)
    {
        result = mCallbacks.onDeviceReset(*mDevice, GetBackBufferDesc());
        if (DevFailed(result))
        {
            LogResult("the device-reset callback failed", result);
            mDeviceLost = true;
            return result;
        }
    }
    mDeviceObjectsReset = true;
    return DEV_OK;
}

// ------------------------------------------------------------------------------------------------
// Frames

bool TFramework::RenderFrame(double time, float elapsed)
{
    // An answer of false means nothing was drawn.
    if (!mDevice || mShutDown) return false;
    if (mDeviceLost)
    {
        // A held loss, set by SimulateDeviceLoss, keeps the device lost without even asking it.
        if (mHoldLost) return false;
        mDeviceLost = true;
        // While the device still answers DEVERR_DEVICELOST the frame waits; any other answer goes
        // on to a reset.
        if (mDevice->TestCooperativeLevel() == DEVERR_DEVICELOST) return false;
        ResetDevice();
        if (mDeviceLost) return false;
    }
    // When rendering is paused, no callbacks run and no frame is counted.
    if (IsRenderingPaused()) return false;
    if (mCallbacks.onFrameMove) mCallbacks.onFrameMove(time, elapsed);
    if (mCallbacks.onFrameRender) mCallbacks.onFrameRender(*mDevice, time, elapsed);
    ++mFrameCount;
    // The callbacks may have shut the framework down. The frame still counts, but nothing is
    // presented.
    if (mShutDown || !mDevice) return true;
    TDevResult presented = mDevice->Present();
    // Losing the device at Present sends the next frame down the reset path. Other failures are
    // only logged.
    if (presented == DEVERR_DEVICELOST)
    {
        mDeviceLost = true;
        if (mCallbacks.onFrameworkDeviceLost) mCallbacks.onFrameworkDeviceLost();
    }
    else if (DevFailed(presented))
        LogResult("Present failed", presented);
    return true;
}

void TFramework::Pause(bool pauseTime, bool pauseRendering)
{
    // Each call moves both counters, and neither goes below 0. Pause(true,true) followed by
    // Pause(true,false) leaves time at 2 and rendering at 0.
    mTimePauses += pauseTime ? 1 : -1;
    mRenderingPauses += pauseRendering ? 1 : -1;
    if (mTimePauses < 0) mTimePauses = 0;
    if (mRenderingPauses < 0) mRenderingPauses = 0;
}

// ------------------------------------------------------------------------------------------------
// Message loop

void TFramework::SetTimer(uintptr_t id, uint32_t periodMs)
{
    mTimerId = id;
    mTimerPeriod = periodMs;
    // The first timer message is due one period after this call.
    mTimerLast = TTimeSource::Current().Now();
}

void TFramework::KillTimer()
{
    // A period of 0 stops PostDueTimer; the id is kept.
    mTimerPeriod = 0;
}

int TFramework::MainLoop()
{
    // The exit code comes from the WM_QUIT wParam, a termination request (0), or Shutdown's
    // argument.
    while (!mQuitTaken && !mShutDown)
        LoopTurn();
    return mExitCode;
}

int TFramework::RunFrames(int frames, uint32_t stepMs)
{
    uint32_t pace = mFramePace;
    // stepMs stands in as the frame pace for these turns, and the old pace is restored afterwards.
    mFramePace = stepMs;
    uint64_t renderedBefore = mFrameCount;
    int turns = 0;
    while (turns < frames && !mQuitTaken && !mShutDown)
        if (LoopTurn()) ++turns;
    mFramePace = pace;
    return int(mFrameCount - renderedBefore);
}

bool TFramework::LoopTurn()
{
    // A termination request quits with 0 before any message is read.
    if (TerminationRequested())
    {
        mQuitTaken = true;
        mExitCode = 0;
        return false;
    }
    if (mSource) mSource->Pump(mQueue);
    PostDueTimer();
    Message message;
    // An empty queue gives an idle frame.
    if (!mQueue.Take(message))
    {
        LoopFrame(true);
        return true;
    }
    if (message.message == WM_QUIT)
    {
        mQuitTaken = true;
        mExitCode = int(intptr_t(message.wParam));
        return false;
    }
    Dispatch(message);
    // Any message other than WM_TIMER breaks the run of timer messages.
    if (message.message != WM_TIMER)
    {
        mTimerRun = 0;
        return false;
    }
    // Two timer messages in a row bring a frame even while more messages wait.
    if (++mTimerRun < 2) return false;
    mTimerRun = 0;
    LoopFrame(false);
    return true;
}

void TFramework::PostDueTimer()
{
    if (mTimerPeriod == 0) return;
    uint32_t now = TTimeSource::Current().Now();
    // Unsigned subtraction survives the 32-bit millisecond clock wrapping. Last 0xFFFFFFF0 and now
    // 5 give 21.
    if (now - mTimerLast < mTimerPeriod) return;
    // mTimerLast moves even when no message is posted, so missed periods never pile up.
    mTimerLast = now;
    // The queue holds at most one WM_TIMER at a time.
    if (mQueue.Count(WM_TIMER) != 0) return;
    Message timer;
    timer.window = mWindow ? static_cast<void*>(mWindow->GetSdlWindow()) : nullptr;
    timer.message = WM_TIMER;
    timer.wParam = mTimerId;
    timer.time = now;
    mQueue.Post(timer);
}

void TFramework::Dispatch(const Message& message)
{
    if (message.message == WM_ACTIVATE)
        mActive = LoWord(message.wParam) != WA_INACTIVE && HiWord(message.wParam) == 0;
    // The first place may not have stuck (no window manager, a desktop not yet known at creation): it
    // is checked again once the window shows.
    if (message.message == WM_SHOWWINDOW && message.wParam != 0) KeepWindowOnScreen();
    bool handled = false;
    // The handled answer is not read, and every message reaches the callback.
    if (mCallbacks.onMessage) mCallbacks.onMessage(message, handled);
}

bool TFramework::LoopFrame(bool idle)
{
    TTimeSource& source = TTimeSource::Current();
    uint32_t now = source.Now();
    // With no device, a lost device, paused rendering or an inactive window, each turn sleeps 50
    // ms and still tries a frame.
    if (!mDevice || mDeviceLost || IsRenderingPaused() || !mActive)
        EngineSleep(50);
    else if (idle && mFramePace != 0 && mFrameStarted && now - mLastFrameStart < mFramePace)
        EngineSleep(mFramePace - (now - mLastFrameStart));
    now = source.Now();
    // The first frame has an elapsed time of 0. The time is read after the sleep, so the sleep is
    // part of the elapsed time.
    float elapsed = mFrameStarted ? float(now - mLastFrameStart) / 1000.0f : 0.0f;
    mFrameStarted = true;
    mLastFrameStart = now;
    // Paused time still moves mLastFrameStart, so unpausing brings no jump in elapsed time.
    if (IsTimePaused()) elapsed = 0.0f;
    mTime += double(elapsed);
    return RenderFrame(mTime, elapsed);
}

// ------------------------------------------------------------------------------------------------
// Life

void TFramework::Shutdown(int exitCode)
{
    // A second call, such as the one from the destructor, returns at once.
    if (mShutDown) return;
    mShutDown = true;
    // An exit code taken from WM_QUIT wins over the argument.
    if (!mQuitTaken) mExitCode = exitCode;
    if (mCallbacks.onFrameworkShutdown) mCallbacks.onFrameworkShutdown();
    if (mDevice)
    {
        // onDeviceLost runs before onDeviceDestroyed, the reverse of their creation.
        if (mDeviceObjectsReset && mCallbacks.onDeviceLost) mCallbacks.onDeviceLost();
        mDeviceObjectsReset = false;
        if (mDeviceObjectsCreated && mCallbacks.onDeviceDestroyed) mCallbacks.onDeviceDestroyed();
        mDeviceObjectsCreated = false;
        // Anyone still holding the device must not reach GL after the window's context is gone.
        if (mFactory.releaseBeforeWindow) mFactory.releaseBeforeWindow(*mDevice);
        mDevice.reset();
    }
    if (mSource)
    {
        // The previous message system comes back only if ours is still the one installed; a system
        // installed after ours is left in place.
        if (&TMessageSystem::Current() == mSource.get()) TMessageSystem::Install(mPreviousSystem);
        mPreviousSystem = nullptr;
        mSource.reset();
        TDesktop::SetFrameWindow(nullptr);
    }
    mWindow.reset();
    mWindowCreated = false;
}

// ------------------------------------------------------------------------------------------------
// Test hooks

void TFramework::SimulateDeviceLoss(bool hold)
{
    // The hold keeps RenderFrame from resetting until ReleaseDeviceLoss. A device without test
    // hooks gets only the hold.
    mHoldLost = hold;
    if (TDeviceTestHooks* hooks = GetDeviceTestHooks(mDevice.get())) hooks->SimulateDeviceLoss();
}

void TFramework::ReleaseDeviceLoss()
{
    mHoldLost = false;
}

void TFramework::SimulateOutOfVideoMemory()
{
    // Only the next draw fails, with out-of-video-memory.
    if (TDeviceTestHooks* hooks = GetDeviceTestHooks(mDevice.get()))
        hooks->FailNextDraw(DEVERR_OUTOFVIDEOMEMORY);
}

void TFramework::FailNextReset(TDevResult code)
{
    // The next ResetDevice uses this code once instead of calling the device.
    mNextResetFailure = code;
}

} // namespace KV50
