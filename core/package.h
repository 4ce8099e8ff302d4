#pragma once

#include "core/file.h"

#include <memory>
#include <string>
#include <vector>

namespace KV50
{

class TFileMapData;
class TMutex;

// Packages (".qwp"): "QWPK", a signed entry count, then per entry a length byte, the name, a
// signed offset and a signed size (little-endian); entries are read from the package file, held open.

// Mounts every file of the folder whose name contains ".qwp", in name order, from that folder.
void MountPackages(const str& folder);

// Mounts one package (a virtual path, normally "::" + real path): its entries go into the file
// table as "@slot:offset,size". A path mounted before keeps its slot. False when the package
// does not open or has another magic.
bool OpenPackage(const str& path);

// The package mutex (after the file-table mutex in the lock order).
TMutex& PackageMutex();
// Slots in use.
int GetPackageSlotCount();
// The path a slot was mounted from; empty for an unknown slot.
str GetPackagePath(int slot);

// "@slot:offset,size".
str PackageEntryName(int slot, long offset, long size);

// One entry of a package's table.
struct TPackageEntry
{
    str name;
    int32_t offset = 0;
    int32_t size = 0;
};

// Reads a package's table from an open file. False for another magic (or a file shorter than
// it). The table stops at its first short read; entries that are empty-named, whose data would
// lie outside the file or whose name is not a plain asset name (NonPlainNameReason) are left out,
// each with one log line naming the package and the entry.
bool ReadPackageTable(TFile& file, const str& packageName, std::vector<TPackageEntry>& entries);

// One file to put into a package.
struct TPackageSource
{
    std::string name;
    std::string data;
};

// Writes a package to a real path: the table in the order given, then the data in the same
// order. False when the file cannot be written or the data would pass 2 GiB.
bool WritePackageFile(const std::string& path, const std::vector<TPackageSource>& files);

// One open package entry, read from its package's file. Small reads are served from a window of
// the entry read ahead; large ones go straight into the caller's buffer.
class TFlatFileMap : public TFileData
{
public:
    TFlatFileMap();
    ~TFlatFileMap() override;

    // name is a package-entry name; fails (with a log line) when the package has no open file, the
    // entry does not lie inside it or the file changed since it was mounted.
    bool Open(const str& name, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int offset, int origin) override;
    int GetSize() override { return mSize; }
    int Tell() override { return mPosition; }
    // Fewer bytes than asked (with one log line) once the package file was cut or changed.
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // Set by a read that came up short, not by reaching the end.
    bool Eof() override { return mEnd; }

private:
    // Reads length bytes of the entry at position; false (logged once) when the file failed.
    bool Fetch(uint8_t* into, int position, int length);

    // Keeps the file open while the entry is, whatever happens to the package's slot.
    std::shared_ptr<TFileMapData> mData;
    str mName;
    uint64_t mOffset = 0;
    int mMode = 0;
    int mSize = 0;
    int mPosition = 0;
    bool mEnd = true;
    bool mFailed = false;
    std::unique_ptr<uint8_t[]> mWindow;
    int mWindowStart = 0;
    int mWindowLength = 0;
};

} // namespace KV50
