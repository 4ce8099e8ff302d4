#pragma once

// Raw bytes kept under one key of the preferences database for the current profile: a writer opens
// the stream with a capacity, writes fields one after the other and closes it, which stores the bytes
// as a blob under the key and their count under the key + "size", in one commit. A reader opens the
// key and reads the fields back in the same order. Fields are fixed-width (int32_t, float), so the
// stored layout is the same on every build.
//
// What is stored is not trusted: a size that is negative, above kMaxSize or different from the blob's
// length, or a missing blob, refuses the opening; reads and writes that would pass the end copy
// nothing. Main thread only.

#include "core/str.h"

#include <cstdint>
#include <vector>

namespace KV50
{
class TPrefsDB;
}

class CPrefsStream
{
public:
    enum : int
    {
        kClosed = 0,
        kRead = 1,
        kWrite = 2,
    };
    // The largest stream a reader accepts.
    static constexpr int kMaxSize = 1 << 20;

    // On the game options' database (none without options: every opening then fails).
    CPrefsStream();
    explicit CPrefsStream(KV50::TPrefsDB* prefs);
    virtual ~CPrefsStream();
    CPrefsStream(const CPrefsStream&) = delete;
    CPrefsStream& operator=(const CPrefsStream&) = delete;

    // kRead: the stored bytes (the capacity is not used); false when nothing sound is stored.
    // kWrite: an empty buffer of `capacity` bytes (0 to kMaxSize). Any other mode: false.
    virtual bool Open(const KV50::str& key, int mode, int capacity);
    // A writer stores what it wrote; a reader changes nothing.
    virtual void Close();
    // Copy `count` bytes at the position and move on: 0, or -1 (nothing copied, position kept) past
    // the end of the buffer, for a negative count or on a closed stream.
    virtual int Read(void* destination, int count);
    virtual int Write(const void* source, int count);
    virtual bool IsUsable() const { return true; }
    virtual int Tell() const { return mPosition; }

    int GetMode() const { return mMode; }
    int GetSize() const { return mSize; }
    const KV50::str& GetKey() const { return mKey; }

private:
    bool OpenForReading(const KV50::str& key);

    int mPosition = 0;
    KV50::str mKey;
    int mMode = kClosed;
    KV50::TPrefsDB* mPrefs = nullptr;
    std::vector<uint8_t> mBuffer;
    int mSize = 0;
};
