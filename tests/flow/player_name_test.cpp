// A player's name as the players' dialog makes it: what shows nothing or would be read as markup is
// left out, white space trimmed and gathered, letters upper-cased in every script; names of control
// bytes, bytes that are no UTF-8, spaces alone or a thousand characters.

#include "game/flow/frontend/player_name.h"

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
        {"digits and marks", "r2-d2!", "R2-D2!"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(CleanPlayerName(str(c.typed.c_str())).CStr()), c.made);
    }
}

TEST(PlayerNameTest, AThousandCharactersComeThroughWhole)
{
    // The width its button shows is the field's to hold; the name itself keeps every character.
    const std::string typed(1000, 'q');
    EXPECT_EQ(std::string(CleanPlayerName(str(typed.c_str())).CStr()), std::string(1000, 'Q'));
}

} // namespace
} // namespace KV50
