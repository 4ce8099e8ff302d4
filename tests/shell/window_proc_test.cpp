/*
 * Tests the platform's window procedure by feeding TPlatformData::WindowProc Windows-style
 * messages and checking which engine events reach the game's callback at once, which are queued
 * for a later drain, and what the procedure asks of the window system and the render device.
 * WindowProcTest::Start builds a fresh composition root with a recording platform. Its event
 * callback copies each delivered event into `events`, lets a test react through onEvent, and
 * returns `answer`. Take hands those events back. A fake message system, installed for the
 * fixture's lifetime, records mouse tracking, capture and focus requests and supplies keyboard
 * modifiers and hit-test answers. Time is virtual, starting at 1000.
 */
#include "shell/platform_data.h"

#include "core/event.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/platform/desktop.h"
#include "core/platform/message.h"
#include "core/platform/sdl_message_source.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "media/services/game_state.h"
#include "media/sound/sound_manager.h"
#include "render/device/recording/recording_device.h"
#include "render/renderer.h"
#include "shell/composition_root.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/shell_test_support.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace KV50;

namespace
{

// The window system as the procedure sees it, recording what it is asked.
class TFakeMessageSystem final : public TMessageSystem
{
public:
    // Hover and leave are counted separately because one call may ask for both; the first mouse
    // move in HoverAndLeaveTracking counts one of each.
    void TrackMouse(bool hover, bool leave) override
    {
        if (hover) ++hoverRequests;
        if (leave) ++leaveRequests;
    }
    // Neither kind of tracking is ever reported as active, so not asking again on later moves must
    // come from the procedure's own flags (IsHoverTracking, IsLeaveTracking).
    bool IsHoverTracked() const override { return false; }
    bool IsLeaveTracked() const override { return false; }
    void CaptureMouse(bool capture) override { captures.push_back(capture); }
    void SetKeyboardFocus() override { ++focusCalls; }
    int GetKeyboardModifiers() const override { return modifiers; }
    // Each message passed to default processing answers hitCode, so the frame table can choose,
    // case by case, what the hit test returns before the procedure filters it.
    LRESULT DefaultWindowProc(const Message&) override { return hitCode; }

    // What the keyboard reports as held; tests set it before sending, since key, character and
    // extra-button messages take their modifiers from here.
    int modifiers = 0;
    int hoverRequests = 0;
    int leaveRequests = 0;
    int focusCalls = 0;
    std::vector<bool> captures;
    // Defaults to the client area, so messages that fall through to default processing behave as
    // if inside the picture.
    LRESULT hitCode = HTCLIENT;
};

class WindowProcTest : public ::testing::Test
{
protected:
    void TearDown() override { Stop(); }

    // The root is reset first, and only then are the raw pointers into it cleared. The AltEnter
    // test calls Stop between cases so that each Start begins from a new root and an empty event
    // list.
    void Stop()
    {
        root.reset();
        platform = nullptr;
        data = nullptr;
        framework = nullptr;
        events.clear();
    }

    // The platform with a recording device; the game answers `answer` to every event.
    void Start(const char* commandLine = "", bool withEventCallback = true)
    {
        root = std::make_unique<TCompositionRoot>();
        TPlatformData::TEventCallback callback;
        if (withEventCallback)
        {
            // When the game answers false to an event delivered at once, the platform posts
            // WM_QUIT, as AFalseAnswerToAnEventDeliveredAtOnceQuits shows. onEvent lets a test
            // send further messages from inside a delivery.
            callback = [this](TEvent* event)
            {
                events.push_back(*event);
                if (onEvent) onEvent(*event);
                return answer;
            };
        }
        // If withEventCallback is false, callback stays empty; the platform then logs each event
        // as an error, and input makes it quit.
        data = &test::BuildRecordingPlatform(*root, commandLine, callback);
        framework = root->GetFramework();
        platform = root->GetPlatform();
    }

    // No real window exists, so the handle is null. handled, when given, reports whether the
    // procedure consumed the message instead of leaving it to default processing.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0, bool* handled = nullptr)
    {
        return data->WindowProc(nullptr, message, wParam, lParam, handled);
    }

