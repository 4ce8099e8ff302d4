// A player's name as the players' dialog makes it: what shows nothing or would be read as markup is
// left out, white space trimmed and gathered, letters upper-cased in every script; names of control
// bytes, bytes that are no UTF-8 or spaces alone; every name bounded to what the dialog's field takes,
// cut on a character boundary, up to names of megabytes; and every stored name, however forged, read
// back as valid text that shows something.

#include "game/flow/frontend/player_name.h"

#include "support/hostile_names.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

TEST(PlayerNameTest, ANameKeepsWhatShowsTrimmedAndInCapitals)
{
    struct TCase
    {
        const char* name;
        std::string typed;
        std::string made;
    };
    const TCase cases[] = {
        {"plain", "ada", "ADA"},
        {"trimmed", "  Bob \t", "BOB"},
        {"inner spaces gathered", "Ada   Lovelace", "ADA LOVELACE"},
        {"spaces alone", "     ", ""},
        {"no-break and wide spaces alone", "\xc2\xa0\xe2\x80\x83\xe3\x80\x80", ""},
        {"no-break spaces around", "\xc2\xa0zo\xc2\xa0", "ZO"},
        {"empty", "", ""},
        {"letters of other scripts", "\xc3\xabva \xc3\xb8ye \xce\xb1\xce\xb2 \xd0\xb6",
         "\xc3\x8bVA \xc3\x98YE \xce\x91\xce\x92 \xd0\x96"},
        {"control bytes",
         "a\x01"
         "b\x1b[2Jc\x7f",
         "AB[2JC"},
        {"control bytes alone", "\x01\x02\x7f\xc2\x85", ""},
        {"C1 controls", "x\xc2\x80\xc2\x9fy", "XY"},
        {"markup", "<b>Eve</b>\\", "BEVE/B"},
        {"bytes that are no UTF-8",
         "a\xff"
         "b\xc3"
         "c\xed\xa0\x80"
         "d\xf8\x88\x80\x80\x80",
         "ABCD"},
        {"an overlong slash",
         "a\xc0\xaf"
         "b",
         "AB"},
        {"a cut sequence at the end", "ab\xe2\x82", "AB"},
        {"a byte-order mark and non-characters",
         "\xef\xbb\xbf"
         "a\xef\xbf\xbf\xef\xb7\x90\xf0\x9f\xbf\xbe"
         "b",
         "AB"},
        {"digits and marks", "r2-d2!", "R2-D2!"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(CleanPlayerName(str(c.typed.c_str())).CStr()), c.made);
    }
}

std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

TEST(PlayerNameTest, NamesAreBoundedToWhatTheFieldTakesOnACharacterBoundary)
{
    ASSERT_EQ(kMaxPlayerNameLength, 24);
    const std::string e = "\xc3\xa9";            // two bytes
    const std::string euro = "\xe2\x82\xac";     // three bytes
    const std::string clef = "\xf0\x9d\x84\x9e"; // four bytes
    struct TCase
    {
        const char* name;
        std::string stored;
        std::string read;
    };
    const TCase cases[] = {
        {"at the limit", std::string(24, 'q'), std::string(24, 'q')},
        {"one past", std::string(25, 'q'), std::string(24, 'q')},
        {"two-byte characters at the limit", std::string(23, 'q') + e + "z", std::string(23, 'q') + e},
        {"three-byte characters past", Repeat(euro, 25), Repeat(euro, 24)},
        {"four-byte characters past", Repeat(clef, 30), Repeat(clef, 24)},
        {"bytes that are no UTF-8 count one each", std::string(30, '\xff'), std::string(24, '\xff')},
        {"a four-byte character as the last one stays whole", std::string(23, 'q') + clef + "q",
         std::string(23, 'q') + clef},
        {"four mebibytes", std::string(4 << 20, 'w'), std::string(24, 'w')},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(BoundPlayerName(str(c.stored.c_str())).CStr()), c.read);
    }
    // What is typed is cut alike, and never ends in the space before a character that did not fit.
    EXPECT_EQ(std::string(CleanPlayerName(str(std::string(1000, 'q').c_str())).CStr()), std::string(24, 'Q'));
    EXPECT_EQ(std::string(CleanPlayerName(str((std::string(23, 'a') + " b").c_str())).CStr()),
              std::string(23, 'A'));
    EXPECT_EQ(std::string(CleanPlayerName(str((std::string(22, 'a') + " " + e).c_str())).CStr()),
              std::string(22, 'A') + " \xc3\x89");
}

TEST(PlayerNameTest, AStoredNameReadsBackAsValidTextThatShowsSomething)
{
    for (const KV50::Test::THostileName& name : KV50::Test::HostileNames())
    {
        SCOPED_TRACE(name.what);
        const str read = ReadPlayerName(str(name.stored.c_str()));
        EXPECT_EQ(std::string(read.CStr()), name.read);
        // What is read back reads the same again: a name stored as read is kept as it is.
        EXPECT_EQ(std::string(ReadPlayerName(read).CStr()), name.read);
        EXPECT_LE(read.Length(), kMaxPlayerNameLength);
    }
    // Names that are text already come back as they are, letters in their case, bounded.
    EXPECT_EQ(std::string(ReadPlayerName("Ada Lovelace").CStr()), "Ada Lovelace");
    EXPECT_EQ(std::string(ReadPlayerName("\xc3\xabva\xc2\xa0\xc3\xb8ye").CStr()), "\xc3\xabva \xc3\xb8ye");
    EXPECT_EQ(std::string(ReadPlayerName(str(std::string(4 << 20, 'w').c_str())).CStr()),
              std::string(24, 'w'));
}

} // namespace
} // namespace KV50
