/*
 * Mounts packages (single files holding a table of named entries followed by their data) into the
 * file table, and reads those entries back. OpenPackage reads a table with ReadPackageTable,
 * enters each entry as "@slot:offset,size" and keeps a TFileMapHandler for the package in a slot
 * list guarded by PackageMutex. TFlatFileMap::Open parses such a name, takes a shared handle on
 * the slot's file data under that mutex and then reads the entry through a read-ahead window.
 * WritePackageFile builds the same layout from sources held in memory.
 */
#include "core/package.h"

#include "core/file_map.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/text_conversion.h"
#include "core/thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KV50
{

namespace
{

// The slot list: an index into it is the slot number written into every entry name, and slots here
// are only appended or replaced in place, so a number stays tied to its path.
std::vector<TFileMapHandler>& Slots()
{
    static std::vector<TFileMapHandler> slots;
    return slots;
}

// Read-ahead of an open entry: one read from the file serves many small reads (FileGetc).
constexpr int kWindowSize = 32 * 1024;

// Little-endian, byte 0 lowest: the bytes 0x10, 0x27, 0, 0 give 10000.
int32_t ReadInt32(const uint8_t* bytes)
{
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

// Appends the four bytes lowest first, the inverse of ReadInt32; a negative value keeps its
// two's-complement bits.
void PutInt32(std::string& out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((bits >> shift) & 0xFF);
}

// True only when at least one digit was read and the value fits in a long long. Trailing text is
// allowed, so "3:100,40" yields 3 and stops at the colon, which is how the parts of an entry name
// are read one after another.
bool ParseDecimal(const char* text, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && errno != ERANGE;
}

} // namespace

TMutex& PackageMutex()
{
    // Allocated and never deleted, so locking it stays valid even while static objects are being
    // destroyed at exit.
    static TMutex* mutex = new TMutex;
    return *mutex;
}

int GetPackageSlotCount()
{
    TMutexLock lock(PackageMutex());
    return static_cast<int>(Slots().size());
}

str GetPackagePath(int slot)
{
    TMutexLock lock(PackageMutex());
    if (slot < 0 || static_cast<size_t>(slot) >= Slots().size()) return str();
    return Slots()[static_cast<size_t>(slot)].GetPath();
}

// Slot 2, offset 100 and size 40 give "@2:100,40", the form TFlatFileMap::Open parses.
str PackageEntryName(int slot, long offset, long size)
{
    return str::Format("@%d:%ld,%ld", slot, offset, size);
}

// ---- Table ---------------------------------------------------------------------------------

bool ReadPackageTable(TFile& file, const str& packageName, std::vector<TPackageEntry>& entries)
{
    entries.clear();
    // Pre-filled so that a file shorter than four bytes leaves a non-matching magic instead of
    // uninitialized bytes.
    char magic[4] = {'X', 'X', 'X', 'X'};
    file.Read(magic, 4);
    if (std::memcmp(magic, "QWPK", 4) != 0) return false;

    const long long fileSize = file.GetSize();
    uint8_t word[4];
    // A valid magic with no count after it is an empty package, not an error.
    if (file.Read(word, 4) != 4) return true;
    const int32_t count = ReadInt32(word);

    // Every entry takes at least 9 bytes, so a made-up count ends at the first short read.
    for (int32_t index = 0; index < count; ++index)
    {
        uint8_t length = 0;
        // The length byte is at most 255, so the name always fits; strnlen then cuts it at its
        // first zero byte.
        char name[256];
        uint8_t numbers[8];
        if (file.Read(&length, 1) != 1 || file.Read(name, length) != length || file.Read(numbers, 8) != 8)
        {
            LogLine(str::Format("Flat file %s: entry table cut short after %d of %d entries",
                                packageName.CStr(), index, count));
            break;
        }
        TPackageEntry entry;
        entry.name = str::FromChars(name, static_cast<int>(strnlen(name, length)));
        entry.offset = ReadInt32(numbers);
        entry.size = ReadInt32(numbers + 4);
        // Summed in 64 bits so that values near INT_MAX cannot overflow: offset 100 with size 50
        // needs a file of at least 150 bytes.
        const long long end = static_cast<long long>(entry.offset) + entry.size;
        if (entry.name.IsEmpty() || entry.offset < 0 || entry.size < 0 || end > fileSize)
        {
            LogLine(str::Format("Flat file %s: entry \"%s\" skipped (offset %d, size %d, file size %lld)",
                                packageName.CStr(), entry.name.CStr(), entry.offset, entry.size, fileSize));
            continue;
        }
        // "user:save.txt" or "::/etc/passwd" would stand in for the real file everywhere.
        if (const char* reason = NonPlainNameReason(entry.name))
        {
            LogLine(str::Format("Flat file %s: entry \"%s\" skipped (%s)", packageName.CStr(),
                                entry.name.CStr(), reason));
            continue;
        }
        entries.push_back(std::move(entry));
    }
    // True even when entries were skipped or the table was cut short; only the magic decides the
    // result.
    return true;
}

bool WritePackageFile(const std::string& path, const std::vector<TPackageSource>& files)
{
    std::string table("QWPK");
    PutInt32(table, static_cast<int32_t>(files.size()));
    // Eight header bytes (magic and count), then per entry one length byte, the name capped at 255
    // bytes and eight bytes of offset and size. Entries "a.txt" and "b" give 8 + 14 + 10 = 32, so
    // the first data starts at offset 32.
    long long tableSize = 8;
    for (const TPackageSource& file : files)
        tableSize += 9 + static_cast<long long>(std::min<size_t>(file.name.size(), 255));
    long long offset = tableSize;
    for (const TPackageSource& file : files)
    {
        const size_t length = std::min<size_t>(file.name.size(), 255);
        // Checked while the table is built, before the file is opened, so a package that would
        // pass INT_MAX leaves no file behind.
        if (offset + static_cast<long long>(file.data.size()) > INT_MAX) return false;
        table += static_cast<char>(length);
        // A name longer than 255 bytes is stored cut to its first 255.
        table.append(file.name, 0, length);
        PutInt32(table, static_cast<int32_t>(offset));
        PutInt32(table, static_cast<int32_t>(file.data.size()));
        offset += static_cast<long long>(file.data.size());
    }

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(table.data(), 1, table.size(), out) == table.size();
    for (const TPackageSource& file : files)
        ok = ok && std::fwrite(file.data.data(), 1, file.data.size(), out) == file.data.size();
    // The file is closed even after a failed write, and a failing close also makes the result
    // false.
    return std::fclose(out) == 0 && ok;
}

// ---- Mounting ------------------------------------------------------------------------------

void MountPackages(const str& folder)
{
    std::vector<str> names;
    TFolderLister lister(folder);
    str name;
    while (lister.Next(name, nullptr))
        if (std::strstr(name.CStr(), ".qwp")) names.push_back(name);
    // Byte-wise order, so the mount order and therefore the slot numbers do not depend on the
    // order the folder lister returns names.
    std::sort(names.begin(), names.end(),
              [](const str& a, const str& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
    // Each package opens from its own folder.
    for (const str& package : names)
        OpenPackage(str("::") + folder + "/" + package);
}

bool OpenPackage(const str& path)
{
    // Same order as a scan: the file table, then the packages.
    TMutexLock tableLock(FileTableMutex());
    TMutexLock lock(PackageMutex());

    std::vector<TFileMapHandler>& slots = Slots();
    size_t slot = 0;
    // An exact path match reuses that slot, so entry names made for the earlier mount keep
    // pointing at the same slot number.
    while (slot < slots.size() && std::strcmp(slots[slot].GetPath().CStr(), path.CStr()) != 0)
        ++slot;
    const bool reused = slot < slots.size();
    // The old handler is closed before the package is read again; an open TFlatFileMap keeps its
    // own shared handle on the data.
    if (reused) slots[slot].Close();
    // Slot numbers go into entry names as int, so a slot beyond INT_MAX cannot be mounted.
    if (slot > static_cast<size_t>(INT_MAX)) return false;

    TFile file;
    if (!file.Open(path, kFileRead)) return false;
    std::vector<TPackageEntry> entries;
    if (!ReadPackageTable(file, path, entries)) return false;
    for (const TPackageEntry& entry : entries)
        FileTableSet(entry.name, PackageEntryName(static_cast<int>(slot), entry.offset, entry.size));

    TFileMapHandler handler;
    // A handler that fails to open is still stored, so the slot its entries name exists, and
    // TFlatFileMap::Open then refuses them at its open check.
    if (!handler.Open(path)) LogLine(str::Format("Failed to open flat file %s", path.CStr()));
    if (reused)
        slots[slot] = handler;
    else
        slots.push_back(handler);
    file.Close();
    return true;
}

// ---- TFlatFileMap --------------------------------------------------------------------------

TFlatFileMap::TFlatFileMap() = default;

TFlatFileMap::~TFlatFileMap() = default;

bool TFlatFileMap::Open(const str& name, int mode)
{
    Close();
    const char* text = name.CStr();
    long long slot = -1;
    // The slot digits run up to the colon; a name not starting with "@" is not a package entry.
    if (text[0] != '@' || !ParseDecimal(text + 1, slot)) return false;

    std::shared_ptr<TFileMapData> data;
    {
        TMutexLock lock(PackageMutex());
        // The slot is checked and its data copied into a shared handle under the lock, so a
        // remount in another thread cannot take the data away while this entry is open.
        if (slot < 0 || static_cast<unsigned long long>(slot) >= Slots().size()) return false;
        data = Slots()[static_cast<size_t>(slot)].GetData();
    }
    if (!data || !data->IsOpen())
    {
        LogLine(str::Format("error reading %s from flat file", text));
        return false;
    }

    // The slot part holds no colon, so the first colon ends it and the first comma after it ends
    // the offset.
    const char* colon = std::strchr(text, ':');
    const char* comma = colon ? std::strchr(colon, ',') : nullptr;
    long long offset = -1;
    long long size = -1;
    if (!comma || !ParseDecimal(colon + 1, offset) || !ParseDecimal(comma + 1, size))
    {
        Close();
        return false;
    }
    // The slot may have been mounted again from a shorter file since the name was made, and the
    // file itself may have been cut or rewritten in place since it was mounted.
    if (offset < 0 || size < 0 || size > INT_MAX ||
        static_cast<unsigned long long>(offset + size) > data->GetSize() || !data->IsUnchanged())
    {
        LogLine(str::Format("error reading %s from flat file", text));
        return false;
    }
    mData = std::move(data);
    mName = name;
    mOffset = static_cast<uint64_t>(offset);
    mMode = mode;
    mSize = static_cast<int>(size);
    mPosition = 0;
    mEnd = false;
    return true;
}

void TFlatFileMap::Close()
{
    mData.reset();
    mName = str();
    mOffset = 0;
    mSize = 0;
    mPosition = 0;
    // A closed entry reports end of file; the window buffer stays allocated for the next open, and
    // a window length of 0 makes it empty.
    mEnd = true;
    mFailed = false;
    mWindowStart = 0;
    mWindowLength = 0;
}

void TFlatFileMap::Unget()
{
    Seek(-1, kSeekCurrent);
    // Stepping back one byte clears the end flag, so the byte can be read again without Eof
    // already being true.
    mEnd = false;
}

void TFlatFileMap::Seek(int offset, int origin)
{
    // Past the end stops at the end and keeps the end flag.
    bool pastEnd = false;
    // SeekInside clamps the position into 0..mSize and reports whether the request went past the
    // end.
    mPosition = SeekInside(mPosition, mSize, offset, origin, &pastEnd);
    if (!pastEnd) mEnd = false;
}

bool TFlatFileMap::Fetch(uint8_t* into, int position, int length)
{
    const size_t wanted = static_cast<size_t>(length);
    // After the first failure every later Fetch fails without touching the file, so a damaged
    // package logs one line per open entry; Close clears the flag.
    if (!mFailed && mData->ReadAt(mOffset + static_cast<uint64_t>(position), into, wanted) == wanted)
        return true;
    if (!mFailed) LogLine(str::Format("error reading %s from flat file", mName.CStr()));
    mFailed = true;
    return false;
}

int TFlatFileMap::Read(void* buffer, int count)
{
    if (!mData || !buffer || count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Never more than the entry has left, and 0 when the position is at or past the end.
    const int wanted = std::max(0, std::min(count, mSize - mPosition));
    int done = 0;
    while (done < wanted)
    {
        const int left = wanted - done;
        // Served from the window first. Example: with the window holding 0..32768 and a read of
        // 40000 bytes at position 100, 32668 bytes come from the window, then the remaining 7332
        // refill the window at 32768.
        if (mPosition >= mWindowStart && mPosition < mWindowStart + mWindowLength)
        {
            const int n = std::min(left, mWindowStart + mWindowLength - mPosition);
            std::memcpy(out + done, mWindow.get() + (mPosition - mWindowStart), static_cast<size_t>(n));
            done += n;
            mPosition += n;
        }
        else if (left >= kWindowSize)
        {
            if (!Fetch(out + done, mPosition, left)) break;
            done += left;
            mPosition += left;
        }
        else
        {
            if (!mWindow) mWindow = std::make_unique<uint8_t[]>(kWindowSize);
            const int length = std::min(kWindowSize, mSize - mPosition);
            // Emptied before the fetch so that a failed read leaves no stale window to serve later
            // reads from.
            mWindowLength = 0;
            if (!Fetch(mWindow.get(), mPosition, length)) break;
            mWindowStart = mPosition;
            mWindowLength = length;
        }
    }
    // Set whenever fewer bytes than asked were returned, whether the entry ran out or the file
    // failed.
    if (done < count) mEnd = true;
    return done;
}

int TFlatFileMap::Write(const void*, int)
{
    return 0;
}

} // namespace KV50