    // Events delivered at once since the last call.
    std::vector<TEvent> Take()
    {
        // Swapping leaves `events` empty, so each Take returns only what arrived since the
        // previous one.
        std::vector<TEvent> taken;
        taken.swap(events);
        return taken;
    }

    std::string Log() { return folder.Log(); }

    test::TPlatformFolder folder;
    TVirtualTimeSource time{1000};
    TScopedTimeSource scopedTime{time};
    TFakeMessageSystem system;
    TScopedMessageSystem scopedSystem{system};
    std::unique_ptr<TCompositionRoot> root;
    TFramework* framework = nullptr;
    TPlatformData* data = nullptr;
    TPlatform* platform = nullptr;
    std::vector<TEvent> events;
    std::function<void(const TEvent&)> onEvent;
    bool answer = true;
};

// lParam bits the cases set to mark a key as extended or as pressed with Alt held.
constexpr intptr_t kExtended = KF_EXTENDED_BIT;
constexpr intptr_t kAlt = KF_ALTDOWN_BIT;

// --- Keys and characters ---------------------------------------------------------------------------------

TEST_F(WindowProcTest, KeysBecomeEngineKeyCodesWithTheirModifiers)
{
    // The cases show how codes are mapped. Letters, Return, Escape, Home and End keep their
    // virtual-key values, while other keys get negative engine codes. F6 (VK_F1 + 5) gives -95 and
    // F10 (VK_F1 + 9) gives -91, so consecutive function keys step by one.
    Start();
    struct Case
    {
        uint32_t message;
        int virtualKey;
        intptr_t lParam;
        int keyboard;
        int type;
        int code;
        int modifiers;
    } cases[] = {
        {WM_KEYDOWN, 'A', 0, 0, kKeyDown, 65, 0},
        {WM_KEYUP, 'A', 0, kModShift, kKeyUp, 65, kModShift},
        {WM_KEYDOWN, VK_UP, kExtended, 0, kKeyDown, -128, kModExtended},
        {WM_KEYDOWN, VK_F1 + 5, 0, kModControl, kKeyDown, -95, kModControl},
        {WM_KEYDOWN, VK_HOME, kExtended, 0, kKeyDown, 36, kModExtended},
        {WM_KEYDOWN, VK_END, kExtended, 0, kKeyDown, 35, kModExtended},
        {WM_KEYDOWN, VK_RETURN, 0, 0, kKeyDown, 13, 0},
        {WM_KEYDOWN, VK_ESCAPE, 0, 0, kKeyDown, 27, 0},
        {WM_KEYDOWN, VK_DELETE, kExtended, 0, kKeyDown, -1, kModExtended},
        // Alt is never a modifier of plain key messages; the keyboard's Alt bit is ignored.
        {WM_KEYDOWN, 'B', 0, kModAlt | kModShift, kKeyDown, 66, kModShift},
        // System keys without Alt are plain keys.
        {WM_SYSKEYDOWN, VK_F1 + 9, 0, 0, kKeyDown, -91, 0},
        {WM_SYSKEYUP, VK_F1 + 9, 0, 0, kKeyUp, -91, 0},
        // With Alt: Alt joins the modifiers.
        {WM_SYSKEYDOWN, 'X', kAlt, kModControl, kKeyDown, 88, kModAlt | kModControl},
        {WM_SYSKEYUP, VK_LEFT, kAlt | kExtended, 0, kKeyUp, -126, kModAlt | kModExtended},
    };
    for (const Case& c : cases)
    {
        system.modifiers = c.keyboard;
        bool handled = false;
        // Key messages return 0 and stay unhandled, so default processing still sees them.
        EXPECT_EQ(Send(c.message, uintptr_t(c.virtualKey), c.lParam, &handled), 0);
        EXPECT_FALSE(handled);
        std::vector<TEvent> got = Take();
        // Each key message gives exactly one event, delivered at once; the check at the end
        // confirms that nothing was queued.
        ASSERT_EQ(got.size(), 1u) << c.virtualKey;
        EXPECT_EQ(got[0].type, c.type) << c.virtualKey;
        EXPECT_EQ(got[0].code, c.code) << c.virtualKey;
        EXPECT_EQ(got[0].modifiers, c.modifiers) << c.virtualKey;
    }
    EXPECT_EQ(data->GetQueuedEventCount(), 0u);
}

TEST_F(WindowProcTest, InsertIsPasteOnlyWithShiftAlone)
{
    Start();
    struct Case
    {
        int keyboard;
        intptr_t lParam;
        bool delivered;
    } cases[] = {
        {0, kExtended, false},
        {kModShift, kExtended, true},
        {kModShift, 0, true},
        {kModControl, kExtended, false},
        {kModShift | kModControl, kExtended, false},
    };
    for (const Case& c : cases)
    {
        system.modifiers = c.keyboard;
        // Both down and up are sent. A delivered Insert gives two events; one that is not
        // delivered gives none at all, not even the release.
        Send(WM_KEYDOWN, VK_INSERT, c.lParam);
        Send(WM_KEYUP, VK_INSERT, c.lParam);
        std::vector<TEvent> got = Take();
        if (!c.delivered)
        {
            EXPECT_TRUE(got.empty()) << c.keyboard;
            continue;
        }
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].type, kKeyDown);
        EXPECT_EQ(got[0].code, -124);
        // The case with Shift and no extended bit gives kModShift alone, so kModExtended comes
        // only from lParam.
        EXPECT_EQ(got[0].modifiers, kModShift | (c.lParam ? kModExtended : 0));
        EXPECT_EQ(got[1].type, kKeyUp);
        EXPECT_EQ(GetKeyName(got[0].code), str("Paste"));
    }
}

