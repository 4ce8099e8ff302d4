/*
 * Implements the window tree declared in ui/window.h: construction, style-driven layout, child
 * lists, geometry, flags, timers, input, messages and drawing. Each new window takes the next
 * value of a file-wide counter as its serial, and its low 8 bits also sit in the top byte of the
 * flag word. Placement decodes a style's encoded positions and sizes one axis at a time, first in
 * Init and again in PostChildrenInit once "fit" has sized the window. Unhandled input moves from a
 * window to the siblings beneath it and then to its parent, and messages climb the same way. Both
 * stop at the nearest modal root, which is also where a window registers as a mouse tracker or as
 * covering.
 */
#include "ui/window.h"

#include "core/clock.h"
#include "core/event.h"
#include "core/log.h"
#include "core/str_format.h"
#include "render/renderer.h"
#include "ui/lua/message.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

#include <algorithm>
#include <vector>

namespace KV50
{

namespace
{

// The window counter: never reset, so serial numbers stay unique for the program's life.
int32_t gWindowCounter = 0;
// Set through SetHotKeyFlag. The kChar case of DispatchEvent clears it and swallows that one
// character event instead of calling OnChar.
bool gHotKeyFlag = false;

// Encoded positions and sizes of styles: below kCentredFrom absolute, up to kFarAfter centred on
// kCentre, above it from the far edge (kMax).
constexpr int64_t kCentredFrom = 40000;
constexpr int64_t kCentre = 80000;
constexpr int64_t kFarAfter = 119999;
constexpr int64_t kMax = 160000;

// Does nothing when there is no window manager instance, so windows can be built and destroyed
// without one.
void InvalidateScreen()
{
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

// Only these events have their x and y moved into another window's coordinates when DispatchEvent
// passes them on. Key and character events keep theirs unchanged.
bool IsMouseEvent(int type)
{
    return type == kMouseDown || type == kMouseButton || type == kMouseUp || type == kMouseMove ||
           type == kMouseHover;
}

// Every edge comparison is inclusive, so two equal rectangles enclose each other.
bool Encloses(const TRect& outer, const TRect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// A position inside a parent dimension for a window size; divisions truncate toward zero.
int64_t DecodePosition(int64_t position, int64_t size, int64_t parentSize)
{
    // Example with parentSize 800 and size 100: position 159990 gives 800 - 10 = 790, position
    // 80010 gives 700 / 2 + 10 = 360, and position 30 stays 30.
    if (position > kFarAfter) return parentSize - (kMax - position);
    if (position >= kCentredFrom) return (parentSize - size) / 2 + (position - kCentre);
    return position;
}

// Resolves one axis of a style's position and size against the parent dimension.
void ResolveAxis(int64_t& position, int64_t& size, int64_t parentSize, bool hasParent, bool centre, bool far)
{
    // The align shift applies only to absolute and far-edge positions, since centred codes are
    // already centred by DecodePosition. Centre with x 400 and size 100 gives 350; far gives 300.
    // With size 0 the axis stops here, even when there is a parent.
    if (position < kCentredFrom || position > kFarAfter)
    {
        if (centre || far)
        {
            position -= centre ? size / 2 : size;
            if (size == 0) return;
        }
    }
    // Without a parent there is no dimension to decode against, so the values stay as given,
    // shifted only by the alignment.
    if (!hasParent) return;
    // A size above kFarAfter leaves a margin of kMax - size at the parent's far edge. Example:
    // parentSize 800, position 20 and size 159990 give size 800 - 20 - 10 = 770, so the window
    // spans 20 to 790.
    if (size > kFarAfter)
    {
        if (position < kCentredFrom)
        {
            size = parentSize - position - (kMax - size);
        }
        else if (position > kFarAfter)
        {
            // Both edges count from the far side. Example: parent 800, position 159900 and size
            // 159990 give nearEdge 700, farEdge 790 and size 90.
            const int64_t nearEdge = parentSize - (kMax - position);
            const int64_t farEdge = parentSize - (kMax - size);
            position = nearEdge;
            size = farEdge - nearEdge;
        }
        else
        {
            // Example with parent 800 and size 159900, so margins is -100: position 80000 gives
            // offset 0, position 0 + 50 = 50 and size 700. Position 80010 gives position 20 + 50 =
            // 70 and size -100 - 20 + 800 = 680. margins / 2 truncates toward zero.
            const int64_t offset = position - kCentre;
            const int64_t margins = size - kMax;
            if (offset >= 0)
            {
                position = 2 * offset - margins / 2;
                size = margins - 2 * offset + parentSize;
            }
            else
            {
                position = -margins / 2;
                size = margins + 2 * offset + parentSize;
            }
        }
    }
    else if (size >= 0)
    {
        position = DecodePosition(position, size, parentSize);
    }
    else
    {
        // A negative size makes the window end at the decoded position rather than start there.
        // Example: size -100 and position 300 give size 100 and position 200.
        size = -size;
        position = DecodePosition(position, size, parentSize) - size;
    }
}

// Registrations of a subtree with a modal window end when the subtree leaves the modal's tree.
void ForgetSubtree(TModalWindow& modal, TWindow* window)
{
    // Every descendant is cleared too, because each one may have registered itself as a tracker or
    // as covering on its own.
    modal.RemoveMouseTracker(window);
    modal.SetCovering(window, false);
    for (TWindow* child : window->GetChildren())
        ForgetSubtree(modal, child);
}

} // namespace

// A null function gives null without being called.
void* CallWindowCreator(TWindowCreatorFunction function)
{
    if (!function) return nullptr;
    void* result = function();
    // A ClassId function returns its own address, as TWindow::ClassId below does. Such a
    // registration is a class token rather than a creator, so it makes nothing.
    return result == reinterpret_cast<void*>(function) ? nullptr : result;
}

// ---- Timer task -------------------------------------------------------------------------------------

TWindowAnim::TWindowAnim(TWindow* window, std::shared_ptr<TClock> clock)
    : TAnimTask(std::move(clock)), mWindow(window)
{
}

// Clears the window's pointer only while that window still refers to this task. After the window's
// destructor has set mWindow to null, nothing is touched.
TWindowAnim::~TWindowAnim()
{
    if (mWindow && mWindow->mAnim == this) mWindow->mAnim = nullptr;
}

// Once the window is gone, mWindow is null and the window's OnTimer is no longer called.
bool TWindowAnim::Step()
{
    return mWindow ? mWindow->OnTimer() : false;
}

// ---- Life ---------------------------------------------------------------------------------------------

TWindow::TWindow()
    : mFlags(kWindowActive | kWindowVisible | (uint32_t(gWindowCounter) << 24)), mSerial(gWindowCounter)
{
    // The serial is stored before the increment, so the first window gets 0. Only the counter's
    // low 8 bits reach the flag word, so serials 5 and 261 share the same top byte.
    ++gWindowCounter;
}

// The timer is detached first, so a task still on a modal's list stops calling into this window.
// The task is deleted here only when it was made outside any modal window.
TWindow::~TWindow()
{
    if (mAnim)
    {
        mAnim->mWindow = nullptr;
        if (mAnimOwned) delete mAnim;
        mAnim = nullptr;
    }
    InvalidateScreen();
    // A window destroyed while still attached leaves its parent first, so that no list keeps it.
    if (mParent) mParent->RemoveChild(this);
    // Each child's parent pointer is cleared before it is deleted, so its destructor does not call
    // RemoveChild on this list.
    while (!mChildren.empty())
    {
        TWindow* child = mChildren.front();
        mChildren.pop_front();
        child->mParent = nullptr;
        delete child;
    }
    // The manager hears of the window last, after its children are gone.
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->OnWindowDestroyed(this);
}

// Each class's ClassId function has its own address, so tokens are distinct per class and need no
// registry.
TClassToken TWindow::ClassId()
{
    return reinterpret_cast<TClassToken>(&TWindow::ClassId);
}

TWindow* TWindow::Create()
{
    return new TWindow();
}

const char* TWindow::GetClassName() const
{
    return "TWindow";
}

// The base matches only TWindow's token. Subclasses add their own tokens and defer to their base
// class for the rest.
bool TWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId();
}

// ---- Operations with nothing to do in the base ----------------------------------------------------------

bool TWindow::OnAttach()
{
    // Accepts by default. Only an override that answers false makes AddChild drop the child.
    return true;
}

void TWindow::Draw() {}

void TWindow::PostDraw() {}

void TWindow::OnModalPopped() {}

void TWindow::SetScroll(float, float) {}

bool TWindow::OnMessage(TMessage*)
{
    return false;
}

bool TWindow::OnTimer()
{
    return false;
}

bool TWindow::OnMouseDown(TPoint)
{
    return false;
}

bool TWindow::OnMouseButton(TPoint, int)
{
    return false;
}

bool TWindow::OnMouseUp(TPoint)
{
    return false;
}

bool TWindow::OnMouseMove(TPoint)
{
    return false;
}

bool TWindow::OnMouseLeave()
{
    return false;
}

bool TWindow::OnReservedEvent()
{
    return false;
}

bool TWindow::OnChar(const str&)
{
    return false;
}

bool TWindow::OnKeyDown(int8_t, int)
{
    return false;
}

bool TWindow::OnKeyUp(int8_t)
{
    return false;
}

bool TWindow::OnMouseHover(TPoint)
{
    return false;
}

void TWindow::OnSetFocus(TWindow*) {}

void TWindow::OnLoseFocus(TWindow*) {}

void TWindow::OnFlagsChanged() {}

// ---- Initialisation and layout --------------------------------------------------------------------------

void TWindow::Init(const TWindowStyle& style)
{
    // Clears the pending bit first, so FindWindowAt no longer logs for this window. A missing
    // "name" gives an empty name.
    SetFlags(mFlags & ~uint32_t(kWindowInitPending));
    SetName(style.GetString("name", str()));
    PlaceFromStyle(style, false);
}

void TWindow::PostChildrenInit(const TWindowStyle& style)
{
    // Logs when the post-init bit is already clear, for example on a second call or for a window
    // that was never marked pending.
    if (!(mFlags & kWindowPostInitPending))
        LogLine(FormatPattern("TWindow[%p:%s:%s]::PostChildrenInit()", static_cast<const void*>(this),
                              GetClassName(), mName));
    SetFlags(mFlags & ~uint32_t(kWindowPostInitPending));
    // "fit" must run before the second pass, so that centred or far placements skipped for lack of
    // a size can use the fitted size.
    if (style.GetBool("fit", false)) FitToChildren();
    PlaceFromStyle(style, true);
}

void TWindow::PlaceFromStyle(const TWindowStyle& style, bool secondPass)
{
    // Horizontal first, then vertical. The two axes read the same "align" value but otherwise do
    // not depend on each other.
    PlaceAxis(style, secondPass, false);
    PlaceAxis(style, secondPass, true);
}

int32_t TWindow::DecodeCoordinate(int64_t position, int64_t size, int64_t parentSize)
{
    return SaturateCoordinate(DecodePosition(position, size, parentSize));
}

void TWindow::PlaceAxis(const TWindowStyle& style, bool secondPass, bool vertical)
{
    const int32_t currentSize = vertical ? GetHeight() : GetWidth();
    int64_t position = style.GetInt(vertical ? "y" : "x", 0);
    // An absent "w" or "h" keeps the current size.
    int64_t size = style.GetInt(vertical ? "h" : "w", currentSize);
    int align = style.GetInt("align", -1);
    // An absent "align" means no alignment. Bits 1 and 2 centre or far-align horizontally, and
    // bits 4 and 8 do the same vertically.
    if (align == -1) align = 0;
    const bool centre = (align & (vertical ? 4 : 1)) != 0;
    const bool far = (align & (vertical ? 8 : 2)) != 0;
    // A negated far-edge size has no meaning: the axis stays as it is.
    if (size < -kFarAfter) return;
    const int64_t parentSize = mParent ? (vertical ? mParent->GetHeight() : mParent->GetWidth()) : 0;
    // Relative codes and alignments need the parent's size. While the parent is 0 in this
    // dimension, the axis is left for a later pass.
    if (mParent && (size < 0 || size > kFarAfter || position >= kCentredFrom || centre || far) &&
        parentSize == 0)
        return;
    // Without a size yet, "fit" or the children give one before the second pass.
    if (!secondPass && size == 0 && (centre || far || position >= kCentredFrom)) return;
    // Resolves position and size together, because relative sizes also move the position.
    ResolveAxis(position, size, parentSize, mParent != nullptr, centre, far);

    if (vertical)
    {
        // Only a zero coordinate or size is filled in, so a value set earlier, such as a size from
        // "fit", survives the second pass. A position that resolved to 0 is computed again next
        // time.
        SetPosition(mRect.left, mRect.top != 0 ? mRect.top : SaturateCoordinate(position));
        SetSize(GetWidth(), currentSize != 0 ? currentSize : SaturateCoordinate(size));
    }
    else
    {
        SetPosition(mRect.left != 0 ? mRect.left : SaturateCoordinate(position), mRect.top);
        SetSize(currentSize != 0 ? currentSize : SaturateCoordinate(size), GetHeight());
    }
}

// ---- Tree ---------------------------------------------------------------------------------------------

str TWindow::FormatHexId() const
{
    // Formats the full serial number, not the byte kept in the flags.
    return KV50::FormatHexId(uint32_t(mSerial));
}

// Leaves both child lists alone; AddChild and RemoveChild are what keep mParent and mChildren in
// step.
TWindow* TWindow::SetParent(TWindow* parent)
{
    TWindow* previous = mParent;
    mParent = parent;
    return previous;
}

TModalWindow* TWindow::GetModalParent() const
{
    // Starts at the parent and stops at the first modal root. If that root is not a TModalWindow,
    // the answer is null and the search does not go higher.
    for (TWindow* window = mParent; window; window = window->mParent)
    {
        if (window->mFlags & kWindowModalRoot)
            return window->IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(window) : nullptr;
    }
    return nullptr;
}

// This window is checked first, so a name shared with a descendant finds this window. Depth 1
// checks this window and its direct children, front child first; a negative depth is never
// decremented.
TWindow* TWindow::FindChild(const str& name, int depth)
{
    if (mName == name) return this;
    if (depth == 0) return nullptr;
    for (TWindow* child : mChildren)
        if (TWindow* found = child->FindChild(name, depth < 0 ? depth : depth - 1)) return found;
    return nullptr;
}

TWindow* TWindow::ChildAt(TPoint point)
{
    return ChildAt(point, mChildren.begin());
}

// The start iterator lets DispatchEvent test only the siblings behind a given window.
TWindow* TWindow::ChildAt(TPoint point, std::list<TWindow*>::const_iterator start)
{
    for (auto it = start; it != mChildren.end(); ++it)
    {
        TWindow* child = *it;
        if (child->mRect.Contains(point.x, point.y) && child->IsVisible()) return child;
    }
    return this;
}

TWindow* TWindow::FindWindowAt(TPoint point, int depth)
{
    // Each message is logged once per window, because the bit is cleared right after. The direct
    // write skips SetFlags, so OnFlagsChanged is not called.
    if (mFlags & kWindowInitPending)
    {
        LogLine(FormatPattern("ERROR: %s[%s][%p] being used before TWindow::Init() was called in the base "
                              "class. Are you forgetting to call the base class?",
                              GetClassName(), mName, static_cast<const void*>(this)));
        mFlags &= ~uint32_t(kWindowInitPending);
    }
    if (mFlags & kWindowPostInitPending)
    {
        LogLine(FormatPattern("ERROR: %s[%s][%p] being used before TWindow::PostChildrenInit() was called in "
                              "the base class. Are you forgetting to call the base class?",
                              GetClassName(), mName, static_cast<const void*>(this)));
        mFlags &= ~uint32_t(kWindowPostInitPending);
    }
    if (depth == 0) return nullptr;
    TWindow* child = ChildAt(point);
    // Depth 1 ends at the direct child.
    if (child == this || depth == 1) return child;
    // The point is moved into the child's client coordinates at each level, and depth counts down
    // unless it is unlimited.
    return child->FindWindowAt(child->ParentToChild(point), depth < 0 ? depth : depth - 1);
}

bool TWindow::AddChild(TWindow* child, bool attach)
{
    // Null and self are refused before anything changes.
    if (!child || child == this) return false;
    // A window has one parent: a child moved here leaves its previous parent.
    if (child->mParent && child->mParent != this) child->mParent->RemoveChild(child);
    // A child already in this list is not added again and keeps its place.
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end())
    {
        mChildren.push_front(child);
        child->mParent = this;
    }
    // Re-evaluates the child's covering registration under its new modal window.
    child->SetSize(child->GetWidth(), child->GetHeight());
    if (attach && !child->OnAttach())
    {
        // Calls the base version directly, so a subclass override of RemoveChild does not run for
        // a refused child.
        TWindow::RemoveChild(child);
        if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SafeDestroyWindow(child);
        return false;
    }
    return true;
}

void TWindow::RemoveChild(TWindow* child)
{
    // A window that is not in this list is ignored without invalidating the screen.
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end()) return;
    InvalidateScreen();
    // Must run before mParent is cleared, because GetModalParent climbs through this window to
    // reach the modal.
    if (TModalWindow* modal = child->GetModalParent()) ForgetSubtree(*modal, child);
    child->mParent = nullptr;
    mChildren.erase(it);
}

