// SDL events into window messages: keys with their flags and the control characters SDL leaves out,
// text as UTF-16 units, mouse buttons and double clicks, the wheel, window events, hover and leave
// tracking on the time source, and the quit request.

#include "core/event.h"
#include "core/platform/sdl_message_source.h"
#include "core/time_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV50
{
namespace
{

// Feeds hand-built SDL_Event values to Translate and drains the messages it produces; the mod
// reader lets each test set the held modifiers through mod instead of the real keyboard state.
class SdlMessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        source.SetModStateReader([this] { return mod; });
    }

    // Drains every queued message in order, leaving the queue empty for the next step.
    std::vector<Message> Take()
    {
        std::vector<Message> taken;
        Message message;
        while (queue.Take(message))
            taken.push_back(message);
        return taken;
    }

    // Sends one key event; the scancode defaults to unknown, so the cases that depend on the key's
    // place on the keyboard pass a real one.
    void Key(bool down, SDL_Keycode sym, uint16_t keyMod = KMOD_NONE,
             SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = sym;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = keyMod;
        source.Translate(event, queue);
    }

    void Text(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Copies at most size - 1 bytes; the zero-initialised event keeps the last byte 0, so the
        // text stays terminated.
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        source.Translate(event, queue);
    }

    void Button(bool down, uint8_t button, uint8_t clicks = 1, int x = 10, int y = 20)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        source.Translate(event, queue);
    }

    void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        source.Translate(event, queue);
    }

    void Window(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        source.Translate(event, queue);
    }

    void Wheel(int x, int y, bool flipped = false)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = x;
        event.wheel.y = y;
        event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        source.Translate(event, queue);
    }

    // Virtual clock at 5000 ms: every message is stamped from it, and Advance moves it for the
    // hover tests.
    TVirtualTimeSource time{5000};
    // Installs the virtual clock for the fixture's lifetime; declared after time, which it refers
    // to.
    TScopedTimeSource timeScope{time};
    uint16_t mod = KMOD_NONE;
    TSdlMessageSource source;
    TMessageQueue queue;
};

