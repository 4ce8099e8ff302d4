#include "render/png_limits.h"

namespace KV50
{

namespace
{

constexpr png_alloc_size_t kPngChunkMemoryLimit = 8000000;
constexpr png_uint_32 kPngChunkCacheLimit = 256;

} // namespace

void SetPngReadLimits(png_structp png, png_uint_32 side)
{
    png_set_user_limits(png, side, side);
    png_set_chunk_malloc_max(png, kPngChunkMemoryLimit);
    png_set_chunk_cache_max(png, kPngChunkCacheLimit);
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
}

} // namespace KV50
