// Reads a hidden-object progress stream from arbitrary bytes. Nothing may be read outside them; a
// stream that reads must be complete and canonical (writing what was read gives the same bytes), and
// none of its shorter prefixes may read.

#include "game/world/hidden_object/ho_progress.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    // A copy of exactly the size, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    GHOProgress progress;
    str why;
    if (!GHOProgress::Read(bytes.data(), bytes.size(), progress, why))
    {
        if (why.IsEmpty()) std::abort();
        return 0;
    }
    const std::vector<uint8_t> written = progress.Write();
    if (written != bytes) std::abort();
    for (size_t cut : {size_t(1), size_t(4), size / 2})
    {
        if (cut == 0 || cut > size) continue;
        GHOProgress shorter;
        if (GHOProgress::Read(bytes.data(), size - cut, shorter, why)) std::abort();
    }
    return 0;
}
