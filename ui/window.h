#pragma once

// The window tree. A window is a rectangle inside its parent with flag bits, a name, a serial number
// and an ordered list of children (the front child is the topmost: drawn last, hit first). Trees that
// take part in input and drawing hang below a modal window on the window manager's stack. Windows are
// never deleted directly: the manager deletes them at its safe points, and a window's destructor
// deletes its children. Main thread only.

#include "core/rect.h"
#include "core/str.h"
#include "core/task.h"

#include <cstdint>
#include <list>
#include <memory>

namespace KV50
{

class TClock;
class TMessage;
class TModalWindow;
class TWindow;
class TWindowStyle;
struct TEvent;

// A class token is the address of the class's own ClassId function.
using TClassToken = const void*;

// Makes a new window of one class (the window types of scripts and of the game).
using TWindowCreator = TWindow* (*)();

// Calls a function registered for a window type. A function that answers its own address is a class
// token rather than a creator: the result is null then; otherwise the object it made.
using TWindowCreatorFunction = void* (*)();
void* CallWindowCreator(TWindowCreatorFunction function);

// A point in pixels.
struct TPoint
{
    int32_t x = 0;
    int32_t y = 0;

    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

enum TWindowFlag : uint32_t
{
    // Root of an input and drawing layer; walks upward stop here. Only modal windows have it.
    kWindowModalRoot = 0x1,
    // A press inside the window or a descendant gives it the keyboard focus.
    kWindowFocusable = 0x2,
    // Screens, images and marked texts; nothing in the window system reads it.
    kWindowMarked = 0x4,
    // Starts a new radio-button group.
    kWindowBeginGroup = 0x8,
    // Takes part in visibility and hit tests.
    kWindowActive = 0x100,
    // Drawn.
    kWindowVisible = 0x200,
    // The window's drawing covers its whole rectangle.
    kWindowOpaque = 0x1000,
    // A scripted window between its creation and its Init / PostChildrenInit.
    kWindowInitPending = 0x2000,
    kWindowPostInitPending = 0x4000,
    // Buttons: the press message goes to the top modal's parent; the press closes the modal; Enter
    // or Escape presses it.
    kWindowSendToParent = 0x10000,
    kWindowClose = 0x20000,
    kWindowDefault = 0x40000,
    kWindowCancel = 0x80000,
};

// A visitor of a window's direct children (TWindow::Walk); recursion is the visitor's choice.
class TWindowSpider
{
public:
    virtual ~TWindowSpider() = default;
    // False stops the walk.
    virtual bool Visit(TWindow* window) = 0;
};

// The window's timer task: runs the window's OnTimer on the clock of its modal window.
class TWindowAnim : public TAnimTask
{
public:
    TWindowAnim(TWindow* window, std::shared_ptr<TClock> clock);
    ~TWindowAnim() override;

    bool Step() override;
    TWindow* GetWindow() const { return mWindow; }

private:
    friend class TWindow;

    TWindow* mWindow;
};

class TWindow
{
public:
    // SetFlags never changes these bits (the serial, the modal root, focusable and marker bits).
    static constexpr uint32_t kProtectedFlags = 0xff0000f7;
    static constexpr uint32_t kChangeableFlags = 0x00ffff08;

    // Empty name, no size, active and visible, the next serial number.
    TWindow();
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    static TClassToken ClassId();
    static TWindow* Create();