TEST_F(WindowProcTest, CharactersJoinSurrogatePairs)
{
    Start();
    // Alt is held too, but no character event ever carries kModAlt; Control does pass through.
    system.modifiers = kModControl | kModAlt;
    Send(WM_CHAR, 'a', kExtended);
    // The high half is held back, so only 'a' has been delivered so far.
    Send(WM_CHAR, 0xD83D);
    EXPECT_EQ(events.size(), 1u);
    // Worked example: (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) + 0x10000 = 0xF400 + 0x200 +
    // 0x10000 = 0x1F600.
    Send(WM_CHAR, 0xDE00);
    // A lone low half gives nothing; a high half followed by another character is forgotten.
    Send(WM_CHAR, 0xDC01);
    Send(WM_CHAR, 0xD800);
    Send(WM_CHAR, 0x00E9);
    Send(WM_CHAR, 0xDC00);
    // Code points above U+FFFF may also come whole.
    Send(WM_CHAR, 0x1F642);
    std::vector<TEvent> got = Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, kChar);
    EXPECT_EQ(got[0].code, 'a');
    // kModExtended comes from this message's own lParam; the later characters were sent without
    // it.
    EXPECT_EQ(got[0].modifiers, kModControl | kModExtended);
    EXPECT_EQ(got[1].code, 0x1F600);
    EXPECT_EQ(got[1].modifiers, kModControl);
    EXPECT_EQ(got[2].code, 0xE9);
    EXPECT_EQ(got[3].code, 0x1F642);
}

