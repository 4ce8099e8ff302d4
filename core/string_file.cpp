/*
 * An in-memory file: writes copy bytes into a heap buffer that grows on demand, and reads copy out
 * from the current position. The size is the furthest byte ever written, and the end flag is set
 * only by a short read.
 */
#include "core/string_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace KV50
{

TStringFileData::~TStringFileData() = default;

bool TStringFileData::Open(const str&, int mode)
{
    Close();
    mEnd = false;
    mMode = mode;
    return true;
}

void TStringFileData::Close()
{
    mBuffer.reset();
    mMode = 0;
    mCapacity = 0;
    mSize = 0;
    mPosition = 0;
    mEnd = true;
}

void TStringFileData::Unget()
{
    Seek(-1, kSeekCurrent);
    mEnd = false;
}

void TStringFileData::Seek(int offset, int origin)
{
    // Past the end stops at the end and keeps the end flag.
    bool pastEnd = false;
    mPosition = SeekInside(mPosition, mSize, offset, origin, &pastEnd);
    if (!pastEnd) mEnd = false;
}

int TStringFileData::Read(void* buffer, int count)
{
    if (!buffer || count <= 0) return 0;
    // Takes what is left after the position, capped at count; size 10, position 8, count 5 reads 2
    // and sets the end flag.
    const int n = std::max(0, std::min(count, mSize - mPosition));
    if (n > 0) std::memcpy(buffer, mBuffer.get() + mPosition, static_cast<size_t>(n));
    mPosition += n;
    if (n < count) mEnd = true;
    return n;
}

int TStringFileData::Write(const void* buffer, int count)
{
    if (!buffer || count <= 0) return 0;
    const long long end = static_cast<long long>(mPosition) + count;
    // Positions are int, so a write ending past INT_MAX is refused whole.
    if (end > INT_MAX) return 0;
    if (end > mCapacity)
    {
        long long capacity = 2LL * mCapacity;
        // Doubling alone may be too small: capacity 16, position 16, count 40 gives 32 + 80 = 112.
        if (capacity < end) capacity = 2LL * mCapacity + 2LL * count;
        capacity = std::min<long long>(capacity, INT_MAX);
        auto grown = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
        if (mSize > 0) std::memcpy(grown.get(), mBuffer.get(), static_cast<size_t>(mSize));
        mBuffer = std::move(grown);
        mCapacity = static_cast<int>(capacity);
    }
    std::memcpy(mBuffer.get() + mPosition, buffer, static_cast<size_t>(count));
    mPosition = static_cast<int>(end);
    // Overwriting inside the data never shrinks it.
    mSize = std::max(mSize, mPosition);
    return count;
}

} // namespace KV50
