/*
 * Implements modal windows, the roots of the window manager's stack, and the screen beneath them.
 * Enter and Escape press the default and cancel buttons that FindDefault finds in the tree, and
 * key-downs click buttons bound in the normalized hot-key map. Each modal window also keeps the
 * focus window it forwards keyboard focus to, its mouse trackers, and the covering windows whose
 * presence alone sets its opaque flag.
 */
#include "ui/modal_window.h"

#include "core/clock.h"
#include "core/event.h"
#include "core/log.h"
#include "core/str_format.h"
#include "render/renderer.h"
#include "ui/button.h"
#include "ui/lua/message.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <algorithm>

namespace KV50
{

namespace
{

constexpr uint32_t kEnter = 13;
constexpr uint32_t kEscape = 27;

// Finds the visible default and cancel buttons of a tree. A false ends only the walk of one child
// list, so a later qualifying button elsewhere in the tree still replaces the remembered one.
class FindDefault : public TWindowSpider
{
public:
    bool Visit(TWindow* window) override
    {
        if (TButton* button = TButton::Cast(window))
        {
            // A later visible button overwrites an earlier one, so the last qualifying button in
            // walk order is kept.
            if (button->HasFlags(kWindowDefault) && button->IsVisible()) defaultButton = button;
            if (button->HasFlags(kWindowCancel) && button->IsVisible()) cancelButton = button;
            if (defaultButton && cancelButton) return false;
        }
        window->Walk(*this, false);
        return true;
    }

