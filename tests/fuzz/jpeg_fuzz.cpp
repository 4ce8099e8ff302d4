// Decodes arbitrary bytes as a JPEG image through the file layer, then writes what decoded back out
// into memory: no input may crash, read out of bounds or leak.

#include "core/file_table.h"
#include "core/memory_file.h"
#include "render/image_codec.h"

#include <climits>
#include <cstddef>
#include <cstdint>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX)) return 0;
    RegisterMemoryFile("fuzz.jpg", data, static_cast<int>(size));
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    if (ReadJpegImage("fuzz.jpg", &pixels, &width, &height))
    {
        // Keep the re-encode cheap for large decodes.
        if (width * static_cast<int64_t>(height) <= 1 << 20)
            WriteJpegImage("buffer:", 0.8f, width, height, width * 4, pixels);
        ReleaseJpegPixels(pixels);
    }
    RegisterMemoryFile("fuzz.jpg", nullptr, 0);
    ClearFileTable();
    return 0;
}