    // --- Operations subclasses override -----------------------------------------------------------
    virtual const char* GetClassName() const;
    // True for the class's token or a base class's.
    virtual bool IsKindOf(TClassToken token) const;
    virtual bool IsA(TClassToken token) const { return IsKindOf(token); }
    // The window was attached (AddChild with attach, pushed as a modal, made top-level or the screen).
    // False makes AddChild refuse the child.
    virtual bool OnAttach();
    // Reads "name" and places the window (first pass).
    virtual void Init(const TWindowStyle& style);
    // After the children were made: "fit", then the second layout pass.
    virtual void PostChildrenInit(const TWindowStyle& style);
    virtual void Draw();
    // After the children were drawn.
    virtual void PostDraw();
    // Puts the child at the front (topmost). With attach, a child whose OnAttach refuses is taken out
    // again and destroyed at the next safe point; the answer is then false.
    virtual bool AddChild(TWindow* child, bool attach);
    virtual void RemoveChild(TWindow* child);
    // For every window below a modal window in its tree when that modal is popped.
    virtual void OnModalPopped();
    virtual void SetScroll(float fraction, float unused);
    // True when the message was handled (the deliverer deletes it then).
    virtual bool OnMessage(TMessage* message);
    virtual bool OnTimer();
    // Registers the window with its modal window's mouse trackers, or takes it out.
    virtual void SetMouseTracking(bool on);
    // Points are in the window's client coordinates.
    virtual bool OnMouseDown(TPoint point);
    virtual bool OnMouseButton(TPoint point, int code);
    virtual bool OnMouseUp(TPoint point);
    virtual bool OnMouseMove(TPoint point);
    virtual bool OnMouseLeave();
    virtual bool OnReservedEvent();
    // One character.
    virtual bool OnChar(const str& character);
    // The low 8 bits of the engine key code, signed; modifier bits of TEvent.
    virtual bool OnKeyDown(int8_t key, int modifiers);
    virtual bool OnKeyUp(int8_t key);
    virtual bool OnMouseHover(TPoint point);
    virtual void OnSetFocus(TWindow* previous);
    virtual void OnLoseFocus(TWindow* window);
    // SetFlags changed the flag word.
    virtual void OnFlagsChanged();

    // --- Tree and identity ----------------------------------------------------------------------------
    const str& GetName() const { return mName; }
    void SetName(const str& name) { mName = name; }
    int32_t GetSerial() const { return mSerial; }
    // The serial as "%8x"; modal windows are closed by name or by this text.
    str FormatHexId() const;
    TWindow* GetParent() const { return mParent; }
    // Sets the pointer only; answers the previous parent.
    TWindow* SetParent(TWindow* parent);
    // Front (topmost) first.
    const std::list<TWindow*>& GetChildren() const { return mChildren; }
    // The nearest modal root above the window (its parent first), when it is a modal window.
    TModalWindow* GetModalParent() const;
    // This window or a descendant of that name, depth first; depth -1 is unlimited.
    TWindow* FindChild(const str& name, int depth = -1);
    // The topmost visible child containing the point (client coordinates), else the window itself.
    TWindow* ChildAt(TPoint point);
    // The deepest window at the point (client coordinates); null for depth 0.
    TWindow* FindWindowAt(TPoint point, int depth);
    // Every child is taken out and destroyed at the next safe point.
    void DestroyChildren();
    // Visits the direct children front to back, or back to front (creation order) when reversed.
    // Children taken out during the walk are not visited. False when a visit stopped it.
    bool Walk(TWindowSpider& spider, bool reverse);

    // --- Geometry ---------------------------------------------------------------------------------------
    // In the parent's client coordinates.
    TRect GetRect() const { return mRect; }
    int32_t GetWidth() const { return mRect.right - mRect.left; }
    int32_t GetHeight() const { return mRect.bottom - mRect.top; }
    TRect GetScreenRect() const;
    TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
    // The screen rectangle cut by the parents' (the screen window's for modal and parentless windows),
    // with left and top at least 0.
    TRect GetClippedScreenRect() const;
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;
    TPoint ChildToParent(TPoint point) const { return {point.x + mRect.left, point.y + mRect.top}; }
    TPoint ParentToChild(TPoint point) const { return {point.x - mRect.left, point.y - mRect.top}; }
    // Keeps the size.
    void SetPosition(int32_t x, int32_t y);
    // Keeps the top-left corner.
    void SetSize(int32_t width, int32_t height);
    // Grows (never shrinks) to contain the children.
    void FitToChildren();
    // The horizontal then the vertical layout pass.
    void PlaceFromStyle(const TWindowStyle& style, bool secondPass);
    // A coordinate of a style for something of that size inside a parent dimension: absolute below
    // 40000, centred up to 119999 (offset from 80000), from the far edge above (offset from 160000).
    static int32_t DecodeCoordinate(int64_t position, int64_t size, int64_t parentSize);

