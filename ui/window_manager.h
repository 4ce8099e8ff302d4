#pragma once

// The window system's singleton: the modal stack (the layers of windows that take input and are drawn;
// each pushed modal window becomes a child of the one below), the top-level windows drawn above every
// modal window (the cursor), the keyboard focus, the queue of window messages, the deferred destruction
// of windows and the link to the window script. Every input event passes through HandleEvent; every
// frame calls Update and Draw. Main thread only.
//
// Handlers may push, pop and destroy windows while they run: the manager walks copies of the tracker
// lists, checks whether the top modal window changed, deletes windows only at its safe points (never
// while a window operation runs) and stops the modal drawing loop when a modal window is popped.

#include "core/rect.h"
#include "core/str.h"
#include "render/root_window_link.h"
#include "ui/window.h"

#include <deque>
#include <memory>
#include <vector>

namespace KV50
{

class TLuaFunction;
class TMessage;
class TModalWindow;
class TScreen;
class TWindowScript;
struct TEvent;

class TWindowManager : public TRootWindowLink
{
public:
    TWindowManager();
    // Destroys every window, then the window script.
    ~TWindowManager() override;
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The platform's manager; null before the platform names it and after its teardown.
    static TWindowManager* GetInstance();
    static void SetInstance(TWindowManager* manager);

    // --- Window script --------------------------------------------------------------------------------
    // Installs the window script (owned from now on): registers "XSellWindow" and the manager's Lua
    // functions with it, makes the top modal window its parent and adds it to the platform's main task
    // list, so that its dialog coroutine runs every frame.
    void SetWindowScript(TWindowScript* script);
    TWindowScript* GetWindowScript() const { return mScript.get(); }
    // Forwards to the window script.
    void RegisterWindowType(const str& name, TWindowCreator creator);
    // The script's label-translation switch; answers the previous value (false without script).
    bool SetTranslateLabels(bool on);
    bool SetScriptQuiet(bool on) { return SetTranslateLabels(on); }

    // --- Screen, modal stack, top-level windows ---------------------------------------------------------
    // Makes the screen (owned from now on) the bottom of the modal stack, sized to the renderer's
    // viewport, and the root window the renderer asks for. A second screen is destroyed.
    void SetScreen(TScreen* screen);
    void SetRoot(TScreen* screen) { SetScreen(screen); }
    TScreen* GetScreen() const { return mScreen; }
    TScreen* GetRoot() const { return mScreen; }
    // Owned from now on; drawn above every modal window. Answers the window's OnAttach.
    bool AddTopLevelWindow(TWindow* window);
    const std::vector<TWindow*>& GetTopLevelWindows() const { return mTopLevel; }

    TWindow* GetTopModal() const { return mModalStack.empty() ? nullptr : mModalStack.back(); }
    // The top modal window when it is a TModalWindow.
    TModalWindow* GetTopModalWindow() const;
    size_t GetModalCount() const { return mModalStack.size(); }
    // Pushes the window (owned from now on): it becomes a child of the top modal window (whose clock
    // pauses), gets the focus and is attached; with no width it takes its parent's size.
    void PushModal(TWindow* window);
    // Pops the top modal window and destroys it at the next safe point; the new top's clock stays
    // paused.
    void PopModal();
    // Pops the modal window of that name or id string and every one above it, then resumes the clock of
    // the new top. A name not on the stack changes nothing.
    void DoPopModal(const str& name);
    // Only the top modal window is drawn.
    void SetTopModalOnly(bool on) { mTopModalOnly = on; }
    bool IsTopModalOnly() const { return mTopModalOnly; }

    // --- Focus ----------------------------------------------------------------------------------------
    TWindow* GetFocus() const { return mFocus; }
    // A window gets OnSetFocus with the previous focus window (also when it had the focus already).
    void SetFocus(TWindow* window);

    // --- Messages -------------------------------------------------------------------------------------
    // Queues the message (owned); first in, first out.
    void PostMessage(TMessage* message);
    void ProcessMessages();
    void DispatchMessage(TMessage* message);
    // Hands an unhandled message and a Lua command (both owned, either may be null) to the window
    // script; without one they are dropped with a log line.
    void OnScriptMessage(TMessage* message, TLuaFunction* command);
    size_t GetQueuedMessageCount() const { return mMessages.size(); }

    // --- Destruction ----------------------------------------------------------------------------------
    // Deletes the window at the next safe point; its queued messages lose their target and it stops
    // tracking the mouse.
    void SafeDestroyWindow(TWindow* window);
    // Whether the window, or a window it lies in, waits to be destroyed (a dialog closed by its own
    // window's handler, say).
    bool IsGoing(const TWindow* window) const;
    // A safe point: deletes the windows given to SafeDestroyWindow, in that order.
    void ProcessDeferredDestroys();
    // Every window's destructor tells the manager.
    void OnWindowDestroyed(TWindow* window);
    // Pops every modal window and deletes all windows and queued messages.
    void DestroyAllWindows();

    // --- Frame ----------------------------------------------------------------------------------------
    // True when a window handled the event.
    bool HandleEvent(const TEvent& event);
    // The main task list, messages, the top modal window's tasks, then a safe point. False without
    // platform.
    bool Update(float seconds = 0.0f);
    // The whole frame: modal windows from the topmost opaque one that covers the screen, then the
    // top-level windows. False when nothing could be drawn.
    bool Draw();
    void DrawModals(int pass);
    uint32_t GetLastDrawTime() const { return mLastDrawTime; }

    void Invalidate() { mDirty = true; }
    bool IsInvalid() const { return mDirty; }

    // While a movie takes the input the platform makes no mouse events.
    bool IsMoviePlaying() const { return mMovieInput; }
    void SetMoviePlaying(bool playing) { mMovieInput = playing; }

    // The screen's rectangle, for the renderer.
    TRect GetRootRect() override;

private:
    void ForgetTracker(TWindow* window);
    void DropScript();
    bool DispatchMouse(const TEvent& event);
    void SendLeaveToTrackers();
    bool IsOnDeferredList(const TWindow* window) const;

    TScreen* mScreen = nullptr;
    bool mDrawAborted = false;
    uint32_t mLastDrawTime = 0;
    // The back is the top.
    std::vector<TWindow*> mModalStack;
    std::vector<TWindow*> mDeferred;
    // Front first.
    std::vector<TWindow*> mTopLevel;
    bool mMovieInput = false;
    bool mTopModalOnly = false;
    bool mDirty = true;
    TWindow* mFocus = nullptr;
    std::unique_ptr<TWindowScript> mScript;
    // The task list the script runs on; the script leaves it before it is deleted.
    TTaskList* mScriptTasks = nullptr;
    std::deque<TMessage*> mMessages;
    // Window operations running below HandleEvent, Update or Draw; no window is deleted meanwhile.
    int mBusy = 0;
};

} // namespace KV50
