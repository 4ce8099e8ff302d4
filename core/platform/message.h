#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace KV50
{

// A window message in the shape the engine's window procedure was written for: SDL events are turned
// into these (core/platform/sdl_message_source.h), the frame loop dispatches them, tests inject them.
struct Message
{
    void* window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // Milliseconds of the time source when the message was made.
    uint32_t time = 0;
};

// What a window procedure answers.
using LRESULT = intptr_t;

// --- Message numbers --------------------------------------------------------------------------------
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_MOUSEHOVER = 0x02A1;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE low word; the high word is non-zero when the window is minimised.
constexpr int WA_INACTIVE = 0;
constexpr int WA_ACTIVE = 1;
constexpr int WA_CLICKACTIVE = 2;

// Key-state word of mouse messages (low word of wParam).
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_RBUTTON = 0x0002;
constexpr uintptr_t MK_SHIFT = 0x0004;
constexpr uintptr_t MK_CONTROL = 0x0008;
constexpr uintptr_t MK_MBUTTON = 0x0010;
constexpr uintptr_t MK_XBUTTON1 = 0x0020;
constexpr uintptr_t MK_XBUTTON2 = 0x0040;
// High word of WM_XBUTTON* wParam: which extra button changed.
constexpr int XBUTTON1 = 1;
constexpr int XBUTTON2 = 2;
// One notch of the wheel.
constexpr int WHEEL_DELTA = 120;

// Hit-test codes (WM_NCHITTEST answers, low word of WM_SETCURSOR's lParam).
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTSIZE = 4;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
constexpr int HTBORDER = 18;

// Key-message lParam bits: repeat count in the low word, then these.
constexpr intptr_t KF_EXTENDED_BIT = intptr_t(1) << 24;
constexpr intptr_t KF_ALTDOWN_BIT = intptr_t(1) << 29;
constexpr intptr_t KF_REPEAT_BIT = intptr_t(1) << 30;
constexpr intptr_t KF_UP_BIT = intptr_t(1) << 31;

// --- Virtual keys ------------------------------------------------------------------------------------
// Letters and digits are their upper-case ASCII codes ('A' = 65, '0' = 48).
constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_CLEAR = 12;
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_MENU = 18;
constexpr int VK_PAUSE = 19;
constexpr int VK_CAPITAL = 20;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_SNAPSHOT = 44;
constexpr int VK_INSERT = 45;
constexpr int VK_DELETE = 46;
constexpr int VK_LWIN = 91;
constexpr int VK_RWIN = 92;
constexpr int VK_APPS = 93;
constexpr int VK_NUMPAD0 = 96;
constexpr int VK_NUMPAD9 = 105;
constexpr int VK_MULTIPLY = 106;
constexpr int VK_ADD = 107;
constexpr int VK_SEPARATOR = 108;
constexpr int VK_SUBTRACT = 109;
constexpr int VK_DECIMAL = 110;
constexpr int VK_DIVIDE = 111;
constexpr int VK_F1 = 112;
constexpr int VK_F10 = 121;
constexpr int VK_F12 = 123;
constexpr int VK_F13 = 124;
constexpr int VK_F24 = 135;
constexpr int VK_NUMLOCK = 144;
constexpr int VK_SCROLL = 145;
constexpr int VK_OEM_1 = 186;      // ; :
constexpr int VK_OEM_PLUS = 187;   // = +
constexpr int VK_OEM_COMMA = 188;  // , <
constexpr int VK_OEM_MINUS = 189;  // - _
constexpr int VK_OEM_PERIOD = 190; // . >
constexpr int VK_OEM_2 = 191;      // / ?
constexpr int VK_OEM_3 = 192;      // ` ~
constexpr int VK_OEM_4 = 219;      // [ {
constexpr int VK_OEM_5 = 220;      // backslash |
constexpr int VK_OEM_6 = 221;      // ] }
constexpr int VK_OEM_7 = 222;      // ' "
constexpr int VK_OEM_102 = 226;    // the extra key beside left Shift on some keyboards

// --- Word helpers ------------------------------------------------------------------------------------
constexpr int LoWord(uintptr_t value)
{
    return int(value & 0xFFFF);
}
constexpr int HiWord(uintptr_t value)
{
    return int((value >> 16) & 0xFFFF);
}
// Signed 16-bit halves, as the mouse coordinates and the wheel delta are read.
constexpr int SignedLoWord(uintptr_t value)
{
    return int(int16_t(uint16_t(value & 0xFFFF)));
}
constexpr int SignedHiWord(uintptr_t value)
{
    return int(int16_t(uint16_t((value >> 16) & 0xFFFF)));
}
constexpr uintptr_t MakeWParam(int low, int high)
{
    return (uintptr_t(uint16_t(low)) | (uintptr_t(uint16_t(high)) << 16));
}
constexpr intptr_t MakeLParam(int low, int high)
{
    return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

// --- Queue -------------------------------------------------------------------------------------------
// The thread's message queue as the frame loop sees it. Main thread only.
class TMessageQueue
{
public:
    void Post(const Message& message) { mMessages.push_back(message); }
    // Posts WM_QUIT with the exit code in wParam.
    void PostQuit(int exitCode);
    // Takes the oldest message; false when none waits.
    bool Take(Message& message);
    bool IsEmpty() const { return mMessages.empty(); }
    size_t GetCount() const { return mMessages.size(); }
    // Number of waiting messages with this number.
    size_t Count(uint32_t message) const;
    void Clear() { mMessages.clear(); }

private:
    std::deque<Message> mMessages;
};

// --- System services a window procedure asks for -----------------------------------------------------
// The calls the window procedure makes on the window system, behind an interface so tests can watch
// them. The installed one is the SDL message source while a window exists; otherwise a null system
// that tracks nothing and reads the modifiers from SDL's keyboard state.
class TMessageSystem
{
public:
    virtual ~TMessageSystem() = default;

    // Asks for one WM_MOUSEHOVER once the cursor rests over the client area, and/or for WM_MOUSELEAVE
    // when it leaves. False arguments leave the current requests as they are.
    virtual void TrackMouse(bool hover, bool leave) = 0;
    virtual bool IsHoverTracked() const = 0;
    virtual bool IsLeaveTracked() const = 0;
    // Keeps mouse messages coming while the cursor is outside the window (between press and release).
    virtual void CaptureMouse(bool capture) = 0;
    // Gives the game window the keyboard focus.
    virtual void SetKeyboardFocus() = 0;
    // The keyboard's modifier keys now, as kModShift / kModControl / kModAlt bits (core/event.h).
    virtual int GetKeyboardModifiers() const = 0;
    // What the window system answers for a message the procedure leaves to it; for WM_NCHITTEST the hit
    // code of the point (HTCLIENT inside the client area).
    virtual LRESULT DefaultWindowProc(const Message& message) = 0;

    static TMessageSystem& Current();
    // Installs a system, or the null one for null. The caller keeps it alive while it is installed.
    // Answers the one installed before.
    static TMessageSystem* Install(TMessageSystem* system);
};

// Installs a system for the lifetime of the object.
class TScopedMessageSystem
{
public:
    explicit TScopedMessageSystem(TMessageSystem& system) : mPrevious(TMessageSystem::Install(&system)) {}
    ~TScopedMessageSystem() { TMessageSystem::Install(mPrevious); }
    TScopedMessageSystem(const TScopedMessageSystem&) = delete;
    TScopedMessageSystem& operator=(const TScopedMessageSystem&) = delete;

private:
    TMessageSystem* mPrevious;
};

} // namespace KV50
