/*
 * Holds package files open read-only by descriptor and reads byte ranges from them with pread.
 * TFileMapData records the size and modification time when it opens the file, and ReadAt compares
 * them again after each read, so a file rewritten or replaced under a reader yields 0 instead of
 * mixed bytes. TFileMapHandler shares its data through a shared_ptr; Open and Close swap in a
 * fresh object instead of closing the shared one, so readers holding an earlier GetData keep a
 * working descriptor.
 */
#include "core/file_map.h"

#include "core/text_conversion.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV50
{

// ---- TFileMapData --------------------------------------------------------------------------

TFileMapData::~TFileMapData()
{
    Close();
}

bool TFileMapData::Open(const str& path)
{
    Close();
    const char* text = path.CStr();
    // A leading "::" is dropped, and an empty result from FullPathChars fails the open.
    if (std::strncmp(text, "::", 2) == 0) text += 2;
    const str full = FullPathChars(text);
    if (full.IsEmpty()) return false;

    const int descriptor = open(full.CStr(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    // Only a non-empty regular file is kept; on refusal the descriptor is closed so it never
    // leaks.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
    {
        close(descriptor);
        return false;
    }
    mDescriptor = descriptor;
    mSize = static_cast<size_t>(info.st_size);
    mModified = info.st_mtim;
    return true;
}

void TFileMapData::Close()
{
    if (mDescriptor >= 0) close(mDescriptor);
    mDescriptor = -1;
    mSize = 0;
    mModified = {};
}

bool TFileMapData::IsUnchanged() const
{
    struct stat info;
    return mDescriptor >= 0 && fstat(mDescriptor, &info) == 0 && static_cast<size_t>(info.st_size) == mSize &&
           info.st_mtim.tv_sec == mModified.tv_sec && info.st_mtim.tv_nsec == mModified.tv_nsec;
}

size_t TFileMapData::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
    // The range is tested without overflow: offset against mSize first, then count against what
    // remains. Size 100, offset 90, count 20 gives 0 and reads nothing.
    if (mDescriptor < 0 || offset > mSize || count > mSize - offset) return 0;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        // pread takes its own offset and moves no shared file position, so readers of one
        // descriptor do not disturb each other.
        const ssize_t n = pread(mDescriptor, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error stops the loop early, leaving done below count.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Checked after the read: bytes written into the file before or during it show in its times.
    return IsUnchanged() ? done : 0;
}

// ---- TFileMapHandler -----------------------------------------------------------------------

TFileMapHandler::TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}

TFileMapHandler::~TFileMapHandler() = default;

bool TFileMapHandler::Open(const str& path)
{
    mPath = path;
    // New data of its own: readers of the earlier file keep theirs.
    mData = std::make_shared<TFileMapData>();
    return mData->Open(path);
}

void TFileMapHandler::Close()
{
    // A fresh unopened object replaces the shared one instead of closing it, so IsOpen turns false
    // here while readers keep their descriptor.
    mData = std::make_shared<TFileMapData>();
}

bool TFileMapHandler::IsOpen() const
{
    return mData && mData->IsOpen();
}

size_t TFileMapHandler::GetSize() const
{
    return mData ? mData->GetSize() : 0;
}

} // namespace KV50