void TWindow::DestroyChildren()
{
    // Walk works on a copy of the list, so ChildrenDelete can remove each child as it visits.
    ChildrenDelete spider(this);
    Walk(spider, false);
}

bool TWindow::Walk(TWindowSpider& spider, bool reverse)
{
    if (mChildren.empty()) return true;
    // Copied so that a visitor may add or remove children without breaking the iteration.
    std::vector<TWindow*> children(mChildren.begin(), mChildren.end());
    if (reverse) std::reverse(children.begin(), children.end());
    for (TWindow* child : children)
    {
        // Deletion waits for a safe point, so a child taken out meanwhile is still there to ask.
        if (child->mParent != this) continue;
        if (!spider.Visit(child)) return false;
    }
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------------------

TRect TWindow::GetScreenRect() const
{
    // Every ancestor's offset is added, modal roots included, up to the topmost window.
    TRect rect = mRect;
    for (const TWindow* window = mParent; window; window = window->mParent)
    {
        rect.left += window->mRect.left;
        rect.top += window->mRect.top;
        rect.right += window->mRect.left;
        rect.bottom += window->mRect.top;
    }
    return rect;
}

TRect TWindow::GetClippedScreenRect() const
{
    TRect rect = GetScreenRect();
    // The screen window is clipped only to its own rectangle. Modal roots and parentless windows
    // are clipped to the screen window, and every other window to its parent's clipped rectangle,
    // recursively.
    if (!IsKindOf(TScreen::ClassId()))
    {
        if ((mFlags & kWindowModalRoot) || !mParent)
        {
            TWindowManager* manager = TWindowManager::GetInstance();
            TScreen* screen = manager ? manager->GetScreen() : nullptr;
            if (screen && screen != this) rect = TRect::Intersect(rect, screen->GetClippedScreenRect());
        }
        else
        {
            rect = TRect::Intersect(rect, mParent->GetClippedScreenRect());
        }
    }
    // Only left and top are clamped to 0; right and bottom keep what the intersection gave.
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    return rect;
}

TPoint TWindow::ClientToScreen(TPoint point) const
{
    const TRect rect = GetScreenRect();
    return {point.x + rect.left, point.y + rect.top};
}

TPoint TWindow::ScreenToClient(TPoint point) const
{
    const TRect rect = GetScreenRect();
    return {point.x - rect.left, point.y - rect.top};
}

void TWindow::SetPosition(int32_t x, int32_t y)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // The rectangle is rebuilt from the old width and height, so moving never resizes.
    mRect = TRect(x, y, x + width, y + height);
    InvalidateScreen();
}

