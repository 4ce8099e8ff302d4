/*
 * Each link answers a lower layer by forwarding the request to the platform object, the sound
 * manager or SDL. The display, game-state and cursor links look up TPlatform::Get() on every call
 * and fall back when there is none: false for queries, no action for commands, and true for
 * whether the cursor is shown. The volume calls fall back to the base link's own behaviour when no
 * sound manager exists. TShellWindowLink instead holds a platform reference from its constructor
 * and calls it directly, with no check.
 */
#include "shell/service_links.h"

#include "core/platform/message.h"
#include "media/sound/sound_manager.h"
#include "render/texture.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <SDL.h>

namespace KV50
{

bool TShellDisplayLink::IsFullScreen()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->IsFullScreen();
}

bool TShellDisplayLink::ApplyDisplayMode(bool fullScreen)
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->ApplyDisplayMode(fullScreen);
}

bool TShellDisplayLink::GetStretchMode()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->GetStretchMode();
}

bool TShellDisplayLink::SetStretchMode(bool stretch)
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->SetStretchMode(stretch);
}

void TShellDisplayLink::SetDisplayMode(int width, int height, bool fullScreen, bool stretch, int antialiasing)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->SetDisplayMode(width, height, fullScreen, stretch, antialiasing);
}

void TShellDisplayLink::SetDialogBoxMode(bool on)
{
    if (TPlatform* platform = TPlatform::Get()) platform->SetDialogBoxMode(on);
}

void TShellDisplayLink::ActivateMainWindow()
{
    TPlatform* platform = TPlatform::Get();
    // The raise goes through the platform's data record; with no platform or no record, nothing
    // happens.
    if (TPlatformData* data = platform ? platform->GetPlatformData() : nullptr) data->RaiseWindow();
}

bool TShellGameStateLink::CanCreateHub()
{
    // The hub may be created only while the platform object exists.
    return TPlatform::Get() != nullptr;
}

TScript* TShellGameStateLink::GetScript()
{
    TPlatform* platform = TPlatform::Get();
    TWindowManager* manager = platform ? platform->GetWindowManager() : nullptr;
    return manager ? manager->GetWindowScript() : nullptr;
}

float TShellGameStateLink::GetGlobalVolume()
{
    TSoundManager* manager = TSoundManager::GetInstance();
    // Group -1 is read as the global volume; without a sound manager the base class answers.
    return manager ? manager->GetGroupVolume(-1) : TGameStateLink::GetGlobalVolume();
}

void TShellGameStateLink::SetGlobalVolume(float volume)
{
    if (TSoundManager* manager = TSoundManager::GetInstance())
        manager->SetGlobalVolume(volume);
    else
        TGameStateLink::SetGlobalVolume(volume);
}

bool TShellCursorLink::IsCursorShown()
{
    TPlatform* platform = TPlatform::Get();
    // Without a platform the cursor counts as shown.
    return platform ? platform->IsCursorShown() : true;
}

void TShellCursorLink::ShowCursor(bool shown)
{
    if (TPlatform* platform = TPlatform::Get()) platform->ShowCursor(shown);
}

void TShellCursorLink::ShowSystemArrow()
{
    // The window system's default arrow in place of the game's image; the game's cursor keeps its
    // hidden state, so RestoreCursorImage puts everything back.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) SDL_SetCursor(arrow);
    // The cursor is enabled even when SDL returned no default cursor.
    SDL_ShowCursor(SDL_ENABLE);
}

void TShellCursorLink::RestoreCursorImage()
{
    if (TPlatform* platform = TPlatform::Get())
    {
        int hotX = 0;
        int hotY = 0;
        // The stored image and hot spot are applied again, which replaces the system arrow set by
        // ShowSystemArrow.
        const TTexturePtr image = platform->GetCursorImage(&hotX, &hotY);
        platform->SetCursorImage(image, hotX, hotY);
    }
}

bool TShellPortalHostLink::HasPqSwitch()
{
    // The qualified name reaches the free function; unqualified, it would find this member and
    // call itself.
    return KV50::HasPqSwitch();
}

void TShellPortalHostLink::ReleaseMouseCapture()
{
    TMessageSystem::Current().CaptureMouse(false);
}

TTaskList& TShellWindowLink::GetMainTaskList()
{
    // mPlatform is a reference, so this link must not outlive the platform it was built with.
    return mPlatform.GetTaskList();
}

bool TShellWindowLink::IsDeviceReady()
{
    return mPlatform.IsDeviceUsable();
}

bool TShellWindowLink::IsRelativeMouseMode()
{
    // Only mouse mode 1 counts as relative.
    return mPlatform.GetMouseMode() == 1;
}

void TShellWindowLink::GetDisplaySize(int* width, int* height)
{
    // Only width and height are asked for; the other three outputs are passed null.
    mPlatform.GetDisplayMode(width, height, nullptr, nullptr, nullptr);
}

void TShellWindowLink::OpenUrl(const str& url)
{
    mPlatform.OpenUrl(url);
}

void TShellWindowLink::PostQuitMessage(int exitCode)
{
    mPlatform.PostQuitMessage(exitCode);
}

bool TShellWindowLink::SetClipboardText(const str& text)
{
    return mPlatform.StringToClipboard(text);
}

str TShellWindowLink::GetClipboardText()
{
    return mPlatform.GetClipboardText();
}

const TStringTable* TShellWindowLink::GetStringTable()
{
    return mPlatform.GetStringTable();
}

} // namespace KV50
