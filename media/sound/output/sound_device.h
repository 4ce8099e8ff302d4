#pragma once

// The sound output as the sound system sees it: a device that makes looping PCM buffers, and the
// buffers with their play and write cursors, one-region locks, volume in hundredths of a decibel,
// status and restore. Mixing the buffers into what is heard is the backend's business.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV50
{

// Result codes: 0 succeeds, negative values fail.
using TSoundResult = int32_t;
inline constexpr TSoundResult SOUND_OK = 0;
inline constexpr TSoundResult SOUNDERR_GENERIC = static_cast<TSoundResult>(0x88790001u);
inline constexpr TSoundResult SOUNDERR_NODRIVER = static_cast<TSoundResult>(0x88790002u);
inline constexpr TSoundResult SOUNDERR_BADFORMAT = static_cast<TSoundResult>(0x88790003u);
inline constexpr TSoundResult SOUNDERR_INVALIDPARAM = static_cast<TSoundResult>(0x88790004u);
inline constexpr TSoundResult SOUNDERR_INVALIDCALL = static_cast<TSoundResult>(0x88790005u);
inline constexpr TSoundResult SOUNDERR_BUFFERLOST = static_cast<TSoundResult>(0x88790006u);
inline constexpr TSoundResult SOUNDERR_OUTOFMEMORY = static_cast<TSoundResult>(0x88790007u);

inline bool SoundFailed(TSoundResult result)
{
    return result < 0;
}

// "<name>: <description>" of a result code.
const char* SoundErrorText(TSoundResult code);
// Logs "DX Error: <text> (0x<code>), File <file>, Line <line>" for a failed call.
void ReportSoundError(TSoundResult code, const char* file, int32_t line);

// Status bits of a buffer.
inline constexpr uint32_t kSoundStatusPlaying = 1;
inline constexpr uint32_t kSoundStatusBufferLost = 2;
inline constexpr uint32_t kSoundStatusLooping = 4;

// Buffer volumes in hundredths of a decibel: 0 is the recorded level, kSoundVolumeMin silence.
inline constexpr int32_t kSoundVolumeMin = -10000;
inline constexpr int32_t kSoundVolumeMax = 0;

// The linear gain of a volume: 10^(volume / 2000), and 0 at kSoundVolumeMin.
float SoundVolumeGain(int32_t volume);

// Signed 16-bit little-endian PCM, channels interleaved.
struct TSoundFormat
{
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bitsPerSample = 16;
    uint16_t blockAlign = 4;
    uint32_t bytesPerSecond = 176400;

    // 16-bit PCM of the given channels and rate, with the derived fields filled in.
    static TSoundFormat Pcm16(uint16_t channels, uint32_t rate);
};

// One looping PCM buffer. Releasing it is destroying it.
class TSoundBuffer
{
public:
    virtual ~TSoundBuffer() = default;

    // Plays on from the current position; a non-looping buffer stops at its end.
    virtual TSoundResult Play(bool looping) = 0;
    // Stops and keeps the position.
    virtual TSoundResult Stop() = 0;
    // The play cursor (what is heard now) and the write cursor (where writing is safe from), in
    // bytes. The bytes between them are already taken by the output.
    virtual TSoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    // One region of the buffer; a range that would wrap past the end is refused.
    virtual TSoundResult Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) = 0;
    virtual TSoundResult Unlock(void* region, uint32_t bytes) = 0;
    // kSoundVolumeMin..kSoundVolumeMax; other values are refused.
    virtual TSoundResult SetVolume(int32_t volume) = 0;
    virtual TSoundResult GetVolume(int32_t* volume) = 0;
    virtual TSoundResult GetStatus(uint32_t* status) = 0;
    // Takes a lost buffer back: stopped, silent, at position 0.
    virtual TSoundResult Restore() = 0;
};

// The output device.
class TSoundDevice
{
public:
    enum : int32_t
    {
        kLevelNormal = 1,
        kLevelPriority = 2,
    };

    TSoundDevice() = default;
    virtual ~TSoundDevice() = default;
    TSoundDevice(const TSoundDevice&) = delete;
    TSoundDevice& operator=(const TSoundDevice&) = delete;

    // A buffer of that many bytes in the format, silent and stopped at position 0.
    virtual TSoundResult CreateBuffer(const TSoundFormat& format, uint32_t bytes,
                                      std::unique_ptr<TSoundBuffer>* buffer) = 0;

    // Records the level; the window changes nothing on our outputs.
    virtual TSoundResult SetCooperativeLevel(void* window, int32_t level);
    int32_t GetCooperativeLevel() const { return mLevel; }
    // The next SetCooperativeLevel answers this code.
    void FailNextCooperativeLevel(TSoundResult code) { mNextLevelFailure = code; }

    // Objects told about a close request of the window (their first operation).
    using TListener = std::function<void()>;
    void AddListener(TListener listener) { mListeners.push_back(std::move(listener)); }
    void NotifyListeners();

private:
    int32_t mLevel = 0;
    TSoundResult mNextLevelFailure = SOUND_OK;
    std::vector<TListener> mListeners;
};

} // namespace KV50