void TWindow::SetSize(int32_t width, int32_t height)
{
    mRect.right = mRect.left + width;
    mRect.bottom = mRect.top + height;
    InvalidateScreen();
    // A new rectangle can start or end covering the modal window.
    UpdateCovering();
}

void TWindow::FitToChildren()
{
    // Starts from the current size, so the window never shrinks. Children's right and bottom are
    // in this window's client coordinates.
    GetLargest largest(GetWidth(), GetHeight());
    Walk(largest, false);
    SetSize(largest.width, largest.height);
}

void TWindow::UpdateCovering()
{
    TModalWindow* modal = GetModalParent();
    if (!modal) return;
    // A window covers only when it is opaque and its clipped screen rectangle contains the modal's
    // whole screen rectangle.
    const bool covers = (mFlags & kWindowOpaque) && Encloses(GetClippedScreenRect(), modal->GetScreenRect());
    modal->SetCovering(this, covers);
}

// ---- Flags ----------------------------------------------------------------------------------------------

void TWindow::SetFlags(uint32_t flags)
{
    const uint32_t old = mFlags;
    const bool wasVisible = IsVisible();
    // The protected and changeable masks split all 32 bits between them. Changes to protected bits
    // are logged, but the changeable part is still applied.
    if (const uint32_t refused = (old ^ flags) & kProtectedFlags)
        LogLine(
            FormatPattern("Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable "
                          "flags: %08x",
                          static_cast<const void*>(this), mName, refused));
    // Takes the changeable bits from flags and keeps every other bit. Example: asking for 0x1
    // never sets kWindowModalRoot.
    mFlags ^= (mFlags ^ flags) & kChangeableFlags;
    if (mFlags != old)
    {
        // Called only when the word really changed. The screen is redrawn only when the visible
        // bit flipped.
        OnFlagsChanged();
        if ((mFlags ^ old) & kWindowVisible) InvalidateScreen();
    }
    // Runs on every call, because the opaque bit or visibility may have changed.
    UpdateCovering();
    // A window that becomes hidden sends mouse-leave notices to tracked windows: its descendants
    // first, then itself. If there is no modal parent, the top modal window is asked instead.
    if (wasVisible && !IsVisible())
    {
        TModalWindow* modal = GetModalParent();
        if (!modal)
            if (TWindowManager* manager = TWindowManager::GetInstance()) modal = manager->GetTopModalWindow();
        if (modal)
        {
            TLeaveSpider leave(modal);
            Walk(leave, false);
            if (modal->IsTracked(this)) OnMouseLeave();
        }
    }
}

