#pragma once

// A window system for tests: a manager registered as the instance, with a screen of 800 x 600, a fake
// platform, a window script that keeps what reaches it, virtual time and the log captured; windows
// that write every call they get into one journal; and style tables made from Lua text.

#include "core/event.h"
#include "core/task.h"
#include "core/time_source.h"
#include "render/texture.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"
#include "ui/modal_window.h"
#include "ui/window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TLuaTable;
class TScript;
class TWindowStyle;
} // namespace KV50

namespace KV50::Test
{

class TFakeWindowPlatform : public TWindowPlatformLink
{
public:
    TTaskList& GetMainTaskList() override { return tasks; }
    bool IsDeviceReady() override { return deviceReady; }
    bool IsRelativeMouseMode() override { return relativeMouse; }
    void GetDisplaySize(int* width, int* height) override
    {
        *width = displayWidth;
        *height = displayHeight;
    }
    void OpenUrl(const str& url) override { urls.push_back(url.CStr()); }
    void PostQuitMessage(int exitCode) override { quits.push_back(exitCode); }
    bool SetClipboardText(const str& text) override
    {
        clipboard = text.CStr();
        return true;
    }
    str GetClipboardText() override { return str(clipboard.c_str()); }
    const TStringTable* GetStringTable() override { return strings; }

    TTaskList tasks;
    bool deviceReady = true;
    bool relativeMouse = false;
    int displayWidth = 800;
    int displayHeight = 600;
    std::vector<std::string> urls;
    std::vector<int> quits;
    std::string clipboard;
    const TStringTable* strings = nullptr;
};

// Keeps the messages no window handled as "<type> <name>".
class TRecordingWindowScript : public TWindowScript
{
public:
    int Resume(int nargs) override;
    void DeliverMessage(TMessage* message, TLuaFunction* command) override;

    std::vector<std::string> messages;
    int resumes = 0;
};

// Writes "<name>.<operation>[ arguments]" into the journal for every operation and answers `answer`,
// or what the hook answers when one is set.
class TProbeWindow : public TWindow
{
public:
    using THook = std::function<bool(TProbeWindow& window, const std::string& operation)>;

    TProbeWindow(const std::string& name, std::vector<std::string>& journal, bool answer = false);
    ~TProbeWindow() override;

    bool OnAttach() override;
    bool OnMessage(TMessage* message) override;
    bool OnTimer() override;
    bool OnMouseDown(TPoint point) override;
    bool OnMouseButton(TPoint point, int code) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;
    bool OnChar(const str& character) override;
    bool OnKeyDown(int8_t key, int modifiers) override;
    bool OnKeyUp(int8_t key) override;
    bool OnMouseHover(TPoint point) override;
    void OnSetFocus(TWindow* previous) override;
    void OnModalPopped() override;
    void Draw() override;

    bool answer;
    THook hook;
    // Answer of OnAttach.
    bool attaches = true;
    // Set when the window is deleted.
    bool* deleted = nullptr;

private:
    bool Note(const std::string& operation);

    std::vector<std::string>& mJournal;
};

// Textures by name for the windows that load them: the shelf is the texture creators while it lives.
class TTextureShelf
{
public:
    TTextureShelf();
    ~TTextureShelf();
    TTextureShelf(const TTextureShelf&) = delete;
    TTextureShelf& operator=(const TTextureShelf&) = delete;

    // By name without load options; joined textures under "<image>.<mask>".
    std::map<std::string, TTexturePtr> textures;
    // Every name asked for, with its options; "<image>+<mask>" for joined textures.
    std::vector<std::string> requested;

private:
    TTextureCreators mSaved;
};

// A style on a table made from Lua text ("x = 10, w = 100").
class TStyle
{
public:
    TStyle(TScript& script, const std::string& fields);
    ~TStyle();
    const TWindowStyle& operator*() const { return *mStyle; }

private:
    std::unique_ptr<TLuaTable> mTable;
    std::unique_ptr<TWindowStyle> mStyle;
};

class TWindowFixture : public testing::Test
{
protected:
    TWindowFixture();
    ~TWindowFixture() override;

    // A probe attached to the parent (the screen when null) at the rectangle.
    TProbeWindow* Probe(const std::string& name, TRect rect, TWindow* parent = nullptr, bool answer = false);
    // A modal window of the screen's size pushed on the stack.
    TModalWindow* PushDialog(const std::string& name);
    // Hands an event to the manager.
    bool Send(int type, int x, int y, int code = 0, int modifiers = 0);
    bool Key(int type, int code, int modifiers = 0)
    {
        return Send(type, pointerX, pointerY, code, modifiers);
    }
    std::vector<std::string> TakeJournal();
    std::vector<std::string> Log() const { return log.Messages(); }

    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
    TTempTree tree;
    TLogCapture log{tree};
    TFakeWindowPlatform platform;
    std::vector<std::string> journal;
    std::unique_ptr<TWindowManager> owned;
    TWindowManager& manager;
    TRecordingWindowScript* script;
    TScreen* screen;
    // Where key events say the pointer is.
    int pointerX = -1;
    int pointerY = -1;
};

} // namespace KV50::Test
