/*
 * Connects the device framework to the game. Window messages become engine events, which are
 * either dispatched at once to the registered event callback or queued and delivered at the next
 * frame move. The framework's device callbacks (create, reset, lost, destroyed, frame move, frame
 * render) are answered by calling the device layer, the asset manager, the loader and the optional
 * device hooks in a set order. ApplyMode creates the window and the device, stepping antialiasing
 * down until a device is accepted, and keeps the requested and effective sizes from which the
 * letterbox offset follows. The constructor reads the "programdir", "exepath" and "startupdir"
 * settings that RecordProgramPaths writes, so those settings need to be recorded first for these
 * paths to be filled.
 */
#include "shell/platform_data.h"

#include "core/asset_manager.h"
#include "core/event.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/platform/message.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/text_conversion.h"
#include "core/time_source.h"
#include "core/version.h"
#include "media/services/game_state.h"
#include "media/sound/sound_manager.h"
#include "render/device/device.h"
#include "render/device/gl/gl_window.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "shell/device_acceptance.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/single_instance.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <unistd.h>

namespace KV50
{

// PostEvent appends to this queue when asked to queue. DrainEventQueue empties it in first-in,
// first-out order.
struct TPlatformData::TEventQueue
{
    std::deque<TEvent> events;
};

namespace
{

// Source name and line numbers of the device errors this record reports; the log lines carry them.
const char* const kSourceName = "platformdata";
// These values are only passed as the line argument of ReportDeviceError.
constexpr int32_t kClearErrorLine = 1022;
constexpr int32_t kCooperativeLevelErrorLine = 2273;

// ApplyMode starts this timer on the framework with this id, firing every 250 ms.
constexpr uintptr_t kWindowTimerId = 1;
constexpr uint32_t kWindowTimerPeriodMs = 250;

// A function-local static, so hooks set through SetDeviceHooks are shared by every TPlatformData
// and exist before any instance does. Callers skip hooks that are empty.
TPlatformData::TDeviceHooks& DeviceHooks()
{
    static TPlatformData::TDeviceHooks hooks;
    return hooks;
}

// readlink does not null-terminate, so the returned length builds the string. Reading at most
// PATH_MAX leaves the spare byte unused. On failure or an empty result, an empty string is
// returned.
str RunningProgramPath()
{
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return str();
    return str::FromChars(buffer, int(length));
}

// Returns an empty string if getcwd fails.
str CurrentFolder()
{
    char buffer[PATH_MAX + 1];
    if (getcwd(buffer, sizeof(buffer)) == nullptr) return str();
    return str(buffer);
}

bool EndsWithSlash(const str& text)
{
    return text.ByteLength() > 0 && text.CStr()[text.ByteLength() - 1] == '/';
}

// Strips at most one slash: "a//" becomes "a/", and "a" is returned unchanged.
str WithoutOneTrailingSlash(const str& text)
{
    return EndsWithSlash(text) ? str::FromChars(text.CStr(), text.ByteLength() - 1) : text;
}

// A non-zero result from GetDataFolder counts as failure and gives an empty string. SetupFolders
// replaces an empty common folder with the user folder.
str DataFolder(bool common, const str& gameFolder)
{
    char buffer[4096];
    if (GetDataFolder(common, gameFolder.CStr(), buffer, int(sizeof(buffer))) != 0) return str();
    return str(buffer);
}

str DesktopFolder()
{
    char buffer[4096];
    if (GetDesktopFolder(buffer, int(sizeof(buffer))) != 0) return str();
    return str(buffer);
}

// Compares bytes only. For example, "/home/u/x" starts with "/home/u/", and an empty prefix always
// matches.
bool StartsWith(const str& text, const str& prefix)
{
    return text.ByteLength() >= prefix.ByteLength() &&
           std::string_view(text.CStr(), size_t(prefix.ByteLength())) == prefix.CStr();
}

TRendererImpl* DeviceLayer()
{
    return TRendererImpl::Instance();
}

// Running out of video memory is also reported to the platform before logging. Every code,
// including that one, is logged with its text, its number, kSourceName and the given line.
void ReportDeviceError(TDevResult code, int32_t line)
{
    if (code == DEVERR_OUTOFVIDEOMEMORY)
    {
        if (TPlatform* platform = TPlatform::Get()) platform->OnDeviceError();
    }
    LogLine(FormatDxError(str(DxErrorText(uint32_t(code))), uint32_t(code), str(kSourceName), line));
}

// Maps the key-state flags of mouse messages to the engine's Shift and Control bits. Alt is not
// among these flags.
int32_t KeyStateModifiers(uintptr_t wParam)
{
    int32_t modifiers = 0;
    if (wParam & MK_SHIFT) modifiers |= kModShift;
    if (wParam & MK_CONTROL) modifiers |= kModControl;
    return modifiers;
}

// Keeps only 2, 4 or 6 samples. Anything else, such as 3 or 8, becomes 0 (no antialiasing).
int32_t NormalisedAntialiasing(int32_t level)
{
    return (level == 2 || level == 4 || level == 6) ? level : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

TPlatformData::TPlatformData(void* instance, void* /*previousInstance*/, const char* commandLine,
                             int showCommand, bool allowMultiple)
    : mShowCommand(showCommand), mInstance(instance), mEvents(std::make_unique<TEventQueue>())
{
    // A null command line is stored as an empty one, so HasSwitch and the "-wd=" search need no
    // null check.
    mCommandLine = str(commandLine != nullptr ? commandLine : "");
    mProgramFolder = GetSetting("programdir", str());
    mExecutablePath = GetSetting("exepath", str());
    mStartupFolder = GetSetting("startupdir", str());
    // The base name is built from the running executable's path, not from the "exepath" setting
    // read above.
    mBaseName = MakeBaseName(RunningProgramPath());

    // Tested before anything is built, so a refused second start leaves nothing behind.
    if (!allowMultiple)
    {
        // kRunning asks the copy already running to raise its window, then ends this process with
        // status 0. Because std::exit is used, this object's destructor never runs. kUnavailable
        // drops the lock and starting continues as if multiple copies were allowed.
        mInstanceLock = std::make_unique<TSingleInstance>(GetMutexName());
        switch (mInstanceLock->Acquire())
        {
        case TSingleInstance::TResult::kRunning:
            mInstanceLock->SendRaise();
            // Not an error, but a player who sees no new window should know why.
            std::fprintf(
                stderr,
                "%s: another copy is running; its window was raised (--multiple starts a second copy)\n",
                program_invocation_short_name);
            std::exit(0);
        case TSingleInstance::TResult::kUnavailable:
            mInstanceLock.reset();
            break;
        case TSingleInstance::TResult::kFirst:
            break;
        }
    }

    // RecordProgramPaths stores the program folder with its trailing slash, so "assets/" is
    // appended directly. An empty setting leaves the relative "assets/".
    mAssetsFolder = mProgramFolder + "assets/";
    // The same start time is handed to the engine timer. The destructor resets it to 0.
    mStartTime = TTimeSource::Current().Now();
    SetEngineTimerStart(mStartTime);
    // All three folders start as the program folder. SetupFolders replaces them unless the host
    // mode without pq is active.
    mUserFolder = mProgramFolder;
    mCommonFolder = mProgramFolder;
    mDesktopFolder = mProgramFolder;
    mVersion = GetBuildVersionString();
    mInternalName = GetSetting("internalname", "KelvaneGame");
    mGameName = GetSetting("gamename", "Kelvane Application");
}

// The framework shuts down with its own recorded exit code. Its callbacks are then replaced by
// empty ones, because each of them captures this object.
TPlatformData::~TPlatformData()
{
    if (mFramework != nullptr)
    {
        mFramework->Shutdown(mFramework->GetExitCode());
        mFramework->SetCallbacks(TFrameworkCallbacks());
    }
    SetEngineTimerStart(0);
    mCursorTexture.reset();
    mSystemCursor.reset();
}

void TPlatformData::SetCallbacks(TEventCallback event, TRenderCallback render, TUpdateCallback update,
                                 TShutdownCallback shutdown)
{
    mEventCallback = std::move(event);
    mRenderCallback = std::move(render);
    mUpdateCallback = std::move(update);
    mShutdownCallback = std::move(shutdown);
}

// Every lambda captures this, so these callbacks are only valid while this object lives. The
// destructor clears them from the framework.
TFrameworkCallbacks TPlatformData::MakeFrameworkCallbacks()
{
    TFrameworkCallbacks callbacks;
    callbacks.modifyDeviceSettings = [this](TDeviceSettings& settings)
    { return ModifyDeviceSettings(settings); };
    callbacks.onDeviceCreated = [this](TDevice& device, const TDevSurfaceDesc& backBuffer)
    { return OnDeviceCreated(device, backBuffer); };
    callbacks.onDeviceReset = [this](TDevice& device, const TDevSurfaceDesc& backBuffer)
    { return OnDeviceReset(device, backBuffer); };
    callbacks.onDeviceLost = [this]() { OnDeviceLost(); };
    callbacks.onDeviceDestroyed = [this]() { OnDeviceDestroyed(); };
    callbacks.onFrameMove = [this](double time, float elapsed) { OnFrameMove(time, elapsed); };
    callbacks.onFrameRender = [this](TDevice& device, double time, float elapsed)
    { OnFrameRender(device, time, elapsed); };
    callbacks.onFrameworkDeviceLost = [this]() { OnFrameworkDeviceLost(); };
    callbacks.onFrameworkShutdown = [this]() { OnFrameworkShutdown(); };
    // The handled flag is passed to WindowProc by address, so whatever WindowProc writes reaches
    // the framework's caller.
    callbacks.onMessage = [this](const Message& message, bool& handled)
    { return WindowProc(message.window, message.message, message.wParam, message.lParam, &handled); };
    return callbacks;
}

// ---------------------------------------------------------------------------------------------
// Window messages

intptr_t TPlatformData::WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                   bool* handled)
{
    // Without a platform, every message is ignored with 0 and handled is left untouched.
    if (TPlatform::Get() == nullptr) return 0;
    bool ignored = false;
    // Callers may pass a null handled pointer. Writes then go to a local variable and are lost.
    if (handled == nullptr) handled = &ignored;
    TMessageSystem& system = TMessageSystem::Current();

    switch (message)
    {
    case WM_ACTIVATE:
        // A minimised window carries a non-zero high word and so counts as inactive.
        SetActive(wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE);
        return 0;

    // The quit event is queued rather than dispatched, so it reaches the game at the next frame
    // move, after any movie has been stopped.
    case WM_CLOSE:
        NotifySoundDeviceListeners();
        if (mWindowManager != nullptr && mWindowManager->GetWindowScript() != nullptr)
            mWindowManager->GetWindowScript()->StopMovieIfAny();
        PostEvent(kQuit, 0, -1, kCursorPosition, kCursorPosition, true);
        *handled = true;
        return 0;

    // Outside the client area, 0 is returned without claiming the message. Inside it, the device
    // cursor follows mCursorShown.
    case WM_SETCURSOR:
        if (LoWord(uintptr_t(lParam)) != HTCLIENT) return 0;
        if (TDevice* device = GetDevice()) device->ShowCursor(mCursorShown);
        *handled = true;
        return 1;

    case WM_ERASEBKGND:
        *handled = true;
        return 1;

    case WM_NCHITTEST:
    {
        Message request;
        request.window = window;
        request.message = message;
        request.wParam = wParam;
        request.lParam = lParam;
        // The default procedure decides the hit area. Only results in the sizing and maximizing
        // ranges are replaced with HTNOWHERE. Every other result is returned unclaimed.
        LRESULT hit = system.DefaultWindowProc(request);
        // The frame must not resize or maximize the window.
        if (hit == HTSIZE || (hit >= HTMAXBUTTON && hit <= HTBORDER))
        {
            *handled = true;
            return HTNOWHERE;
        }
        return hit;
    }

    // System key presses with Alt held go to OnSysKeyDown. Without Alt they fall through and are
    // treated as ordinary key presses.
    case WM_SYSKEYDOWN:
        if (lParam & KF_ALTDOWN_BIT) return OnSysKeyDown(wParam, lParam, handled);
        [[fallthrough]];
    case WM_KEYDOWN:
    case WM_KEYUP:
    {
        // Both WM_SYSKEYDOWN without Alt and WM_KEYDOWN count as a press.
        bool down = message != WM_KEYUP;
        // KeyboardModifiers supplies only Shift and Control. The extended-key flag is added from
        // bit flags in lParam.
        int32_t modifiers = KeyboardModifiers() | ((lParam & KF_EXTENDED_BIT) ? kModExtended : 0);
        // Insert only means "Paste", and only with Shift alone.
        if (int(wParam) == VK_INSERT && (modifiers & ~kModExtended) != kModShift) return 0;
        PostKeyEvent(int32_t(wParam), down, modifiers, false);
        return 0;
    }

    // Without Alt, a system key release is handled like WM_KEYUP. With Alt, releases of Return and
    // F1 are dropped because OnSysKeyDown posted no press for them. Other releases carry kModAlt.
    case WM_SYSKEYUP:
    {
        int32_t modifiers = KeyboardModifiers() | ((lParam & KF_EXTENDED_BIT) ? kModExtended : 0);
        if (!(lParam & KF_ALTDOWN_BIT))
        {
            if (int(wParam) == VK_INSERT && (modifiers & ~kModExtended) != kModShift) return 0;
            PostKeyEvent(int32_t(wParam), false, modifiers, false);
            return 0;
        }
        if (int(wParam) == VK_RETURN || int(wParam) == VK_F1) return 0;
        PostKeyEvent(int32_t(wParam), false, modifiers | kModAlt, false);
        return 0;
    }

    // UTF-16 units arrive one per message. A high surrogate is held until the next message.
    case WM_CHAR:
    {
        uint32_t unit = uint32_t(wParam);
        uint32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            mHighSurrogate = unit;
            return 0;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            // A low surrogate with no held high half is dropped.
            if (mHighSurrogate == 0) return 0;
            // Equals 0x10000 + (high - 0xD800) * 1024 + (low - 0xDC00). For example, high 0xD83D
            // and low 0xDE00 give 65536 + 61 * 1024 + 512 = 128512, which is U+1F600.
            code = mHighSurrogate * 1024 + unit - 56613888;
        }
        // A held high half only pairs with the character right after it.
        mHighSurrogate = 0;
        int32_t modifiers = KeyboardModifiers() | ((lParam & KF_EXTENDED_BIT) ? kModExtended : 0);
        PostEvent(kChar, int32_t(code), modifiers, kCursorPosition, kCursorPosition, false);
        return 0;
    }

    // Stores the client position from lParam's signed words. PostEvent then reads the cursor
    // through CursorPosition, which prefers the device layer's mouse position.
    case WM_MOUSEMOVE:
        mMessageCursor = TScreenPoint{SignedLoWord(uintptr_t(lParam)), SignedHiWord(uintptr_t(lParam))};
        PostEvent(kMouseMove, 0, KeyStateModifiers(wParam), kCursorPosition, kCursorPosition, false);
        // Only the tracking parts not yet requested are asked for. WM_MOUSELEAVE clears both
        // flags, so the next move requests both again.
        if (!mHoverTracking || !mLeaveTracking)
        {
            system.TrackMouse(!mHoverTracking, !mLeaveTracking);
            mHoverTracking = true;
            mLeaveTracking = true;
        }
        return 0;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    {
        // While a movie plays, button messages are swallowed before the position, capture or focus
        // change.
        if (MovieBlocksMouse()) return 0;
        mMessageCursor = TScreenPoint{SignedLoWord(uintptr_t(lParam)), SignedHiWord(uintptr_t(lParam))};
        // Captures the mouse so the matching release arrives even outside the window. MouseRelease
        // ends the capture.
        MousePress(handled);
        int32_t modifiers = KeyStateModifiers(wParam);
        // A left double-click is reported as a plain kMouseDown, and a right double-click as a
        // right press.
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
            PostEvent(kMouseDown, 0, modifiers, kCursorPosition, kCursorPosition, false);
        else if (message == WM_MBUTTONDOWN)
            PostEvent(kMouseButton, kMiddleButtonDown, modifiers, kCursorPosition, kCursorPosition, false);
        else
            PostEvent(kMouseButton, kRightButtonDown, modifiers, kCursorPosition, kCursorPosition, false);
        return 0;
    }

    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    {
        if (MovieBlocksMouse()) return 0;
        mMessageCursor = TScreenPoint{SignedLoWord(uintptr_t(lParam)), SignedHiWord(uintptr_t(lParam))};
        MouseRelease();
        int32_t modifiers = KeyStateModifiers(wParam);
        if (message == WM_LBUTTONUP)
            PostEvent(kMouseUp, 0, modifiers, kCursorPosition, kCursorPosition, false);
        else if (message == WM_MBUTTONUP)
            PostEvent(kMouseButton, kMiddleButtonUp, modifiers, kCursorPosition, kCursorPosition, false);
        else
            PostEvent(kMouseButton, kRightButtonUp, modifiers, kCursorPosition, kCursorPosition, false);
        return 0;
    }

    // The direction comes from the sign of wParam's high word. This case does not update
    // mMessageCursor, so the event uses the last known position.
    case WM_MOUSEWHEEL:
        if (MovieBlocksMouse()) return 0;
        PostEvent(kMouseButton, SignedHiWord(wParam) > 0 ? kWheelForward : kWheelBackward,
                  KeyStateModifiers(wParam), kCursorPosition, kCursorPosition, false);
        return 0;

    // Modifiers of -1 make PostEvent use the current keyboard state. If neither extra button's
    // flag is set, position, capture and focus still change but no event is posted.
    case WM_XBUTTONDOWN:
    {
        if (MovieBlocksMouse()) return 0;
        mMessageCursor = TScreenPoint{SignedLoWord(uintptr_t(lParam)), SignedHiWord(uintptr_t(lParam))};
        MousePress(handled);
        if (wParam & MK_XBUTTON1)
            PostEvent(kMouseButton, kExtraButton1Down, -1, kCursorPosition, kCursorPosition, false);
        else if (wParam & MK_XBUTTON2)
            PostEvent(kMouseButton, kExtraButton2Down, -1, kCursorPosition, kCursorPosition, false);
        return 0;
    }

    // Only hover tracking is requested again. Leave tracking stays active until WM_MOUSELEAVE.
    case WM_MOUSEHOVER:
        system.TrackMouse(true, false);
        mHoverTracking = true;
        PostEvent(kMouseHover, 0, -1, kCursorPosition, kCursorPosition, false);
        return 0;

    case WM_MOUSELEAVE:
        PostEvent(kMouseLeave, 0, KeyStateModifiers(wParam), kCursorPosition, kCursorPosition, false);
        mHoverTracking = false;
        mLeaveTracking = false;
        return 0;

    // Stores the message's wParam in the game state under "windowmessage" when a game state
    // exists.
    case WM_USER:
        if (TGameState* state = TGameState::GetInstance()) state->SetStateInt("windowmessage", int(wParam));
        *handled = true;
        return 0;

    // These two messages are claimed and nothing else is done with them.
    case WM_USER + 2:
    case WM_USER + 100:
        *handled = true;
        return 0;

    default:
        return 0;
    }
}

// Called only from WindowProc after TPlatform::Get() was checked, so platform is non-null here.
intptr_t TPlatformData::OnSysKeyDown(uintptr_t wParam, intptr_t lParam, bool* /*handled*/)
{
    TPlatform* platform = TPlatform::Get();
    if (int(wParam) == VK_RETURN)
    {
        if (IsHostModeWithoutPq()) return 0;
        // The queued event reports IsFullScreen after the switch, so it carries the actual state
        // even if the mode change did not happen.
        platform->ApplyDisplayMode(!platform->IsFullScreen());
        PostEvent(kFullScreenToggle, platform->IsFullScreen() ? 1 : 0, -1, kCursorPosition, kCursorPosition,
                  true);
        return 0;
    }
    if (int(wParam) == VK_F1)
    {
        // Alt+F1 toggles the renderer's debug info and posts no key event.
        if (TRenderer* renderer = TRenderer::InstanceIfAny()) renderer->ToggleDebugInfo();
        return 0;
    }
    int32_t modifiers = kModAlt | KeyboardModifiers() | ((lParam & KF_EXTENDED_BIT) ? kModExtended : 0);
    PostKeyEvent(int32_t(wParam), true, modifiers, false);
    return 0;
}

bool TPlatformData::MovieBlocksMouse() const
{
    return mWindowManager != nullptr && mWindowManager->IsMoviePlaying();
}

// In hosted mode a click also takes keyboard focus.
void TPlatformData::MousePress(bool* /*handled*/)
{
    TMessageSystem& system = TMessageSystem::Current();
    if (mHosted) system.SetKeyboardFocus();
    system.CaptureMouse(true);
}

void TPlatformData::MouseRelease()
{
    TMessageSystem::Current().CaptureMouse(false);
}

// Masks out everything except Shift and Control. Callers add Alt and the extended-key flag
// themselves.
int32_t TPlatformData::KeyboardModifiers() const
{
    return TMessageSystem::Current().GetKeyboardModifiers() & (kModShift | kModControl);
}

// Without a device layer, the last message position is used, mapped to back-buffer coordinates.
TScreenPoint TPlatformData::CursorPosition()
{
    if (TRendererImpl* layer = DeviceLayer()) return layer->GetMousePosition();
    return GetCursorClientPosition();
}

// A modifiers value of -1 means "read the current keyboard". Only when both x and y equal
// kCursorPosition is the current cursor used. Queued events return at once. If an immediate
// dispatch fails, a quit with code 0 is posted. The return value is always 0.
int TPlatformData::PostEvent(int32_t type, int32_t code, int32_t modifiers, int32_t x, int32_t y, bool queued)
{
    if (modifiers == -1) modifiers = KeyboardModifiers();
    if (x == kCursorPosition && y == kCursorPosition)
    {
        TScreenPoint cursor = CursorPosition();
        x = cursor.x;
        y = cursor.y;
    }
    TEvent event(type, code, x, y, modifiers);
    if (queued)
    {
        mEvents->events.push_back(event);
        return 0;
    }
    if (!DispatchEvent(mEventCallback, &event))
    {
        if (TPlatform* platform = TPlatform::Get()) platform->PostQuitMessage(0);
    }
    return 0;
}

void TPlatformData::PostKeyEvent(int32_t virtualKey, bool down, int32_t modifiers, bool queued)
{
    // The virtual key is translated by KeyCodeFromVirtualKey. Both axes request the current cursor
    // position.
    PostEvent(down ? kKeyDown : kKeyUp, KeyCodeFromVirtualKey(virtualKey), modifiers, kCursorPosition,
              kCursorPosition, queued);
}

// Returns false, without calling anything, when no callback is registered (this case is logged) or
// when there is no platform or window manager. Otherwise it returns the callback's own result.
bool DispatchEvent(const TPlatformData::TEventCallback& callback, TEvent* event)
{
    if (!callback)
    {
        LogLine("No event function registered! ERROR! Abort!");
        return false;
    }
    TPlatform* platform = TPlatform::Get();
    if (platform == nullptr || platform->GetWindowManager() == nullptr) return false;
    return callback(event);
}

// Acts only on a real change. The activation event is queued, and the sound pause is recomputed
// after mActive is updated.
void TPlatformData::SetActive(bool active)
{
    if (TPlatform::Get() == nullptr || active == mActive) return;
    PostEvent(kActivate, active ? 1 : 0, -1, kCursorPosition, kCursorPosition, true);
    mActive = active;
    ApplySoundPauseState();
}

// Dispatch results are ignored here, so a queued event that fails does not post a quit. Events
// queued by a callback during the loop are delivered in the same call. Returns true if any
// delivered kActivate had a non-zero code.
bool TPlatformData::DrainEventQueue()
{
    bool activated = false;
    // Taken out before delivery, so a callback that posts (or drains again) sees a consistent queue.
    while (!mEvents->events.empty())
    {
        TEvent event = mEvents->events.front();
        mEvents->events.pop_front();
        DispatchEvent(mEventCallback, &event);
        if (event.type == kActivate && event.code != 0) activated = true;
    }
    return activated;
}

size_t TPlatformData::GetQueuedEventCount() const
{
    return mEvents->events.size();
}

// A copy in queue order. Later posts or drains do not change it.
std::vector<TEvent> TPlatformData::GetQueuedEvents() const
{
    return std::vector<TEvent>(mEvents->events.begin(), mEvents->events.end());
}

// ---------------------------------------------------------------------------------------------
// Framework callbacks

void TPlatformData::SetDeviceHooks(TDeviceHooks hooks)
{
    DeviceHooks() = std::move(hooks);
}

// Multithreading is always requested. A lockable back buffer is requested only without
// multisampling. The settings are always accepted.
bool TPlatformData::ModifyDeviceSettings(TDeviceSettings& settings)
{
    settings.multithreaded = true;
    if (settings.multisample == 0) settings.lockableBackBuffer = true;
    return true;
}

// The format probe hook runs before the device layer hears of the new device.
TDevResult TPlatformData::OnDeviceCreated(TDevice& device, const TDevSurfaceDesc& /*backBuffer*/)
{
    if (DeviceHooks().probeFormats) DeviceHooks().probeFormats(device);
    if (TRendererImpl* layer = DeviceLayer()) layer->OnDeviceEvent(TRendererImpl::kDeviceCreated);
    return DEV_OK;
}

// The loader is interrupted and the layer is told the reset begins before the renderer lock is
// taken. Everything after that runs under the lock until return: activation, format probe, asset
// reset, refresh tasks, layer completion, cache setting, text calibration and cursor image.
TDevResult TPlatformData::OnDeviceReset(TDevice& device, const TDevSurfaceDesc& /*backBuffer*/)
{
    if (TLoader* loader = TLoader::Get()) loader->Interrupt();
    TRendererImpl* layer = DeviceLayer();
    if (layer != nullptr) layer->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    // Held for the whole reset: a loader filling a texture waits until the device objects are back.
    TMutexLock rendererLock(TRendererState::CurrentMutex());
    // A reset counts as activation. If the window was inactive, a kActivate event is queued and
    // sound resumes.
    SetActive(true);
    if (DeviceHooks().probeFormats) DeviceHooks().probeFormats(device);
    if (mAssetManager != nullptr) mAssetManager->OnDeviceReset();
    TPlatform* platform = TPlatform::Get();
    if (platform != nullptr) platform->GetRefreshTaskList().Run(0);
    if (layer != nullptr) layer->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    if (TRenderer* renderer = TRenderer::InstanceIfAny()) renderer->OnSettingChanged("initcache", "1");
    if (DeviceHooks().calibrateText) DeviceHooks().calibrateText();
    if (platform != nullptr)
    {
        int32_t hotX = 0;
        int32_t hotY = 0;
        // The cursor texture and hot spot kept by SetCursorTexture are given to the platform again
        // for the new device.
        TTexturePtr cursor = GetCursorTexture(&hotX, &hotY);
        platform->SetCursorImage(cursor, hotX, hotY);
    }
    return DEV_OK;
}

// Clears the pause request, so the sound pause then follows only mActive.
void TPlatformData::OnDeviceLost()
{
    mSoundPauseRequest = false;
    ApplySoundPauseState();
    if (TRendererImpl* layer = DeviceLayer()) layer->OnDeviceEvent(TRendererImpl::kDeviceLost);
    if (mAssetManager != nullptr) mAssetManager->OnDeviceLost();
}

// The asset manager has no separate destroyed call, so it is told the device was lost.
void TPlatformData::OnDeviceDestroyed()
{
    if (TRendererImpl* layer = DeviceLayer()) layer->OnDeviceEvent(TRendererImpl::kDeviceDestroyed);
    if (mAssetManager != nullptr) mAssetManager->OnDeviceLost();
}

// Each frame runs in this order: raise requests from other starts, queued events, the dialog
// repaint, the update callback, then sound notifications.
void TPlatformData::OnFrameMove(double time, float elapsed)
{
    ServiceRaiseRequests();
    bool activated = DrainEventQueue();
    TPlatform* platform = TPlatform::Get();
    // mDialogModeDropped is cleared after dialog mode is turned off. Only a request to leave
    // dialog mode made during the two frames, through SetDialogBoxModeRequested(false), keeps it
    // off afterwards.
    if (activated && mDialogBoxMode && platform != nullptr)
    {
        // System dialogs over a full-screen device leave stale pixels: two plain frames repaint.
        platform->SetDialogBoxMode(false);
        mDialogModeDropped = false;
        if (mFramework != nullptr)
        {
            mFramework->RenderFrame(time, 0.0f);
            mFramework->RenderFrame(time, 0.0f);
        }
        if (!mDialogModeDropped) platform->SetDialogBoxMode(true);
    }
    if (mUpdateCallback) mUpdateCallback(elapsed);
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->ProcessNotifications();
}

// The whole back buffer, including letterbox bars, is cleared to black with depth 1. The game's
// viewport is then restored, so the render callback draws only inside it. Negative sizes are
// clamped to 0.
void TPlatformData::OnFrameRender(TDevice& device, double /*time*/, float /*elapsed*/)
{
    TDevViewport kept;
    device.GetViewport(&kept);
    TDevViewport whole = kept;
    whole.X = 0;
    whole.Y = 0;
    whole.Width = uint32_t(std::max(GetWindowWidth(), 0));
    whole.Height = uint32_t(std::max(GetWindowHeight(), 0));
    device.SetViewport(&whole);
    TDevResult result = device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
    if (DevFailed(result)) ReportDeviceError(result, kClearErrorLine);
    device.SetViewport(&kept);
    if (mRenderCallback) mRenderCallback();
}

// An inactive window is already paused, so only an active one records the request.
void TPlatformData::OnFrameworkDeviceLost()
{
    if (TPlatform::Get() == nullptr || !mActive) return;
    mSoundPauseRequest = true;
    ApplySoundPauseState();
}

void TPlatformData::OnFrameworkShutdown()
{
    SetSetting("shutdown", "1");
}

// Sound pauses when the window is inactive or a pause was requested. Both OnDeviceLost and
// OnFrameworkDeviceLost change the request before calling this.
void TPlatformData::ApplySoundPauseState()
{
    mSoundPaused = !mActive || mSoundPauseRequest;
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->PauseAll(mSoundPaused);
}

// ---------------------------------------------------------------------------------------------
// Display mode

void TPlatformData::StretchSize(int32_t width, int32_t height, int32_t desktopWidth, int32_t desktopHeight,
                                int32_t* effectiveWidth, int32_t* effectiveHeight)
{
    *effectiveWidth = width;
    *effectiveHeight = height;
    // Non-positive sizes leave the effective size equal to the requested one.
    if (width <= 0 || height <= 0 || desktopWidth <= 0 || desktopHeight <= 0) return;
    // Stretches the axis that needs it to match the desktop's shape, with a 0.05 tolerance. For
    // example, 1024x768 on a 1920x1080 desktop gives a difference of 1.778 - 1.333 = 0.444, so the
    // width becomes 1920 * 768 / 1080 = 1365 and the height stays 768.
    float difference = float(desktopWidth) / float(desktopHeight) - float(width) / float(height);
    if (difference > 0.05f)
        *effectiveWidth = int32_t(uint32_t(desktopWidth) * uint32_t(height) / uint32_t(desktopHeight));
    else if (difference < -0.05f)
        *effectiveHeight = int32_t(uint32_t(desktopHeight) * uint32_t(width) / uint32_t(desktopWidth));
}

// The window must be strictly smaller than the usable area less both side borders and the caption.
// A usable size of 0 or less falls back to the full desktop size. For example, usable 1920x1040
// with edge 1, frame 4 and caption 23 allows below 1910x1007.
bool TPlatformData::WindowFits(int32_t width, int32_t height, const TDesktopInfo& desktop)
{
    uint32_t usableWidth = uint32_t(desktop.usableWidth > 0 ? desktop.usableWidth : desktop.width);
    uint32_t usableHeight = uint32_t(desktop.usableHeight > 0 ? desktop.usableHeight : desktop.height);
    uint32_t frameWidth = 2 * uint32_t(desktop.edgeWidth + desktop.frameWidth);
    uint32_t frameHeight =
        2 * uint32_t(desktop.edgeHeight + desktop.frameHeight) + uint32_t(desktop.captionHeight);
    return uint32_t(width) < usableWidth - frameWidth && uint32_t(height) < usableHeight - frameHeight;
}

bool TPlatformData::WindowFits() const
{
    // Always checks against display 0, not the display the window is on.
    return WindowFits(mRequestedWidth, mRequestedHeight, TDesktop::Get(0));
}

TDesktopInfo TPlatformData::GetWindowDesktop() const
{
    return TDesktop::Get(AdapterIndex());
}

// Uses the window's display once a window exists. Before that, it uses the adapter from the device
// settings, or 0 without a framework.
int TPlatformData::AdapterIndex() const
{
    if (mFramework != nullptr && mFramework->GetWindow() != nullptr)
        return TDesktop::GetWindowDisplay(mFramework->GetWindow()->GetSdlWindow());
    return mFramework != nullptr ? int(mFramework->GetDeviceSettings().adapter) : 0;
}

void TPlatformData::SetRequestedSize(int32_t width, int32_t height)
{
    mRequestedWidth = width;
    mRequestedHeight = height;
}

void TPlatformData::SetEffectiveSize(int32_t width, int32_t height)
{
    mEffectiveWidth = width;
    mEffectiveHeight = height;
}

// Records the requested size, creates the window if needed, then creates the device with the
// effective size. It then corrects the effective size from the real back buffer and sets the
// presented picture and the frame timer.
void TPlatformData::ApplyMode(int32_t width, int32_t height, bool fullScreen, bool stretch,
                              int32_t antialiasing)
{
    SetRequestedSize(width, height);
    int32_t effectiveWidth = width, effectiveHeight = height;
    mStretch = stretch;
    // The desktop is read once the window exists: its video is the one the desktop is shown by.
    const auto stretchToDesktop = [&]
    {
        // Stretching applies only to a full-screen request with stretch on. Otherwise the
        // effective size equals the requested one.
        if (!fullScreen || !stretch) return;
        TDesktopInfo desktop = TDesktop::Get(AdapterIndex());
        StretchSize(width, height, desktop.width, desktop.height, &effectiveWidth, &effectiveHeight);
    };
    // Without a framework, only the sizes are recorded.
    if (mFramework == nullptr)
    {
        stretchToDesktop();
        SetEffectiveSize(effectiveWidth, effectiveHeight);
        LogLine("ApplyMode: no framework to make the window and the device");
        return;
    }

    if (!mFramework->HasWindow())
    {
        // The title comes from the "windowtitle" setting. If the window cannot be created, a quit
        // with code -1 is posted and no device is made.
        if (!mFramework->CreateWindow(GetSetting("windowtitle", "Kelvane Application").CStr(), width, height))
        {
            SetEffectiveSize(effectiveWidth, effectiveHeight);
            mFramework->PostQuitMessage(-1);
            return;
        }
        if (TSoundDevice* sound = GetSoundDevice())
        {
            void* window = mFramework->GetWindow() != nullptr
                               ? static_cast<void*>(mFramework->GetWindow()->GetSdlWindow())
                               : nullptr;
            // The sound device is tied to the new SDL window. If that fails, the sizes are
            // recorded, the error is logged and no device is created.
            TDevResult result = sound->SetCooperativeLevel(window, TSoundDevice::kLevelPriority);
            if (DevFailed(result))
            {
                stretchToDesktop();
                SetEffectiveSize(effectiveWidth, effectiveHeight);
                ReportDeviceError(result, kCooperativeLevelErrorLine);
                return;
            }
        }
    }
    stretchToDesktop();

    // The device layer's viewport is placed by the letterbox offset, which follows the effective size:
    // that takes the new back buffer's size only once the device has it, or the viewport would reach
    // outside the back buffer there still is (a refused call).
    TRendererImpl* layer = DeviceLayer();
    if (layer != nullptr) layer->SetScreenSize(width, height);
    SetEffectiveSize(effectiveWidth, effectiveHeight);

    TDeviceSettings settings;
    settings.adapter = uint32_t(AdapterIndex());
    settings.backBufferWidth = uint32_t(std::max(mEffectiveWidth, 1));
    settings.backBufferHeight = uint32_t(std::max(mEffectiveHeight, 1));
    settings.backBufferFormat = FMT_X8R8G8B8;
    settings.windowed = !fullScreen;
    int32_t level = NormalisedAntialiasing(antialiasing);
    // Tries each level and steps down by 2 until the device is created with exactly that level of
    // multisampling. For example, 6 and 4 refused but 2 accepted leaves mAntialiasing at 2. At
    // level 0 the loop stops even if creation failed.
    for (;;)
    {
        settings.multisample = level;
        TDevResult result = mFramework->CreateDevice(settings);
        bool refused = DevFailed(result) || mFramework->GetDeviceSettings().multisample != level;
        if (!refused || level == 0) break;
        level -= 2;
    }
    mAntialiasing = level;

    // The layer's applied render state is invalidated, so nothing recorded before this device was
    // created is taken as already set.
    layer = DeviceLayer();
    if (layer != nullptr)
    {
        layer->GetAppliedState().Invalidate();
        layer->SetScreenSize(width, height);
    }
    if (mFramework->GetDevice() != nullptr)
    {
        // The device may give a back buffer of another size. A non-zero real size replaces the
        // effective size.
        TDevSurfaceDesc backBuffer = mFramework->GetBackBufferDesc();
        if (backBuffer.Width > 0 && backBuffer.Height > 0)
            SetEffectiveSize(int32_t(backBuffer.Width), int32_t(backBuffer.Height));
    }
    // The window shows the game's picture, not the bars around it in a back buffer of the desktop's
    // shape: a window of another shape (a full-screen request no window manager carried out) then
    // still shows it as large as it can.
    const TScreenPoint offset = GetLetterboxOffset();
    // For example, effective 1365x768 and requested 1024x768 give offset (170, 0) and the picture
    // rectangle from 170,0 to 1194,768. Hosted mode passes an empty rectangle.
    mFramework->SetPresentPicture(
        mHosted ? TRect()
                : TRect(offset.x, offset.y, offset.x + mRequestedWidth, offset.y + mRequestedHeight));
    // Its messages keep frames coming while other messages flood the queue.
    mFramework->SetTimer(kWindowTimerId, kWindowTimerPeriodMs);
}

// Turning the mode off also sets the flag that OnFrameMove checks after its two repaint frames.
void TPlatformData::SetDialogBoxModeRequested(bool on)
{
    mDialogBoxMode = on;
    if (!on) mDialogModeDropped = true;
}

// If the effective size is smaller than the requested one on either axis, the offset is (0, 0).
TScreenPoint TPlatformData::GetLetterboxOffset()
{
    int32_t x = (mEffectiveWidth - mRequestedWidth) / 2;
    int32_t y = (mEffectiveHeight - mRequestedHeight) / 2;
    if (x < 0 || y < 0) return TScreenPoint{};
    return TScreenPoint{x, y};
}

// The hosted output pointer is optional.
float TPlatformData::GetViewScale(bool* hosted) const
{
    if (hosted != nullptr) *hosted = mHosted;
    return mViewScale;
}

bool TPlatformData::IsDeviceUsableForDraw() const
{
    TRendererImpl* layer = DeviceLayer();
    return layer != nullptr && layer->IsDeviceUsable();
}

// ---------------------------------------------------------------------------------------------
// Folders and names

str TPlatformData::MakeBaseName(const str& programPath)
{
    // Removes every separator instead of taking the last path part, and lowercases ASCII letters
    // only. For example, "/opt/Game/Run" gives "optgamerun".
    std::string name;
    for (const char* p = programPath.CStr(); *p != '\0'; ++p)
    {
        char c = *p;
        if (c == '\\' || c == ':' || c == '/') continue;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        name.push_back(c);
    }
    return str::FromChars(name.data(), int(name.size()));
}

void TPlatformData::SetupFolders(const str& gameFolder)
{
    // In the host mode without pq, all three folders stay at the program folder, apart from the
    // slash trimming below.
    if (!IsHostModeWithoutPq())
    {
        // Refused names would leave the program without a user folder and so without a log: said on
        // standard error (the log has no file yet) and replaced by the defaults.
        str game = gameFolder;
        if (!IsSafeDataFolderLevel(game.CStr()))
        {
            std::fprintf(stderr, "The game name \"%s\" would leave the data folder; using \"%s\".\n",
                         game.CStr(), kDefaultGameFolder);
            game = kDefaultGameFolder;
        }
        if (HasSetting("publisher") && !IsSafeDataFolderLevel(GetSetting("publisher").CStr()))
        {
            std::fprintf(stderr, "The publisher name \"%s\" would leave the data folder; using \"%s\".\n",
                         GetSetting("publisher").CStr(), kDefaultPublisherFolder);
            SetSetting("publisher", kDefaultPublisherFolder);
        }
        // An empty common folder or desktop folder falls back to the user folder.
        mUserFolder = DataFolder(false, game);
        mCommonFolder = DataFolder(true, game);
        if (mCommonFolder.IsEmpty()) mCommonFolder = mUserFolder;
        mDesktopFolder = DesktopFolder();
        if (mDesktopFolder.IsEmpty()) mDesktopFolder = mUserFolder;
    }
    mUserFolder = WithoutOneTrailingSlash(mUserFolder);
    mCommonFolder = WithoutOneTrailingSlash(mCommonFolder);
    // The user folder is scanned recursively: a common folder inside it would be read twice.
    if (!mUserFolder.IsEmpty() && !(mCommonFolder == mUserFolder) &&
        StartsWith(mCommonFolder, mUserFolder + "/"))
        mCommonFolder = mUserFolder;

    // Only the first "-wd=" counts. A quoted value runs to the next quote, or to the end if there
    // is none. An unquoted value runs to the next space. For example, -wd="/my game" -x gives "/my
    // game", and -wd=/tmp/run -x gives "/tmp/run".
    int at = mCommandLine.Find("-wd=");
    if (at >= 0)
    {
        str folder = mCommandLine.Mid(at + 4);
        if (folder.ByteLength() > 0 && folder.CStr()[0] == '"')
        {
            folder = folder.Mid(1);
            int end = folder.FindChar('"');
            if (end >= 0) folder = folder.Mid(0, end);
        }
        else
        {
            int end = folder.FindChar(' ');
            if (end >= 0) folder = folder.Mid(0, end);
        }
        LogLine(str::Format("Switching current directory to: %s", folder.CStr()));
        if (chdir(folder.CStr()) != 0)
        {
            // Nothing checks the result: the start-up goes on in the old folder.
        }
    }

    // "workingdir" is the assets folder, not any folder switched to by "-wd=".
    SetSetting("userdata", mUserFolder);
    SetSetting("commondata", mCommonFolder);
    SetSetting("workingdir", mAssetsFolder);
}

// A plain substring test anywhere in the command line, so "-w" also matches "-wd=...".
bool TPlatformData::HasSwitch(const char* name) const
{
    return mCommandLine.Find(str(name)) >= 0;
}

bool TPlatformData::HoldsInstanceLock() const
{
    return mInstanceLock != nullptr && mInstanceLock->HoldsLock();
}

// Called at each frame move. Any raise requests from later starts restore and raise the window.
// Returns the number of requests polled.
int TPlatformData::ServiceRaiseRequests()
{
    int requests = mInstanceLock != nullptr ? mInstanceLock->PollRaiseRequests() : 0;
    if (requests > 0) RaiseWindow();
    return requests;
}

// Restoring first brings a minimised window back before it is raised.
void TPlatformData::RaiseWindow()
{
    if (mFramework == nullptr || mFramework->GetWindow() == nullptr) return;
    SDL_Window* window = mFramework->GetWindow()->GetSdlWindow();
    if (window == nullptr) return;
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}

// ---------------------------------------------------------------------------------------------
// Cursor

const TTexturePtr& TPlatformData::GetCursorTexture(int32_t* hotX, int32_t* hotY) const
{
    // The hot spot outputs are optional. The returned reference is to the member, so a later
    // SetCursorTexture changes what it refers to.
    if (hotX != nullptr) *hotX = mCursorHotX;
    if (hotY != nullptr) *hotY = mCursorHotY;
    return mCursorTexture;
}

void TPlatformData::SetCursorTexture(const TTexturePtr& texture, int32_t hotX, int32_t hotY)
{
    mCursorTexture = texture;
    mCursorHotX = hotX;
    mCursorHotY = hotY;
}

// ---------------------------------------------------------------------------------------------
// Settings listener

void TPlatformData::OnSettingChanged(const str& key, const str& value)
{
    // Keys not listed below are ignored.
    if (key == str("memorymax"))
    {
        SetLogPath(str::Format("__MEMORYMAX__=%d", value.ToInt()).CStr());
    }
    else if (key == str("viewportscale"))
    {
        // GetViewScale returns this value.
        mViewScale = value.ToFloat();
    }
    else if (key == str("collectspecs"))
    {
        // Our own report in place of an external diagnostic program; the folder given is not used.
        WriteSystemReport();
    }
    else if (key == str("getspecs"))
    {
        // CollectSpecs receives the setting's value, and its result is stored under "specs".
        SetSetting("specs", CollectSpecs(value));
    }
    else if (key == str("collectdxspecs"))
    {
        if (TRendererImpl* layer = DeviceLayer()) layer->CreateStatsQuery(true);
    }
    else if (key == str("stopdxspecs"))
    {
        if (TRendererImpl* layer = DeviceLayer()) layer->CreateStatsQuery(false);
    }
    else if (key == str("dumpdxspecs"))
    {
        if (TRendererImpl* layer = DeviceLayer()) layer->ReportResourceStats();
    }
}

// ---------------------------------------------------------------------------------------------
// The device layer's questions

void TPlatformData::InitFramework(bool altEnterTogglesFullScreen, bool escapeQuits, bool pausePausesTime)
{
    // Without a framework, nothing is initialised.
    if (mFramework != nullptr) mFramework->Init(altEnterTogglesFullScreen, escapeQuits, pausePausesTime);
}

void TPlatformData::ShutdownFramework(int32_t exitCode)
{
    if (mFramework == nullptr) return;
    // The quit message's code, recorded before, outlives the device layer's plain shutdown.
    mFramework->Shutdown(exitCode != 0 ? exitCode : mFramework->GetExitCode());
}

TDevice* TPlatformData::GetDevice()
{
    return mFramework != nullptr ? mFramework->GetDevice() : nullptr;
}

bool TPlatformData::HasGraphicsSystem()
{
    return mFramework != nullptr && mFramework->HasGraphicsSystem();
}

// Once a device exists, its back-buffer width is used. Before that, the effective width is used.
int32_t TPlatformData::GetWindowWidth()
{
    if (mFramework != nullptr && mFramework->GetDevice() != nullptr)
        return int32_t(mFramework->GetDeviceSettings().backBufferWidth);
    return mEffectiveWidth;
}

int32_t TPlatformData::GetWindowHeight()
{
    if (mFramework != nullptr && mFramework->GetDevice() != nullptr)
        return int32_t(mFramework->GetDeviceSettings().backBufferHeight);
    return mEffectiveHeight;
}

// Returns 0 without a device. Multisample levels other than 2, 4 or 6 are reported as 0.
int32_t TPlatformData::GetAntialiasing()
{
    if (mFramework == nullptr || mFramework->GetDevice() == nullptr) return 0;
    return NormalisedAntialiasing(mFramework->GetDeviceSettings().multisample);
}

// The last mouse position taken from a message, mapped by the framework to back-buffer
// coordinates. Without a framework, it stays in window coordinates.
TScreenPoint TPlatformData::GetCursorClientPosition()
{
    int x = mMessageCursor.x;
    int y = mMessageCursor.y;
    if (mFramework != nullptr) mFramework->WindowToBackBuffer(x, y);
    return TScreenPoint{x, y};
}

// Each call is counted and forwarded to the loader if one exists.
void TPlatformData::SuspendLoader()
{
    ++mLoaderSuspends;
    if (TLoader* loader = TLoader::Get()) loader->Suspend();
}

void TPlatformData::ResumeLoader()
{
    ++mLoaderResumes;
    if (TLoader* loader = TLoader::Get()) loader->Resume();
}

// ---------------------------------------------------------------------------------------------
// Free functions

void RecordProgramPaths()
{
    // For example, "/opt/game/run" gives a programdir of "/opt/game/", with the slash kept. A path
    // with no slash is stored whole, and an unreadable path gives empty settings.
    str executable = RunningProgramPath();
    SetSetting("exepath", executable);
    int slash = -1;
    for (int i = 0; i < executable.ByteLength(); ++i)
        if (executable.CStr()[i] == '/') slash = i;
    SetSetting("programdir", slash >= 0 ? str::FromChars(executable.CStr(), slash + 1) : executable);
    SetSetting("startupdir", CurrentFolder());
}

// For example, "/opt/Game/Run" gives "optgamerun_WNDCLASS".
str GetMainWindowClassName()
{
    return TPlatformData::MakeBaseName(RunningProgramPath()) + "_WNDCLASS";
}

} // namespace KV50
