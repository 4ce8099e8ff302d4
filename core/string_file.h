#pragma once

#include "core/file.h"

#include <memory>

namespace KV50
{

// A growable byte buffer owned by the file data ("buffer:"): printing a document into memory.
class TStringFileData : public TFileData
{
public:
    TStringFileData() = default;
    ~TStringFileData() override;

    // Always succeeds; the name is not used and writes are accepted in every mode.
    bool Open(const str& name, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int offset, int origin) override;
    int GetSize() override { return mSize; }
    int Tell() override { return mPosition; }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // Set by a read that came up short, not by reaching the end.
    bool Eof() override { return mEnd; }
    // GetSize() bytes, not terminated; valid until the data is closed.
    const uint8_t* GetBuffer() override { return mBuffer.get(); }

private:
    std::unique_ptr<uint8_t[]> mBuffer;
    int mMode = 0;
    int mCapacity = 0;
    int mSize = 0;
    int mPosition = 0;
    bool mEnd = true;
};

} // namespace KV50