TEST_F(SdlMessageTest, KeysGiveVirtualKeysWithExtendedAltAndRepeatBits)
{
    struct TCase
    {
        SDL_Keycode sym;
        uint16_t mod;
        SDL_Scancode scancode;
        uint32_t message;
        int virtualKey;
        bool extended;
    };
    // Each row holds the key sent with its mod and scancode, then the expected down message,
    // virtual key and extended bit. Right Ctrl is extended and right Shift is not; Alt held, or
    // F10 alone, turns the message into WM_SYSKEYDOWN.
    const TCase cases[] = {
        {SDLK_a, KMOD_NONE, SDL_SCANCODE_A, WM_KEYDOWN, 'A', false},
        {SDLK_7, KMOD_NONE, SDL_SCANCODE_7, WM_KEYDOWN, '7', false},
        {SDLK_SPACE, KMOD_NONE, SDL_SCANCODE_SPACE, WM_KEYDOWN, VK_SPACE, false},
        {SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_LCTRL, WM_KEYDOWN, VK_CONTROL, false},
        {SDLK_RCTRL, KMOD_RCTRL, SDL_SCANCODE_RCTRL, WM_KEYDOWN, VK_CONTROL, true},
        {SDLK_RSHIFT, KMOD_RSHIFT, SDL_SCANCODE_RSHIFT, WM_KEYDOWN, VK_SHIFT, false},
        {SDLK_LALT, KMOD_LALT, SDL_SCANCODE_LALT, WM_SYSKEYDOWN, VK_MENU, false},
        {SDLK_UP, KMOD_NONE, SDL_SCANCODE_UP, WM_KEYDOWN, VK_UP, true},
        {SDLK_HOME, KMOD_NONE, SDL_SCANCODE_HOME, WM_KEYDOWN, VK_HOME, true},
        {SDLK_END, KMOD_NONE, SDL_SCANCODE_END, WM_KEYDOWN, VK_END, true},
        {SDLK_INSERT, KMOD_NONE, SDL_SCANCODE_INSERT, WM_KEYDOWN, VK_INSERT, true},
        {SDLK_DELETE, KMOD_NONE, SDL_SCANCODE_DELETE, WM_KEYDOWN, VK_DELETE, true},
        {SDLK_PAGEDOWN, KMOD_NONE, SDL_SCANCODE_PAGEDOWN, WM_KEYDOWN, VK_NEXT, true},
        {SDLK_KP_DIVIDE, KMOD_NUM, SDL_SCANCODE_KP_DIVIDE, WM_KEYDOWN, VK_DIVIDE, true},
        {SDLK_KP_MULTIPLY, KMOD_NUM, SDL_SCANCODE_KP_MULTIPLY, WM_KEYDOWN, VK_MULTIPLY, false},
        // The keypad's digits follow NumLock; without it they are the (not extended) navigation keys.
        {SDLK_KP_4, KMOD_NUM, SDL_SCANCODE_KP_4, WM_KEYDOWN, VK_NUMPAD0 + 4, false},
        {SDLK_KP_4, KMOD_NONE, SDL_SCANCODE_KP_4, WM_KEYDOWN, VK_LEFT, false},
        {SDLK_KP_7, KMOD_NONE, SDL_SCANCODE_KP_7, WM_KEYDOWN, VK_HOME, false},
        {SDLK_KP_0, KMOD_NONE, SDL_SCANCODE_KP_0, WM_KEYDOWN, VK_INSERT, false},
        {SDLK_KP_PERIOD, KMOD_NUM, SDL_SCANCODE_KP_PERIOD, WM_KEYDOWN, VK_DECIMAL, false},
        {SDLK_KP_PERIOD, KMOD_NONE, SDL_SCANCODE_KP_PERIOD, WM_KEYDOWN, VK_DELETE, false},
        {SDLK_SEMICOLON, KMOD_NONE, SDL_SCANCODE_SEMICOLON, WM_KEYDOWN, VK_OEM_1, false},
        {SDLK_EQUALS, KMOD_NONE, SDL_SCANCODE_EQUALS, WM_KEYDOWN, VK_OEM_PLUS, false},
        {SDLK_QUOTE, KMOD_NONE, SDL_SCANCODE_APOSTROPHE, WM_KEYDOWN, VK_OEM_7, false},
        // Keys of other layouts go by their place on the keyboard.
        {SDL_Keycode(0xF6), KMOD_NONE, SDL_SCANCODE_SEMICOLON, WM_KEYDOWN, VK_OEM_1, false},
        {SDL_Keycode(0x444), KMOD_NONE, SDL_SCANCODE_A, WM_KEYDOWN, 'A', false},
        {SDLK_F1, KMOD_NONE, SDL_SCANCODE_F1, WM_KEYDOWN, VK_F1, false},
        {SDLK_F10, KMOD_NONE, SDL_SCANCODE_F10, WM_SYSKEYDOWN, VK_F10, false},
        {SDLK_F24, KMOD_NONE, SDL_SCANCODE_F24, WM_KEYDOWN, VK_F24, false},
        {SDLK_x, KMOD_LALT, SDL_SCANCODE_X, WM_SYSKEYDOWN, 'X', false},
        {SDLK_RETURN, KMOD_RALT, SDL_SCANCODE_RETURN, WM_SYSKEYDOWN, VK_RETURN, false},
    };
    for (const TCase& c : cases)
    {
        Key(true, c.sym, c.mod, c.scancode);
        Key(false, c.sym, c.mod, c.scancode);
        std::vector<Message> messages = Take();
        ASSERT_EQ(2u, messages.size()) << "sym " << c.sym;
        const Message& down = messages[0];
        const Message& up = messages[1];
        EXPECT_EQ(c.message, down.message) << "sym " << c.sym;
        // The key-up message is numbered right after its down message, for both the plain and the
        // system pair.
        EXPECT_EQ(c.message + 1, up.message) << "sym " << c.sym;
        EXPECT_EQ(uintptr_t(c.virtualKey), down.wParam) << "sym " << c.sym;
        EXPECT_EQ(c.extended, (down.lParam & KF_EXTENDED_BIT) != 0) << "sym " << c.sym;
        bool alt = (c.mod & KMOD_ALT) != 0;
        EXPECT_EQ(alt, (down.lParam & KF_ALTDOWN_BIT) != 0) << "sym " << c.sym;
        // The repeat count in the low word is 1 for each event.
        EXPECT_EQ(1, LoWord(uintptr_t(down.lParam)));
        EXPECT_EQ(0, down.lParam & (KF_UP_BIT | KF_REPEAT_BIT));
        // A key-up carries both the up and the previous-state bits; a fresh key-down carries
        // neither.
        EXPECT_EQ(KF_UP_BIT | KF_REPEAT_BIT, up.lParam & (KF_UP_BIT | KF_REPEAT_BIT));
        EXPECT_EQ(uint32_t(5000), down.time);
    }

    Key(true, SDLK_VOLUMEUP, KMOD_NONE, SDL_SCANCODE_VOLUMEUP);
    EXPECT_TRUE(Take().empty()) << "a key without a virtual key gives nothing";
    // A repeated key-down sets the previous-state bit.
    Key(true, SDLK_b, KMOD_NONE, SDL_SCANCODE_B, true);
    std::vector<Message> repeat = Take();
    ASSERT_EQ(1u, repeat.size());
    EXPECT_NE(0, repeat[0].lParam & KF_REPEAT_BIT);
}

