#pragma once

// The window system as the engine core needs it. Four things are complete here: SetRoot, the deleting
// destructor, the screen window's class token and CallWindowCreator. The rest is the least the core
// calls (update, draw, event hand-over, modal stack, window script, movie flag); it draws no windows.

#include "core/class_kind.h"
#include "core/rect.h"
#include "core/str.h"
#include "core/task.h"
#include "render/root_window_link.h"

#include <memory>
#include <vector>

namespace KV50
{

struct TEvent;
class TWindowScript;

class TWindow
{
public:
    explicit TWindow(const str& name = str());
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    static TClassToken ClassId();
    // True for the token of this class or of one of its base classes.
    virtual bool IsKindOf(TClassToken token) const;

    const str& GetName() const { return mName; }
    TRect GetRect() const { return mRect; }
    void SetRect(const TRect& rect) { mRect = rect; }
    // Keeps the top-left corner.
    void SetSize(int width, int height);

    // Called once after the window became the root and got its size.
    virtual void OnAttach() { ++mAttachCount; }
    int GetAttachCount() const { return mAttachCount; }

    bool HasFocus() const { return mFocus; }
    void SetFocus(bool focus) { mFocus = focus; }

private:
    str mName;
    TRect mRect;
    bool mFocus = false;
    int mAttachCount = 0;
};

// A window that can lie on the modal stack, with a task list of its own run each frame.
class TModalWindow : public TWindow
{
public:
    explicit TModalWindow(const str& name = str());
    ~TModalWindow() override;

    static TClassToken ClassId();
    bool IsKindOf(TClassToken token) const override;

    void AddTask(TTask* task) { mTasks.Add(task); }
    TTaskList& GetTaskList() { return mTasks; }

private:
    TTaskList mTasks;
};

// The root screen window, named "_screen_".
class TScreen : public TModalWindow
{
public:
    TScreen();

    static TClassToken ClassId();
    bool IsKindOf(TClassToken token) const override;
};

// Calls a function registered for a window type. A function that answers its own address is a class
// token rather than a creator: the result is null then; otherwise the object it made.
using TWindowCreatorFunction = void* (*)();
void* CallWindowCreator(TWindowCreatorFunction function);

class TWindowManager : public TRootWindowLink
{
public:
    // An empty window system: no root, no window script, movie flag false.
    TWindowManager();
    // Destroys every window and the script.
    ~TWindowManager() override;
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The platform's window manager; null when there is no platform.
    static TWindowManager* GetInstance();
    // The program shell names the platform's manager here while the platform exists (null: none).
    static void SetInstance(TWindowManager* manager);

    // Installs the global window script (owned from now on); registers the window type "XSellWindow"
    // and the Lua function "SetTopModalOnly" with it.
    void SetWindowScript(TWindowScript* script);
    TWindowScript* GetWindowScript() const { return mScript.get(); }
    // Sets the script's label-translation switch; answers the previous value (false without script).
    bool SetScriptQuiet(bool on);
    bool SetTranslateLabels(bool on) { return SetScriptQuiet(on); }

    // Makes the window (owned from now on) the root: pushes it on the modal stack, gives it the size of
    // the renderer's current viewport and calls its OnAttach.
    void SetRoot(TWindow* window);
    TWindow* GetRoot() const { return mRoot; }
    // Destroys the modal stack, the top-level list and the windows waiting for deferred destruction.
    void DestroyAllWindows();

    // Pushes a window (owned from now on) on the modal stack and gives it the focus.
    void PushModal(TWindow* window);
    TWindow* GetTopModal() const { return mModalStack.empty() ? nullptr : mModalStack.back(); }
    size_t GetModalCount() const { return mModalStack.size(); }
    // Adds a window (owned) to the top-level list / the deferred-destruction list.
    void AddTopLevel(TWindow* window);
    void DestroyLater(TWindow* window);

    // Per frame: runs the platform's main task list (mode 0).
    void Update(float elapsedSeconds);
    // While the device is usable: the main task list and the top modal window's list (mode 1); then
    // a frame through the renderer, which holds no windows to draw here.
    void Draw();
    // Takes an input event; answers whether a window used it (none does here). Hands finished loads
    // back to the main thread first.
    bool HandleEvent(TEvent* event);
    void Invalidate() { mInvalid = true; }
    bool IsInvalid() const { return mInvalid; }

    // True while a movie plays: the window procedure ignores mouse buttons and the wheel.
    bool IsMoviePlaying() const { return mMoviePlaying; }
    void SetMoviePlaying(bool playing) { mMoviePlaying = playing; }

    // The root window's rectangle, for the renderer.
    TRect GetRootRect() override;

private:
    void Own(TWindow* window);

    std::unique_ptr<TWindowScript> mScript;
    TWindow* mRoot = nullptr;
    std::vector<TWindow*> mModalStack;
    std::vector<TWindow*> mTopLevel;
    std::vector<TWindow*> mDeferred;
    std::vector<std::unique_ptr<TWindow>> mOwned;
    bool mMoviePlaying = false;
    bool mInvalid = false;
};

} // namespace KV50