void TWindow::SetProtectedFlags(uint32_t bits, bool on)
{
    // The top byte holds the serial, so it is masked out. Example: 0xff000001 affects only bit
    // 0x1. The direct write fires no OnFlagsChanged and no invalidation.
    bits &= ~uint32_t(0xff000000);
    mFlags = on ? mFlags | bits : mFlags & ~bits;
}

bool TWindow::IsVisible() const
{
    // Each window up to and including the modal root needs both bits. A chain that ends without a
    // modal root, such as a detached tree, is never visible.
    for (const TWindow* window = this; window; window = window->mParent)
    {
        if (!window->HasFlags(kWindowActive | kWindowVisible)) return false;
        if (window->mFlags & kWindowModalRoot) return true;
    }
    return false;
}

void TWindow::SetHotKeyFlag(bool on)
{
    gHotKeyFlag = on;
}

bool TWindow::GetHotKeyFlag()
{
    return gHotKeyFlag;
}

// ---- Timer ----------------------------------------------------------------------------------------------

TAnimTask* TWindow::GetWindowTimer()
{
    // A modal window uses its own clock and task list. Outside any modal the clock is null, the
    // task is on no list, and the window owns it and deletes it in its destructor.
    if (mAnim) return mAnim;
    TModalWindow* modal =
        IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(this) : GetModalParent();
    mAnim = new TWindowAnim(this, modal ? modal->GetClock() : nullptr);
    mAnimOwned = modal == nullptr;
    if (modal) modal->AddTask(mAnim);
    return mAnim;
}

