/*
 * Feeds Ogg Vorbis files to the sound system through vorbisfile's callback interface. Open hands
 * the decoder one of two callback sources: the engine's open TFile when streaming, or a
 * TMemoryFile holding a copy of the file's bytes. After a successful open the decoder owns that
 * source and frees it in ov_clear. Open then refuses streams whose length is unknown, or longer
 * than their file size allows. Read decodes signed 16-bit little-endian samples and seeks only
 * when asked for a byte position other than where the last read stopped. The builder keeps streams
 * as decoders and wraps short in-memory sounds in a TMemDataSource.
 */
#include "media/sound/ogg_data_source.h"

#include "core/asset_manager.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/sound/sound.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace KV50
{

namespace
{

// Sounds shorter than this are decoded whole when held in memory.
constexpr double kDecodeWholeBelowSeconds = 2.0;

// ---- Streamed: the open engine file ----------------------------------------------------------

size_t FileReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    TFile* file = static_cast<TFile*>(source);
    if (size == 0 || count == 0) return 0;
    // vorbisfile asks in elements of `size` bytes; the request is capped at INT_MAX because
    // TFile::Read takes an int.
    const size_t wanted = std::min<size_t>(size * count, INT_MAX);
    const int read = file->Read(buffer, static_cast<int>(wanted));
    // A failed or empty read reports zero elements.
    if (read <= 0) return 0;
    // Only whole elements count; the bytes of a partial one are read again next time.
    const size_t remainder = size_t(read) % size;
    // With size 4 and 10 bytes read, the file steps back 2 bytes and 2 elements are returned.
    if (remainder != 0) file->Seek(-static_cast<int>(remainder), kSeekCurrent);
    return size_t(read) / size;
}

int FileSeekCallback(void* source, ogg_int64_t offset, int whence)
{
    // Any origin other than SEEK_CUR and SEEK_END is treated as SEEK_SET.
    const int origin = whence == SEEK_CUR ? kSeekCurrent : whence == SEEK_END ? kSeekEnd : kSeekStart;
    // Engine seeks take an int, so offsets beyond its range are clamped rather than wrapped.
    const ogg_int64_t clamped = std::clamp<ogg_int64_t>(offset, INT_MIN, INT_MAX);
    static_cast<TFile*>(source)->Seek(static_cast<int>(clamped), origin);
    // Returning 0 tells vorbisfile the source can seek, which the ov_pcm_seek calls in Open and
    // Read depend on.
    return 0;
}

int FileCloseCallback(void* source)
{
    // Reached only through ov_clear, after Open has released the TFile to the decoder.
    delete static_cast<TFile*>(source);
    return 0;
}

long FileTellCallback(void* source)
{
    return static_cast<TFile*>(source)->Tell();
}

// ---- In memory: a copy of the file's bytes ---------------------------------------------------

struct TMemoryFile
{
    // The whole file as Open read it; it is not changed afterwards.
    std::vector<uint8_t> bytes;
    // Next byte to hand out, kept within 0..bytes.size() by the read minimum and the seek clamp.
    size_t position = 0;
};

// Returns bytes as the element count, which matches the one-byte elements vorbisfile asks for.
size_t MemoryReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    TMemoryFile* file = static_cast<TMemoryFile*>(source);
    // The position never passes the size, so this cannot wrap; at the end it is 0 and the read
    // returns 0, which marks the end of data.
    const size_t left = file->bytes.size() - file->position;
    const size_t bytes = std::min(size * count, left);
    if (bytes > 0) std::memcpy(buffer, file->bytes.data() + file->position, bytes);
    file->position += bytes;
    return bytes;
}

