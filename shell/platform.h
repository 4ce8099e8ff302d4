#pragma once

// The platform object: the one door through which the rest of the program reaches what the
// platform holds (window manager, asset manager, string table, task lists), the millisecond clock,
// the clipboard, the mouse cursor, URL opening, the display mode and the quit request. It is a thin
// object over the platform data; the composition root builds it, runs the platform's start-up
// around it and tears the platform down.

#include "core/program_link.h"
#include "core/str.h"
#include "core/task.h"
#include "render/texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV50
{

class TAssetManager;
class TPlatformData;
class TStringTable;
class TWindowManager;

class TPlatform final : public TProgramLink
{
public:
    // Re-evaluates cheat mode, becomes the singleton, sets "memorymax" and "virtualvram", reads
    // "-url=" and "--stringtest" and seeds the platform data's random generator. The rest of the
    // platform's start-up is the composition root's. The data must outlive the object.
    explicit TPlatform(TPlatformData* data);
    // Clears the singleton and the refresh task list.
    ~TPlatform() override;
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    // The singleton, or null before the engine main builds it and after its teardown.
    static TPlatform* Get();

    TPlatformData* GetPlatformData() const { return mData; }
    // Null when there is no platform data.
    TWindowManager* GetWindowManager() const;
    TAssetManager* GetAssetManager() const;
    TStringTable* GetStringTable() const override;

    // The main task list (run by the window manager every frame) and the refresh list (run once
    // after every device reset; tasks that report themselves detached are dropped before another
    // is added).
    TTaskList& GetTaskList() override;
    void AddTask(TTask* task);
    bool RemoveTask(TTask* task);
    void AddRefreshTask(TTask* task) override;
    TTaskList& GetRefreshTaskList() { return mRefreshTasks; }

    // Milliseconds since start-up, less the time a portal host kept the game paused; unsigned and
    // wrapping. Any thread.
    static uint32_t GetTimer();
    // Suspends the calling thread through the engine's time source. Any thread.
    static void Sleep(uint32_t milliseconds);

    // Ends the message loop with the exit code.
    void PostQuitMessage(int exitCode);
    // Called on out-of-video-memory failures before they are logged; does nothing.
    void OnDeviceError() {}

    // Opens a web or mail address in the desktop's handler. Only http:, https: and mailto: are
    // opened; anything else is logged and refused (false). In host-window mode with "-host=" the
    // named program is started with the address as its one argument, without a shell.
    bool OpenUrl(const str& url);

    // UTF-8 both ways. False / empty when the clipboard cannot be used.
    bool StringToClipboard(const str& text);
    str GetClipboardText();

    // Shows or hides the device's hardware cursor; the same value twice does nothing.
    void ShowCursor(bool shown);
    bool IsCursorShown() const;
    // Makes the texture the hardware cursor with its hot spot; an empty texture means the built-in
    // arrow with hot spot (1, 1). Kept in the platform data so the device reset applies it again.
    void SetCursorImage(const TTexturePtr& texture, int hotX, int hotY);
    // The cursor last set, with its hot spot.
    TTexturePtr GetCursorImage(int* hotX, int* hotY) const;

    // True while the device exists and is not lost.
    bool IsDeviceUsable() const override;
    // Nothing sets the mouse mode: positions are always absolute.
    int GetMouseMode() const { return 0; }

    // --- Display mode -------------------------------------------------------------------------------
    // The first call creates the root screen window, the window and the device; later calls change
    // the device's mode. Antialiasing 2, 4 or 6 asks for that many samples, anything else for none.
    void SetDisplayMode(int width, int height, bool fullScreen, bool stretch, int antialiasing);
    // Switches between full screen and windowed at the requested size; false (nothing changed) when
    // windowed was asked and the window would not fit the desktop.
    bool ApplyDisplayMode(bool fullScreen);
    bool SetStretchMode(bool stretch);
    bool GetStretchMode() const;
    // Each out pointer may be null.
    void GetDisplayMode(int* width, int* height, bool* fullScreen, bool* stretch, int* antialiasing) const;
    // Never true with "-pq=" on the command line.
    bool IsFullScreen() const;
    // Records the requested dialog-box mode (switching it off marks it dropped) and asks the device.
    void SetDialogBoxMode(bool on);

    // Rendering work the cursor and the display mode call on; the composition root fills them in.
    // Each member may be left empty (tests).
    struct THooks
    {
        // A texture by name (the built-in cursor "__systemcursor__.png?alpha").
        std::function<TTexturePtr(const str& name)> getTexture;
        // The vector drawer singleton (and the font table that lives with it).
        std::function<void()> ensureVectorDrawer;
    };
    static void SetHooks(THooks hooks);

private:
    TPlatformData* mData = nullptr;
    TTaskList mRefreshTasks;
};

// Offers the built-in 32 x 32 arrow to the file layer as the memory file "__systemcursor__.png",
// unless a real file of that name is in the table. The start-up scan calls it.
void RegisterSystemCursor();

// True when the command line kept by the platform data contains "-pq=".
bool HasPqSwitch();

// 16 bytes from the system's random source, with the GUID version and variant bits.
void CreateGuid(uint8_t guid[16]);

// --- URL opening --------------------------------------------------------------------------------------
// Whether OpenUrl would open the address: its scheme (before the first ":", any case) is http,
// https or mailto, and it holds no control characters.
bool IsOpenableUrl(const str& url);

// How addresses leave the program. The default opens through SDL (the desktop's handler) and starts
// a host program with fork/exec and an argument vector. Tests install a recording opener.
class TUrlOpener
{
public:
    virtual ~TUrlOpener() = default;
    // The desktop's handler for the address; false when it failed.
    virtual bool OpenWithDesktop(const str& url) = 0;
    // Starts the program with exactly these arguments (argument 0 is the program); no shell.
    virtual bool StartProgram(const std::vector<str>& arguments) = 0;
};

// Installs an opener (null: the default). The caller keeps it alive while installed. Answers the
// previous one (null when it was the default).
TUrlOpener* SetUrlOpener(TUrlOpener* opener);

// --- Clipboard ------------------------------------------------------------------------------------------
// Where the clipboard lives; the default is SDL's. Tests install a fake.
class TClipboard
{
public:
    virtual ~TClipboard() = default;
    virtual bool SetText(const str& text) = 0;
    // False when nothing can be read.
    virtual bool GetText(str& text) = 0;
};
TClipboard* SetClipboard(TClipboard* clipboard);

} // namespace KV50
