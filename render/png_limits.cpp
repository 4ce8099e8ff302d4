/*
 * Bounds what one PNG read can make libpng allocate. SetPngReadLimits caps the image sides, the
 * memory for one chunk and the number of ancillary chunks kept, and drops text chunks.
 * PngChunkProblem walks the chunk headers through the caller's reader before libpng parses
 * anything, and answers a reason or null.
 */
#include "render/png_limits.h"

#include <cstring>

namespace KV50
{

namespace
{

constexpr png_alloc_size_t kPngChunkMemoryLimit = 8000000;
constexpr png_uint_32 kPngChunkCacheLimit = 256;
constexpr uint64_t kSignatureSize = 8;
// Length, type and check sum around a chunk's data.
constexpr uint64_t kChunkFrame = 12;

} // namespace

void SetPngReadLimits(png_structp png, png_uint_32 side)
{
    png_set_user_limits(png, side, side);
    png_set_chunk_malloc_max(png, kPngChunkMemoryLimit);
    png_set_chunk_cache_max(png, kPngChunkCacheLimit);
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
}

const char* PngChunkProblem(uint64_t fileSize,
                            const std::function<bool(uint64_t position, uint8_t* header)>& readHeader)
{
    uint64_t position = kSignatureSize;
    uint8_t header[8];
    // Each step needs a whole 12-byte frame left in the file. A shorter tail or a failed read ends
    // the walk with no problem found.
    while (position + kChunkFrame <= fileSize && readHeader(position, header))
    {
        const uint64_t length = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 |
                                uint64_t(header[2]) << 8 | uint64_t(header[3]);
        // The loop test keeps position + 12 within fileSize, so this subtraction cannot wrap. For
        // example, a 100-byte file at position 8 leaves 80 bytes, so a length of 81 is refused.
        if (length > fileSize - position - kChunkFrame) return "a chunk longer than the file";
        if (length > kPngChunkMemoryLimit && std::memcmp(header + 4, "IDAT", 4) != 0)
            return "a chunk of more than 8 MB";
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        // This sum stays within fileSize, because length was checked against the bytes left.
        position += length + kChunkFrame;
    }
    return nullptr;
}

} // namespace KV50
