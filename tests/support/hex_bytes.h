#pragma once

// Byte strings written as hexadecimal, for tables of wire cases: "0A 02 08 01".

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace KV50::Test
{

// Pairs of hexadecimal digits; blanks between them are ignored.
inline std::string HexBytes(const std::string& text)
{
    std::string bytes;
    int high = -1;
    for (char c : text)
    {
        if (c == ' ') continue;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) throw std::invalid_argument("not a hexadecimal byte string: " + text);
        if (high < 0)
            high = digit;
        else
        {
            bytes.push_back(char(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of digits: " + text);
    return bytes;
}

// "0A 02 08 01".
inline std::string ToHex(const std::string& bytes)
{
    std::string text;
    char pair[4];
    for (unsigned char byte : bytes)
    {
        if (!text.empty()) text += ' ';
        std::snprintf(pair, sizeof(pair), "%02X", byte);
        text += pair;
    }
    return text;
}

// A value in the protobuf wire's varint form, as lengths are written.
inline std::string WireVarint(uint64_t value)
{
    std::string bytes;
    while (value >= 0x80)
    {
        bytes.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.push_back(char(value));
    return bytes;
}

} // namespace KV50::Test