// From SDL key events to engine events: each key-down that makes a character on Windows is followed by
// exactly one character event (so Enter and Escape reach dialogs, Tab and Backspace reach edits), and the
// keys Windows marks extended carry bit 8, which lets them past a focused edit to the hot keys.
TEST_F(WindowProcTest, SdlKeysGiveOneCharacterEventPerTypedKeyAndTheExtendedBit)
{
    Start();
    uint16_t mod = KMOD_NONE;
    TSdlMessageSource source;
    // The reader replaces SDL's global modifier state, so each case sets `mod` without touching a
    // real keyboard.
    source.SetModStateReader([&mod] { return mod; });
    struct Case
    {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        uint16_t mod;
        // What SDL's text input adds, or null.
        const char* text;
        int key;
        int keyModifiers;
        // The character event's code; 0: none.
        int character;
    } cases[] = {
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, 13, 0, 13},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, nullptr, 13, kModExtended, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, 27, 0, 27},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, nullptr, 9, kModShift, 9},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, 8, 0, 8},
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", 'A', 0, 'a'},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, nullptr, 'V', kModControl, 22},
        {SDLK_1, SDL_SCANCODE_1, KMOD_RCTRL, "1", '1', kModControl, 0},
        {SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@", 'Q', kModAlt, '@'},
        {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, "x", 'X', kModAlt, 0},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, "/", '/', kModExtended, '/'},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, nullptr, kKeyCodeUp, kModExtended, 0},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, nullptr, kKeyCodeDelete, kModExtended, 0},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, nullptr, kKeyCodePageDown, kModExtended, 0},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, nullptr, kKeyCodeControl, kModControl | kModExtended, 0},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, nullptr, kKeyCodeControl, kModControl, 0},
    };
    for (const Case& c : cases)
    {
        mod = c.mod;
        // The procedure reads Shift and Control from the message system, so these mirror the SDL
        // modifiers the case presses.
        system.modifiers = ((c.mod & KMOD_SHIFT) ? kModShift : 0) | ((c.mod & KMOD_CTRL) ? kModControl : 0);
        TMessageQueue queue;
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = c.sym;
        event.key.keysym.scancode = c.scancode;
        event.key.keysym.mod = c.mod;
        // The text input is translated after the key-down, in the order SDL delivers them, so the
        // character event follows its key event.
        source.Translate(event, queue);
        if (c.text)
        {
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            std::strncpy(text.text.text, c.text, sizeof(text.text.text) - 1);
            source.Translate(text, queue);
        }
        Message message;
        // The source's messages go through the procedure in queue order, as the loop would pass
        // them.
        while (queue.Take(message))
            Send(message.message, message.wParam, message.lParam);
        std::vector<TEvent> got = Take();
        // Examples from the table: Ctrl+V has no text yet gives character 22, which is 'V' - 'A' +
        // 1. Ctrl+1 and left Alt+X have text but give no character, while right Alt+Q gives '@'.
        ASSERT_EQ(got.size(), c.character ? 2u : 1u) << "sym " << c.sym;
        EXPECT_EQ(got[0].type, kKeyDown) << "sym " << c.sym;
        EXPECT_EQ(got[0].code, c.key) << "sym " << c.sym;
        EXPECT_EQ(got[0].modifiers, c.keyModifiers) << "sym " << c.sym;
        if (!c.character) continue;
        EXPECT_EQ(got[1].type, kChar) << "sym " << c.sym;
        EXPECT_EQ(got[1].code, c.character) << "sym " << c.sym;
    }
}

// --- Mouse ---------------------------------------------------------------------------------------------

TEST_F(WindowProcTest, MouseButtonsWheelAndDoubleClicks)
{
    Start();
    // Only the extra buttons read this value; the other button cases take their modifiers from the
    // MK_ bits in wParam, so Control shows up only where MK_CONTROL is set.
    system.modifiers = kModControl;
    struct Case
    {
        uint32_t message;
        uintptr_t wParam;
        int type;
        int code;
        int modifiers;
        bool capture;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, kMouseDown, 0, kModShift, true},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, kMouseDown, 0, 0, true},
        {WM_LBUTTONUP, MK_CONTROL, kMouseUp, 0, kModControl, false},
        {WM_RBUTTONDOWN, MK_RBUTTON, kMouseButton, kRightButtonDown, 0, true},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, kMouseButton, kRightButtonDown, 0, true},
        {WM_RBUTTONUP, 0, kMouseButton, kRightButtonUp, 0, false},
        {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT | MK_CONTROL, kMouseButton, kMiddleButtonDown,
         kModShift | kModControl, true},
        {WM_MBUTTONUP, 0, kMouseButton, kMiddleButtonUp, 0, false},
        // Extra buttons read the keyboard for their modifiers.
        {WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1, XBUTTON1), kMouseButton, kExtraButton1Down, kModControl,
         true},
        {WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON2, XBUTTON2), kMouseButton, kExtraButton2Down, kModControl,
         true},
    };
    for (const Case& c : cases)
    {
        system.captures.clear();
        bool handled = false;
        // Each press asks for mouse capture and each release gives it up; a double click counts as
        // a press.
        Send(c.message, c.wParam, MakeLParam(40, 30), &handled);
        EXPECT_FALSE(handled);
        std::vector<TEvent> got = Take();
        ASSERT_EQ(got.size(), 1u) << c.message;
        EXPECT_EQ(got[0].type, c.type) << c.message;
        EXPECT_EQ(got[0].code, c.code) << c.message;
        EXPECT_EQ(got[0].modifiers, c.modifiers) << c.message;
        EXPECT_EQ(got[0].x, 40);
        EXPECT_EQ(got[0].y, 30);
        EXPECT_EQ(system.captures, std::vector<bool>{c.capture}) << c.message;
    }

    // The wheel delta sits in the high word; its sign alone picks forward or backward.
    Send(WM_MOUSEWHEEL, MakeWParam(0, WHEEL_DELTA));
    Send(WM_MOUSEWHEEL, MakeWParam(MK_SHIFT, -WHEEL_DELTA));
    std::vector<TEvent> wheel = Take();
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].code, kWheelForward);
    EXPECT_EQ(wheel[1].code, kWheelBackward);
    EXPECT_EQ(wheel[1].modifiers, kModShift);

    // Nothing for a middle double click, nor for an extra-button message without a button.
    Send(WM_MBUTTONDBLCLK, MK_MBUTTON);
    Send(WM_XBUTTONDOWN, 0);
    EXPECT_TRUE(Take().empty());
    // Outside host-window mode, a press never asks for keyboard focus.
    EXPECT_EQ(system.focusCalls, 0);
}

