#pragma once

#include "core/platform/desktop.h"
#include "core/platform/message.h"
#include "render/device/device.h"
#include "render/device/gl/present_mapping.h"

#include <functional>
#include <memory>
#include <string>

namespace KV50
{

class TGlWindow;
class TSdlMessageSource;

// What the game asks the framework to create: the display mode as device settings.
struct TDeviceSettings
{
    uint32_t adapter = 0;
    uint32_t backBufferWidth = 1024;
    uint32_t backBufferHeight = 768;
    TDevFormat backBufferFormat = FMT_X8R8G8B8;
    bool windowed = true;
    // Samples per pixel asked for (0, 2, 4 or 6). After creation: what the device really has (always 0:
    // neither device multisamples), so a caller that asked for more sees the refusal and can step down.
    int32_t multisample = 0;
    bool multithreaded = false;
    bool lockableBackBuffer = false;
};

// Where a window goes on a desktop: its client area's size and the top-left corner of that area,
// centred in the desktop's usable area; `positioned` when it had to be made smaller.
struct TWindowPlacement
{
    int width = 0;
    int height = 0;
    bool positioned = false;
    int x = 0;
    int y = 0;
};

// The game's side of the framework. Every callback may be left empty.
struct TFrameworkCallbacks
{
    // Asked once per device before it is used; false refuses it.
    std::function<bool(const TDevCaps& caps, TDevFormat adapterFormat, TDevFormat backBufferFormat,
                       bool windowed)>
        isDeviceAcceptable;
    // May change the settings before a device is made; false gives up the creation.
    std::function<bool(TDeviceSettings& settings)> modifyDeviceSettings;
    // Once per device.
    std::function<TDevResult(TDevice& device, const TDevSurfaceDesc& backBuffer)> onDeviceCreated;
    // After creation and after every reset.
    std::function<TDevResult(TDevice& device, const TDevSurfaceDesc& backBuffer)> onDeviceReset;
    // Before every reset and before destruction.
    std::function<void()> onDeviceLost;
    // Once, at the end of the device.
    std::function<void()> onDeviceDestroyed;
    std::function<void(double time, float elapsed)> onFrameMove;
    std::function<void(TDevice& device, double time, float elapsed)> onFrameRender;
    // Inside the framework: Present found the device lost.
    std::function<void()> onFrameworkDeviceLost;
    // First step of Shutdown, before the device callbacks.
    std::function<void()> onFrameworkShutdown;
    // Every message the loop takes, but the quit message: the game window's procedure. `handled`
    // tells the framework to leave the message alone; it has no handling of its own (no hot keys).
    std::function<LRESULT(const Message& message, bool& handled)> onMessage;
};

// How the framework makes its devices: the OpenGL device in a window, or any other device (the recording
// device in tests) without a window.
struct TDeviceFactory
{
    bool needsWindow = true;
    std::function<std::shared_ptr<TDevice>(TGlWindow* window, const TDeviceSettings& settings,
                                           std::string& error)>
        create;
    // Called right before the window (and its GL context) goes away while the device may still be held.
    std::function<void(TDevice& device)> releaseBeforeWindow;

    // The OpenGL device on the framework's window.
    static TDeviceFactory Gl();
};

// The window and device manager of the engine, which the frame loop drives: it creates the window and
// the device, runs the device callbacks in their order, renders and presents frames, and shuts down.
//
// Message loop: one message at a time; a frame when none waits, and after every second timer message
// in a row even while more messages wait (any other message breaks the row). The window timer is made
// by the loop from the time source (never more than one WM_TIMER waiting), so runs on virtual time
// repeat exactly.
// Before a frame the loop sleeps 50 ms (EngineSleep) while the device is lost or missing, rendering is
// paused or the application is inactive; idle frames are paced through the time source (16 ms unless
// a visible window waits for the display's refresh). Escape, Alt+Enter and Pause mean nothing here.
//
// Device life: created, reset, frames; lost before every reset and before destruction; destroyed. A new
// display mode on an existing device runs lost then reset. GL never loses its device: loss and
// out-of-video-memory come only from the test hooks below.
class TFramework
{
public:
    TFramework();
    explicit TFramework(TDeviceFactory factory);
    ~TFramework();
    TFramework(const TFramework&) = delete;
    TFramework& operator=(const TFramework&) = delete;

