#pragma once

// The links through which the services, windows and the game below the shell reach the program: the
// game-state hub (when it may exist and the global volume its mute acts on), the cursor, the portal's
// host window, the display the game's options change and what the window manager asks of the platform.
// The composition root installs them at start-up and takes them away at teardown.

#include "game/flow/display_link.h"
#include "media/services/cursor_link.h"
#include "media/services/game_state.h"
#include "media/services/host_link.h"
#include "ui/window_platform_link.h"

namespace KV50
{

// The hub exists only while the platform does; its Lua globals go into the window script; its mute is
// the sound manager's global volume.
class TShellGameStateLink final : public TGameStateLink
{
public:
    bool CanCreateHub() override;
    TScript* GetScript() override;
    float GetGlobalVolume() override;
    void SetGlobalVolume(float volume) override;
};

// The platform's cursor; the system arrow is SDL's default cursor.
class TShellCursorLink final : public TCursorLink
{
public:
    bool IsCursorShown() override;
    void ShowCursor(bool shown) override;
    void ShowSystemArrow() override;
    void RestoreCursorImage() override;
};

// No portal host window can be reached on this platform, so nothing is posted; "-pq=" and the mouse
// capture are the platform's.
class TShellPortalHostLink final : public IHostLink
{
public:
    void Post(uint32_t, uint32_t) override {}
    bool HasPqSwitch() override;
    void ReleaseMouseCapture() override;
};

// The platform's display for the game's options: full screen, stretch and the start-up mode. Without
// the platform every change is refused.
class TShellDisplayLink final : public GIDisplayLink
{
public:
    bool IsFullScreen() override;
    bool ApplyDisplayMode(bool fullScreen) override;
    bool GetStretchMode() override;
    bool SetStretchMode(bool stretch) override;
    void SetDisplayMode(int width, int height, bool fullScreen, bool stretch, int antialiasing) override;
    void SetDialogBoxMode(bool on) override;
    void ActivateMainWindow() override;
};

class TPlatform;

// The platform object as the window system sees it, while the platform exists.
class TShellWindowLink final : public TWindowPlatformLink
{
public:
    explicit TShellWindowLink(TPlatform& platform) : mPlatform(platform) {}
    TTaskList& GetMainTaskList() override;
    bool IsDeviceReady() override;
    bool IsRelativeMouseMode() override;
    void GetDisplaySize(int* width, int* height) override;
    void OpenUrl(const str& url) override;
    void PostQuitMessage(int exitCode) override;
    bool SetClipboardText(const str& text) override;
    str GetClipboardText() override;
    const TStringTable* GetStringTable() override;

private:
    TPlatform& mPlatform;
};

} // namespace KV50