void TWindow::StartTimer(int32_t delay, int mode)
{
    // Makes the timer on first use.
    GetWindowTimer()->SetDelay(delay, mode);
}

void TWindow::SetMouseTracking(bool on)
{
    // Does nothing outside a modal window, since trackers are kept by the modal.
    TModalWindow* modal = GetModalParent();
    if (!modal) return;
    if (on)
        modal->AddMouseTracker(this);
    else
        modal->RemoveMouseTracker(this);
}

// ---- Input and messages ---------------------------------------------------------------------------------

bool TWindow::DispatchEvent(TWindow* window, const TEvent& event, bool noFocus)
{
    if (!window) return false;
    const TPoint point{event.x, event.y};
    bool handled = false;
    switch (event.type)
    {
    case kMouseDown:
        handled = window->OnMouseDown(point);
        break;
    case kMouseButton:
        handled = window->OnMouseButton(point, event.code);
        break;
    case kMouseUp:
        handled = window->OnMouseUp(point);
        break;
    case kMouseMove:
        handled = window->OnMouseMove(point);
        break;
    case kMouseHover:
        handled = window->OnMouseHover(point);
        break;
    case kKeyDown:
        // The low byte is read as signed. Example: code 0x1c8 gives 0xc8, which is -56.
        handled = window->OnKeyDown(int8_t(event.code & 0xff), event.modifiers);
        break;
    case kKeyUp:
        handled = window->OnKeyUp(int8_t(event.code & 0xff));
        break;
    case kChar:
        if (gHotKeyFlag)
        {
            gHotKeyFlag = false;
            handled = true;
        }
        else
        {
            handled = window->OnChar(str::FromCodePoint(uint32_t(event.code)));
        }
        break;
    default:
        break;
    }

    // The first focusable, visible window from the target upward takes the focus. The press then
    // counts as handled even if no handler took it, so it does not bubble.
    if (event.type == kMouseDown && !noFocus)
    {
        for (TWindow* focusable = window; focusable; focusable = focusable->mParent)
        {
            if (!(focusable->mFlags & kWindowFocusable) || !focusable->IsVisible()) continue;
            TWindowManager* manager = TWindowManager::GetInstance();
            // A press whose handler closed the window's dialog leaves the focus where the close put it:
            // a window about to go would take the keys with it.
            if (manager && manager->GetFocus() != focusable && !manager->IsGoing(focusable))
                manager->SetFocus(focusable);
            return true;
        }
    }
    if (handled) return true;
    // Unhandled events never leave the modal root's layer.
    if (window->mFlags & kWindowModalRoot) return false;
    TWindow* parent = window->mParent;
    if (!parent) return false;

    // Unhandled: first the windows below it among its siblings, then its parent.
    TEvent copy = event;
    const bool mouse = IsMouseEvent(event.type);
    TPoint inParent = point;
    if (mouse)
    {
        inParent = window->ChildToParent(point);
        copy.x = inParent.x;
        copy.y = inParent.y;
    }
    // Only siblings behind the window, which are drawn beneath it, are searched. A window missing
    // from its parent's list leaves start at end, so the parent is chosen.
    auto start = std::find(parent->mChildren.begin(), parent->mChildren.end(), window);
    if (start != parent->mChildren.end()) ++start;
    TWindow* sibling = parent->ChildAt(inParent, start);
    // The parent gets the point in its own client coordinates. Example: a window at (10, 20) turns
    // point (5, 5) into (15, 25).
    if (sibling == parent) return DispatchEvent(parent, copy, noFocus);
    const TPoint screen = parent->ClientToScreen(inParent);
    // Goes through screen coordinates to reach the deepest window of that sibling at the point, at
    // unlimited depth.
    TWindow* target = sibling->FindWindowAt(sibling->ScreenToClient(screen), -1);
    if (mouse)
    {
        const TPoint inTarget = target->ScreenToClient(screen);
        copy.x = inTarget.x;
        copy.y = inTarget.y;
    }
    return DispatchEvent(target, copy, noFocus);
}

