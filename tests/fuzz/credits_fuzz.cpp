// Reads arbitrary bytes as the credits file "credits/credits.xml" the way the credits window does:
// loaded through the file layer and read into settings and entries, which are then walked.

#include "core/file_table.h"
#include "core/memory_file.h"
#include "core/xml_document.h"
#include "game/flow/frontend/credits_window.h"

#include <cstddef>
#include <cstdint>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ClearFileTable();
    RegisterMemoryFile(GCredits::kFile, data, static_cast<int>(size));
    {
        TXmlDocument document;
        GCreditsSettings settings;
        if (document.LoadFile(str(GCredits::kFile)) && ReadCredits(document, settings))
        {
            size_t length = 0;
            for (const GCreditsChunk& chunk : settings.chunks)
                length += static_cast<size_t>(chunk.kind == GCreditsChunk::kImage ? chunk.image.ByteLength()
                                                                                  : chunk.text.ByteLength());
            (void)length;
        }
    }
    RegisterMemoryFile(GCredits::kFile, nullptr, 0);
    ClearFileTable();
    return 0;
}
