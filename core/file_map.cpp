#include "core/file_map.h"

#include "core/text_conversion.h"

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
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
    if (std::strncmp(text, "::", 2) == 0) text += 2;
    const str full = FullPathChars(text);
    if (full.IsEmpty()) return false;

    const int fd = open(full.CStr(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
    {
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping keeps the file; the descriptor is not needed any more.
    close(fd);
    if (view == MAP_FAILED) return false;
    mView = static_cast<const uint8_t*>(view);
    mSize = size;
    return true;
}

void TFileMapData::Close()
{
    if (mView) munmap(const_cast<uint8_t*>(mView), mSize);
    mView = nullptr;
    mSize = 0;
}

// ---- TFileMapHandler -----------------------------------------------------------------------

TFileMapHandler::TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}

TFileMapHandler::~TFileMapHandler() = default;

bool TFileMapHandler::Open(const str& path)
{
    mPath = path;
    // New data of its own: readers of an earlier mapping keep theirs.
    mData = std::make_shared<TFileMapData>();
    return mData->Open(path);
}

void TFileMapHandler::Close()
{
    mData = std::make_shared<TFileMapData>();
}

const uint8_t* TFileMapHandler::GetView() const
{
    return mData ? mData->GetView() : nullptr;
}

size_t TFileMapHandler::GetSize() const
{
    return mData ? mData->GetSize() : 0;
}

} // namespace KV50
