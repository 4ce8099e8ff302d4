// Engine key codes from virtual keys, and their display names.

#include "core/event.h"
#include "core/platform/message.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

// Per the table, Return, Escape, Tab and Backspace keep their control codes. Arrows and editing
// keys get negative codes from -128 upward, and Delete gets -1. F1 to F12 give -100 to -89, and
// F13 and above give 0. Numpad and punctuation keys give the character they type, and letters and
// digits keep their value.
TEST(KeyCodeTest, VirtualKeysGiveTheEngineCodes)
{
    struct TCase
    {
        int virtualKey;
        int code;
    };
    // Pairs such as VK_ADD and VK_OEM_PLUS check that the numpad key and the main-row key give the
    // same code. VK_F1 + 5 checks a key between the ends of the function-key range.
    const TCase cases[] = {
        {VK_RETURN, 13},    {VK_ESCAPE, 27},   {VK_TAB, 9},        {VK_BACK, 8},        {VK_UP, -128},
        {VK_DOWN, -127},    {VK_LEFT, -126},   {VK_RIGHT, -125},   {VK_INSERT, -124},   {VK_PRIOR, -123},
        {VK_NEXT, -122},    {VK_SHIFT, -121},  {VK_CONTROL, -120}, {VK_MENU, -119},     {VK_DELETE, -1},
        {VK_F1, -100},      {VK_F1 + 5, -95},  {VK_F12, -89},      {VK_F13, 0},         {VK_F24, 0},
        {VK_NUMPAD0, '0'},  {VK_NUMPAD9, '9'}, {VK_MULTIPLY, 42},  {VK_ADD, 43},        {VK_OEM_PLUS, 43},
        {VK_SEPARATOR, 10}, {VK_SUBTRACT, 45}, {VK_OEM_MINUS, 45}, {VK_DECIMAL, 46},    {VK_OEM_PERIOD, 46},
        {VK_DIVIDE, 47},    {VK_OEM_2, 47},    {VK_OEM_1, ';'},    {VK_OEM_COMMA, ','}, {VK_OEM_3, '`'},
        {VK_OEM_4, '['},    {VK_OEM_5, '\\'},  {VK_OEM_6, ']'},    {VK_OEM_7, '\''},    {'A', 65},
        {'Z', 90},          {'0', 48},         {VK_SPACE, 32},     {VK_HOME, 36},       {VK_END, 35},
        {VK_PAUSE, 19},     {VK_OEM_102, 226},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.code, KeyCodeFromVirtualKey(c.virtualKey)) << "vk " << c.virtualKey;
}

// Codes in the table get their names. Any other code is shown as the character it stands for, in
// UTF-8, so 0x20AC gives three bytes.
TEST(KeyCodeTest, NamesOfTheTableAndSingleCharactersOtherwise)
{
    struct TCase
    {
        int code;
        const char* name;
    };
    // Home and End give 36 and 35 in the test above, which are also the codes of '$' and '#', so
    // those characters are their names.
    const TCase cases[] = {
        {13, "Enter"},
        {27, "Escape"},
        {9, "Tab"},
        {8, "Backspace"},
        {-128, "Up"},
        {-127, "Down"},
        {-126, "Left"},
        {-125, "Right"},
        {-124, "Paste"},
        {-123, "PageUp"},
        {-122, "PageDown"},
        {-121, "ShiftKey"},
        {-120, "ControlKey"},
        {-119, "AltKey"},
        {-1, "Delete"},
        {-100, "F1"},
        {-95, "F6"},
        {-89, "F12"},
        {65, "A"},
        {36, "$"},
        {35, "#"},
        {32, " "},
        {0x20AC, "\xE2\x82\xAC"},
        // Not characters: nothing to show, and never a crash.
        {0, ""},
        {-88, ""},
        {-101, ""},
        {-50, ""},
        {0xD800, ""},
        {0x110000, ""},
    };
    for (const TCase& c : cases)
        EXPECT_STREQ(c.name, GetKeyName(c.code).CStr()) << "code " << c.code;
}

TEST(MessageTest, WordHelpersKeepSignedCoordinatesAndWheelDeltas)
{
    // The signed accessors sign-extend the 16-bit words, so -5 comes back as -5 and not as 65531.
    intptr_t point = MakeLParam(-5, 700);
    EXPECT_EQ(-5, SignedLoWord(uintptr_t(point)));
    EXPECT_EQ(700, SignedHiWord(uintptr_t(point)));
    // A wheel delta of -240 read as an unsigned word is 0x10000 - 240 = 0xFF10; SignedHiWord gives
    // -240 back.
    uintptr_t wheel = MakeWParam(int(MK_SHIFT), -240);
    EXPECT_EQ(int(MK_SHIFT), LoWord(wheel));
    EXPECT_EQ(-240, SignedHiWord(wheel));
    EXPECT_EQ(0xFF10, HiWord(wheel));
}

TEST(MessageTest, QueueIsFirstInFirstOutAndQuitCarriesItsCode)
{
    TMessageQueue queue;
    Message first;
    first.message = WM_USER;
    queue.Post(first);
    // PostQuit queues a WM_QUIT behind the message already posted, with its code in wParam; Count
    // finds exactly one.
    queue.PostQuit(-1);
    EXPECT_EQ(1u, queue.Count(WM_QUIT));
    Message taken;
    ASSERT_TRUE(queue.Take(taken));
    EXPECT_EQ(WM_USER, taken.message);
    ASSERT_TRUE(queue.Take(taken));
    EXPECT_EQ(WM_QUIT, taken.message);
    EXPECT_EQ(-1, int(intptr_t(taken.wParam)));
    // Take returns false once the queue is empty and does not block.
    EXPECT_FALSE(queue.Take(taken));
}

} // namespace
} // namespace KV50
