/*
 * Turns SDL events into window messages on a TMessageQueue and, while installed, serves the window
 * procedure as its TMessageSystem. Pump drains SDL's events through Translate, which sends each
 * event of the taken window to a translator for its kind; then CheckHover and the display-loss
 * check may add messages. The translators share the cursor position, the held buttons, the inside
 * flag, the hover start time and the two tracking flags. Mouse motion and window entry set these,
 * TrackMouse arms the requests, and CheckHover or the leave event use them up. Modifier state
 * comes from a replaceable reader so tests can fix it.
 */
#include "core/platform/sdl_message_source.h"

#include "core/event.h"
#include "core/log.h"
#include "core/platform/x11_display.h"
#include "core/time_source.h"

#include <string>

namespace KV50
{

namespace
{

uint16_t ReadSdlModState()
{
    return uint16_t(SDL_GetModState());
}

// Virtual keys by SDL key code, for the keys whose code does not depend on NumLock.
int VirtualKeyFromKeycode(SDL_Keycode key)
{
    // Each range of SDL codes is contiguous: SDLK_c gives 'A' + 2 = 'C' (67), and SDLK_F3 gives
    // VK_F1 + 2 = 114.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + int(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + int(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F13 + int(key - SDLK_F13);
    switch (key)
    {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_CLEAR:
        return VK_CLEAR;
    case SDLK_RETURN:
    // Both Enter keys give VK_RETURN; VirtualKeyFromSdl tells the keypad one apart only by the
    // extended flag.
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    // Left and right share one virtual key here; right Ctrl and right Alt differ only by the
    // extended flag.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LGUI:
        return VK_LWIN;
    case SDLK_RGUI:
        return VK_RWIN;
    case SDLK_APPLICATION:
        return VK_APPS;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_COMMA:
        return VK_SEPARATOR;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
    // The plus key code maps to the same key as equals, since both stand for that one key.
    case SDLK_PLUS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    // 0 means no match; VirtualKeyFromSdl then tries the scancode.
    default:
        return 0;
    }
}

// Keys of other layouts (letters outside A..Z, other punctuation) go by their place on the keyboard.
int VirtualKeyFromScancode(SDL_Scancode scancode)
{
    // A letter scancode gives the letter in that place on a US layout, whatever the active layout
    // prints on the key.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + int(scancode - SDL_SCANCODE_A);
    // Scancodes run 1..9 and then 0, following the keyboard row, so 0 is handled separately below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + int(scancode - SDL_SCANCODE_1);
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH:
    // The extra key beside Enter on some keyboards takes the backslash key's virtual key.
    case SDL_SCANCODE_NONUSHASH:
        return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    default:
        return 0;
    }
}

// Strict UTF-8: answers the code point and its length, or length 0 for a malformed sequence.
uint32_t DecodeUtf8(const unsigned char* p, int available, int& length)
{
    // length stays 0 on every failure path, and that is what the caller tests.
    length = 0;
    unsigned char lead = p[0];
    int n;
    uint32_t value;
    uint32_t smallest;
    if (lead < 0x80)
    {
        length = 1;
        return lead;
    }
    // Lead bytes 0xC0 and 0xC1 fall outside every range because they could only start overlong
    // forms; 0xF5 and up would pass U+10FFFF; stray continuation bytes (0x80..0xBF) fail too.
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, value = lead & 0x1F, smallest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, value = lead & 0x0F, smallest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, value = lead & 0x07, smallest = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the buffer counts as malformed.
    if (n > available) return 0;
    for (int k = 1; k < n; ++k)
    {
        // Each following byte must be 10xxxxxx and adds 6 bits: E2 82 AC gives (2 << 6 | 2) << 6 |
        // 0x2C = 0x20AC.
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[k] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80
    // 80 gives 0x110000) and UTF-16 surrogate halves.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    length = n;
    return value;
}

} // namespace

TSdlMessageSource::TSdlMessageSource()
{
    // A click on the close box must stay a request the game can refuse.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

TSdlMessageSource::~TSdlMessageSource()
{
    // Releases a capture still held, so the mouse is not left captured after the source is gone.
    if (mCaptured) SDL_CaptureMouse(SDL_FALSE);
    // Uninstalls itself only when it is the current system, so Current never returns a destroyed
    // object, and a system installed later stays in place.
    if (&TMessageSystem::Current() == this) TMessageSystem::Install(nullptr);
}

void TSdlMessageSource::SetWindow(SDL_Window* window, void* handle)
{
    mWindow = window;
    // Without a handle the messages carry the SDL window pointer.
    mHandle = handle ? handle : window;
}

void TSdlMessageSource::SetModStateReader(std::function<uint16_t()> reader)
{
    mModStateReader = std::move(reader);
}

uint16_t TSdlMessageSource::ReadModState() const
{
    // An empty std::function falls back to SDL, which is why passing null to SetModStateReader
    // restores the default.
    return mModStateReader ? mModStateReader() : ReadSdlModState();
}

uintptr_t TSdlMessageSource::KeyState() const
{
    uint16_t mod = ReadModState();
    // Held buttons come from the events seen, and Shift and Ctrl from the modifier state; Alt has
    // no MK_ bit. The left button held with Ctrl gives MK_LBUTTON | MK_CONTROL = 0x0009.
    uintptr_t state = mButtons;
    if (mod & KMOD_SHIFT) state |= MK_SHIFT;
    if (mod & KMOD_CTRL) state |= MK_CONTROL;
    return state;
}

Message TSdlMessageSource::Make(uint32_t message, uintptr_t wParam, intptr_t lParam) const
{
    Message made;
    made.window = mHandle;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    // The time comes from the time source, not from SDL's event timestamp, so it agrees with the
    // hover timing that uses the same clock.
    made.time = TTimeSource::Current().Now();
    return made;
}

bool TSdlMessageSource::TakesWindow(uint32_t windowId) const
{
    // With no window set, every event is taken; an event carrying window ID 0 is taken too.
    return !mWindow || windowId == 0 || windowId == SDL_GetWindowID(mWindow);
}

void TSdlMessageSource::Pump(TMessageQueue& queue)
{
    // Events are polled only once SDL's event subsystem is up; the hover check and the loss check
    // run either way.
    if (SDL_WasInit(SDL_INIT_EVENTS))
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event, queue);
    }
    // The hover check comes after the events, so motion in this same pump has already restarted
    // the rest timer.
    CheckHover(queue);
    // Nothing is left to show the game in: the program ends as after a quit, through its shutdown.
    const std::string lost = TX11Display::TakeLoss();
    // An empty answer means nothing was lost.
    if (lost.empty()) return;
    LogLine(str("The program ends: ") + lost.c_str());
    queue.PostQuit(0);
}

