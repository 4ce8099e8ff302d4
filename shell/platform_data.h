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
    const TEventCallback& GetEventCallback() const { return m_EventCallback; }

    // --- Framework -----------------------------------------------------------------------------
    // The framework that makes the window and the device: none until one is set (engine main, or a
    // test with the recording device). Not owned: it must outlive this record's use of it, and the
    // engine main reads its exit code after the teardown.
    void SetFramework(TFramework* framework) { m_Framework = framework; }
    TFramework* GetFramework() const { return m_Framework; }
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
    bool IsActive() const { return m_Active; }
    // Frame move step 1: delivers every queued event (also those queued meanwhile). Answers
    // whether an activation event with code not 0 went by.
    bool DrainEventQueue();
    size_t GetQueuedEventCount() const;
    std::vector<TEvent> GetQueuedEvents() const;
    bool IsHoverTracking() const { return m_HoverTracking; }
    bool IsLeaveTracking() const { return m_LeaveTracking; }
    // The cursor position last reported by a mouse message (window pixels). The device layer gets it
    // mapped to back-buffer pixels (GetCursorClientPosition).
    TScreenPoint GetLastMessageCursor() const { return m_MessageCursor; }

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
    bool IsSoundPauseRequested() const { return m_SoundPauseRequest; }
    bool IsSoundPaused() const { return m_SoundPaused; }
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

    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedSize(int32_t width, int32_t height);
    int32_t GetEffectiveWidth() const { return m_EffectiveWidth; }
    int32_t GetEffectiveHeight() const { return m_EffectiveHeight; }
    void SetEffectiveSize(int32_t width, int32_t height);
    bool GetStretch() const { return m_Stretch; }
    void SetStretch(bool stretch) { m_Stretch = stretch; }
    // The level asked for by the last ApplyMode (after falling back).
    int32_t GetAntialiasingLevel() const { return m_Antialiasing; }

    // Dialog-box mode as the framework's state keeps it; switching it off marks it dropped.
    void SetDialogBoxModeRequested(bool on);
    bool IsDialogBoxModeRequested() const { return m_DialogBoxMode; }
    bool IsDialogModeDropped() const { return m_DialogModeDropped; }
    void SetDialogModeDropped(bool dropped) { m_DialogModeDropped = dropped; }

    // --- Folders and names ---------------------------------------------------------------------
    // Per-user, common and desktop data folders for the game folder (outside host-window mode, or
    // with "-pq="), "-wd=", and the settings "userdata", "commondata" and "workingdir".
    void SetupFolders(const str& gameFolder);
    str GetAssetsFolder() const { return m_AssetsFolder; }
    str GetProgramFolder() const { return m_ProgramFolder; }
    str GetExecutablePath() const { return m_ExecutablePath; }
    str GetUserDataFolder() const { return m_UserFolder; }
    str GetCommonDataFolder() const { return m_CommonFolder; }
    str GetDesktopFolder() const { return m_DesktopFolder; }
    str GetStartupFolder() const { return m_StartupFolder; }
    str GetGameName() const { return m_GameName; }
    str GetVersion() const { return m_Version; }
    str GetInternalName() const { return m_InternalName; }
    str GetBaseName() const { return m_BaseName; }
    str GetMutexName() const { return m_BaseName + "_MUTEX"; }
    str GetWindowClassName() const { return m_BaseName + "_WNDCLASS"; }
    // The program path lower-cased (ASCII only) with every "\", ":" and "/" removed.
    static str MakeBaseName(const str& programPath);

    // --- Command line and modes ----------------------------------------------------------------
    const str& GetCommandLine() const { return m_CommandLine; }
    bool HasSwitch(const char* name) const;
    bool HasPqSwitch() const { return HasSwitch("-pq="); }
    bool IsHostedFlag() const { return m_Hosted; }
    void SetHosted(bool hosted) { m_Hosted = hosted; }
    bool IsActiveXTest() const { return m_ActiveXTest; }
    void SetActiveXTest(bool on) { m_ActiveXTest = on; }
    // In host-window mode without "-pq=": no per-user folders, no log file, no Alt+Enter.
    bool IsHostModeWithoutPq() const { return m_Hosted && !HasPqSwitch(); }
    uintptr_t GetHostWindow() const { return m_HostWindow; }
    void SetHostWindow(uintptr_t window) { m_HostWindow = window; }
    int GetShowCommand() const { return m_ShowCommand; }
    void* GetInstance() const { return m_Instance; }
    // Whether the single-instance lock is held (false when the test was off or unavailable).
    bool HoldsInstanceLock() const;
    // Raises the game window once per "raise" request a second start sent; answers their number.
    int ServiceRaiseRequests();

    // --- Held objects --------------------------------------------------------------------------
    // The managers belong to the composition root, which sets them here and clears them before
    // it destroys them.
    TWindowManager* GetWindowManager() const { return m_WindowManager; }
    void SetWindowManager(TWindowManager* manager) { m_WindowManager = manager; }
    TAssetManager* GetAssetManager() const { return m_AssetManager; }
    void SetAssetManager(TAssetManager* manager) { m_AssetManager = manager; }
    TStringTable* GetStringTable() const { return m_StringTable; }
    void SetStringTable(TStringTable* table) { m_StringTable = table; }
    TTaskList& GetTaskList() { return m_TaskList; }
    TRandom& GetRandom() { return m_Random; }
    uint32_t GetStartTime() const { return m_StartTime; }

    // --- Cursor --------------------------------------------------------------------------------
    bool IsCursorShown() const { return m_CursorShown; }
    void SetCursorShown(bool shown) { m_CursorShown = shown; }
    const TTexturePtr& GetCursorTexture(int32_t* hotX, int32_t* hotY) const;
    void SetCursorTexture(const TTexturePtr& texture, int32_t hotX, int32_t hotY);
    const TTexturePtr& GetSystemCursor() const { return m_SystemCursor; }
    void SetSystemCursor(const TTexturePtr& texture) { m_SystemCursor = texture; }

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
    bool IsHosted() override { return m_Hosted; }
    float GetViewScale() override { return m_ViewScale; }
    void SetViewScale(float scale) override { m_ViewScale = scale; }
    int32_t GetWindowWidth() override;
    int32_t GetWindowHeight() override;
    int32_t GetAntialiasing() override;
    TScreenPoint GetCursorClientPosition() override;
    void OnDeviceError() override {}
    void SuspendLoader() override;
    void ResumeLoader() override;
    // How often the device layer held and released the loader (diagnostics).
    int GetLoaderSuspendCount() const { return m_LoaderSuspends; }
    int GetLoaderResumeCount() const { return m_LoaderResumes; }

