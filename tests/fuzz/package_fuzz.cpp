// Mounts arbitrary bytes as a package and reads every entry that mounted: nothing may be read
// outside the package, whatever its table claims.

#include "core/file.h"
#include "core/file_table.h"
#include "core/memory_file.h"
#include "core/package.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace KV50;

namespace
{

struct FuzzFolder
{
    Test::TTempFolder temp;
    std::string folder = temp.Path();
};

void ReadEveryEntry()
{
    std::vector<uint8_t> buffer(4096);
    for (const str& key : FileTableKeys())
    {
        TFile file;
        if (!file.Open(key, kFileRead)) continue;
        const int size = file.GetSize();
        while (file.Read(buffer.data(), static_cast<int>(buffer.size())) > 0)
        {
        }
        file.Seek(-size - 7, kSeekEnd);
        file.Unget();
        file.Seek(size / 2, kSeekStart);
        FileGetc(&file);
        file.Unget();
        file.Seek(size + 9, kSeekCurrent);
        file.Read(buffer.data(), 16);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder fuzz;
    if (size > (1u << 24)) return 0;

    // Through a real file: table, mapping and entries.
    const std::string next = fuzz.folder + "/next.qwp";
    const std::string path = fuzz.folder + "/fuzz.qwp";
    FILE* out = std::fopen(next.c_str(), "wb");
    if (!out) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    // A new file under the old name: an earlier mapping is never cut short under a reader.
    std::rename(next.c_str(), path.c_str());

    ClearFileTable();
    OpenPackage(str(("::" + path).c_str()));
    ReadEveryEntry();

    // Through a memory file: the table alone (there is nothing to map).
    ClearFileTable();
    RegisterMemoryFile("fuzz.qwp", data, static_cast<int>(size));
    TFile file;
    if (file.Open("fuzz.qwp", kFileRead))
    {
        std::vector<TPackageEntry> entries;
        ReadPackageTable(file, "fuzz.qwp", entries);
    }
    RegisterMemoryFile("fuzz.qwp", nullptr, 0);
    ClearFileTable();
    return 0;
}