// SDL's text input has no control characters; they follow the key-down as the text edits expect.
TEST_F(SdlMessageTest, ControlCharactersFollowTheirKeyDownWithoutAlt)
{
    struct TCase
    {
        SDL_Keycode sym;
        uint16_t mod;
        int character; // 0: no WM_CHAR
    };
    // Ctrl with a letter gives the letter's place in the alphabet (a 1, c 3, z 26), with or
    // without Shift; Ctrl with a digit, any Alt, or the mode key gives no character.
    const TCase cases[] = {
        {SDLK_BACKSPACE, KMOD_NONE, 8},
        {SDLK_TAB, KMOD_NONE, 9},
        {SDLK_RETURN, KMOD_NONE, 13},
        {SDLK_KP_ENTER, KMOD_NONE, 13},
        {SDLK_ESCAPE, KMOD_NONE, 27},
        {SDLK_TAB, KMOD_LSHIFT, 9},
        {SDLK_a, KMOD_LCTRL, 1},
        {SDLK_c, KMOD_RCTRL, 3},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, 26},
        {SDLK_a, KMOD_NONE, 0},
        {SDLK_1, KMOD_LCTRL, 0},
        {SDLK_BACKSPACE, KMOD_LALT, 0},
        {SDLK_ESCAPE, KMOD_RALT, 0},
        {SDLK_a, KMOD_LCTRL | KMOD_LALT, 0},
        {SDLK_a, KMOD_LCTRL | KMOD_MODE, 0},
    };
    for (const TCase& c : cases)
    {
        Key(true, c.sym, c.mod);
        std::vector<Message> messages = Take();
        ASSERT_FALSE(messages.empty());
        if (c.character == 0)
        {
            EXPECT_EQ(1u, messages.size()) << "sym " << c.sym << " mod " << c.mod;
            continue;
        }
        ASSERT_EQ(2u, messages.size()) << "sym " << c.sym << " mod " << c.mod;
        EXPECT_EQ(WM_KEYDOWN, messages[0].message);
        EXPECT_EQ(WM_CHAR, messages[1].message);
        EXPECT_EQ(uintptr_t(c.character), messages[1].wParam) << "sym " << c.sym << " mod " << c.mod;
        // The character message carries the same extended bit as its key-down.
        EXPECT_EQ(messages[0].lParam & KF_EXTENDED_BIT, messages[1].lParam & KF_EXTENDED_BIT);
    }
    Key(false, SDLK_BACKSPACE);
    EXPECT_EQ(1u, Take().size()) << "no character on key-up";
    Key(true, SDLK_BACKSPACE, KMOD_NONE, SDL_SCANCODE_BACKSPACE, true);
    // An auto-repeated Backspace gives its character again, so holding it keeps deleting.
    EXPECT_EQ(2u, Take().size()) << "auto-repeat deletes again";
}

