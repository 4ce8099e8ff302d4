/*
 * Buffers a profile's byte stream in memory. Open either loads the stored blob after checking it
 * against its stored size, or sets up a zeroed buffer of the given capacity. Read and Write copy
 * at one shared position within mSize, and Close of a writer stores the first mPosition bytes with
 * their count. Each Open resets position, size and buffer first.
 */
#include "game/flow/prefs_stream.h"

#include "core/log.h"
#include "core/prefs_db.h"
#include "core/str_format.h"
#include "game/flow/game_options.h"

#include <cstring>

using namespace KV50;

namespace
{

// Passed as the scope of every database access in this file.
constexpr int kProfile = -2;

str SizeKey(const str& key)
{
    // The size key for "save" is "savesize".
    return key + "size";
}

} // namespace

CPrefsStream::CPrefsStream()
    : CPrefsStream(GGameOptions::Instance() ? &GGameOptions::Instance()->GetPrefs() : nullptr)
{
}

CPrefsStream::CPrefsStream(TPrefsDB* prefs) : mPrefs(prefs) {}

CPrefsStream::~CPrefsStream() = default;

bool CPrefsStream::Open(const str& key, int mode, int capacity)
{
    // A failed opening leaves the stream closed with an empty buffer, whatever it held before.
    mBuffer.clear();
    mSize = 0;
    mPosition = 0;
    mMode = kClosed;
    if (!mPrefs) return false;
    if (mode == kRead)
    {
        if (!OpenForReading(key)) return false;
    }
    else if (mode == kWrite)
    {
        if (capacity < 0 || capacity > kMaxSize) return false;
        mBuffer.assign(static_cast<size_t>(capacity), 0);
        // Writes are bounded by the capacity; Close stores only what was written.
        mSize = capacity;
    }
    else
        return false;
    mMode = mode;
    mKey = key;
    return true;
}

bool CPrefsStream::OpenForReading(const str& key)
{
    const int size = mPrefs->GetInt(SizeKey(key), -1, kProfile);
    // -1 is the default answer, so a missing size means nothing is stored and nothing is logged.
    if (size == -1) return false;
    if (size < 0 || size > kMaxSize)
    {
        LogLine(FormatPattern("CPrefsStream: '%s' has a stored size of %d; not read", key, size));
        return false;
    }
    // The blob must be there and exactly as long as the size says.
    const int length = mPrefs->GetData(key, nullptr, 0, kProfile);
    if (length != size)
    {
        LogLine(FormatPattern("CPrefsStream: '%s' holds %d bytes where its size says %d; not read", key,
                              length, size));
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    // An empty blob skips the second read and opens as a zero-length stream.
    if (size > 0 && mPrefs->GetData(key, bytes.data(), size, kProfile) != 0) return false;
    mBuffer = std::move(bytes);
    mSize = size;
    return true;
}

void CPrefsStream::Close()
{
    // A reader or a closed stream stores nothing.
    if (mMode != kWrite || !mPrefs) return;
    // The size and the blob are one commit, so the two never disagree after a crash.
    mPrefs->SetInt(SizeKey(mKey), mPosition, kProfile, false);
    mPrefs->SetData(mKey, mBuffer.data(), mPosition, kProfile, true);
}

int CPrefsStream::Read(void* destination, int count)
{
    // The bound is a subtraction so that position plus count cannot overflow. With size 8 and
    // position 6, a count of 4 exceeds 2 and fails.
    if (mMode == kClosed || count < 0 || count > mSize - mPosition || (count > 0 && !destination)) return -1;
    if (count > 0) std::memcpy(destination, mBuffer.data() + mPosition, static_cast<size_t>(count));
    mPosition += count;
    return 0;
}

int CPrefsStream::Write(const void* source, int count)
{
    if (mMode == kClosed || count < 0 || count > mSize - mPosition || (count > 0 && !source)) return -1;
    if (count > 0) std::memcpy(mBuffer.data() + mPosition, source, static_cast<size_t>(count));
    mPosition += count;
    return 0;
}
