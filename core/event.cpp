/*
 * Translates platform virtual-key codes into the engine's key codes and names key codes for
 * display. KeyCodeFromVirtualKey maps arrow, editing and modifier keys to kKeyCode constants,
 * punctuation and keypad keys to their ASCII characters, and F1 to F12 to a run starting at
 * kKeyCodeF1; it passes other codes through unchanged. GetKeyName goes the other way, naming
 * special keys and F-keys and otherwise giving the code's character.
 */
#include "core/event.h"

#include "core/platform/message.h"

#include <cstdio>

namespace KV50
{

int KeyCodeFromVirtualKey(int virtualKey)
{
    switch (virtualKey)
    {
    case VK_UP:
        return kKeyCodeUp;
    case VK_DOWN:
        return kKeyCodeDown;
    case VK_LEFT:
        return kKeyCodeLeft;
    case VK_RIGHT:
        return kKeyCodeRight;
    case VK_INSERT:
        // Insert is reported as the paste key, which GetKeyName names "Paste".
        return kKeyCodePaste;
    case VK_PRIOR:
        return kKeyCodePageUp;
    case VK_NEXT:
        return kKeyCodePageDown;
    case VK_SHIFT:
        return kKeyCodeShift;
    case VK_CONTROL:
        return kKeyCodeControl;
    case VK_MENU:
        return kKeyCodeAlt;
    case VK_DELETE:
        return kKeyCodeDelete;
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
    case VK_OEM_PLUS:
        return '+';
    case VK_SEPARATOR:
        // The keypad separator yields the line-feed character code.
        return 10;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD:
        return '.';
    case VK_DIVIDE:
    case VK_OEM_2:
        return '/';
    case VK_OEM_1:
        return ';';
    case VK_OEM_COMMA:
        return ',';
    case VK_OEM_3:
        return '`';
    case VK_OEM_4:
        return '[';
    case VK_OEM_5:
        return '\\';
    case VK_OEM_6:
        return ']';
    case VK_OEM_7:
        return '\'';
    default:
        break;
    }
    // Keypad digits give the same characters as the top-row digits: VK_NUMPAD0 + 3 gives '3'.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return '0' + (virtualKey - VK_NUMPAD0);
    // Relies on both ranges being consecutive: VK_F1 + 4 (F5) maps to kKeyCodeF1 + 4.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return kKeyCodeF1 + (virtualKey - VK_F1);
    // F13 to F24 have no engine key and give 0.
    if (virtualKey >= VK_F13 && virtualKey <= VK_F24) return 0;
    // Letter and top-row digit keys already equal their ASCII uppercase letters and digits, so
    // they pass through as characters.
    return virtualKey;
}

str GetKeyName(int code)
{
    switch (code)
    {
    case kKeyCodeEnter:
        return "Enter";
    case kKeyCodeEscape:
        return "Escape";
    case kKeyCodeTab:
        return "Tab";
    case kKeyCodeBackspace:
        return "Backspace";
    case kKeyCodeUp:
        return "Up";
    case kKeyCodeDown:
        return "Down";
    case kKeyCodeLeft:
        return "Left";
    case kKeyCodeRight:
        return "Right";
    case kKeyCodePaste:
        return "Paste";
    case kKeyCodePageUp:
        return "PageUp";
    case kKeyCodePageDown:
        return "PageDown";
    case kKeyCodeShift:
        return "ShiftKey";
    case kKeyCodeControl:
        return "ControlKey";
    case kKeyCodeAlt:
        return "AltKey";
    case kKeyCodeDelete:
        return "Delete";
    default:
        break;
    }
    if (code >= kKeyCodeF1 && code <= kKeyCodeF12)
    {
        char name[8];
        // kKeyCodeF1 + 4 gives "F5"; eight bytes leave room for "F12" and its terminating zero.
        std::snprintf(name, sizeof(name), "F%d", code - kKeyCodeF1 + 1);
        return name;
    }
    // Not a character: nothing sensible to show.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return str();
    // Any other code is read as a Unicode code point, so a letter key passed through by
    // KeyCodeFromVirtualKey shows as that letter: 'A' gives "A".
    return str::FromCodePoint(uint32_t(code));
}

} // namespace KV50
