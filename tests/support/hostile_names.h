#pragma once

// Player names no typing makes, as a forged or damaged preferences file, an older game or a script can
// store them: UTF-8 that is broken or holds what is no text, scripts the font lacks, invisible
// characters, controls and markup; each with the name the game reads back (game/flow/frontend/
// player_name.h), valid text that draws as it should.

#include <string>
#include <vector>

namespace KV50::Test
{

struct THostileName
{
    const char* what;
    std::string stored;
    std::string read;
};

inline const std::vector<THostileName>& HostileNames()
{
    static const std::vector<THostileName> names = {
        {"a cut four-byte sequence", "ANN\xf0\x9f\x98", "ANN\xef\xbf\xbd"},
        {"stray continuation bytes",
         "\x80\x80"
         "BOB\xbf",
         "\xef\xbf\xbd"
         "BOB\xef\xbf\xbd"},
        {"an overlong slash",
         "A\xc0\xaf"
         "B",
         "A\xef\xbf\xbd"
         "B"},
        {"an encoded surrogate", "\xed\xa0\x80X", "\xef\xbf\xbdX"},
        {"a byte-order mark",
         "\xef\xbb\xbf"
         "CY",
         "CY"},
        {"non-characters",
         "D\xef\xbf\xbf"
         "O\xef\xbf\xbe"
         "T\xef\xb7\x90\xf4\x8f\xbf\xbf",
         "DOT"},
        {"an emoji", "ZOE \xf0\x9f\x98\x80", "ZOE \xf0\x9f\x98\x80"},
        {"CJK", "\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97"},
        {"Hebrew", "\xd7\x93\xd7\x95\xd7\x93", "\xd7\x93\xd7\x95\xd7\x93"},
        {"a combining mark", "JOSE\xcc\x81", "JOSE\xcc\x81"},
        {"right-to-left marks",
         "\xe2\x80\x8f"
         "ANA\xe2\x80\x8e",
         "\xe2\x80\x8f"
         "ANA\xe2\x80\x8e"},
        {"control characters",
         "A\x01"
         "B\x1b[2J\x7f\tC\xc2\x85"
         "D",
         "AB[2J C D"},
        {"markup", "<font size='99'>MAX\\", "font size='99'MAX"},
        {"a byte-order mark alone", "\xef\xbb\xbf", "\xef\xbf\xbd"},
        {"direction marks alone", "\xe2\x80\x8f\xe2\x80\x8f", "\xef\xbf\xbd"},
        {"spaces alone", "   ", "\xef\xbf\xbd"},
        {"empty", "", "\xef\xbf\xbd"},
        {"the widest letters, one past the bound",
         "\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92"
         "\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92"
         "\xc5\x92",
         "\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92"
         "\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92\xc5\x92"},
    };
    return names;
}

} // namespace KV50::Test
