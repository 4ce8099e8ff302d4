#pragma once

#include "core/str.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

namespace KV50
{

// A whole file held open for reading at any offset. Package entries are read from it with pread
// rather than through a memory mapping: a mapped file cut short on disk kills the process with
// SIGBUS at the next access to the lost pages, where a read merely comes up short.
class TFileMapData
{
public:
    TFileMapData() = default;
    ~TFileMapData();
    TFileMapData(const TFileMapData&) = delete;
    TFileMapData& operator=(const TFileMapData&) = delete;

    // Closes what it held, then opens the file (a leading "::" is dropped; relative paths are
    // taken from the current folder). An empty or missing file fails.
    bool Open(const str& path);
    void Close();
    bool IsOpen() const { return mDescriptor >= 0; }
    // The size when it was opened.
    size_t GetSize() const { return mSize; }
    // False once the file is not what was opened: another size or written since.
    bool IsUnchanged() const;
    // Reads count bytes at offset: count when all of them came from the file as it was opened,
    // otherwise fewer (the file was cut, changed or cannot be read).
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) const;

private:
    int mDescriptor = -1;
    size_t mSize = 0;
    timespec mModified{};
};

// A package's file: a shared TFileMapData and the path it was opened with. Whoever reads from the
// file holds the data too, so it stays open until the last reader lets go.
class TFileMapHandler
{
public:
    TFileMapHandler();
    virtual ~TFileMapHandler();
    TFileMapHandler(const TFileMapHandler&) = default;
    TFileMapHandler& operator=(const TFileMapHandler&) = default;

    // Stores the path and opens the file into new data of its own.
    bool Open(const str& path);
    // Lets go of the handler's data (readers keep theirs); the path stays.
    void Close();
    bool IsOpen() const;
    size_t GetSize() const;
    const str& GetPath() const { return mPath; }
    std::shared_ptr<TFileMapData> GetData() const { return mData; }

private:
    std::shared_ptr<TFileMapData> mData;
    str mPath;
};

} // namespace KV50
