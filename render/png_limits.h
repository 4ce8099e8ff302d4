#pragma once

#include <png.h>

#include <cstdint>
#include <functional>

namespace KV50
{

// Limits every PNG read sets before the header is read. A header may announce any side and any
// chunk size, and libpng would allocate a chunk before reading a byte of it: sides are capped, one
// chunk may hold at most 8 MB (libpng's own suggestion), at most 256 ancillary chunks are kept, and
// text chunks, which nothing here uses, are skipped unread.
void SetPngReadLimits(png_structp png, png_uint_32 side);

// Walks the chunks of a PNG file from just after its 8-byte signature before libpng sees any of them:
// every chunk must fit in the bytes the file has left, and any chunk but image data may hold at most
// the 8 MB above. libpng allocates some kinds in full before it looks at their size (pCAL, sCAL and
// sPLT), so a few bytes announcing a gigabyte cost one. readHeader reads the 8 bytes at a position of
// the file (false when it cannot). Answers the problem as words for a log line, or null.
const char* PngChunkProblem(uint64_t fileSize,
                            const std::function<bool(uint64_t position, uint8_t* header)>& readHeader);

} // namespace KV50