void TSdlMessageSource::CheckHover(TMessageQueue& queue)
{
    // A report needs both an armed request and the cursor inside, so a cursor outside the window
    // holds the report back until it comes back in.
    if (!mHoverTracked || !mInside) return;
    // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFF00
    // and a now of 0x00000090 give 0x190 = 400, which is due.
    if (TTimeSource::Current().Now() - mHoverStart < kHoverTimeMs) return;
    // One report per request: the window procedure asks again after each.
    mHoverTracked = false;
    queue.Post(Make(WM_MOUSEHOVER, KeyState(), CursorLParam()));
}

void TSdlMessageSource::Translate(const SDL_Event& event, TMessageQueue& queue)
{
    switch (event.type)
    {
    case SDL_QUIT:
        queue.PostQuit(0);
        break;
    case SDL_WINDOWEVENT:
        if (TakesWindow(event.window.windowID)) TranslateWindow(event.window, queue);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (TakesWindow(event.key.windowID)) TranslateKey(event.key, queue);
        break;
    case SDL_TEXTINPUT:
        if (TakesWindow(event.text.windowID)) TranslateText(event.text.text, queue);
        break;
    case SDL_MOUSEMOTION:
        if (!TakesWindow(event.motion.windowID)) break;
        // Every motion event of the taken window moves the stored cursor, even outside the client
        // area.
        mCursorX = event.motion.x;
        mCursorY = event.motion.y;
        if (mWindow)
        {
            int width = 0, height = 0;
            SDL_GetWindowSize(mWindow, &width, &height);
            // Motion can arrive from outside the window, for example while the mouse is captured,
            // so x = -5 or x = width leaves the cursor outside.
            mInside = mCursorX >= 0 && mCursorY >= 0 && mCursorX < width && mCursorY < height;
        }
        else
            mInside = true;
        // Every move restarts the hover timer, so a hover report needs 400 ms without motion.
        mHoverStart = TTimeSource::Current().Now();
        queue.Post(Make(WM_MOUSEMOVE, KeyState(), CursorLParam()));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (TakesWindow(event.button.windowID)) TranslateButton(event.button, queue);
        break;
    case SDL_MOUSEWHEEL:
    {
        if (!TakesWindow(event.wheel.windowID)) break;
        int y = event.wheel.y;
        // A flipped wheel reports the opposite sign, so the sign is turned back to match an
        // unflipped wheel.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        // Sideways scrolling has no message here.
        if (y == 0) break;
        // One notch is 120, clamped to the signed 16-bit high word: 300 notches (36000) become
        // 32767 instead of wrapping to a negative value.
        int delta = y * WHEEL_DELTA;
        if (delta > 32767) delta = 32767;
        if (delta < -32768) delta = -32768;
        // The key state goes in the low word and the delta in the high word, which SignedHiWord
        // reads back with its sign.
        queue.Post(Make(WM_MOUSEWHEEL, MakeWParam(int(KeyState()), delta), CursorLParam()));
        break;
    }
    default:
        break;
    }
}

