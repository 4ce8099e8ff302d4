/*
 * Keeps the builders by extension in one process-wide registry under a mutex, and uses a copy of
 * it to find and open a sound file. TMemDataSource holds a whole decoded sound and serves reads
 * from it.
 */
#include "media/sound/sound_data_source.h"

#include "core/file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace KV50
{

namespace
{

struct TBuilderRegistry
{
    std::mutex mutex;
    std::map<str, TSoundDataSourceBuilder*> builders;
};

TBuilderRegistry& Registry()
{
    static TBuilderRegistry registry;
    return registry;
}

// A copy, so builders run without the registry's lock (they read files, possibly for long).
std::map<str, TSoundDataSourceBuilder*> Builders()
{
    TBuilderRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.builders;
}

} // namespace

TMemDataSource::TMemDataSource(TSoundDataSource& source)
    : mChannels(source.GetChannels()), mRate(source.GetRate()), mDuration(source.GetDuration())
{
    // Read takes a 32-bit count, so at most UINT32_MAX bytes are kept; the second resize trims the
    // buffer to what the source actually delivered.
    const uint64_t total = std::min<uint64_t>(source.GetTotalBytes(), UINT32_MAX);
    mPcm.resize(total);
    mPcm.resize(total > 0 ? source.Read(mPcm.data(), 0, static_cast<uint32_t>(total)) : 0);
}

TMemDataSource::TMemDataSource(int32_t channels, int32_t rate, std::vector<uint8_t> pcm)
    : mPcm(std::move(pcm)), mChannels(channels), mRate(rate)
{
    const int32_t frameBytes = channels * 2;
    // Duration counts whole frames only: 176402 bytes of stereo at 44100 Hz are 44100 frames, or
    // 1.0 second. A zero channel count or rate leaves it at 0.
    if (frameBytes > 0 && rate > 0) mDuration = double(mPcm.size() / frameBytes) / rate;
}

uint32_t TMemDataSource::Read(void* destination, uint32_t position, uint32_t count)
{
    // A position at or past the end delivers nothing; otherwise the count is cut to the bytes that
    // are left.
    if (position >= mPcm.size()) return 0;
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(count, mPcm.size() - position));
    std::memcpy(destination, mPcm.data() + position, bytes);
    return bytes;
}

void RegisterSoundDataSourceBuilder(const str& extension, TSoundDataSourceBuilder* builder)
{
    TBuilderRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (builder)
        registry.builders[extension] = builder;
    else
        registry.builders.erase(extension);
}

str ResolveSoundFileName(const str& name)
{
    if (FileExists(name)) return name;
    // Extensions are tried in the map's key order, so with "ogg" and "wav" both present, "boom"
    // resolves to "boom.ogg".
    for (const auto& entry : Builders())
    {
        str candidate = name + str(".") + entry.first;
        if (FileExists(candidate)) return candidate;
    }
    return str();
}

TSoundDataSourcePtr CreateSoundDataSource(const str& fileName, bool stream)
{
    const std::map<str, TSoundDataSourceBuilder*> builders = Builders();
    const char* text = fileName.CStr();
    if (const char* dot = std::strrchr(text, '.'))
    {
        auto found = builders.find(str(dot + 1));
        // A registered extension decides alone: an empty Build result is returned without trying
        // any other extension.
        if (found != builders.end()) return found->second->Build(fileName, stream);
    }
    for (const auto& entry : builders)
    {
        str candidate = fileName + str(".") + entry.first;
        if (FileExists(candidate)) return entry.second->Build(candidate, stream);
    }
    return nullptr;
}

} // namespace KV50
