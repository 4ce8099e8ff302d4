#pragma once

// What the window system asks of the running program: its main task list, whether the device can be
// drawn to, the mouse mode, the display size, opening links, the clipboard, the string table and
// ending the program. The program shell
// registers its platform while it exists; with nothing registered there is no platform, and the window
// manager neither updates nor draws.

#include "core/str.h"

namespace KV50
{

class TStringTable;
class TTaskList;

class TWindowPlatformLink
{
public:
    virtual ~TWindowPlatformLink() = default;

    // Run by the window manager every frame.
    virtual TTaskList& GetMainTaskList() = 0;
    // The graphics device exists and is not lost.
    virtual bool IsDeviceReady() = 0;
    // Moves carry the movement since the last event, and the pointer stays inside every window.
    virtual bool IsRelativeMouseMode() = 0;
    // Width and height of the current display mode.
    virtual void GetDisplaySize(int* width, int* height) = 0;
    // Content text from messages and links; the platform decides what it opens.
    virtual void OpenUrl(const str& url) = 0;
    virtual void PostQuitMessage(int exitCode) = 0;
    // UTF-8 both ways; false and "" when the clipboard cannot be used.
    virtual bool SetClipboardText(const str& text) = 0;
    virtual str GetClipboardText() = 0;
    // The labels text windows translate through; null when none was loaded.
    virtual const TStringTable* GetStringTable() = 0;
};

// Registers the platform (null: none). The link must outlive its registration.
void SetWindowPlatformLink(TWindowPlatformLink* link);
// The registered platform, or null.
TWindowPlatformLink* GetWindowPlatformLink();

} // namespace KV50
