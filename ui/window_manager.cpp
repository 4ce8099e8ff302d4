/*
 * Runs the window system around a modal stack. Input events enter through HandleEvent and go to
 * the mouse trackers, the top-level windows or the top modal window, and the messages that
 * handlers post are drained from a queue after each dispatch. Every dispatch, task run and draw
 * holds a TBusy guard on mBusy. Windows given to SafeDestroyWindow are deleted only by
 * ProcessDeferredDestroys, and only once that count is zero. OnWindowDestroyed removes a dying
 * window from every list and queued message. Draw runs its tasks, then draws the modal layers
 * upward from the topmost opaque one that covers the screen, then the top-level windows; PopModal
 * sets mDrawAborted to stop that loop.
 */
#include "ui/window_manager.h"

#include "core/clock.h"
#include "core/event.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/str_format.h"
#include "core/time_source.h"
#include "render/renderer.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"
#include "ui/modal_window.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"
#include "ui/xsell_window.h"

#include <algorithm>

namespace KV50
{

namespace
{

// Set only through SetInstance. The destructor clears it only while it still points at that
// manager, so a newer instance is left in place.
TWindowManager* gInstance = nullptr;

// Answers null for a null window or a window of another class, so it can be chained on
// GetTopModal() when the stack is empty.
TModalWindow* AsModal(TWindow* window)
{
    return window && window->IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(window) : nullptr;
}

// Walks up the parent chain from window. True when ancestor is the window itself or any of its
// parents; false for a null window.
bool IsAncestorOrSelf(const TWindow* ancestor, const TWindow* window)
{
    for (; window; window = window->GetParent())
        if (window == ancestor) return true;
    return false;
}

template <typename T> bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T> void Erase(std::vector<T*>& list, const T* item)
{
    // Removes every occurrence of the item, not just the first.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Counts a window operation running below the manager, so that no window is deleted meanwhile.
class TBusy
{
public:
    explicit TBusy(int& count) : mCount(count) { ++mCount; }
    ~TBusy() { --mCount; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    int& mCount;
};

// Copies the event with only x and y replaced, so a handler gets coordinates in its own client
// space.
TEvent AtPoint(const TEvent& event, TPoint point)
{
    TEvent moved = event;
    moved.x = point.x;
    moved.y = point.y;
    return moved;
}

} // namespace

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager()
{
    // Windows go before the script because OnWindowDestroyed calls mScript->ForgetWindow for each
    // one, and that needs the script still alive.
    DestroyAllWindows();
    DropScript();
    if (gInstance == this) gInstance = nullptr;
}

TWindowManager* TWindowManager::GetInstance()
{
    return gInstance;
}

void TWindowManager::SetInstance(TWindowManager* manager)
{
    gInstance = manager;
}

// ---- Window script --------------------------------------------------------------------------------------

void TWindowManager::SetWindowScript(TWindowScript* script)
{
    // The old script leaves its task list before it is reset, so the list never holds a deleted
    // script.
    DropScript();
    mScript.reset(script);
    if (!mScript) return;
    mScript->RegisterWindowType("XSellWindow", &TXSellWindow::Create);
    // With an empty stack the script gets no parent here; the next PushModal resets its parent
    // stack.
    if (TWindow* top = GetTopModal()) mScript->PushParent(top);
    mScript->RegisterManagerFunctions(*this);
    // Without a platform link the script is owned but never run as a task, and mScriptTasks stays
    // null.
    if (TWindowPlatformLink* platform = GetWindowPlatformLink())
    {
        mScriptTasks = &platform->GetMainTaskList();
        mScriptTasks->Add(mScript.get());
    }
}

void TWindowManager::DropScript()
{
    // The task list would delete the script too: it takes it back first.
    if (mScriptTasks && mScript) mScriptTasks->Remove(mScript.get());
    mScriptTasks = nullptr;
    mScript.reset();
}

void TWindowManager::RegisterWindowType(const str& name, TWindowCreator creator)
{
    if (mScript)
        mScript->RegisterWindowType(name, creator);
    else
        LogLine(FormatPattern("TWindowManager::RegisterWindowType(%s) without window script", name));
}

bool TWindowManager::SetTranslateLabels(bool on)
{
    // Without a script this answers false, as if the switch had been off.
    return mScript ? mScript->SetTranslateLabels(on) : false;
}

// ---- Screen, modal stack, top-level windows -------------------------------------------------------------

void TWindowManager::SetScreen(TScreen* screen)
{
    if (!screen) return;
    // A second screen is never installed. It is deferred for deletion and the first screen stays.
    if (mScreen)
    {
        LogLine("TWindowManager::SetScreen: the screen is already set");
        SafeDestroyWindow(screen);
        return;
    }
    mScreen = screen;
    PushModal(screen);
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        const TRect viewport = renderer->GetViewport();
        // The size is set after PushModal, so the viewport overrides any size PushModal gave the
        // screen.
        screen->SetSize(int32_t(viewport.Width()), int32_t(viewport.Height()));
    }
    // Starting the clock again is harmless.
    screen->OnAttach();
    // Makes this manager the renderer's root link. OnWindowDestroyed and DestroyAllWindows undo
    // this only while the link still points here.
    SetRootWindowLink(this);
}

bool TWindowManager::AddTopLevelWindow(TWindow* window)
{
    if (!window) return false;
    // New windows go to the front, so the newest is dispatched to and drawn first. A window that
    // is already listed keeps its place but is attached again.
    if (!Contains(mTopLevel, window)) mTopLevel.insert(mTopLevel.begin(), window);
    return window->OnAttach();
}

TModalWindow* TWindowManager::GetTopModalWindow() const
{
    return AsModal(GetTopModal());
}

void TWindowManager::PushModal(TWindow* window)
{
    // Ignores a null window and a window already on the stack, so no window is on the stack twice.
    if (!window || Contains(mModalStack, window)) return;
    TWindow* previous = GetTopModal();
    if (TModalWindow* modal = AsModal(previous))
    {
        // The covered layer's trackers that have a modal parent leave before the new layer takes
        // the pointer. The walk uses a copy because OnMouseLeave may change the list.
        const std::vector<TWindow*> trackers = modal->GetMouseTrackers();
        for (TWindow* tracker : trackers)
            if (modal->IsTracked(tracker) && tracker->GetModalParent()) tracker->OnMouseLeave();
    }
    mModalStack.push_back(window);
    if (previous)
    {
        previous->AddChild(window, false);
        // PopModal never restarts this clock; only DoPopModal does.
        if (TModalWindow* modal = AsModal(previous)) modal->GetClock()->Pause();
    }
    SetFocus(window);
    if (mScript) mScript->ResetParentStack(window);
    window->OnAttach();
    // Runs after OnAttach. A window still 0 wide takes its new parent's size: a 0-wide dialog
    // pushed over a 1024x768 screen becomes 1024x768.
    if (window->GetWidth() == 0)
        if (TWindow* parent = window->GetParent()) window->SetSize(parent->GetWidth(), parent->GetHeight());
    Invalidate();
}

void TWindowManager::PopModal()
{
    TWindow* top = GetTopModal();
    if (!top) return;
    // The window is detached at once so it is no longer part of its parent's tree, while deletion
    // waits for a safe point.
    if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
    SafeDestroyWindow(top);
    // Erased after SafeDestroyWindow so that its ForgetTracker still starts its walk at this
    // layer.
    Erase(mModalStack, top);
    // Clears the layer's pending tasks so none runs against a window that waits to be deleted.
    if (TModalWindow* modal = AsModal(top)) modal->GetTaskList().Clear();
    if (TWindow* next = GetTopModal())
    {
        if (mScript) mScript->ResetParentStack(next);
        SetFocus(next);
    }
    else if (mScript)
    {
        mScript->ResetParentStack(nullptr);
    }
    TModalPoppedSpider popped;
    top->Walk(popped, false);
    Invalidate();
    // Set last, so a DrawModals loop further up the call stack stops before it touches the changed
    // layers.
    mDrawAborted = true;
}

void TWindowManager::DoPopModal(const str& name)
{
    auto matches = [&name](const TWindow* window)
    { return window->GetName() == name || window->FormatHexId() == name; };
    bool found = false;
    // The name is first looked for from the top down the parent chain. If it is not found, nothing
    // is popped, so the loop below never empties the stack by mistake.
    for (TWindow* window = GetTopModal(); window && !found; window = window->GetParent())
        found = matches(window);
    if (!found) return;
    // Pops through the matching window inclusive. For the stack screen, A, B, C and the name "B",
    // this pops C and then B, leaving A on top.
    while (TWindow* top = GetTopModal())
    {
        const bool last = matches(top);
        PopModal();
        if (last) break;
    }
    if (TModalWindow* modal = GetTopModalWindow()) modal->GetClock()->Start();
}

// ---- Focus ----------------------------------------------------------------------------------------------

void TWindowManager::SetFocus(TWindow* window)
{
    // The previous focus is kept so that OnSetFocus receives it. Setting null notifies no window.
    TWindow* previous = mFocus;
    mFocus = window;
    if (window) window->OnSetFocus(previous);
}

// ---- Messages -------------------------------------------------------------------------------------------

void TWindowManager::PostMessage(TMessage* message)
{
    if (message) mMessages.push_back(message);
}

void TWindowManager::ProcessMessages()
{
    // Messages posted during a dispatch are appended and handled in this same loop, which runs
    // until the queue is empty.
    while (!mMessages.empty())
    {
        TMessage* message = mMessages.front();
        // Removed before dispatch, so a nested ProcessMessages in a handler cannot deliver it
        // twice.
        mMessages.pop_front();
        DispatchMessage(message);
    }
}

void TWindowManager::DispatchMessage(TMessage* message)
{
    if (!message) return;
    // kQuitNow is consumed here and never reaches a window.
    if (message->GetType() == TMessage::kQuitNow)
    {
        delete message;
        if (TWindowPlatformLink* platform = GetWindowPlatformLink()) platform->PostQuitMessage(0);
        return;
    }
    TWindow* target = message->GetTarget();
    // Untargeted messages, including those whose target was cleared on destruction, go to the
    // focus or else the top modal window. With neither, the message is deleted.
    if (!target) target = mFocus ? mFocus : GetTopModal();
    if (!target)
    {
        delete message;
        return;
    }
    TBusy busy(mBusy);
    TWindow::DeliverMessage(target, message);
}

void TWindowManager::OnScriptMessage(TMessage* message, TLuaFunction* command)
{
    if (mScript)
    {
        mScript->DeliverMessage(message, command);
        return;
    }
    LogLine(FormatPattern("TWindowManager::OnScriptMessage dumps message[%p] command[%p] without processing "
                          "[no script]",
                          static_cast<const void*>(message), static_cast<const void*>(command)));
    delete message;
    delete command;
}

// ---- Destruction ----------------------------------------------------------------------------------------

bool TWindowManager::IsOnDeferredList(const TWindow* window) const
{
    return Contains(mDeferred, window);
}

bool TWindowManager::IsGoing(const TWindow* window) const
{
    // True when any deferred window is this window or one of its parents, so a child of a closing
    // dialog counts as going.
    return std::any_of(mDeferred.begin(), mDeferred.end(),
                       [window](const TWindow* going) { return IsAncestorOrSelf(going, window); });
}

void TWindowManager::SafeDestroyWindow(TWindow* window)
{
    if (!window) return;
    // A second call only logs, so the window stays on the list once and is deleted once.
    if (IsOnDeferredList(window))
        LogLine(FormatPattern("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                              static_cast<const void*>(window), window->GetName()));
    else
        mDeferred.push_back(window);
    // Messages aimed at the window or anything inside it lose their target, so DispatchMessage
    // sends them to the focus or the top modal window instead.
    for (TMessage* message : mMessages)
        if (message->GetTarget() && IsAncestorOrSelf(window, message->GetTarget()))
            message->SetTarget(nullptr);
    ForgetTracker(window);
}

void TWindowManager::ForgetTracker(TWindow* window)
{
    // Walks from the top modal window down through the layers below it. Layers that are not
    // TModalWindow are passed over without ending the walk.
    for (TWindow* level = GetTopModal(); level; level = level->GetParent())
        if (TModalWindow* modal = AsModal(level)) modal->RemoveMouseTracker(window);
}

void TWindowManager::ProcessDeferredDestroys()
{
    // Nothing is deleted while any TBusy guard is alive further up the call stack; the list waits
    // for the next safe point.
    if (mDeferred.empty() || mBusy > 0) return;
    while (!mDeferred.empty())
    {
        // A destructor may take later entries off the list (a window inside a deleted tree).
        TWindow* window = mDeferred.front();
        mDeferred.erase(mDeferred.begin());
        delete window;
    }
    Invalidate();
}

void TWindowManager::OnWindowDestroyed(TWindow* window)
{
    // Clearing the focus through SetFocus(nullptr) notifies no window.
    if (mFocus == window) SetFocus(nullptr);
    ForgetTracker(window);
    // Unlike ForgetTracker, this walk stops at the first layer that is not a TModalWindow.
    for (TWindow* level = GetTopModal(); level; level = level->GetParent())
    {
        TModalWindow* modal = AsModal(level);
        if (!modal) break;
        if (modal->GetFocusWindow() == window) modal->SetFocusWindow(nullptr);
    }
    // Nothing keeps a pointer to a deleted window, however it went.
    Erase(mDeferred, window);
    Erase(mModalStack, window);
    Erase(mTopLevel, window);
    for (TMessage* message : mMessages)
        if (message->GetTarget() == window) message->SetTarget(nullptr);
    if (mScript) mScript->ForgetWindow(window);
    if (mScreen == window)
    {
        mScreen = nullptr;
        if (GetRootWindowLink() == this) SetRootWindowLink(nullptr);
    }
}

void TWindowManager::DestroyAllWindows()
{
    // mBusy is forced to 0 so the safe points below really delete even inside a guard. It is
    // restored afterwards so the guards' destructors still balance.
    const int busy = mBusy;
    mBusy = 0;
    // PopModal only defers; the ProcessDeferredDestroys that follows deletes the popped windows.
    while (GetTopModal())
        PopModal();
    ProcessDeferredDestroys();
    // Top-level windows are deleted directly, front first. A second safe point then handles
    // anything deferred during those deletes.
    while (!mTopLevel.empty())
    {
        TWindow* window = mTopLevel.front();
        mTopLevel.erase(mTopLevel.begin());
        delete window;
    }
    ProcessDeferredDestroys();
    mBusy = busy;
    // Queued messages are deleted, not dispatched.
    for (TMessage* message : mMessages)
        delete message;
    mMessages.clear();
    mFocus = nullptr;
    mScreen = nullptr;
    if (GetRootWindowLink() == this) SetRootWindowLink(nullptr);
}

// ---- Input ----------------------------------------------------------------------------------------------

bool TWindowManager::HandleEvent(const TEvent& event)
{
    // Every event first pumps the loader, drains the messages, resumes the script with 0 on close
    // and reaches a safe point. With an empty stack the event then goes unhandled.
    if (TLoader* loader = TLoader::Get()) loader->Pump();
    ProcessMessages();
    if (event.type == kEventClose && mScript) mScript->Resume(0);
    ProcessDeferredDestroys();
    if (mModalStack.empty()) return false;

    bool handled = false;
    switch (event.type)
    {
    case kMouseDown:
    case kMouseButton:
    case kMouseUp:
    case kMouseMove:
    case kMouseHover:
        handled = DispatchMouse(event);
        break;
    case kMouseLeave:
        SendLeaveToTrackers();
        ProcessMessages();
        break;
    case kKeyDown:
    case kKeyUp:
    case kChar:
    {
        // The hot-key flag swallows the character of the key press that fired it, and only that one.
        if (event.type == kKeyDown) TWindow::SetHotKeyFlag(false);
        // A top modal whose input is taken (while the screens fade to a swap) gets no keys, as it gets
        // no pointer: a key must not act on the screens that are going.
        if (TWindow* top = GetTopModal(); top && !top->HasFlags(kWindowActive))
        {
            ProcessMessages();
            break;
        }
        {
            TBusy busy(mBusy);
            if (mFocus)
            {
                handled = TWindow::DispatchEvent(mFocus, event, false);
                // An unhandled key press becomes a kPressAnyKey message: "raw:" followed by the
                // low byte of the key code as a character.
                if (!handled && event.type == kKeyDown)
                    PostMessage(new TMessage(TMessage::kPressAnyKey,
                                             str("raw:").PlusChar(uint32_t(uint8_t(event.code))), nullptr));
            }
            else
            {
                // Without a focus the top modal window gets the key; it is non-null because an
                // empty stack returned earlier.
                handled = TWindow::DispatchEvent(GetTopModal(), event, false);
            }
        }
        ProcessMessages();
        break;
    }
    // kActivate is neither dispatched nor followed by message draining.
    case kActivate:
        break;
    default:
    {
        // Other events drain messages before the dispatch rather than after it.
        ProcessMessages();
        TBusy busy(mBusy);
        handled = TWindow::DispatchEvent(GetTopModal(), event, false);
        break;
    }
    }
    return handled;
}

bool TWindowManager::DispatchMouse(const TEvent& event)
{
    const TPoint point{event.x, event.y};
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    // In relative mode, trackers never leave for lying outside their rect, and mouse moves reach
    // them with the raw point instead of a client point.
    const bool relative = platform && platform->IsRelativeMouseMode();
    {
        TBusy busy(mBusy);
        if (TModalWindow* top = GetTopModalWindow())
        {
            top->SetTrackersChanged(false);
            const std::vector<TWindow*> trackers = top->GetMouseTrackers();
            for (TWindow* tracker : trackers)
            {
                // Windows that stopped tracking since the copy was made are passed over.
                if (!top->IsTracked(tracker)) continue;
                if (!tracker->GetScreenRect().Contains(point.x, point.y) && !relative)
                {
                    tracker->OnMouseLeave();
                    if (!top->IsTracked(tracker))
                    {
                        // If a tracker's OnMouseLeave changed the top modal window, the old
                        // tracker list is abandoned and dispatch goes on to the top-level windows.
                        if (GetTopModal() != top) break;
                        continue;
                    }
                }
                const TPoint local =
                    relative && event.type == kMouseMove ? point : tracker->ScreenToClient(point);
                // A handler that pushed or popped a modal window counts as having taken the event.
                if (TWindow::DispatchEvent(tracker, AtPoint(event, local), false) || GetTopModal() != top)
                {
                    ProcessMessages();
                    return true;
                }
                top->SetTrackersChanged(false);
            }
        }
        // Relative moves end after the trackers; no hit test is made for them.
        if (relative && event.type == kMouseMove) return false;

        // A copy, so handlers may remove top-level windows. Windows gone from the live list or
        // failing the flag check are skipped.
        const std::vector<TWindow*> topLevel = mTopLevel;
        for (TWindow* window : topLevel)
        {
            if (!Contains(mTopLevel, window) || !window->HasFlags(kWindowActive | kWindowVisible)) continue;
            TWindow* target = window->FindWindowAt(window->ScreenToClient(point), -1);
            if (target &&
                TWindow::DispatchEvent(target, AtPoint(event, target->ScreenToClient(point)), false))
            {
                ProcessMessages();
                return true;
            }
        }
    }

    // The top modal window is hit-tested last, after the trackers and the top-level windows.
    bool handled = false;
    if (TWindow* top = GetTopModal())
    {
        TBusy busy(mBusy);
        TWindow* target = top->FindWindowAt(top->ScreenToClient(point), -1);
        if (target)
            handled = TWindow::DispatchEvent(target, AtPoint(event, target->ScreenToClient(point)), false);
        // An unhandled mouse-up posts "mouse:up" as kPressAnyKey, as an unhandled key press posts
        // its key.
        if (!handled && event.type == kMouseUp)
            PostMessage(new TMessage(TMessage::kPressAnyKey, "mouse:up", nullptr));
    }
    ProcessMessages();
    return handled;
}

void TWindowManager::SendLeaveToTrackers()
{
    // Sends OnMouseLeave to each still-tracked window over a copy of the list, and stops if a
    // handler changed the top modal window.
    TModalWindow* top = GetTopModalWindow();
    if (!top) return;
    TBusy busy(mBusy);
    top->SetTrackersChanged(false);
    const std::vector<TWindow*> trackers = top->GetMouseTrackers();
    for (TWindow* tracker : trackers)
    {
        if (!top->IsTracked(tracker)) continue;
        tracker->OnMouseLeave();
        if (GetTopModal() != top) break;
    }
}

// ---- Frame ----------------------------------------------------------------------------------------------

bool TWindowManager::Update(float)
{
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    // Without a platform nothing runs, not even the safe point.
    if (!platform) return false;
    {
        TBusy busy(mBusy);
        // The main task list runs with 0 here and with 1 in Draw; it holds the window script when
        // SetWindowScript found a platform.
        platform->GetMainTaskList().Run(0);
    }
    ProcessMessages();
    // The top is read after the messages, since a message may have pushed or popped a modal
    // window.
    if (TModalWindow* top = GetTopModalWindow())
    {
        TBusy busy(mBusy);
        top->RunTasks(0);
    }
    ProcessDeferredDestroys();
    return true;
}

bool TWindowManager::Draw()
{
    mDrawAborted = false;
    // The draw time is recorded even when nothing is drawn.
    mLastDrawTime = GetEngineTimer();
    if (!GetTopModal()) return false;
    TBusy busy(mBusy);
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    if (platform && platform->IsDeviceReady())
    {
        platform->GetMainTaskList().Run(1);
        if (TModalWindow* top = GetTopModalWindow()) top->RunTasks(1);
    }
    // Tasks run just above may pop modal windows and set mDrawAborted; it is cleared so this frame
    // still draws what is left.
    mDrawAborted = false;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer || !renderer->BeginDraw()) return false;
    renderer->ClearDepth(1.0f);
    // Cleared only after BeginDraw succeeds; an Invalidate during drawing marks the next frame.
    mDirty = false;
    DrawModals(0);
    // A copy, with a check against the live list, so drawing tolerates removals.
    const std::vector<TWindow*> topLevel = mTopLevel;
    for (TWindow* window : topLevel)
        if (Contains(mTopLevel, window)) window->DrawTree(0);
    return renderer->EndDraw(true);
}

void TWindowManager::DrawModals(int pass)
{
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    if (mDrawAborted || !platform || mModalStack.empty() || !platform->IsDeviceReady()) return;
    // Pass 2 or top-modal-only mode draws just the top tree; the stack was checked to be non-empty
    // above.
    if (pass == 2 || mTopModalOnly)
    {
        GetTopModal()->DrawTree(pass);
        return;
    }
    // Modal windows below the topmost opaque one that covers the whole screen are hidden by it.
    const TRect screen = (mScreen ? static_cast<TWindow*>(mScreen) : mModalStack.front())->GetScreenRect();
    size_t start = 0;
    // Searches from the top down. For the stack screen, full-screen opaque menu, small dialog,
    // start is 1, so only the menu and the dialog are drawn; with no such layer, start stays 0.
    for (size_t i = mModalStack.size(); i-- > 0;)
    {
        const TWindow* modal = mModalStack[i];
        const TRect rect = modal->GetScreenRect();
        if (modal->HasFlags(kWindowOpaque) && rect.left <= screen.left && rect.top <= screen.top &&
            rect.right >= screen.right && rect.bottom >= screen.bottom)
        {
            start = i;
            break;
        }
    }
    // A copy, so a pop during drawing leaves this loop's list intact; mDrawAborted then ends the
    // loop.
    const std::vector<TWindow*> layers(mModalStack.begin() + ptrdiff_t(start), mModalStack.end());
    TWindow* top = layers.back();
    for (TWindow* modal : layers)
    {
        if (!platform->IsDeviceReady()) break;
        // Pass 1 draws every layer except the top one.
        if (pass == 1 && modal == top) continue;
        modal->DrawTree(pass);
        if (mDrawAborted) break;
    }
}

TRect TWindowManager::GetRootRect()
{
    // An empty rect when there is no screen.
    return mScreen ? mScreen->GetScreenRect() : TRect();
}

} // namespace KV50