TEST_F(WindowProcTest, EventsCarryTheDeviceLayersCursorPosition)
{
    TDesktopInfo desktop;
    desktop.width = 1920;
    desktop.height = 1080;
    TScopedFakeDesktop fake(desktop);
    // The fake desktop is installed before Start, so the platform sees a 1920 x 1080 screen.
    Start();
    // Full-screen stretch: the picture starts 170 pixels in.
    platform->SetDisplayMode(1024, 768, true, true, 0);
    // Worked example: 200 - 170 = 30 on x, while y stays 50. The key-down that follows carries no
    // position of its own but reports the same cursor position.
    Send(WM_MOUSEMOVE, 0, MakeLParam(200, 50));
    Send(WM_KEYDOWN, 'K');
    std::vector<TEvent> got = Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 30);
    EXPECT_EQ(got[0].y, 50);
    EXPECT_EQ(got[1].x, 30);
    EXPECT_EQ(got[1].y, 50);
}

TEST_F(WindowProcTest, AMoviePlayingSwallowsButtonsAndTheWheel)
{
    Start();
    platform->GetWindowManager()->SetMoviePlaying(true);
    for (uint32_t message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN,
                             WM_MBUTTONUP, WM_MOUSEWHEEL, WM_XBUTTONDOWN})
    {
        bool handled = false;
        // One wParam covers every case: the X1 bit for the extra-button message and the wheel
        // delta for the wheel.
        Send(message, MK_XBUTTON1 | MakeWParam(0, WHEEL_DELTA), 0, &handled);
        EXPECT_FALSE(handled);
    }
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(system.captures.empty());
    Send(WM_MOUSEMOVE);
    // Mouse moves are not swallowed while a movie plays.
    EXPECT_EQ(Take().size(), 1u);
}

TEST_F(WindowProcTest, HostWindowModeGivesTheGameWindowTheFocusOnPress)
{
    Start("-wnd=1f");
    // Only host-window mode makes a press ask for keyboard focus, once per press.
    data->SetHosted(true);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    Send(WM_LBUTTONUP);
    EXPECT_EQ(system.focusCalls, 1);
    EXPECT_EQ(system.captures, (std::vector<bool>{true, false}));
}

TEST_F(WindowProcTest, HoverAndLeaveTracking)
{
    Start();
    Send(WM_MOUSEMOVE, MK_SHIFT, MakeLParam(5, 6));
    EXPECT_TRUE(data->IsHoverTracking());
    EXPECT_TRUE(data->IsLeaveTracking());
    EXPECT_EQ(system.hoverRequests, 1);
    EXPECT_EQ(system.leaveRequests, 1);
    // Requested once only.
    Send(WM_MOUSEMOVE, 0, MakeLParam(6, 6));
    EXPECT_EQ(system.hoverRequests, 1);

    // A hover message asks for hover tracking again; leave tracking stays as it was.
    Send(WM_MOUSEHOVER);
    EXPECT_EQ(system.hoverRequests, 2);
    // Leaving clears both flags, so the next move asks for both again.
    Send(WM_MOUSELEAVE);
    EXPECT_FALSE(data->IsHoverTracking());
    EXPECT_FALSE(data->IsLeaveTracking());
    Send(WM_MOUSEMOVE);
    EXPECT_EQ(system.hoverRequests, 3);
    EXPECT_EQ(system.leaveRequests, 2);

    std::vector<TEvent> got = Take();
    // Five events: two moves, the hover, the leave and the last move.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].type, kMouseMove);
    EXPECT_EQ(got[0].modifiers, kModShift);
    EXPECT_EQ(got[2].type, kMouseHover);
    EXPECT_EQ(got[3].type, kMouseLeave);
    EXPECT_EQ(got[4].type, kMouseMove);
}

