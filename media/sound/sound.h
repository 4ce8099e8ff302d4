#pragma once

// A sound asset: one sound file, found by name, loaded in the background, cached by the asset
// manager and shared by everyone who plays it. Every Play makes a new instance.

#include "core/asset.h"
#include "media/sound/sound_data_source.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace KV50
{

class TSoundInstance;

class TSound : public TAsset
{
public:
    // Use GetSound; public for the shared handle it is made into.
    TSound(const str& fileName, int32_t group, bool inMemory);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    ~TSound() override;
    // Opens the data source (loader thread): streamed, or in memory with "inmemory".
    bool Load() override;

    // name = file ["?" options]: "group=<n>" picks the volume group (default 0), "inmemory" keeps
    // the sound in memory. The sound cached under exactly that name, or a new one queued for
    // loading (still pending when answered); names that differ in their options are separate
    // sounds. Empty for an empty name or one that names no file.
    static std::shared_ptr<TSound> GetSound(const str& name, bool priority = false);

    // A new instance, started (after waiting for the load) and registered with the sound
    // manager; fadeIn in seconds. Empty when the sound failed to load.
    std::shared_ptr<TSoundInstance> Play(bool loop = false, float fadeIn = 0);
    // Seconds; 0 when the sound failed to load.
    float GetLength();

    int32_t GetGroup() const { return mGroup; }
    const str& GetFileName() const { return mFileName; }
    bool IsInMemory() const { return mInMemory; }
    TSoundDataSourcePtr GetDataSource() const;

private:
    const int32_t mGroup;
    const str mFileName;
    const bool mInMemory;
    mutable std::mutex mSourceMutex;
    TSoundDataSourcePtr mDataSource;
};

} // namespace KV50
