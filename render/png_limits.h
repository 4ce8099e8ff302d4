#pragma once

#include <png.h>

namespace KV50
{

// Limits every PNG read sets before the header is read. A header may announce any side and any
// chunk size, and libpng would allocate a chunk before reading a byte of it: sides are capped, one
// chunk may hold at most 8 MB (libpng's own suggestion), at most 256 ancillary chunks are kept, and
// text chunks, which nothing here uses, are skipped unread.
void SetPngReadLimits(png_structp png, png_uint_32 side);

} // namespace KV50
