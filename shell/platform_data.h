#pragma once

// The one record behind the platform object: the game's callbacks, the program's folders, the
// managers the platform owns, the display-mode request, the input event queue, the cursor, the
// random generator and the main task list. It also answers the window messages (WindowProc), the
// framework's device callbacks and the device layer's questions (TPlatformLink).
//
// Main thread only, except GetStartTime.

#include "core/platform/desktop.h"
#include "core/random.h"
#include "core/str.h"
#include "core/task.h"
#include "render/device/device_types.h"
#include "render/platform_link.h"
#include "render/texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV50
{

class TAssetManager;
class TDevice;
class TFramework;
class TSingleInstance;
class TStringTable;
class TWindowManager;
struct TDeviceSettings;
struct TEvent;
struct TFrameworkCallbacks;

class TPlatformData final : public TPlatformLink
{
public:
    using TEventCallback = std::function<bool(TEvent* event)>;
    using TRenderCallback = std::function<void()>;
    using TUpdateCallback = std::function<void(float elapsedSeconds)>;
    using TShutdownCallback = std::function<void()>;

    // Position meaning "where the cursor is now" (PostEvent).
    static constexpr int32_t kCursorPosition = -10000;

    // Records the command line, takes the folders from the settings "programdir", "exepath" and
    // "startupdir", builds the base, mutex and class names and, unless allowMultiple, runs the
    // single-instance test: when another instance of this installation runs, it is asked to raise
    // its window and this process exits with code 0 (this constructor does not return). The
    // composition root hands it the managers and installs its settings listener.
    TPlatformData(void* instance, void* previousInstance, const char* commandLine, int showCommand,
                  bool allowMultiple);
    // Shuts the framework down unless the device layer already did (its callbacks point here) and
    // detaches from it, and gives the single-instance lock back.
    ~TPlatformData() override;
    TPlatformData(const TPlatformData&) = delete;
    TPlatformData& operator=(const TPlatformData&) = delete;

    // --- Callbacks (engine main) ---------------------------------------------------------------
    void SetCallbacks(TEventCallback event, TRenderCallback render, TUpdateCallback update,
                      TShutdownCallback shutdown);
    const TEventCallback& GetEventCallback() const { return mEventCallback; }

    // --- Framework -----------------------------------------------------------------------------
    // The framework that makes the window and the device: none until one is set (engine main, or a
    // test with the recording device). Not owned: it must outlive this record's use of it, and the
    // engine main reads its exit code after the teardown.
    void SetFramework(TFramework* framework) { mFramework = framework; }
    TFramework* GetFramework() const { return mFramework; }
    // The callbacks that tie the framework to this record (device created, reset, lost, destroyed,
    // frame move and render, framework device loss and shutdown, modify device settings, window
    // messages into WindowProc). Device acceptance is left empty for the engine main to fill in.
    TFrameworkCallbacks MakeFrameworkCallbacks();

    // --- Window messages and input events ------------------------------------------------------
    // The game window's message table. `handled` (may be null) is set when the framework must not
    // act on the message. Without a platform object: 0, flag untouched.
    intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled);
    // Builds an event; modifiers -1 = from the keyboard now (TEventModifier bits, core/event.h); position
    // kCursorPosition (both) = the device layer's cursor position. Queued: appended to the queue. Otherwise
    // dispatched at once, and a false answer posts the quit message with exit code 0. Answers 0.
    int PostEvent(int32_t type, int32_t code, int32_t modifiers, int32_t x, int32_t y, bool queued);
    // kKeyDown / kKeyUp with the engine key code of the virtual key at the cursor position.
    void PostKeyEvent(int32_t virtualKey, bool down, int32_t modifiers, bool queued);
    // Queues kActivate when the platform exists and the value changes; applies the sound pause.
    void SetActive(bool active);
    bool IsActive() const { return mActive; }
    // Frame move step 1: delivers every queued event (also those queued meanwhile). Answers
    // whether an activation event with code not 0 went by.
    bool DrainEventQueue();
    size_t GetQueuedEventCount() const;
    std::vector<TEvent> GetQueuedEvents() const;
    bool IsHoverTracking() const { return mHoverTracking; }
    bool IsLeaveTracking() const { return mLeaveTracking; }
    // The cursor position last reported by a mouse message (window pixels). The device layer gets it
    // mapped to back-buffer pixels (GetCursorClientPosition).
    TScreenPoint GetLastMessageCursor() const { return mMessageCursor; }

    // --- Framework callbacks -------------------------------------------------------------------
    bool ModifyDeviceSettings(TDeviceSettings& settings);
    TDevResult OnDeviceCreated(TDevice& device, const TDevSurfaceDesc& backBuffer);
    TDevResult OnDeviceReset(TDevice& device, const TDevSurfaceDesc& backBuffer);
    void OnDeviceLost();
    void OnDeviceDestroyed();
    void OnFrameMove(double time, float elapsed);
    void OnFrameRender(TDevice& device, double time, float elapsed);
    // Present found the device lost: while the application is active, sound pauses.
    void OnFrameworkDeviceLost();
    // First step of the framework's shutdown: "shutdown" = "1".
    void OnFrameworkShutdown();

    // Sound runs while active and no pause is requested; each change is applied through the sound
    // manager's global pause.
    bool IsSoundPauseRequested() const { return mSoundPauseRequest; }
    bool IsSoundPaused() const { return mSoundPaused; }
    void ApplySoundPauseState();

    // Rendering work on device creation and reset (texture-format probe, text calibration of the
    // vector drawer); the composition root fills them in. Empty members do nothing (tests).
    struct TDeviceHooks
    {
        std::function<void(TDevice& device)> probeFormats;
        std::function<void()> calibrateText;
    };
    static void SetDeviceHooks(TDeviceHooks hooks);

    // --- Display mode --------------------------------------------------------------------------
    // Requested and effective size, stretch, the window on first use, the device in the mode, the
    // 250 ms window timer.
    void ApplyMode(int32_t width, int32_t height, bool fullScreen, bool stretch, int32_t antialiasing);
    // Whether a window of the requested size with its frame fits the usable desktop.
    bool WindowFits() const;
    static bool WindowFits(int32_t width, int32_t height, const TDesktopInfo& desktop);
    // The back-buffer size of a full-screen stretch request on a desktop of that size: the
    // desktop's shape when it differs from the request's by more than 0.05.
    static void StretchSize(int32_t width, int32_t height, int32_t desktopWidth, int32_t desktopHeight,
                            int32_t* effectiveWidth, int32_t* effectiveHeight);
    // The display the window is on (the first one before there is a window).
    TDesktopInfo GetWindowDesktop() const;

    int32_t GetRequestedWidth() const { return mRequestedWidth; }
    int32_t GetRequestedHeight() const { return mRequestedHeight; }
    void SetRequestedSize(int32_t width, int32_t height);
    int32_t GetEffectiveWidth() const { return mEffectiveWidth; }
    int32_t GetEffectiveHeight() const { return mEffectiveHeight; }
    void SetEffectiveSize(int32_t width, int32_t height);
    bool GetStretch() const { return mStretch; }
    void SetStretch(bool stretch) { mStretch = stretch; }
    // The level asked for by the last ApplyMode (after falling back).
    int32_t GetAntialiasingLevel() const { return mAntialiasing; }

    // Dialog-box mode as the framework's state keeps it; switching it off marks it dropped.
    void SetDialogBoxModeRequested(bool on);
    bool IsDialogBoxModeRequested() const { return mDialogBoxMode; }
    bool IsDialogModeDropped() const { return mDialogModeDropped; }
    void SetDialogModeDropped(bool dropped) { mDialogModeDropped = dropped; }

    // --- Folders and names ---------------------------------------------------------------------
    // Per-user, common and desktop data folders for the game folder (outside host-window mode, or
    // with "-pq="), "-wd=", and the settings "userdata", "commondata" and "workingdir".
    void SetupFolders(const str& gameFolder);
    str GetAssetsFolder() const { return mAssetsFolder; }
    str GetProgramFolder() const { return mProgramFolder; }
    str GetExecutablePath() const { return mExecutablePath; }
    str GetUserDataFolder() const { return mUserFolder; }
    str GetCommonDataFolder() const { return mCommonFolder; }
    str GetDesktopFolder() const { return mDesktopFolder; }
    str GetStartupFolder() const { return mStartupFolder; }
    str GetGameName() const { return mGameName; }
    str GetVersion() const { return mVersion; }
    str GetInternalName() const { return mInternalName; }
    str GetBaseName() const { return mBaseName; }
    str GetMutexName() const { return mBaseName + "_MUTEX"; }
    str GetWindowClassName() const { return mBaseName + "_WNDCLASS"; }
    // The program path lower-cased (ASCII only) with every "\", ":" and "/" removed.
    static str MakeBaseName(const str& programPath);

    // --- Command line and modes ----------------------------------------------------------------
    const str& GetCommandLine() const { return mCommandLine; }
    bool HasSwitch(const char* name) const;
    bool HasPqSwitch() const { return HasSwitch("-pq="); }
    bool IsHostedFlag() const { return mHosted; }
    void SetHosted(bool hosted) { mHosted = hosted; }
    bool IsActiveXTest() const { return mActiveXTest; }
    void SetActiveXTest(bool on) { mActiveXTest = on; }
    // In host-window mode without "-pq=": no per-user folders, no log file, no Alt+Enter.
    bool IsHostModeWithoutPq() const { return mHosted && !HasPqSwitch(); }
    uintptr_t GetHostWindow() const { return mHostWindow; }
    void SetHostWindow(uintptr_t window) { mHostWindow = window; }
    int GetShowCommand() const { return mShowCommand; }
    void* GetInstance() const { return mInstance; }
    // Whether the single-instance lock is held (false when the test was off or unavailable).
    bool HoldsInstanceLock() const;
    // Raises the game window once per "raise" request a second start sent; answers their number.
    int ServiceRaiseRequests();
    // Restores the game window and brings it to the front (nothing without a window).
    void RaiseWindow();

    // --- Held objects --------------------------------------------------------------------------
    // The managers belong to the composition root, which sets them here and clears them before
    // it destroys them.
    TWindowManager* GetWindowManager() const { return mWindowManager; }
    void SetWindowManager(TWindowManager* manager) { mWindowManager = manager; }
    TAssetManager* GetAssetManager() const { return mAssetManager; }
    void SetAssetManager(TAssetManager* manager) { mAssetManager = manager; }
    TStringTable* GetStringTable() const { return mStringTable; }
    void SetStringTable(TStringTable* table) { mStringTable = table; }
    TTaskList& GetTaskList() { return mTaskList; }
    TRandom& GetRandom() { return mRandom; }
    uint32_t GetStartTime() const { return mStartTime; }

    // --- Cursor --------------------------------------------------------------------------------
    bool IsCursorShown() const { return mCursorShown; }
    void SetCursorShown(bool shown) { mCursorShown = shown; }
    const TTexturePtr& GetCursorTexture(int32_t* hotX, int32_t* hotY) const;
    void SetCursorTexture(const TTexturePtr& texture, int32_t hotX, int32_t hotY);
    const TTexturePtr& GetSystemCursor() const { return mSystemCursor; }
    void SetSystemCursor(const TTexturePtr& texture) { mSystemCursor = texture; }

    // --- Settings listener ---------------------------------------------------------------------
    void OnSettingChanged(const str& key, const str& value);
    // Reported with the hosted flag to the window layer.
    float GetViewScale(bool* hosted) const;
    bool IsDeviceUsableForDraw() const;

    // --- TPlatformLink -------------------------------------------------------------------------
    void InitFramework(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime) override;
    void ShutdownFramework(int32_t exitCode) override;
    TDevice* GetDevice() override;
    bool HasGraphicsSystem() override;
    // ((effective - requested) / 2) per axis, (0, 0) when either is negative.
    TScreenPoint GetLetterboxOffset() override;
    bool IsHosted() override { return mHosted; }
    float GetViewScale() override { return mViewScale; }
    void SetViewScale(float scale) override { mViewScale = scale; }
    int32_t GetWindowWidth() override;
    int32_t GetWindowHeight() override;
    int32_t GetAntialiasing() override;
    TScreenPoint GetCursorClientPosition() override;
    void OnDeviceError() override {}
    void SuspendLoader() override;
    void ResumeLoader() override;
    // How often the device layer held and released the loader (diagnostics).
    int GetLoaderSuspendCount() const { return mLoaderSuspends; }
    int GetLoaderResumeCount() const { return mLoaderResumes; }

private:
    struct TEventQueue;

    TScreenPoint CursorPosition();
    int32_t KeyboardModifiers() const;
    intptr_t OnSysKeyDown(uintptr_t wParam, intptr_t lParam, bool* handled);
    void MousePress(bool* handled);
    void MouseRelease();
    bool MovieBlocksMouse() const;
    int AdapterIndex() const;

    int mShowCommand = 0;
    bool mHosted = false;
    bool mActiveXTest = false;
    float mViewScale = 1.0f;
    bool mCursorShown = true;
    TTexturePtr mCursorTexture;
    int32_t mCursorHotX = 0;
    int32_t mCursorHotY = 0;
    bool mActive = true;
    bool mSoundPauseRequest = false;
    bool mSoundPaused = false;
    str mAssetsFolder;
    str mProgramFolder;
    str mExecutablePath;
    str mUserFolder;
    str mCommonFolder;
    str mDesktopFolder;
    str mStartupFolder;
    uint32_t mStartTime = 0;
    bool mHoverTracking = false;
    bool mLeaveTracking = false;
    TWindowManager* mWindowManager = nullptr;
    TAssetManager* mAssetManager = nullptr;
    TStringTable* mStringTable = nullptr;
    TRandom mRandom;
    bool mStretch = false;
    int32_t mRequestedWidth = 0;
    int32_t mRequestedHeight = 0;
    int32_t mEffectiveWidth = 0;
    int32_t mEffectiveHeight = 0;
    int32_t mAntialiasing = 0;
    TTaskList mTaskList;
    TEventCallback mEventCallback;
    TRenderCallback mRenderCallback;
    TUpdateCallback mUpdateCallback;
    TShutdownCallback mShutdownCallback;
    void* mInstance = nullptr;
    uintptr_t mHostWindow = 0;
    std::unique_ptr<TEventQueue> mEvents;
    bool mDialogBoxMode = false;
    bool mDialogModeDropped = false;
    TTexturePtr mSystemCursor;
    str mGameName;
    str mVersion;
    str mInternalName;
    std::unique_ptr<TSingleInstance> mInstanceLock;

    str mCommandLine;
    str mBaseName;
    TFramework* mFramework = nullptr;
    // A UTF-16 high surrogate waiting for its low half.
    uint32_t mHighSurrogate = 0;
    TScreenPoint mMessageCursor;
    int mLoaderSuspends = 0;
    int mLoaderResumes = 0;
};

// Hands the event to the game's event callback. Without a callback: "No event function registered!
// ERROR! Abort!" and false; without the platform object or its window manager: false, uncalled.
bool DispatchEvent(const TPlatformData::TEventCallback& callback, TEvent* event);

// The first step of reading the settings file: "exepath" (the program file), "programdir" (up to
// and including its last "/"), "startupdir" (the current folder, which stays current).
void RecordProgramPaths();

// The game window's class name as other layers ask for it: the base name of the running program
// plus "_WNDCLASS".
str GetMainWindowClassName();

} // namespace KV50