// --- Window, activation and host messages ---------------------------------------------------------------

TEST_F(WindowProcTest, AltEnterTogglesFullScreenInEachHostMode)
{
    TDesktopInfo desktop;
    desktop.width = 1920;
    desktop.height = 1080;
    TScopedFakeDesktop fake(desktop);
    struct Case
    {
        const char* commandLine;
        bool hosted;
        bool toggles;
        int reported;
    } cases[] = {
        {"", false, true, 1},
        // Host-window mode without "-pq=": Alt+Enter does nothing.
        {"-wnd=1f", true, false, -1},
        // With "-pq=" it switches, though the platform then always reports windowed.
        {"-wnd=1f -pq=x", true, true, 0},
    };
    for (const Case& c : cases)
    {
        Start(c.commandLine);
        data->SetHosted(c.hosted);
        // Each case starts windowed at 1024 x 768 on the 1920 x 1080 fake desktop. Alt+Enter
        // delivers nothing at once; when it acts, it queues one kFullScreenToggle, whose code is 1
        // for full screen and 0 for windowed. A reported value of -1 marks that no toggle event is
        // expected.
        platform->SetDisplayMode(1024, 768, false, false, 0);
        ASSERT_TRUE(framework->IsWindowed());
        Send(WM_SYSKEYDOWN, VK_RETURN, kAlt);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(framework->IsWindowed(), !c.toggles) << c.commandLine;
        std::vector<TEvent> queued = data->GetQueuedEvents();
        if (c.reported < 0)
        {
            EXPECT_TRUE(queued.empty()) << c.commandLine;
        }
        else
        {
            ASSERT_EQ(queued.size(), 1u) << c.commandLine;
            EXPECT_EQ(queued[0].type, kFullScreenToggle);
            EXPECT_EQ(queued[0].code, c.reported) << c.commandLine;
        }
        // Releasing Alt+Enter means nothing.
        bool handled = false;
        Send(WM_SYSKEYUP, VK_RETURN, kAlt, &handled);
        EXPECT_FALSE(handled);
        EXPECT_TRUE(Take().empty());
        // The next Start replaces the root, so this case's platform and events are dropped first.
        Stop();
    }
}

TEST_F(WindowProcTest, AltEnterToAWindowThatDoesNotFitChangesNothing)
{
    TDesktopInfo desktop;
    desktop.width = 1024;
    desktop.height = 768;
    desktop.captionHeight = 20;
    TScopedFakeDesktop fake(desktop);
    Start();
    // Worked example: a 1024 x 768 client area plus a 20-pixel caption needs 788 rows, but the
    // desktop has 768. Leaving full screen is therefore refused, and the queued toggle still
    // reports 1.
    platform->SetDisplayMode(1024, 768, true, false, 0);
    ASSERT_FALSE(framework->IsWindowed());
    Send(WM_SYSKEYDOWN, VK_RETURN, kAlt);
    EXPECT_FALSE(framework->IsWindowed());
    std::vector<TEvent> queued = data->GetQueuedEvents();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].type, kFullScreenToggle);
    EXPECT_EQ(queued[0].code, 1);
}

TEST_F(WindowProcTest, AltF1TogglesTheOverlay)
{
    Start();
    EXPECT_FALSE(TRenderer::Instance()->IsDebugInfoOn());
    // Only the press toggles the overlay; the release in between changes nothing, and no event
    // reaches the game.
    Send(WM_SYSKEYDOWN, VK_F1, kAlt);
    EXPECT_TRUE(TRenderer::Instance()->IsDebugInfoOn());
    Send(WM_SYSKEYUP, VK_F1, kAlt);
    Send(WM_SYSKEYDOWN, VK_F1, kAlt);
    EXPECT_FALSE(TRenderer::Instance()->IsDebugInfoOn());
    EXPECT_TRUE(Take().empty());
}