    TButton* defaultButton = nullptr;
    TButton* cancelButton = nullptr;
};

// ASCII letters only, as key names are.
uint32_t UpperAscii(uint32_t c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

} // namespace

// ---- Modal window ---------------------------------------------------------------------------------------

TModalWindow::TModalWindow() : mTasks(std::make_unique<TTaskList>()), mClock(TClock::Create())
{
    SetProtectedFlags(kWindowModalRoot, true);
}

// The closing notice names this window only by its hex id, since the window itself is being
// destroyed.
TModalWindow::~TModalWindow()
{
    if (TWindowManager* manager = TWindowManager::GetInstance())
        manager->PostMessage(new TMessage(TMessage::kModalClosed, FormatHexId(), nullptr));
    mTasks.reset();
    mTrackers.clear();
    mHotKeys.clear();
    mClock.reset();
    mCovering.clear();
}

TClassToken TModalWindow::ClassId()
{
    return reinterpret_cast<TClassToken>(&TModalWindow::ClassId);
}

TWindow* TModalWindow::Create()
{
    return new TModalWindow();
}

const char* TModalWindow::GetClassName() const
{
    return "TModalWindow";
}

bool TModalWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

bool TModalWindow::OnAttach()
{
    mClock->Start();
    return true;
}

void TModalWindow::PostChildrenInit(const TWindowStyle& style)
{
    // Fitting comes before the base step, so the base runs with the fitted size.
    FitToChildren();
    TWindow::PostChildrenInit(style);
}

bool TModalWindow::OnMessage(TMessage* message)
{
    if (!message) return false;
    const str& name = message->GetName();
    if (message->GetType() == TMessage::kCloseWindow)
    {
        // A close message without a name is left unhandled; a named one is taken even when no
        // manager exists.
        if (name.IsEmpty()) return false;
        if (TWindowManager* manager = TWindowManager::GetInstance()) manager->DoPopModal(name);
        return true;
    }
    // The first five characters decide; a name of just "http=" is swallowed without opening
    // anything, while "http=x" opens "x".
    if (name.Mid(0, 5) == str("http="))
    {
        const str link = name.Mid(5);
        if (!link.IsEmpty())
            if (TWindowPlatformLink* platform = GetWindowPlatformLink()) platform->OpenUrl(link);
        return true;
    }
    return false;
}

bool TModalWindow::OnMouseDown(TPoint)
{
    TWindowManager* manager = TWindowManager::GetInstance();
    // Handled only when the click actually moves the focus; with no focus window, no manager, or
    // the focus already there, it answers false.
    if (!mFocusWindow || !manager || manager->GetFocus() == mFocusWindow) return false;
    manager->SetFocus(mFocusWindow);
    return true;
}

bool TModalWindow::OnChar(const str& character)
{
    const uint32_t code = character.CharAt(0);
    if (code != kEnter && code != kEscape) return false;
    TWindowManager* manager = TWindowManager::GetInstance();
    // The focus is read before any press, so an unpressed default action goes to the window that
    // had the focus when the key came.
    TWindow* focus = manager ? manager->GetFocus() : nullptr;
    auto* message = new TMessage(TMessage::kDefaultAction, str(), nullptr);
    FindDefault find;
    Walk(find, false);
    TButton* button = code == kEnter ? find.defaultButton : find.cancelButton;
    if (button && button->Press())
    {
        // The button's action closed the dialog.
        delete message;
        return true;
    }
    // Enter and Escape are always consumed, even when no button takes them; the message then goes
    // to the focus window, or to this window without one.
    DeliverMessage(focus ? focus : this, message);
    return true;
}

bool TModalWindow::OnKeyDown(int8_t key, int modifiers)
{
    str name;
    if (modifiers & kModShift) name += "shift-";
    if (modifiers & kModControl) name += "ctrl-";
    if (modifiers & kModAlt) name += "alt-";
    const str keyName = GetKeyName(key);
    name += keyName;
    str button = GetHotKey(NormalizeHotKey(name));
    // Falls back to the "@" binding of the bare key, which applies whatever modifiers are held.
    if (button.IsEmpty()) button = GetHotKey(str("@") + keyName);
    if (button.IsEmpty()) return false;
    PressHotKeyButton(button);
    SetHotKeyFlag(true);
    return true;
}

void TModalWindow::OnSetFocus(TWindow*)
{
    if (!mFocusWindow) return;
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(mFocusWindow);
}

void TModalWindow::SetHotKey(const str& key, const str& button)
{
    // Keys are stored normalized, so "Control-s" and "ctrl-S" name one binding; an empty button
    // removes it.
    const str normal = NormalizeHotKey(key);
    if (button.IsEmpty())
        mHotKeys.erase(normal);
    else
        mHotKeys[normal] = button;
}

str TModalWindow::GetHotKey(const str& key) const
{
    auto it = mHotKeys.find(key);
    return it == mHotKeys.end() ? str() : it->second;
}

str TModalWindow::NormalizeHotKey(const str& key)
{
    str name = key;
    name.ToLower();
    str prefix;
    if (name.Length() > 1 && name.CharAt(0) == '@')
    {
        prefix = "@";
    }
    else
    {
        // The prefix is rebuilt in a fixed order from whichever modifiers occur, then the key is
        // taken as the text after that many characters, so modifiers must lead: "alt-shift-f1"
        // gives prefix "shift-alt-" and key "f1", hence "shift-alt-f1".
        name.Replace("control-", "ctrl-");
        if (name.Find("shift-") >= 0) prefix += "shift-";
        if (name.Find("ctrl-") >= 0) prefix += "ctrl-";
        if (name.Find("alt-") >= 0) prefix += "alt-";
    }
    if (name.Length() == prefix.Length() + 1)
        return prefix.PlusChar(UpperAscii(name.CharAt(name.Length() - 1)));
    return prefix + name.Mid(prefix.Length());
}

void TModalWindow::PressHotKeyButton(const str& name)
{
    // A missing child and a child that is not a button are both logged and ignored.
    if (TButton* button = TButton::Cast(FindChild(name, -1)))
        button->Click();
    else
        LogLine(FormatPattern("ERROR: Hot key button not found. Button:'%s'", name));
}

void TModalWindow::AddTask(TTask* task)
{
    mTasks->Add(task);
}

void TModalWindow::RunTasks(int mode)
{
    mTasks->Run(mode);
}

void TModalWindow::SetFocusWindow(TWindow* window)
{
    mFocusWindow = window;
    TWindowManager* manager = TWindowManager::GetInstance();
    // Otherwise the window waits until this modal window gets the focus, when OnSetFocus passes it
    // on.
    if (window && manager && manager->GetFocus() == this) manager->SetFocus(window);
}

void TModalWindow::AddMouseTracker(TWindow* window)
{
    if (window && !IsTracked(window)) mTrackers.push_back(window);
}

void TModalWindow::RemoveMouseTracker(TWindow* window)
{
    auto it = std::find(mTrackers.begin(), mTrackers.end(), window);
    if (it == mTrackers.end()) return;
    mTrackers.erase(it);
    mTrackersChanged = true;
}

bool TModalWindow::IsTracked(TWindow* window) const
{
    return std::find(mTrackers.begin(), mTrackers.end(), window) != mTrackers.end();
}

void TModalWindow::SetCovering(TWindow* window, bool covering)
{
    if (covering)
        mCovering.insert(window);
    else
        mCovering.erase(window);
    // The set holds each window once, so with two covering windows, one uncovering keeps it
    // opaque; the flags are written only when opacity changes.
    const bool opaque = !mCovering.empty();
    if (opaque != HasFlags(kWindowOpaque))
        SetFlags(opaque ? GetFlags() | kWindowOpaque : GetFlags() & ~uint32_t(kWindowOpaque));
}

// ---- Screen ---------------------------------------------------------------------------------------------

TScreen::TScreen()
{
    SetProtectedFlags(kWindowOpaque | kWindowMarked, true);
    SetName("_screen_");
}

TClassToken TScreen::ClassId()
{
    return reinterpret_cast<TClassToken>(&TScreen::ClassId);
}

TWindow* TScreen::Create()
{
    return new TScreen();
}

const char* TScreen::GetClassName() const
{
    return "TScreen";
}

bool TScreen::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TModalWindow::IsKindOf(token);
}

void TScreen::Draw()
{
    if (mNoFill) return;
    TWindowManager* manager = TWindowManager::GetInstance();
    // No-fill wins over always-fill; without always-fill the screen fills only while it is the top
    // modal window.
    if (!mAlwaysFill && !(manager && manager->GetTopModal() == this)) return;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    // The viewport is the screen's own rectangle; the fill takes viewport coordinates.
    const TRect viewport = renderer->GetViewport();
    renderer->FillRect(TRect(0, 0, int32_t(viewport.Width()), int32_t(viewport.Height())), mFillColour);
}

} // namespace KV50