int MemorySeekCallback(void* source, ogg_int64_t offset, int whence)
{
    TMemoryFile* file = static_cast<TMemoryFile*>(source);
    const ogg_int64_t size = static_cast<ogg_int64_t>(file->bytes.size());
    ogg_int64_t base = 0;
    // An unknown origin fails with -1 and leaves the position where it was.
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(file->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // Far offsets must not overflow on the way to the clamp.
    const ogg_int64_t target = offset > size ? size : offset < -size ? -size : offset;
    // With 100 bytes, position 90 and SEEK_CUR 50, the target 140 is clamped to 100; an offset of
    // 1e18 is first cut to 100.
    file->position = static_cast<size_t>(std::clamp<ogg_int64_t>(base + target, 0, size));
    return 0;
}

int MemoryCloseCallback(void* source)
{
    delete static_cast<TMemoryFile*>(source);
    return 0;
}

long MemoryTellCallback(void* source)
{
    return static_cast<long>(static_cast<TMemoryFile*>(source)->position);
}

// The single builder, registered by address, lives for the whole program.
TOggDataSourceBuilder gOggBuilder;

} // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource()
{
    Close();
}

void TOggDataSource::Close()
{
    // Clearing the decoder closes the file or frees the memory copy through the callbacks.
    if (mOpen) ov_clear(mDecoder.get());
    // mOpen guards ov_clear because the decoder struct also exists between a failed open and its
    // reset.
    mOpen = false;
    mDecoder.reset();
}

