// Decodes arbitrary bytes as a PNG image through the file layer, then writes what decoded back out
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
    RegisterMemoryFile("fuzz.png", data, static_cast<int>(size));
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    if (ReadPngImage("fuzz.png", &pixels, &width, &height, &hasAlpha))
    {
        // Keep the re-encode cheap for large decodes.
        if (width * static_cast<int64_t>(height) <= 1 << 20)
            WritePngImage("buffer:", pixels, width, height, width * 4);
        ReleasePngPixels(pixels);
    }
    RegisterMemoryFile("fuzz.png", nullptr, 0);
    ClearFileTable();
    return 0;
}
