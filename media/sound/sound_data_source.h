#pragma once

// Where a sound's PCM comes from: the data source interface, fully decoded sources in memory, and
// the registry of builders by file extension that decides how a sound file is opened.

#include "core/str.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{

// A PCM source: signed 16-bit little-endian samples, channels interleaved.
class TSoundDataSource
{
public:
    virtual ~TSoundDataSource() = default;

    // Copies up to `count` bytes from the byte position into the destination (whole frames only);
    // answers the bytes delivered, fewer at the end of the data.
    virtual uint32_t Read(void* destination, uint32_t position, uint32_t count) = 0;
    virtual uint64_t GetTotalBytes() const = 0;
    virtual int32_t GetRate() const = 0;
    virtual int32_t GetChannels() const = 0;
    // Seconds.
    virtual double GetDuration() const = 0;
};

using TSoundDataSourcePtr = std::shared_ptr<TSoundDataSource>;

// A whole sound decoded into memory.
class TMemDataSource : public TSoundDataSource
{
public:
    // Decodes all of the source from its start. A source that delivers less than it announced
    // gives a shorter sound.
    explicit TMemDataSource(TSoundDataSource& source);
    // PCM handed over as it is.
    TMemDataSource(int32_t channels, int32_t rate, std::vector<uint8_t> pcm);

    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetTotalBytes() const override { return mPcm.size(); }
    int32_t GetRate() const override { return mRate; }
    int32_t GetChannels() const override { return mChannels; }
    double GetDuration() const override { return mDuration; }

private:
    std::vector<uint8_t> mPcm;
    int32_t mChannels = 0;
    int32_t mRate = 0;
    double mDuration = 0;
};

// Opens one kind of sound file.
class TSoundDataSourceBuilder
{
public:
    // A source of the file, decoded while playing when `stream` is set, else held in memory.
    // Empty when the file cannot be opened.
    virtual TSoundDataSourcePtr Build(const str& fileName, bool stream) = 0;
    virtual ~TSoundDataSourceBuilder() = default;
};

// Stores or replaces the builder of an extension (without its dot); null removes it. The builder
// must outlive its registration.
void RegisterSoundDataSourceBuilder(const str& extension, TSoundDataSourceBuilder* builder);

// The name when that file exists; else the name with the first registered extension (in text order)
// that names an existing file; else "".
str ResolveSoundFileName(const str& name);

// The builder of the name's extension (the text after its last "."), when one is registered,
// decides alone. Otherwise the first registered extension that, appended, names an existing file.
// Empty when neither applies.
TSoundDataSourcePtr CreateSoundDataSource(const str& fileName, bool stream);

} // namespace KV50
