// Reads a preferences byte stream whose stored size and blob come from arbitrary bytes:
//   bytes 0-3  the size entry (little-endian int32)
//   byte 4     bit 0 no size entry, bit 1 no blob, bits 2-7 the length of each read (0 reads 1..4 in turn)
//   the rest   the blob
// An opening must be refused unless the size entry is exactly the blob's length (at most the
// stream's limit); an opened stream reads
// back exactly the blob, and nothing reads or writes outside it. The database lives in memory only.

#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "game/flow/prefs_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > (1u << 21)) return 0;
    int32_t storedSize = 0;
    std::memcpy(&storedSize, data, 4);
    const uint8_t flags = data[4];
    const uint8_t* blob = data + 5;
    const int blobLength = static_cast<int>(size - 5);

    // No user folder: the preferences stay in memory.
    SetFileFolders("", "", "");
    SetSetting("encryptionkey", "kelvfuzzKEY1");
    TPrefsDB prefs(false);
    prefs.SetString("name", "fuzz", 0, false);
    prefs.SetCurrentUser(0);
    if (!(flags & 1)) prefs.SetInt("streamsize", storedSize, -2, false);
    if (!(flags & 2)) prefs.SetData("stream", blob, blobLength, -2, false);

    CPrefsStream stream(&prefs);
    const bool opened = stream.Open("stream", CPrefsStream::kRead, 0);
    const bool sound =
        !(flags & 1) && !(flags & 2) && storedSize == blobLength && storedSize <= CPrefsStream::kMaxSize;
    if (opened != sound) std::abort();
    if (!opened)
    {
        uint8_t probe = 0x5A;
        if (stream.Read(&probe, 1) != -1 || probe != 0x5A) std::abort();
        return 0;
    }

    std::vector<uint8_t> back;
    const int step = flags >> 2;
    for (int turn = 0;; ++turn)
    {
        const int want = step > 0 ? step : 1 + turn % 4;
        uint8_t chunk[64];
        const int before = stream.Tell();
        if (stream.Read(chunk, want) != 0)
        {
            if (stream.Tell() != before || before + want <= blobLength) std::abort();
            break;
        }
        back.insert(back.end(), chunk, chunk + want);
    }
    // What is left is shorter than one read; take it byte by byte.
    uint8_t last = 0;
    while (stream.Read(&last, 1) == 0)
        back.push_back(last);
    if (back.size() != size_t(blobLength) ||
        (blobLength > 0 && std::memcmp(back.data(), blob, back.size()) != 0))
        std::abort();
    return 0;
}
