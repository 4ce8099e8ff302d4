#pragma once

#include "core/asset.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace KV50
{

class TLoader;
class TMutex;

// Makes the asset for a file found by TAssetManager::LoadAsset. path is the file name with the
// request's options ("?..."); wait asks the creator to have the asset loaded before it answers
// (kinds that queue their load may ignore it). Answers empty when nothing could be made.
using TAssetCreator = std::function<TAssetPtr(const str& path, bool wait)>;

// The creator registry, keyed by the extension without its dot, compared exactly. Subsystems
// register their kinds at start-up; an extension without a creator makes no asset. Registering
// again replaces; an empty creator removes the entry.
void RegisterAssetCreator(const str& extension, TAssetCreator creator);
void UnregisterAssetCreator(const str& extension);
TAssetCreator FindAssetCreator(const str& extension);

// The extensions tried, in this order, when a name's base is no existing file.
inline constexpr const char* kStandardAssetExtensions[] = {".xml", ".anm",  ".jpg", ".jp2", ".png", ".spx",
                                                           ".ogg", ".mesh", ".lua", ".k3d", ".dae", ".pvr"};

// The file a base name stands for: the base itself when it exists, else the base with the first
// standard extension that exists; empty when none does.
str FindAssetFile(const str& base);

// The process-wide mutex guarding every manager's name map. Recursive: the device walks call the
// assets' hooks under it, and they may call back into the manager.
TMutex& AssetMutex();

// What the device layer and the loader see of the manager.
class TAssetManagerBase
{
public:
    virtual void OnDeviceReset() = 0;
    virtual void OnDeviceLost() = 0;
    virtual void QueueLoad(const TAssetPtr& asset, bool priority) = 0;
    virtual void ReleaseOnMainThread(const TAssetPtr& asset) = 0;
    virtual ~TAssetManagerBase() = default;
};

// The asset cache and front door: names to assets through weak handles only (an asset lives as
// long as somebody outside holds it), name resolution to files and kinds, and the loader thread.
class TAssetManager : public TAssetManagerBase
{
public:
    // Records itself as the process's manager (TAssetManager::Get).
    TAssetManager();
    // Stops the loader thread if still running, releases every asset's video memory (device
    // lost walk), then drops the loader and the map.
    ~TAssetManager() override;
    TAssetManager(const TAssetManager&) = delete;
    TAssetManager& operator=(const TAssetManager&) = delete;

    // The process's manager, or null.
    static TAssetManager* Get();

    // Device reset: calls every live asset's OnDeviceReset on a copy of the map, without the
    // mutex (the hooks may queue loads and register names).
    void OnDeviceReset() override;
    // Device lost or destroyed: drops the entries of dead assets and calls every live asset's
    // OnDeviceLost, under the asset mutex.
    void OnDeviceLost() override;
    // Hands the asset to the loader (made on first use).
    void QueueLoad(const TAssetPtr& asset, bool priority) override;
    // Lets the last reference go on the main thread at the next pump. Empty: nothing.
    void ReleaseOnMainThread(const TAssetPtr& asset) override;

    // name = base ["<" part [">"]] ["?" options]. The cached asset, or a new one made by the
    // creator of the file's extension and registered under the name with aliases. With wait set a
    // pending asset is waited for. Quiet suppresses the log line for a name that matches no file.
    // For a part request the container is registered under the name without "<part>", and the
    // container's part (its FindAsset, which waits for a pending container) is answered and
    // registered under the requested name; empty when the container has no such part.
    TAssetPtr LoadAsset(const str& name, bool wait = false, bool quiet = false);
    // The live asset registered under exactly that name, else empty.
    TAssetPtr GetAsset(const str& name);
    // Registers under the name (replacing), and with aliases also under the name without its
    // options and that without its last extension (unless it ends in "]").
    void AddAsset(const str& name, const TAssetPtr& asset, bool aliases);
    void RemoveAsset(const str& name);

    // Main thread: makes the loader (starting its thread) on the first call, then empties its
    // done list.
    void PumpLoader();
    // The loader, or null before it was made.
    TLoader* GetLoader() const { return mLoaderPtr.load(std::memory_order_acquire); }

    // Every registered name in map order, dead entries included (diagnostics and tests).
    std::vector<str> GetNames() const;

private:
    TLoader* EnsureLoader();

    std::map<str, TAssetWeakPtr> mNames;
    std::unique_ptr<TLoader> mLoader;
    std::atomic<TLoader*> mLoaderPtr{nullptr};
    std::mutex mLoaderCreation;
};

} // namespace KV50