void TSdlMessageSource::TranslateWindow(const SDL_WindowEvent& window, TMessageQueue& queue)
{
    switch (window.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        queue.Post(Make(WM_CLOSE, 0, 0));
        break;
    case SDL_WINDOWEVENT_SHOWN:
        // A wParam of 1 means the window was shown.
        queue.Post(Make(WM_SHOWWINDOW, 1, 0));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        queue.Post(Make(WM_ACTIVATE, WA_ACTIVE, 0));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        queue.Post(Make(WM_ACTIVATE, WA_INACTIVE, 0));
        break;
    // Activation of a minimised window: the non-zero high word makes it count as inactive.
    case SDL_WINDOWEVENT_MINIMIZED:
        queue.Post(Make(WM_ACTIVATE, MakeWParam(WA_ACTIVE, 1), 0));
        break;
    case SDL_WINDOWEVENT_ENTER:
        mInside = true;
        mHoverStart = TTimeSource::Current().Now();
        // Entering posts WM_SETCURSOR with the handle in wParam and lParam built from HTCLIENT and
        // WM_MOUSEMOVE, shaped as a move over the client area; it also restarts the hover timer.
        queue.Post(Make(WM_SETCURSOR, uintptr_t(mHandle), MakeLParam(HTCLIENT, int(WM_MOUSEMOVE))));
        break;
    case SDL_WINDOWEVENT_LEAVE:
        mInside = false;
        // Leaving is reported only when it was asked for, and the report ends both hover and leave
        // tracking, so the procedure must call TrackMouse again to get more.
        if (mLeaveTracked)
        {
            mLeaveTracked = false;
            mHoverTracked = false;
            queue.Post(Make(WM_MOUSELEAVE, 0, 0));
        }
        break;
    default:
        break;
    }
}

