#include "game/flow/frontend/player_name.h"

#include "core/text_case.h"

#include <algorithm>
#include <cstdint>
#include <string>

using KV50::str;

namespace
{

bool IsWhiteSpace(uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool IsLeftOut(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || c == '\\' || c == 0xFEFF ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// What a stored name shows for bytes that are no UTF-8, and for a name that would show nothing.
constexpr uint32_t kStandIn = 0xFFFD;

// The character at bytes[i] and the bytes it takes; 0 for a byte that starts no well-formed sequence
// (a stray follower, a cut or overlong sequence, a surrogate, beyond U+10FFFF), which then takes one.
uint32_t Decode(const std::string& bytes, size_t i, size_t& taken)
{
    taken = 1;
    const auto lead = uint8_t(bytes[i]);
    if (lead < 0x80) return lead;
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || i + length > bytes.size()) return 0;
    uint32_t c = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k)
    {
        const auto follower = uint8_t(bytes[i + k]);
        if ((follower & 0xC0) != 0x80) return 0;
        c = (c << 6) | (follower & 0x3F);
    }
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < smallest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    taken = length;
    return c;
}

} // namespace

str BoundPlayerName(const str& name)
{
    const char* bytes = name.CStr();
    const size_t count = size_t(name.ByteLength());
    // Only the first characters are looked at: the rest of a long name costs nothing.
    const std::string head(bytes, std::min(count, size_t(kMaxPlayerNameLength) * 4 + 4));
    size_t end = 0;
    for (int taken = 0; taken < kMaxPlayerNameLength && end < head.size(); ++taken)
    {
        size_t length = 1;
        Decode(head, end, length);
        end += length;
    }
    if (end >= count) return name;
    return str::FromChars(bytes, int(end));
}

str CleanPlayerName(const str& typed)
{
    const std::string bytes(typed.CStr(), size_t(typed.ByteLength()));
    str name;
    int shown = 0;
    bool spaceWaiting = false;
    for (size_t i = 0; i < bytes.size();)
    {
        size_t taken = 1;
        const uint32_t c = Decode(bytes, i, taken);
        i += taken;
        if (IsWhiteSpace(c))
        {
            spaceWaiting = !name.IsEmpty();
            continue;
        }
        if (c == 0 || IsLeftOut(c)) continue;
        // A space is only kept before a character that fits after it.
        shown += spaceWaiting ? 2 : 1;
        if (shown > kMaxPlayerNameLength) break;
        if (spaceWaiting) name.AppendChar(' ');
        spaceWaiting = false;
        name.AppendChar(KV50::UpperCaseChar(c));
    }
    return name;
}

str ReadPlayerName(const str& stored)
{
    const str bounded = BoundPlayerName(stored);
    const std::string bytes(bounded.CStr(), size_t(bounded.ByteLength()));
    str name;
    bool visible = false;
    bool standingIn = false;
    for (size_t i = 0; i < bytes.size();)
    {
        size_t taken = 1;
        uint32_t c = Decode(bytes, i, taken);
        i += taken;
        if (c == 0)
        {
            if (!standingIn) name.AppendChar(kStandIn);
            standingIn = true;
            visible = true;
            continue;
        }
        standingIn = false;
        if (IsWhiteSpace(c))
            c = ' ';
        else if (IsLeftOut(c))
            continue;
        visible = visible || (c != ' ' && !KV50::IsZeroWidthChar(c));
        name.AppendChar(c);
    }
    return visible ? name : str::FromCodePoint(kStandIn);
}