private:
    struct TEventQueue;

    TScreenPoint CursorPosition();
    int32_t KeyboardModifiers() const;
    intptr_t OnSysKeyDown(uintptr_t wParam, intptr_t lParam, bool* handled);
    void MousePress(bool* handled);
    void MouseRelease();
    bool MovieBlocksMouse() const;
    void RaiseWindow();
    int AdapterIndex() const;

    int m_ShowCommand = 0;
    bool m_Hosted = false;
    bool m_ActiveXTest = false;
    float m_ViewScale = 1.0f;
    bool m_CursorShown = true;
    TTexturePtr m_CursorTexture;
    int32_t m_CursorHotX = 0;
    int32_t m_CursorHotY = 0;
    bool m_Active = true;
    bool m_SoundPauseRequest = false;
    bool m_SoundPaused = false;
    str m_AssetsFolder;
    str m_ProgramFolder;
    str m_ExecutablePath;
    str m_UserFolder;
    str m_CommonFolder;
    str m_DesktopFolder;
    str m_StartupFolder;
    uint32_t m_StartTime = 0;
    bool m_HoverTracking = false;
    bool m_LeaveTracking = false;
    TWindowManager* m_WindowManager = nullptr;
    TAssetManager* m_AssetManager = nullptr;
    TStringTable* m_StringTable = nullptr;
    TRandom m_Random;
    bool m_Stretch = false;
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    int32_t m_EffectiveWidth = 0;
    int32_t m_EffectiveHeight = 0;
    int32_t m_Antialiasing = 0;
    TTaskList m_TaskList;
    TEventCallback m_EventCallback;
    TRenderCallback m_RenderCallback;
    TUpdateCallback m_UpdateCallback;
    TShutdownCallback m_ShutdownCallback;
    void* m_Instance = nullptr;
    uintptr_t m_HostWindow = 0;
    std::unique_ptr<TEventQueue> m_Events;
    bool m_DialogBoxMode = false;
    bool m_DialogModeDropped = false;
    TTexturePtr m_SystemCursor;
    str m_GameName;
    str m_Version;
    str m_InternalName;
    std::unique_ptr<TSingleInstance> m_InstanceLock;

    str m_CommandLine;
    str m_BaseName;
    TFramework* m_Framework = nullptr;
    // A UTF-16 high surrogate waiting for its low half.
    uint32_t m_HighSurrogate = 0;
    TScreenPoint m_MessageCursor;
    int m_LoaderSuspends = 0;
    int m_LoaderResumes = 0;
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