void TSdlMessageSource::TranslateKey(const SDL_KeyboardEvent& key, TMessageQueue& queue)
{
    bool extended = false;
    uint16_t mod = key.keysym.mod;
    int virtualKey = VirtualKeyFromSdl(key.keysym.sym, key.keysym.scancode, mod, &extended);
    // A key without a virtual key posts nothing, not even WM_CHAR.
    if (virtualKey == 0) return;
    bool down = key.type == SDL_KEYDOWN;
    bool alt = (mod & KMOD_ALT) != 0;
    // The repeat count is always 1, since SDL sends each repeat as its own event.
    intptr_t lParam = 1;
    if (extended) lParam |= KF_EXTENDED_BIT;
    if (alt) lParam |= KF_ALTDOWN_BIT;
    // A key-up carries KF_REPEAT_BIT and KF_UP_BIT, and a held key's repeat carries KF_REPEAT_BIT
    // alone. Alt+F4 down gives 1 | 1 << 29 = 0x20000001 with WM_SYSKEYDOWN.
    if (!down)
        lParam |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (key.repeat)
        lParam |= KF_REPEAT_BIT;

    // F10 is a system key even without Alt.
    uint32_t message;
    if (down)
        message = alt || virtualKey == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else
        message = alt || virtualKey == VK_F10 ? WM_SYSKEYUP : WM_KEYUP;
    queue.Post(Make(message, uintptr_t(virtualKey), lParam));

    // SDL's text input leaves out control characters; the text edits rely on them.
    if (!down || alt || (mod & KMOD_MODE)) return;
    int character = 0;
    switch (virtualKey)
    {
    case VK_BACK:
        character = 8;
        break;
    case VK_TAB:
        character = 9;
        break;
    case VK_RETURN:
        character = 13;
        break;
    case VK_ESCAPE:
        character = 27;
        break;
    default:
        // Ctrl+letter gives the letter's control code: Ctrl+C gives 'C' - 'A' + 1 = 3.
        if ((mod & KMOD_CTRL) && virtualKey >= 'A' && virtualKey <= 'Z') character = virtualKey - 'A' + 1;
        break;
    }
    // The WM_CHAR follows its key-down and carries the same lParam.
    if (character) queue.Post(Make(WM_CHAR, uintptr_t(character), lParam));
}

void TSdlMessageSource::TranslateText(const char* text, TMessageQueue& queue)
{
    // Windows types nothing with Ctrl alone (its control codes follow the key-down) or with the left
    // Alt alone (a system key); AltGr, or Ctrl with Alt, still types.
    const uint16_t mod = ReadModState();
    const bool control = (mod & KMOD_CTRL) != 0;
    const bool leftAlt = (mod & KMOD_LALT) != 0;
    // Ctrl alone, or left Alt alone, drops the text; Ctrl with left Alt, or neither, passes; right
    // Alt or the mode key always passes.
    if (!(mod & (KMOD_RALT | KMOD_MODE)) && control != leftAlt) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // The text field has a fixed size, so decoding stops at its end even when no terminator comes
    // first.
    const unsigned char* end = p + SDL_TEXTINPUTEVENT_TEXT_SIZE;
    while (p < end && *p)
    {
        int length = 0;
        uint32_t code = DecodeUtf8(p, int(end - p), length);
        // A malformed byte is skipped on its own, and decoding resumes at the next byte.
        if (length == 0)
        {
            ++p;
            continue;
        }
        p += length;
        // A code point below 0x10000 goes as a single WM_CHAR with a repeat count of 1.
        if (code < 0x10000)
            queue.Post(Make(WM_CHAR, code, 1));
        else
        {
            // As UTF-16, so the window procedure's surrogate joining makes it one character again.
            uint32_t v = code - 0x10000;
            // U+1F600 gives v = 0xF600, a high half of 0xD800 + 0x3D = 0xD83D and a low half of
            // 0xDC00 + 0x200 = 0xDE00, posted in that order.
            queue.Post(Make(WM_CHAR, 0xD800 + (v >> 10), 1));
            queue.Post(Make(WM_CHAR, 0xDC00 + (v & 0x3FF), 1));
        }
    }
}

void TSdlMessageSource::TranslateButton(const SDL_MouseButtonEvent& button, TMessageQueue& queue)
{
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // SDL counts clicks in a row; every second one is a double click.
    bool doubleClick = down && button.clicks >= 2 && button.clicks % 2 == 0;
    // Button events also move the stored cursor, so the message carries the click point.
    mCursorX = button.x;
    mCursorY = button.y;
    uintptr_t bit = 0;
    uint32_t message = 0;
    int extra = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        bit = MK_LBUTTON;
        message = !down ? WM_LBUTTONUP : doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        bit = MK_RBUTTON;
        message = !down ? WM_RBUTTONUP : doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        bit = MK_MBUTTON;
        message = !down ? WM_MBUTTONUP : doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        bit = button.button == SDL_BUTTON_X1 ? MK_XBUTTON1 : MK_XBUTTON2;
        extra = button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
        message = !down ? WM_XBUTTONUP : doubleClick ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN;
        break;
    default:
        // Other buttons post nothing and leave the held buttons unchanged.
        return;
    }
    // The held bits change before KeyState is read, so a down message includes its own button and
    // an up message no longer does.
    if (down)
        mButtons |= bit;
    else
        mButtons &= ~bit;
    uintptr_t wParam = KeyState();
    // X buttons put XBUTTON1 or XBUTTON2 in the high word: X2 pressed alone gives MakeWParam(0x40,
    // 2) = 0x20040.
    if (extra) wParam = MakeWParam(int(wParam), extra);
    queue.Post(Make(message, wParam, CursorLParam()));
}