void TWindow::DeliverMessage(TWindow* window, TMessage* message)
{
    // Every path ends by deleting the message or by handing it to the manager's OnScriptMessage.
    if (!message) return;
    for (TWindow* current = window; current; current = current->mParent)
    {
        if (current->OnMessage(message))
        {
            delete message;
            return;
        }
        // Windows below the root pass the message upward. The first modal root ends the walk
        // whatever happens there.
        if (!(current->mFlags & kWindowModalRoot)) continue;
        // The focus window gets a second chance only when the root is a TModalWindow.
        if (current->IsKindOf(TModalWindow::ClassId()))
        {
            TWindow* focus = static_cast<TModalWindow*>(current)->GetFocusWindow();
            if (focus && focus->OnMessage(message))
            {
                delete message;
                return;
            }
        }
        if (TWindowManager* manager = TWindowManager::GetInstance())
            manager->OnScriptMessage(message, nullptr);
        else
            delete message;
        return;
    }
    // A detached tree: nobody to tell.
    delete message;
}

// ---- Drawing --------------------------------------------------------------------------------------------

bool TWindow::DrawTree(int pass)
{
    // Only the window's own visible bit counts here; the active bit and the ancestors' bits are
    // not checked.
    if (!(mFlags & kWindowVisible)) return false;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return false;
    const TRect screen = GetScreenRect();
    const TRect clip = TRect::Intersect(renderer->GetClipRect(), screen);
    // A window that is entirely clipped counts as drawn, but neither it nor its children are
    // drawn.
    if (clip.IsEmpty()) return true;
    // A screen rectangle whose right edge is 0 gets no viewport push, and the matching pop below
    // is skipped too.
    const bool viewport = screen.right != 0;
    // Kept as offsets where the picture allows, so that the windows' images batch together.
    if (viewport) renderer->PushWindowViewport(screen);
    renderer->PushWindowClipRect(clip);
    Draw();
    if (!mChildren.empty())
    {
        // Oldest first, so the front child ends up on top; modal children are layers of their own.
        std::vector<TWindow*> children(mChildren.rbegin(), mChildren.rend());
        for (TWindow* child : children)
            if (child->mParent == this && !(child->mFlags & kWindowModalRoot)) child->DrawTree(pass);
    }
    PostDraw();
    if (viewport) renderer->PopWindowViewport();
    renderer->PopWindowClipRect();
    return true;
}

