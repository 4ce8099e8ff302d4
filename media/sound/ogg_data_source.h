#pragma once

// Ogg Vorbis sound files through vorbisfile, read with the engine's file layer: streamed from the
// open file, or decoded from a copy of the file in memory.

#include "media/sound/sound_data_source.h"

#include <cstdint>
#include <memory>

struct OggVorbis_File;

namespace KV50
{

// Sounds are decoded whole into memory only up to this many bytes of samples (six minutes of 44.1 kHz
// stereo); longer ones are decoded as they play.
inline constexpr uint64_t kMaxDecodedSoundBytes = 64u << 20;

class TOggDataSource : public TSoundDataSource
{
public:
    TOggDataSource();
    ~TOggDataSource() override;
    TOggDataSource(const TOggDataSource&) = delete;
    TOggDataSource& operator=(const TOggDataSource&) = delete;

    // Sequential reads decode on; a read elsewhere seeks first. A decoding error ends the read
    // with the bytes delivered before it.
    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetTotalBytes() const override { return mTotalBytes; }
    int32_t GetRate() const override { return mRate; }
    int32_t GetChannels() const override { return mChannels; }
    double GetDuration() const override { return mDuration; }

    // Opens the file (or the name plus ".ogg"). Streamed, the file stays open; otherwise its bytes
    // are read into memory and the file is closed. False, with a log line when the file is no
    // Ogg Vorbis stream, or claims more sound than its bytes can hold: a Vorbis packet takes at least
    // two bytes of the file (one of data, one of its page's lacing) and gives at most half a long
    // block of frames, and the length comes from the last page's position, which anyone can write.
    virtual bool Open(const str& fileName, bool stream);

private:
    void Close();

    int32_t mRate = 0;
    int32_t mChannels = 0;
    double mDuration = 0;
    uint64_t mTotalBytes = 0;
    std::unique_ptr<OggVorbis_File> mDecoder;
    bool mOpen = false;
    uint32_t mPosition = 0;
};

// Builds Ogg sources: streamed as asked; in memory, sounds under 2 seconds (all of them with the
// setting "keepogguncompressed") are decoded whole, longer ones keep only their compressed bytes.
class TOggDataSourceBuilder : public TSoundDataSourceBuilder
{
public:
    TSoundDataSourcePtr Build(const str& fileName, bool stream) override;
};

// Registers the Ogg builder for "ogg" and the sound asset for ".ogg" files with the asset manager.
// The shell calls it once at start-up, before any sound is loaded; calling it again changes nothing.
void RegisterOggSoundFormat();

} // namespace KV50
