/*
 * Serves reads from a block of memory named by a string of the form "&address,size".
 * RegisterMemoryFile enters that string into the file table under a chosen name, and
 * TMemoryFile::Open parses it back into a pointer and a length. Reads copy out of the block and
 * advance a position that Seek and Unget keep within the size, and writes always return 0.
 */
#include "core/memory_file.h"

#include "core/file_table.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace KV50
{

TMemoryFile::~TMemoryFile() = default;

bool TMemoryFile::Open(const str& name, int mode)
{
    Close();
    mMode = mode;
    if (mode != kFileRead) return false;
    const char* text = name.CStr();
    // Only the second character is checked to be a digit; the first may be any non-empty
    // character, normally the "&" that MemoryFileName writes.
    if (text[0] == 0 || text[1] < '0' || text[1] > '9') return false;
    // Addresses are 64-bit here: the whole decimal number is read.
    errno = 0;
    const unsigned long long address = std::strtoull(text + 1, nullptr, 10);
    // A zero address is refused like a null block, and ERANGE means the digits would not fit in 64
    // bits.
    if (address == 0 || errno == ERANGE) return false;
    const char* comma = std::strchr(text, ',');
    if (!comma)
    {
        Close();
        return false;
    }
    // Only the text after the first comma is read as the size, so "&4096,12" opens 12 bytes at
    // address 4096.
    const long long size = std::strtoll(comma + 1, nullptr, 10);
    if (size < 0 || size > INT_MAX)
    {
        Close();
        return false;
    }
    mData = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    mSize = static_cast<int>(size);
    mPosition = 0;
    return true;
}

void TMemoryFile::Close()
{
    mData = nullptr;
    mSize = 0;
    mPosition = 0;
}

void TMemoryFile::Unget()
{
    Seek(-1, kSeekCurrent);
}

void TMemoryFile::Seek(int offset, int origin)
{
    mPosition = SeekInside(mPosition, mSize, offset, origin);
}

int TMemoryFile::Read(void* buffer, int count)
{
    if (!mData || !buffer || count <= 0) return 0;
    // Clamps to what is left: at position 10 of a 12-byte block, a request for 5 bytes copies 2.
    const int n = std::min(count, mSize - mPosition);
    if (n <= 0) return 0;
    std::memcpy(buffer, mData + mPosition, static_cast<size_t>(n));
    mPosition += n;
    return n;
}

int TMemoryFile::Write(const void*, int)
{
    return 0;
}

str MemoryFileName(const void* data, int size)
{
    return str::Format("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)),
                       static_cast<unsigned long>(size));
}

void RegisterMemoryFile(const str& name, const void* data, int size)
{
    if (!data)
    {
        FileTableErase(name);
        return;
    }
    if (size < 0) return;
    FileTableSet(name, MemoryFileName(data, size));
}

} // namespace KV50