TEST_F(WindowProcTest, CloseQueuesQuitAndTellsTheSoundDevice)
{
    Start();
    int told = 0;
    GetSoundDevice()->AddListener([&told]() { ++told; });
    bool handled = false;
    // Close is consumed, told to the sound device's listeners once, and queued as kQuit instead of
    // being delivered at once.
    EXPECT_EQ(Send(WM_CLOSE, 0, 0, &handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Take().empty());
    std::vector<TEvent> queued = data->GetQueuedEvents();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].type, kQuit);
    // The window stays: the game decides.
    EXPECT_FALSE(framework->IsQuitTaken());
}

TEST_F(WindowProcTest, ActivationCountsOnlyPlainActiveStates)
{
    Start();
    struct Case
    {
        uintptr_t wParam;
        bool active;
    } cases[] = {
        {WA_INACTIVE, false},
        {WA_ACTIVE, true},
        {WA_INACTIVE, false},
        {WA_CLICKACTIVE, true},
        // Activated while minimised.
        {MakeWParam(WA_ACTIVE, 1), false},
        {MakeWParam(WA_ACTIVE, 1), false},
    };
    size_t expectedQueue = 0;
    // The platform starts out active, so the first WA_INACTIVE is a change that queues an event,
    // while a repeated state queues nothing.
    bool previous = true;
    for (const Case& c : cases)
    {
        bool handled = false;
        EXPECT_EQ(Send(WM_ACTIVATE, c.wParam, 0, &handled), 0);
        EXPECT_FALSE(handled);
        EXPECT_EQ(data->IsActive(), c.active);
        EXPECT_EQ(TSoundManager::GetInstance()->IsPaused(), !c.active);
        if (c.active != previous) ++expectedQueue;
        previous = c.active;
        ASSERT_EQ(data->GetQueuedEventCount(), expectedQueue);
        // The newest queued activation event carries 1 for active and 0 for inactive; the sound
        // manager is paused exactly while the window is inactive.
        EXPECT_EQ(data->GetQueuedEvents().back().code, c.active ? 1 : 0);
    }
}

TEST_F(WindowProcTest, FrameTableOfSmallMessages)
{
    Start();
    platform->SetDisplayMode(800, 600, false, false, 0);
    auto& device = *static_cast<TRecordingDevice*>(framework->GetDevice());
    // Calls recorded by SetDisplayMode are cleared, so only ShowCursor calls caused by the table
    // are counted.
    device.ClearCalls();
    struct Case
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        LRESULT hit;
        intptr_t result;
        bool handled;
    } cases[] = {
        {WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE), 0, 1, true},
        {WM_SETCURSOR, 0, MakeLParam(HTCAPTION, WM_MOUSEMOVE), 0, 0, false},
        {WM_ERASEBKGND, 0, 0, 0, 1, true},
        {WM_NCHITTEST, 0, 0, HTCLIENT, HTCLIENT, false},
        {WM_NCHITTEST, 0, 0, HTCAPTION, HTCAPTION, false},
        {WM_NCHITTEST, 0, 0, HTSIZE, HTNOWHERE, true},
        {WM_NCHITTEST, 0, 0, HTMAXBUTTON, HTNOWHERE, true},
        {WM_NCHITTEST, 0, 0, HTBOTTOMRIGHT, HTNOWHERE, true},
        {WM_NCHITTEST, 0, 0, HTBORDER, HTNOWHERE, true},
        {WM_NCHITTEST, 0, 0, HTMINBUTTON, HTMINBUTTON, false},
        {WM_INITMENUPOPUP, 0, 0, 0, 0, false},
        {WM_TIMER, 1, 0, 0, 0, false},
        {WM_USER + 2, 0, 0, 0, 0, true},
        {WM_USER + 100, 0, 0, 0, 0, true},
        {WM_USER + 1, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        system.hitCode = c.hit;
        bool handled = false;
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam, &handled), c.result) << std::hex << c.message;
        EXPECT_EQ(handled, c.handled) << std::hex << c.message << " hit " << c.hit;
    }
    // The client-area cursor message showed the hardware cursor by the platform's flag.
    auto shown = device.CallsNamed("ShowCursor");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args[0], 1);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(data->GetQueuedEventCount(), 0u);
}

