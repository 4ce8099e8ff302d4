// Decodes arbitrary bytes as a JPEG-2000 image (JP2 file or raw code stream) through the file layer:
// no input may crash, read out of bounds or leak.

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
    RegisterMemoryFile("fuzz.jp2", data, static_cast<int>(size));
    TColor32* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    if (ReadJp2Image("fuzz.jp2", &pixels, &width, &height, &hasAlpha)) ReleaseJp2Pixels(pixels);
    RegisterMemoryFile("fuzz.jp2", nullptr, 0);
    ClearFileTable();
    return 0;
}