TEST_F(SdlMessageTest, TextBecomesOneCharPerUnitWithSurrogatePairsAboveTheBasicPlane)
{
    // Sequences of one, two, three and four bytes; the last lies above the basic plane and becomes
    // two UTF-16 units.
    Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::vector<uintptr_t> units;
    for (const Message& m : Take())
    {
        EXPECT_EQ(WM_CHAR, m.message);
        EXPECT_EQ(0, m.lParam & KF_EXTENDED_BIT);
        units.push_back(m.wParam);
    }
    EXPECT_EQ((std::vector<uintptr_t>{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}), units);

    // Malformed bytes are skipped: a stray continuation, an overlong form, an encoded surrogate, a cut
    // sequence.
    Text("\x80x\xC0\xAFy\xED\xA0\x80z\xE2\x82");
    units.clear();
    for (const Message& m : Take())
        units.push_back(m.wParam);
    EXPECT_EQ((std::vector<uintptr_t>{'x', 'y', 'z'}), units);
}

TEST_F(SdlMessageTest, MouseButtonsDoubleClicksAndKeyState)
{
    struct TCase
    {
        bool down;
        uint8_t button;
        uint8_t clicks;
        uint32_t message;
    };
    // Odd click counts give plain downs and even counts give double clicks (3 gives a down, 4 a
    // double click); ups ignore the count.
    const TCase cases[] = {
        {true, SDL_BUTTON_LEFT, 1, WM_LBUTTONDOWN},    {false, SDL_BUTTON_LEFT, 1, WM_LBUTTONUP},
        {true, SDL_BUTTON_LEFT, 2, WM_LBUTTONDBLCLK},  {false, SDL_BUTTON_LEFT, 2, WM_LBUTTONUP},
        {true, SDL_BUTTON_LEFT, 3, WM_LBUTTONDOWN},    {true, SDL_BUTTON_LEFT, 4, WM_LBUTTONDBLCLK},
        {false, SDL_BUTTON_LEFT, 1, WM_LBUTTONUP},     {true, SDL_BUTTON_RIGHT, 1, WM_RBUTTONDOWN},
        {true, SDL_BUTTON_RIGHT, 2, WM_RBUTTONDBLCLK}, {false, SDL_BUTTON_RIGHT, 2, WM_RBUTTONUP},
        {true, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONDOWN},  {true, SDL_BUTTON_MIDDLE, 2, WM_MBUTTONDBLCLK},
        {false, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONUP},   {true, SDL_BUTTON_X1, 2, WM_XBUTTONDBLCLK},
        {false, SDL_BUTTON_X1, 1, WM_XBUTTONUP},
    };
    for (const TCase& c : cases)
    {
        Button(c.down, c.button, c.clicks, 33, 44);
        std::vector<Message> messages = Take();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(c.message, messages[0].message) << int(c.button) << " clicks " << int(c.clicks);
        // The coordinates travel in lParam as signed low and high words.
        EXPECT_EQ(33, SignedLoWord(uintptr_t(messages[0].lParam)));
        EXPECT_EQ(44, SignedHiWord(uintptr_t(messages[0].lParam)));
    }

    // Extra buttons carry the buttons held in the key state and which one changed in the high word.
    mod = KMOD_LSHIFT;
    // Shift from the mod reader joins the held-button flags. After X1 goes up only X2 is still
    // held, and the later left-button down still reports X2.
    Button(true, SDL_BUTTON_X1);
    Button(true, SDL_BUTTON_X2);
    Button(false, SDL_BUTTON_X1);
    Button(true, SDL_BUTTON_LEFT);
    std::vector<Message> messages = Take();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ(WM_XBUTTONDOWN, messages[0].message);
    EXPECT_EQ(MK_XBUTTON1 | MK_SHIFT, uintptr_t(LoWord(messages[0].wParam)));
    EXPECT_EQ(XBUTTON1, HiWord(messages[0].wParam));
    EXPECT_EQ(MK_XBUTTON1 | MK_XBUTTON2 | MK_SHIFT, uintptr_t(LoWord(messages[1].wParam)));
    EXPECT_EQ(XBUTTON2, HiWord(messages[1].wParam));
    EXPECT_EQ(WM_XBUTTONUP, messages[2].message);
    EXPECT_EQ(MK_XBUTTON2 | MK_SHIFT, uintptr_t(LoWord(messages[2].wParam)));
    EXPECT_EQ(MK_XBUTTON2 | MK_LBUTTON | MK_SHIFT, messages[3].wParam);

    Button(true, 9);
    EXPECT_TRUE(Take().empty()) << "an unknown button gives nothing";
}

