#pragma once

#include "core/str.h"

#include <memory>

namespace KV50
{

// Engine input event types. The numbers are fixed: scripts and saved key maps use them.
enum TEventType : int
{
    kQuit = 0,
    kMouseDown = 1,
    kMouseButton = 2,
    kMouseUp = 3,
    kMouseMove = 4,
    kMouseLeave = 5,
    kMouseHover = 6,
    kKeyDown = 7,
    kKeyUp = 8,
    kChar = 9,
    // Never made by the platform; the game's own code sends it.
    kDisplayModeChange = 11,
    kActivate = 12,
    kFullScreenToggle = 13,

    // The names the window layer uses for the same numbers.
    kEventClose = kQuit,
    kEventMouseDown = kMouseDown,
    kEventMouseButton = kMouseButton,
    kEventMouseUp = kMouseUp,
    kEventMouseMove = kMouseMove,
    kEventMouseLeave = kMouseLeave,
    kEventMouseHover = kMouseHover,
    kEventKeyDown = kKeyDown,
    kEventKeyUp = kKeyUp,
    kEventChar = kChar,
    kEventDisplayModeChange = kDisplayModeChange,
    kEventActivate = kActivate,
    kEventFullScreenToggle = kFullScreenToggle,
};

// Codes of kMouseButton events.
enum TMouseButtonCode : int
{
    kRightButtonUp = 0,
    kRightButtonDown = 1,
    kMiddleButtonUp = 2,
    kMiddleButtonDown = 3,
    kExtraButton1Down = 4,
    kExtraButton2Down = 5,
    kWheelForward = 6,
    kWheelBackward = 7,
};

// Bits of TEvent::modifiers.
enum TEventModifier : int
{
    kModShift = 1,
    kModControl = 2,
    kModAlt = 4,
    kModExtended = 8,
};

// Engine key codes of kKeyDown / kKeyUp that differ from the virtual key. Keys not listed use their
// virtual-key number (letters 'A'..'Z', digits, space ...) or a character code.
enum TKeyCode : int
{
    kKeyCodeBackspace = 8,
    kKeyCodeTab = 9,
    kKeyCodeEnter = 13,
    kKeyCodeEscape = 27,
    kKeyCodeUp = -128,
    kKeyCodeDown = -127,
    kKeyCodeLeft = -126,
    kKeyCodeRight = -125,
    kKeyCodePaste = -124,
    kKeyCodePageUp = -123,
    kKeyCodePageDown = -122,
    kKeyCodeShift = -121,
    kKeyCodeControl = -120,
    kKeyCodeAlt = -119,
    kKeyCodeDelete = -1,
    kKeyCodeF1 = -100,
    kKeyCodeF12 = -89,
};

// One engine input event, copied by value (the platform's queue holds copies).
struct TEvent
{
    int type = kQuit;
    // Button, wheel, key or character code, or a flag; 0 for types without one.
    int code = 0;
    // Cursor position in client coordinates when the event was made.
    int x = 0;
    int y = 0;
    // TEventModifier bits.
    int modifiers = 0;
    // Empty in every event the platform makes.
    std::shared_ptr<void> payload;

    TEvent() = default;
    TEvent(int type_, int code_, int x_, int y_, int modifiers_)
        : type(type_), code(code_), x(x_), y(y_), modifiers(modifiers_)
    {
    }
};

// The engine key code of a virtual key (the VK_ numbers of core/platform/message.h): arrows, paging,
// Insert, Delete, Shift, Control, Alt and F1..F12 get their negative codes, F13..F24 give 0, keypad
// keys and punctuation give their characters, every other key its own number.
int KeyCodeFromVirtualKey(int virtualKey);

// Display name of an engine key code: "Enter", "Up", "F6" ...; any other code gives the one character
// of that code ("A" for 65). A code that is no character (0, other negative numbers) gives "".
str GetKeyName(int code);

} // namespace KV50