    void SetCallbacks(TFrameworkCallbacks callbacks);
    TFrameworkCallbacks& GetCallbacks() { return mCallbacks; }

    // Recorded only: the framework has no hot keys of its own, and SDL has no cursor clipping or system
    // keys to block. Tests read the values back.
    void Init(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime);
    void SetCursorSettings(bool showWhileFullScreen, bool clipWhileFullScreen);
    void SetShortcutKeys(bool allowWhenFullScreen, bool allowWhenWindowed);
    struct TRecordedSettings
    {
        bool initialised = false;
        bool altEnterTogglesFullScreen = false, escapeQuits = false, pausePausesTime = false;
        bool cursorShown = true, cursorClipped = false;
        bool shortcutsFullScreen = false, shortcutsWindowed = true;
    };
    const TRecordedSettings& GetRecordedSettings() const { return mRecorded; }

    // --- Window -------------------------------------------------------------------------------
    // Makes the window (hidden when no display exists), placed on the first display by PlaceWindow.
    // A factory without a window keeps only the size and the title. False when SDL cannot make it.
    bool CreateWindow(const std::string& title, int width, int height);
    // A window of width x height as it is when it fits the desktop's usable area with its frame;
    // otherwise the largest window of its shape that does, centred in that area. The device's picture
    // keeps its size and is scaled into the window, as into any window of another size.
    static TWindowPlacement PlaceWindow(int width, int height, const TDesktopInfo& desktop);
    // Whether a window of that client area lies on the desktop: inside its usable area, or covering the
    // whole display (full screen). A desktop of unknown size takes any window.
    static bool IsWindowOnScreen(const TRect& client, const TDesktopInfo& desktop);
    // A window that lies off its desktop is placed again as PlaceWindow places it. Done once the window
    // shows and when windowed mode is applied again; a window the player moves is left alone meanwhile.
    void KeepWindowOnScreen();
    bool HasWindow() const { return mWindowCreated; }
    // The SDL window with its context, or null (no window, or a factory without one).
    TGlWindow* GetWindow() const { return mWindow.get(); }
    void SetWindowTitle(const std::string& title);
    // Size of the window's client area in pixels.
    void GetClientSize(int& width, int& height) const;

    // --- Device -------------------------------------------------------------------------------
    // The first call makes the device (and the window when there is none): modify-settings, creation,
    // acceptance, created and reset callbacks. Later calls change the mode of that device: lost, reset
    // with the new back buffer, reset callback. The settings' multisample becomes what the device has.
    TDevResult CreateDevice(const TDeviceSettings& settings);
    TDevice* GetDevice() const { return mDevice.get(); }
    std::shared_ptr<TDevice> GetDevicePtr() const { return mDevice; }
    const TDeviceSettings& GetDeviceSettings() const { return mSettings; }
    TDevSurfaceDesc GetBackBufferDesc() const;
    // True from the first device until shutdown, also while the device is lost.
    bool HasGraphicsSystem() const { return mDevice != nullptr; }
    bool IsDeviceLost() const { return mDeviceLost; }
    bool IsWindowed() const { return mSettings.windowed; }
    // The part of the back buffer the window shows (TGlDevice::SetPresentPicture); kept for the devices
    // made later. Empty: all of it.
    void SetPresentPicture(const TRect& picture);
    const TRect& GetPresentPicture() const { return mPresentPicture; }
    // Window points to back-buffer pixels through the scaling of Present, and back (identity without a
    // GL window).
    void WindowToBackBuffer(int& x, int& y) const;
    void BackBufferToWindow(int& x, int& y) const;

    // --- Frames -------------------------------------------------------------------------------
    // One frame: recovers a lost device when it can, then frame move, frame render and present. False
    // when no frame ran (no device, shut down, lost, or rendering paused); the loop then waits a little.
    bool RenderFrame(double time, float elapsed);
    // Nested pauses, as counts.
    void Pause(bool pauseTime, bool pauseRendering);
    bool IsTimePaused() const { return mTimePauses > 0; }
    bool IsRenderingPaused() const { return mRenderingPauses > 0; }

