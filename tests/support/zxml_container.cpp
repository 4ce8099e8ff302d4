/*
 * Compresses into a buffer of compressBound size, trims it to what zlib wrote, then puts "ZXML"
 * and the two sizes in front.
 */
#include "support/zxml_container.h"

#include <zlib.h>

#include <cstdint>

namespace KV50::Test
{

std::string PackZxml(const std::string& text)
{
    uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    packed.resize(packedSize);
    std::string out = "ZXML";
    for (uint32_t field : {static_cast<uint32_t>(packedSize), static_cast<uint32_t>(text.size())})
    {
        // Low byte first: a size of 300 (0x12C) becomes 0x2C, 0x01, 0x00, 0x00.
        for (int shift = 0; shift < 32; shift += 8)
        {
            out.push_back(static_cast<char>((field >> shift) & 0xFF));
        }
    }
    return out + packed;
}

} // namespace KV50::Test