TEST_F(SdlMessageTest, WheelGivesSignedDeltasAndIgnoresSidewaysScrolling)
{
    mod = KMOD_RCTRL;
    // The wheel reports the last motion position, 7 and 8, not one of its own.
    Motion(7, 8);
    Take();
    // Each notch is 120 with its sign, a flipped event is negated, and a purely sideways one gives
    // nothing, so four events give three messages.
    Wheel(0, 1);
    Wheel(0, -2);
    Wheel(0, 1, true);
    Wheel(3, 0);
    std::vector<Message> messages = Take();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(WM_MOUSEWHEEL, messages[0].message);
    EXPECT_EQ(120, SignedHiWord(messages[0].wParam));
    // Right Ctrl from the mod reader shows as MK_CONTROL in the low word.
    EXPECT_EQ(int(MK_CONTROL), LoWord(messages[0].wParam));
    EXPECT_EQ(MakeLParam(7, 8), messages[0].lParam);
    EXPECT_EQ(-240, SignedHiWord(messages[1].wParam));
    EXPECT_EQ(-120, SignedHiWord(messages[2].wParam)) << "flipped scrolling";
}

TEST_F(SdlMessageTest, WindowEventsAndQuit)
{
    // Nine events give seven messages, because the LEAVE without a tracking request and the MOVED
    // event give none.
    Window(SDL_WINDOWEVENT_CLOSE);
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window(SDL_WINDOWEVENT_MINIMIZED);
    Window(SDL_WINDOWEVENT_ENTER);
    Window(SDL_WINDOWEVENT_LEAVE);
    Window(SDL_WINDOWEVENT_MOVED);
    Window(SDL_WINDOWEVENT_SHOWN);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    source.Translate(quit, queue);
    std::vector<Message> messages = Take();
    ASSERT_EQ(7u, messages.size());
    EXPECT_EQ(WM_CLOSE, messages[0].message);
    EXPECT_EQ(WM_ACTIVATE, messages[1].message);
    EXPECT_EQ(uintptr_t(WA_ACTIVE), messages[1].wParam);
    EXPECT_EQ(uintptr_t(WA_INACTIVE), messages[2].wParam);
    // Minimising gives a WM_ACTIVATE whose high word is set.
    EXPECT_NE(0, HiWord(messages[3].wParam)) << "minimised: counts as inactive";
    // Entering the window asks for the cursor over the client area.
    EXPECT_EQ(WM_SETCURSOR, messages[4].message);
    EXPECT_EQ(HTCLIENT, LoWord(uintptr_t(messages[4].lParam)));
    // Leaving without a leave request is silent; a move is the player's.
    EXPECT_EQ(WM_SHOWWINDOW, messages[5].message);
    EXPECT_EQ(1u, messages[5].wParam);
    EXPECT_EQ(WM_QUIT, messages[6].message);
    EXPECT_EQ(0u, messages[6].wParam);

    // A close click stays a request the game decides on.
    EXPECT_STREQ("0", SDL_GetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE));
}