    // --- Messages and the loop ------------------------------------------------------------------
    // The loop's message queue; SDL events are added to it as the loop pumps them.
    TMessageQueue& GetMessageQueue() { return mQueue; }
    void PostMessage(const Message& message) { mQueue.Post(message); }
    // WM_QUIT with the code: the loop ends when it takes it, and the code becomes the exit code.
    void PostQuitMessage(int exitCode) { mQueue.PostQuit(exitCode); }
    // The window timer: a WM_TIMER with this id every `periodMs` of the time source, counted from now.
    // Setting it again restarts it.
    void SetTimer(uintptr_t id, uint32_t periodMs);
    void KillTimer();
    bool IsTimerRunning() const { return mTimerPeriod != 0; }

    // Runs the loop until the quit message has been taken; answers the exit code.
    int MainLoop();
    // Runs the loop for `frames` frame turns (idle or timer frames, whether a frame could be rendered
    // or not) or until the quit message, with idle frames `stepMs` apart on the time source. Answers
    // the frames rendered. On a virtual time source every run is the same.
    int RunFrames(int frames, uint32_t stepMs);
    bool IsQuitTaken() const { return mQuitTaken; }
    // Milliseconds between the starts of idle frames (0: no pacing).
    void SetFramePace(uint32_t ms) { mFramePace = ms; }
    uint32_t GetFramePace() const { return mFramePace; }
    // Rendered frames so far.
    uint64_t GetFrameCount() const { return mFrameCount; }

    // The application is active unless WM_ACTIVATE said otherwise (the loop watches it go by).
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }

    // SDL's events turned into messages; exists while the framework has an SDL window.
    TSdlMessageSource* GetMessageSource() const { return mSource.get(); }

    // --- Life ---------------------------------------------------------------------------------
    // Shutdown hook, then lost and destroyed callbacks, then the device and the window go. Only the
    // first call does anything. The exit code stays the quit message's when the loop took one;
    // otherwise it is this call's.
    void Shutdown(int exitCode = 0);
    bool IsShutDown() const { return mShutDown; }
    int GetExitCode() const { return mExitCode; }
    void SetExitCode(int exitCode) { mExitCode = exitCode; }

    // --- Test hooks ---------------------------------------------------------------------------
    // The device is lost from now on: the next Present reports it, the frame after that resets it,
    // unless `hold` keeps it lost until ReleaseDeviceLoss.
    void SimulateDeviceLoss(bool hold = false);
    void ReleaseDeviceLoss();
    // The next draw answers out-of-video-memory.
    void SimulateOutOfVideoMemory();
    // The next reset answers this code (the device stays lost and is tried again at the next frame).
    void FailNextReset(TDevResult code);

private:
    TDevResult ResetDevice();
    void ApplyWindowMode();
    // One turn of the loop; true when it was a frame turn.
    bool LoopTurn();
    void PostDueTimer();
    bool LoopFrame(bool idle);
    void Dispatch(const Message& message);

    TDeviceFactory mFactory;
    TFrameworkCallbacks mCallbacks;
    TRecordedSettings mRecorded;
    std::unique_ptr<TGlWindow> mWindow;
    bool mWindowCreated = false;
    std::string mTitle = "Kelvane Application";
    int mWindowWidth = 0;
    int mWindowHeight = 0;
    std::shared_ptr<TDevice> mDevice;
    TDeviceSettings mSettings;
    TRect mPresentPicture;
    bool mDeviceObjectsCreated = false;
    bool mDeviceObjectsReset = false;
    bool mDeviceLost = false;
    bool mHoldLost = false;
    TDevResult mNextResetFailure = DEV_OK;
    int mTimePauses = 0;
    int mRenderingPauses = 0;
    bool mShutDown = false;
    int mExitCode = 0;

    TMessageQueue mQueue;
    std::unique_ptr<TSdlMessageSource> mSource;
    TMessageSystem* mPreviousSystem = nullptr;
    uintptr_t mTimerId = 0;
    uint32_t mTimerPeriod = 0;
    uint32_t mTimerLast = 0;
    int mTimerRun = 0;
    bool mQuitTaken = false;
    bool mActive = true;
    uint32_t mFramePace = 16;
    bool mFrameStarted = false;
    uint32_t mLastFrameStart = 0;
    double mTime = 0.0;
    uint64_t mFrameCount = 0;
};

} // namespace KV50
