#pragma once

// Modal windows: the roots of the input and drawing layers on the window manager's stack. Each has its
// own task list and clock (a covered dialog freezes), the child that gets the keyboard focus with it,
// the windows that want mouse-leave notices, the opaque windows that cover it, and its hot keys; Enter
// and Escape press its default and cancel buttons. The screen is the modal window at the bottom of the
// stack (and of every layer the window script pushes): it fills its area with a colour.

#include "core/color.h"
#include "core/task.h"
#include "ui/window.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace KV50
{

class TClock;

class TModalWindow : public TWindow
{
public:
    TModalWindow();
    ~TModalWindow() override;

    static TClassToken ClassId();
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // Resumes the clock.
    bool OnAttach() override;
    // Fits to the children first.
    void PostChildrenInit(const TWindowStyle& style) override;
    // Close messages naming a modal window pop it (and those above it); "http=" messages open links.
    bool OnMessage(TMessage* message) override;
    // Gives the focus to the focus window when it has not got it.
    bool OnMouseDown(TPoint point) override;
    // Enter and Escape.
    bool OnChar(const str& character) override;
    // Hot keys.
    bool OnKeyDown(int8_t key, int modifiers) override;
    // Passes the focus on to the focus window.
    void OnSetFocus(TWindow* previous) override;
    // Binds the key to the button of that name; an empty name unbinds it.
    virtual void SetHotKey(const str& key, const str& button);

    void AddTask(TTask* task);
    void RunTasks(int mode);
    TTaskList& GetTaskList() { return *mTasks; }
    std::shared_ptr<TClock> GetClock() const { return mClock; }

    TWindow* GetFocusWindow() const { return mFocusWindow; }
    // Focuses the window at once when this modal window has the keyboard focus.
    void SetFocusWindow(TWindow* window);

    // Trackers in registration order.
    void AddMouseTracker(TWindow* window);
    // Sends no leave notice; marks the tracker list changed.
    void RemoveMouseTracker(TWindow* window);
    bool IsTracked(TWindow* window) const;
    const std::vector<TWindow*>& GetMouseTrackers() const { return mTrackers; }
    bool GetTrackersChanged() const { return mTrackersChanged; }
    void SetTrackersChanged(bool changed) { mTrackersChanged = changed; }

    // The modal window is opaque exactly while some registered window covers it.
    void SetCovering(TWindow* window, bool covering);

    // Counts the times its children made way for another screen's (the window script's swap), so that
    // what belongs to one screen can tell the next one in the same modal window from it.
    void BeginNextScreen() { ++mScreenCount; }
    uint32_t GetScreenCount() const { return mScreenCount; }

    // Lower case, modifiers in the order "shift-", "ctrl-", "alt-", a single character key upper case:
    // "Control-s" gives "ctrl-S", "F1" gives "f1", "@q" gives "@Q".
    static str NormalizeHotKey(const str& name);
    // Clicks the button of that name.
    void PressHotKeyButton(const str& name);
    // The button bound to the normalized key, or "".
    str GetHotKey(const str& key) const;

private:
    std::vector<TWindow*> mTrackers;
    bool mTrackersChanged = false;
    std::unique_ptr<TTaskList> mTasks;
    TWindow* mFocusWindow = nullptr;
    std::set<TWindow*> mCovering;
    std::shared_ptr<TClock> mClock;
    std::map<str, str> mHotKeys;
    uint32_t mScreenCount = 0;
};

class TScreen : public TModalWindow
{
public:
    // Opaque and marked, named "_screen_".
    TScreen();

    static TClassToken ClassId();
    static TClassToken StaticTypeId() { return ClassId(); }
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // Fills the viewport with the fill colour, unless switched off; while another modal window is on
    // top only with the always-fill switch.
    void Draw() override;

    void SetFillColour(const TColor& colour) { mFillColour = colour; }
    const TColor& GetFillColour() const { return mFillColour; }
    void SetAlwaysFill(bool on) { mAlwaysFill = on; }
    void SetNoFill(bool on) { mNoFill = on; }

private:
    bool mAlwaysFill = true;
    bool mNoFill = false;
    TColor mFillColour;
};

} // namespace KV50