TEST_F(SdlMessageTest, HoverAfterRestingWhileRequestedAndLeaveOnlyWhenTracked)
{
    // The mouse enters and rests at 50, 60 from 5000 ms; without a request, a second of rest still
    // gives no hover.
    Window(SDL_WINDOWEVENT_ENTER);
    Motion(50, 60);
    Take();
    time.Advance(1000);
    source.CheckHover(queue);
    EXPECT_TRUE(Take().empty()) << "no hover without a request";

    // The request is made at 6000 ms. The motion at 6300 restarts the wait, so nothing comes 399
    // ms later, and the hover arrives at 400 ms with 51, 60.
    source.TrackMouse(true, true);
    EXPECT_TRUE(source.IsHoverTracked());
    time.Advance(300);
    Motion(51, 60);
    Take();
    time.Advance(399);
    source.CheckHover(queue);
    EXPECT_TRUE(Take().empty()) << "the motion restarted the wait";
    time.Advance(1);
    source.CheckHover(queue);
    std::vector<Message> messages = Take();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(WM_MOUSEHOVER, messages[0].message);
    EXPECT_EQ(MakeLParam(51, 60), messages[0].lParam);
    // The report uses up the request, so further rest stays silent until hover is asked for again.
    EXPECT_FALSE(source.IsHoverTracked());
    time.Advance(1000);
    source.CheckHover(queue);
    EXPECT_TRUE(Take().empty()) << "one report per request";

    // Asked again: another report after another rest.
    source.TrackMouse(true, false);
    time.Advance(400);
    source.CheckHover(queue);
    ASSERT_EQ(1u, Take().size());

    // Leaving clears both requests; no hover comes from outside.
    source.TrackMouse(true, false);
    // A leave with a request pending gives one WM_MOUSELEAVE and clears both requests.
    Window(SDL_WINDOWEVENT_LEAVE);
    messages = Take();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(WM_MOUSELEAVE, messages[0].message);
    EXPECT_FALSE(source.IsHoverTracked());
    EXPECT_FALSE(source.IsLeaveTracked());
    // Asked again while the mouse is outside: neither a hover after a second nor a second leave.
    source.TrackMouse(true, false);
    time.Advance(1000);
    source.CheckHover(queue);
    Window(SDL_WINDOWEVENT_LEAVE);
    EXPECT_TRUE(Take().empty());
}

TEST_F(SdlMessageTest, SystemServicesForTheWindowProcedure)
{
    // NumLock is dropped, and the left and right modifiers map to the same flag.
    mod = KMOD_RSHIFT | KMOD_LCTRL | KMOD_NUM;
    EXPECT_EQ(kModShift | kModControl, source.GetKeyboardModifiers());
    mod = KMOD_LALT;
    EXPECT_EQ(kModAlt, source.GetKeyboardModifiers());
    Message hit;
    hit.message = WM_NCHITTEST;
    // The default procedure answers a hit test as client area.
    EXPECT_EQ(HTCLIENT, source.DefaultWindowProc(hit));
    source.CaptureMouse(true);
    EXPECT_TRUE(source.IsMouseCaptured());
    source.CaptureMouse(false);
    EXPECT_FALSE(source.IsMouseCaptured());

    {
        // Installs source as the current message system for this block only; after the block,
        // Current is a different one.
        TScopedMessageSystem installed(source);
        EXPECT_EQ(&source, &TMessageSystem::Current());
    }
    EXPECT_NE(&source, &TMessageSystem::Current());
    // That one holds no window, so the tracking request is not kept.
    TMessageSystem::Current().TrackMouse(true, true);
    EXPECT_FALSE(TMessageSystem::Current().IsHoverTracked()) << "nothing to track without a window";
}

// Through SDL's own queue, as the frame loop pumps it.
TEST_F(SdlMessageTest, PumpTakesSdlsQueue)
{
    // The events subsystem must be up for SDL_PushEvent and Pump to go through SDL's queue.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_EVENTS));
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    event = SDL_Event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    // Pump drains both events: Escape gives its key-down plus a WM_CHAR of 27, and then comes the
    // quit.
    source.Pump(queue);
    std::vector<Message> messages = Take();
    // Shut down before the asserts, since a failing ASSERT returns from the test and would leave
    // the subsystem running.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(WM_KEYDOWN, messages[0].message);
    EXPECT_EQ(uintptr_t(VK_ESCAPE), messages[0].wParam);
    EXPECT_EQ(WM_CHAR, messages[1].message);
    EXPECT_EQ(27u, messages[1].wParam);
    EXPECT_EQ(WM_QUIT, messages[2].message);
}

} // namespace
} // namespace KV50