TEST_F(WindowProcTest, UserMessageStoresTheWindowMessage)
{
    Start();
    bool handled = false;
    // The game state receives wParam as text, so 4711 is stored as "4711".
    EXPECT_EQ(Send(WM_USER, 4711, 0, &handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(TGameState::GetInstance()->GetState("windowmessage"), str("4711"));
}

// --- Delivery -------------------------------------------------------------------------------------------

TEST_F(WindowProcTest, WithoutThePlatformNothingHappens)
{
    // Without a platform behind it, the procedure returns 0 and delivers, queues and handles
    // nothing, even though a callback is set.
    TPlatformData data(nullptr, nullptr, "", 1, true);
    int calls = 0;
    data.SetCallbacks(
        [&calls](TEvent*)
        {
            ++calls;
            return true;
        },
        nullptr, nullptr, nullptr);
    bool handled = false;
    EXPECT_EQ(data.WindowProc(nullptr, WM_ERASEBKGND, 0, 0, &handled), 0);
    EXPECT_EQ(data.WindowProc(nullptr, WM_CLOSE, 0, 0, &handled), 0);
    EXPECT_EQ(data.WindowProc(nullptr, WM_KEYDOWN, 'A', 0, &handled), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(data.GetQueuedEventCount(), 0u);
}

TEST_F(WindowProcTest, AFalseAnswerToAnEventDeliveredAtOnceQuits)
{
    Start();
    answer = false;
    // A false answer to an event delivered at once posts WM_QUIT with wParam 0.
    Send(WM_KEYDOWN, 'Q');
    Message message;
    ASSERT_TRUE(framework->GetMessageQueue().Take(message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);

    // Its answer to a queued event is ignored.
    Send(WM_CLOSE);
    // During a drain, false answers are ignored, so the queued close posts no quit.
    data->DrainEventQueue();
    EXPECT_TRUE(framework->GetMessageQueue().IsEmpty());
}

TEST_F(WindowProcTest, WithoutAnEventCallbackEachEventIsLoggedAndInputQuits)
{
    Start("", false);
    // With no callback, a delivered character still posts WM_QUIT.
    Send(WM_CHAR, 'x');
    Message message;
    ASSERT_TRUE(framework->GetMessageQueue().Take(message));
    EXPECT_EQ(message.message, WM_QUIT);
    Send(WM_CLOSE);
    EXPECT_EQ(data->GetQueuedEventCount(), 1u);
    data->DrainEventQueue();
    EXPECT_EQ(data->GetQueuedEventCount(), 0u);
    EXPECT_TRUE(framework->GetMessageQueue().IsEmpty());
    std::string log = Log();
    size_t first = log.find("No event function registered! ERROR! Abort!");
    ASSERT_NE(first, std::string::npos);
    // The error is logged once for the character and again for the drained close.
    EXPECT_NE(log.find("No event function registered! ERROR! Abort!", first + 1), std::string::npos);
}

TEST_F(WindowProcTest, EventsQueuedWhileDrainingArriveInTheSameDrain)
{
    Start();
    onEvent = [this](const TEvent& event)
    {
        // The deactivation sent from inside the quit's delivery is queued and reached by the same
        // drain, after the two activations queued before it.
        if (event.type == kQuit) Send(WM_ACTIVATE, WA_INACTIVE);
    };
    Send(WM_CLOSE);
    Send(WM_ACTIVATE, WA_INACTIVE);
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_TRUE(events.empty());
    // The drain returns true because it delivered events; a second drain finds an empty queue and
    // returns false.
    EXPECT_TRUE(data->DrainEventQueue());
    std::vector<TEvent> got = Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, kQuit);
    EXPECT_EQ(got[1].type, kActivate);
    EXPECT_EQ(got[2].type, kActivate);
    EXPECT_EQ(got[3].type, kActivate);
    EXPECT_EQ(got[3].code, 0);
    EXPECT_FALSE(data->IsActive());
    EXPECT_FALSE(data->DrainEventQueue());
}

} // namespace
