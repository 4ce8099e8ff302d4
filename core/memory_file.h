#pragma once

#include "core/file.h"

namespace KV50
{

// Read-only access to a block of memory someone else owns, registered under a file name.
class TMemoryFile : public TFileData
{
public:
    TMemoryFile() = default;
    ~TMemoryFile() override;

    // name is a memory-file name "&address,size"; only mode 0 opens.
    bool Open(const str& name, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int offset, int origin) override;
    int GetSize() override { return mSize; }
    int Tell() override { return mPosition; }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    bool Eof() override { return mPosition == mSize; }

private:
    const uint8_t* mData = nullptr;
    int mPosition = 0;
    int mSize = 0;
    int mMode = 0;
};

// The memory-file name of a block: "&", its address and its size in decimal.
str MemoryFileName(const void* data, int size);

// With data, enters the lower-cased name with the block's memory-file name as its target
// (replacing any earlier target); with null data, removes the name. The block must stay valid
// and unchanged while it is registered. A negative size is ignored.
void RegisterMemoryFile(const str& name, const void* data, int size);

} // namespace KV50