    // --- Flags ------------------------------------------------------------------------------------------
    uint32_t GetFlags() const { return mFlags; }
    bool HasFlags(uint32_t bits) const { return (mFlags & bits) == bits; }
    // Takes only the changeable bits; an attempt on protected bits is logged.
    void SetFlags(uint32_t flags);
    // Active and visible up to and including the nearest modal root.
    bool IsVisible() const;

    // --- Timer ------------------------------------------------------------------------------------------
    // Made on first use, on the task list and clock of the window's modal window.
    TAnimTask* GetWindowTimer();
    void StartTimer(int32_t delay, int mode);

    // --- Input, messages, drawing ------------------------------------------------------------------------
    // Calls the window's operation for the event; an unhandled event falls to the windows below and
    // then to the parents, up to the modal root. A press moves the focus (unless noFocus).
    static bool DispatchEvent(TWindow* window, const TEvent& event, bool noFocus);
    // Offers the message (owned) to the window and its parents; at the modal root to its focus window,
    // then to the window script.
    static void DeliverMessage(TWindow* window, TMessage* message);
    // Draws the window and its subtree under its clip rectangle and viewport; false when hidden.
    bool DrawTree(int pass);

    // Set once a hot key fired: the character event of that key press is swallowed.
    static void SetHotKeyFlag(bool on);
    static bool GetHotKeyFlag();

protected:
    // For constructors (and game windows): bits SetFlags refuses, except the serial.
    void SetProtectedFlags(uint32_t bits, bool on);

private:
    void PlaceAxis(const TWindowStyle& style, bool secondPass, bool vertical);
    // Registers the window as covering its modal window, or takes it out.
    void UpdateCovering();
    TWindow* ChildAt(TPoint point, std::list<TWindow*>::const_iterator start);

    friend class TWindowAnim;

    TWindow* mParent = nullptr;
    std::list<TWindow*> mChildren;
    TRect mRect;
    str mName;
    uint32_t mFlags = 0;
    int32_t mSerial = 0;
    TWindowAnim* mAnim = nullptr;
    // A timer of a window outside every modal window runs nowhere; the window deletes it.
    bool mAnimOwned = false;
};

// Takes every visited child out of its parent and destroys it at the next safe point.
class ChildrenDelete : public TWindowSpider
{
public:
    explicit ChildrenDelete(TWindow* parent) : mParent(parent) {}
    bool Visit(TWindow* window) override;

private:
    TWindow* mParent;
};

// Mouse-leave notices for the windows of a subtree that the modal window tracks.
class TLeaveSpider : public TWindowSpider
{
public:
    explicit TLeaveSpider(TModalWindow* modal) : mModal(modal) {}
    bool Visit(TWindow* window) override;

private:
    TModalWindow* mModal;
};

// The far corner of the children, starting from a given size.
class GetLargest : public TWindowSpider
{
public:
    GetLargest(int32_t width, int32_t height) : width(width), height(height) {}
    bool Visit(TWindow* window) override;

    int32_t width;
    int32_t height;
};

// OnModalPopped for every window of a subtree, children before their parent.
class TModalPoppedSpider : public TWindowSpider
{
public:
    bool Visit(TWindow* window) override;
};

// SetFlags(flags AND mask) on the children, and on their subtrees when recursive.
class TWindowClearFlags : public TWindowSpider
{
public:
    TWindowClearFlags(uint32_t mask, bool recurse) : mMask(mask), mRecurse(recurse) {}
    bool Visit(TWindow* window) override;

private:
    uint32_t mMask;
    bool mRecurse;
};

} // namespace KV50