int TSdlMessageSource::VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod, bool* extended)
{
    bool isExtended = false;
    int virtualKey = 0;
    bool numLock = (mod & KMOD_NUM) != 0;
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
    {
        // Keypad 1..9 without NumLock give the navigation keys in the same places, and keypad 5
        // gives VK_CLEAR.
        static constexpr int kNavigation[9] = {VK_END,   VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR,
                                               VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
        int index = int(key - SDLK_KP_1);
        // With NumLock, keypad 7 gives VK_NUMPAD0 + 1 + 6 = 103; without it, kNavigation[6] =
        // VK_HOME. Keypad keys never get the extended flag.
        virtualKey = numLock ? VK_NUMPAD0 + 1 + index : kNavigation[index];
    }
    else if (key == SDLK_KP_0)
        virtualKey = numLock ? VK_NUMPAD0 : VK_INSERT;
    else if (key == SDLK_KP_PERIOD || key == SDLK_KP_DECIMAL)
        virtualKey = numLock ? VK_DECIMAL : VK_DELETE;
    else
    {
        virtualKey = VirtualKeyFromKeycode(key);
        // The layout's key code comes first, and the key's place on the keyboard is the fallback.
        if (virtualKey == 0) virtualKey = VirtualKeyFromScancode(scancode);
        // The extended flag goes by key code, so the separate navigation block is extended while
        // keypad navigation with NumLock off is not.
        switch (key)
        {
        case SDLK_RCTRL:
        case SDLK_RALT:
        case SDLK_INSERT:
        case SDLK_DELETE:
        case SDLK_HOME:
        case SDLK_END:
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_KP_ENTER:
        case SDLK_KP_DIVIDE:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_PRINTSCREEN:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_APPLICATION:
            isExtended = true;
            break;
        default:
            break;
        }
    }
    // extended may be null when the caller needs only the key.
    if (extended) *extended = isExtended;
    return virtualKey;
}

void TSdlMessageSource::TrackMouse(bool hover, bool leave)
{
    if (hover)
    {
        mHoverTracked = true;
        // Arming hover restarts the rest timer, so even a cursor that is already still needs a
        // full 400 ms.
        mHoverStart = TTimeSource::Current().Now();
    }
    // False arguments never clear a request; only a hover report or the leave event does that.
    if (leave) mLeaveTracked = true;
}

void TSdlMessageSource::CaptureMouse(bool capture)
{
    // Only changes reach SDL, so repeated calls with the same value do nothing; the flag is
    // recorded even when video is not up.
    if (capture == mCaptured) return;
    mCaptured = capture;
    // Not every video driver can capture (the offscreen one cannot); the game works without it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void TSdlMessageSource::SetKeyboardFocus()
{
    if (mWindow) SDL_SetWindowInputFocus(mWindow);
}

int TSdlMessageSource::GetKeyboardModifiers() const
{
    // Left and right keys fold into one bit each, so right Alt also sets kModAlt.
    uint16_t mod = ReadModState();
    int result = 0;
    if (mod & KMOD_SHIFT) result |= kModShift;
    if (mod & KMOD_CTRL) result |= kModControl;
    if (mod & KMOD_ALT) result |= kModAlt;
    return result;
}

LRESULT TSdlMessageSource::DefaultWindowProc(const Message& message)
{
    // The window cannot be resized, so everything SDL reports is client area.
    return message.message == WM_NCHITTEST ? HTCLIENT : 0;
}

} // namespace KV50