// ---- Walkers --------------------------------------------------------------------------------------------

bool ChildrenDelete::Visit(TWindow* window)
{
    // Taken out at once, destroyed later, so the walk's copied list still points at a live window.
    mParent->RemoveChild(window);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SafeDestroyWindow(window);
    return true;
}

bool TLeaveSpider::Visit(TWindow* window)
{
    // Notifies the window before its children, recursing through the same spider.
    if (mModal->IsTracked(window)) window->OnMouseLeave();
    window->Walk(*this, false);
    return true;
}

bool GetLargest::Visit(TWindow* window)
{
    const TRect rect = window->GetRect();
    // Uses right and bottom, not the size. Example: a child at (10, 10) with size 50 needs 60.
    width = std::max(width, rect.right);
    height = std::max(height, rect.bottom);
    return true;
}

bool TModalPoppedSpider::Visit(TWindow* window)
{
    // The children are notified before their parent.
    window->Walk(*this, false);
    window->OnModalPopped();
    return true;
}

bool TWindowClearFlags::Visit(TWindow* window)
{
    // Goes through SetFlags, so protected bits survive the mask and hooks such as OnFlagsChanged
    // and the leave notices run.
    window->SetFlags(window->GetFlags() & mMask);
    if (mRecurse) window->Walk(*this, false);
    return true;
}

} // namespace KV50