bool TOggDataSource::Open(const str& fileName, bool stream)
{
    // Reopening releases any earlier stream first.
    Close();
    mDecoder = std::make_unique<OggVorbis_File>();
    // The struct starts zeroed before ov_open_callbacks fills it.
    std::memset(mDecoder.get(), 0, sizeof(OggVorbis_File));

    auto file = std::make_unique<TFile>();
    // Tries the name as given, then with ".ogg" appended.
    if (!file->Open(fileName, kFileRead) && !file->Open(fileName + str(".ogg"), kFileRead))
    {
        mDecoder.reset();
        return false;
    }
    // The size is taken before opening, for the length check below; a negative size counts as 0.
    const uint64_t fileBytes = uint64_t(std::max(file->GetSize(), 0));

    int opened = -1;
    if (stream)
    {
        const ov_callbacks callbacks = {&FileReadCallback, &FileSeekCallback, &FileCloseCallback,
                                        &FileTellCallback};
        // The null pointer and 0 say that no bytes were read ahead of the decoder.
        opened = ov_open_callbacks(file.get(), mDecoder.get(), nullptr, 0, callbacks);
        // On success the decoder owns the file and closes it; on failure it is still ours.
        if (opened >= 0) file.release();
    }
    else
    {
        auto memory = std::make_unique<TMemoryFile>();
        file->Seek(0, kSeekEnd);
        // The size comes from seeking to the end; a negative tell counts as empty.
        const int size = std::max(file->Tell(), 0);
        file->Seek(0, kSeekStart);
        memory->bytes.resize(size_t(size));
        // The vector shrinks to what Read actually delivered, so a short read leaves no zero tail.
        memory->bytes.resize(size_t(std::max(file->Read(memory->bytes.data(), size), 0)));
        // The file closes here; from now on the decoder sees only the memory copy.
        file.reset();
        const ov_callbacks callbacks = {&MemoryReadCallback, &MemorySeekCallback, &MemoryCloseCallback,
                                        &MemoryTellCallback};
        opened = ov_open_callbacks(memory.get(), mDecoder.get(), nullptr, 0, callbacks);
        // On failure `memory` is still ours and is freed when it goes out of scope.
        if (opened >= 0) memory.release();
    }
    if (opened < 0)
    {
        LogLine("OGG file could not be opened");
        mDecoder.reset();
        return false;
    }
    mOpen = true;

    vorbis_info* info = ov_info(mDecoder.get(), -1);
    // For the totals, -1 means the whole physical stream rather than one logical bitstream.
    const ogg_int64_t frames = ov_pcm_total(mDecoder.get(), -1);
    const double seconds = ov_time_total(mDecoder.get(), -1);
    // A stream whose length cannot be known cannot be played from positions.
    if (info == nullptr || info->channels < 1 || info->rate < 1 || frames < 0 || seconds < 0 ||
        ov_pcm_seek(mDecoder.get(), 0) != 0)
    {
        LogLine("OGG file could not be opened");
        // Close, not a reset: the decoder is open, and only ov_clear frees the callback source.
        Close();
        return false;
    }
    // A 1000-byte file with 2048-frame long blocks holds at most 500 × 1024 = 512000 frames.
    const uint64_t mostFrames = fileBytes / 2 * uint64_t(std::max(vorbis_info_blocksize(info, 1), 0) / 2);
    // frames is known to be non-negative here, so the cast cannot wrap.
    if (uint64_t(frames) > mostFrames)
    {
        LogLine(str::Format("OGG file refused (it claims %lld frames, its %llu bytes hold at most %llu): %s",
                            static_cast<long long>(frames), static_cast<unsigned long long>(fileBytes),
                            static_cast<unsigned long long>(mostFrames), fileName.CStr()));
        Close();
        return false;
    }
    mRate = static_cast<int32_t>(info->rate);
    mChannels = info->channels;
    mDuration = seconds;
    // Counts decoded output at 2 bytes per sample per channel; 44100 stereo frames give 176400
    // bytes.
    mTotalBytes = uint64_t(frames) * uint64_t(mChannels) * 2;
    mPosition = 0;
    return true;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t position, uint32_t count)
{
    if (!mOpen) return 0;
    const uint32_t frameBytes = uint32_t(mChannels) * 2;
    // Only whole frames are read; with stereo's 4-byte frames, a request for 10 bytes becomes 8.
    count -= count % frameBytes;
    // Positions are byte offsets into the decoded output; a failed seek delivers nothing.
    if (position != mPosition)
    {
        if (ov_pcm_seek(mDecoder.get(), ogg_int64_t(position / frameBytes)) != 0) return 0;
        mPosition = position;
    }
    char* out = static_cast<char*>(destination);
    uint32_t delivered = 0;
    while (delivered < count)
    {
        int section = 0;
        // Each call is capped at 1 GiB so that the length fits ov_read's int.
        const int wanted = static_cast<int>(std::min<uint32_t>(count - delivered, 1u << 30));
        // The arguments 0, 2 and 1 ask for little-endian, 16-bit, signed samples, which matches
        // frameBytes.
        const long got = ov_read(mDecoder.get(), out + delivered, wanted, 0, 2, 1, &section);
        // 0 is the end of the stream; a negative result a damaged stretch, which ends the read.
        if (got <= 0) break;
        delivered += static_cast<uint32_t>(got);
    }
    // The next read that starts here continues without a seek.
    mPosition += delivered;
    return delivered;
}

TSoundDataSourcePtr TOggDataSourceBuilder::Build(const str& fileName, bool stream)
{
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(fileName, stream)) return nullptr;
    // Streams always stay as the decoder.
    if (stream) return ogg;
    // A 1.5-second stereo sound at 44.1 kHz is 264600 bytes, so it is wrapped in a TMemDataSource;
    // the byte limit applies even with the setting on.
    if ((ogg->GetDuration() < kDecodeWholeBelowSeconds || IsEnabled("keepogguncompressed")) &&
        ogg->GetTotalBytes() <= kMaxDecodedSoundBytes)
        return std::make_shared<TMemDataSource>(*ogg);
    // Otherwise the compressed copy stays in memory and is decoded as it plays.
    return ogg;
}

void RegisterOggSoundFormat()
{
    RegisterSoundDataSourceBuilder("ogg", &gOggBuilder);
    // Ogg assets are loaded as sounds through TSound::GetSound, which receives the wait flag.
    RegisterAssetCreator(
        "ogg", [](const str& path, bool wait) -> TAssetPtr { return TSound::GetSound(path, wait); });
}

} // namespace KV50
