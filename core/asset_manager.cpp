#include "core/asset_manager.h"

#include "core/file.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/renderer_hooks.h"
#include "core/str_format.h"
#include "core/thread.h"

#include <cstring>
#include <shared_mutex>

namespace KV50
{

namespace
{

std::atomic<TAssetManager*> gManager{nullptr};

struct TCreatorRegistry
{
    std::shared_mutex mutex;
    std::map<str, TAssetCreator> creators;
};

TCreatorRegistry& Creators()
{
    static TCreatorRegistry registry;
    return registry;
}

// The text after the last "." of a path, without the dot; empty when there is none.
str ExtensionOf(const str& path)
{
    const char* text = path.CStr();
    const char* dot = std::strrchr(text, '.');
    return dot != nullptr ? str(dot + 1) : str();
}

} // namespace

// ---- Creator registry ----------------------------------------------------------------------

void RegisterAssetCreator(const str& extension, TAssetCreator creator)
{
    TCreatorRegistry& registry = Creators();
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    if (creator)
        registry.creators[extension] = std::move(creator);
    else
        registry.creators.erase(extension);
}

void UnregisterAssetCreator(const str& extension)
{
    RegisterAssetCreator(extension, nullptr);
}

TAssetCreator FindAssetCreator(const str& extension)
{
    TCreatorRegistry& registry = Creators();
    std::shared_lock<std::shared_mutex> lock(registry.mutex);
    auto found = registry.creators.find(extension);
    return found != registry.creators.end() ? found->second : TAssetCreator();
}

str FindAssetFile(const str& base)
{
    if (FileExists(base)) return base;
    for (const char* extension : kStandardAssetExtensions)
    {
        str candidate = base + str(extension);
        if (FileExists(candidate)) return candidate;
    }
    return str();
}

TMutex& AssetMutex()
{
    // Never destroyed: it must outlive every manager and any thread still finishing at exit.
    static TMutex* mutex = new TMutex();
    return *mutex;
}

// ---- Manager -------------------------------------------------------------------------------

TAssetManager::TAssetManager()
{
    AssetMutex();
    gManager.store(this, std::memory_order_release);
}

TAssetManager::~TAssetManager()
{
    // Normally already stopped by the platform; nothing may load while the map goes away.
    if (TLoader* loader = GetLoader()) loader->Stop();
    OnDeviceLost();
    mLoader.reset();
    mLoaderPtr.store(nullptr, std::memory_order_release);
    TAssetManager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TAssetManager* TAssetManager::Get()
{
    return gManager.load(std::memory_order_acquire);
}

TLoader* TAssetManager::EnsureLoader()
{
    TLoader* loader = GetLoader();
    if (loader != nullptr) return loader;
    std::lock_guard<std::mutex> lock(mLoaderCreation);
    if (!mLoader)
    {
        mLoader = std::make_unique<TLoader>();
        mLoaderPtr.store(mLoader.get(), std::memory_order_release);
    }
    return mLoader.get();
}

void TAssetManager::OnDeviceLost()
{
    std::vector<TAssetPtr> live;
    {
        // The renderer's mutex first, as a frame takes them when it asks for an asset: a texture's hook
        // takes it under the manager's, the other way round.
        TMutexLock rendererLock(GetRendererMutex());
        TMutexLock lock(AssetMutex());
        for (auto entry = mNames.begin(); entry != mNames.end();)
        {
            TAssetPtr asset = entry->second.lock();
            if (!asset)
            {
                entry = mNames.erase(entry);
                continue;
            }
            live.push_back(std::move(asset));
            ++entry;
        }
        // Called from the collected handles so that a hook may change the map.
        for (const TAssetPtr& asset : live)
            asset->OnDeviceLost();
    }
}

void TAssetManager::OnDeviceReset()
{
    std::map<str, TAssetWeakPtr> copy;
    {
        TMutexLock lock(AssetMutex());
        copy = mNames;
    }
    for (const auto& entry : copy)
    {
        if (TAssetPtr asset = entry.second.lock()) asset->OnDeviceReset();
    }
}

void TAssetManager::QueueLoad(const TAssetPtr& asset, bool priority)
{
    if (!asset) return;
    EnsureLoader()->Queue(asset, priority);
}

void TAssetManager::ReleaseOnMainThread(const TAssetPtr& asset)
{
    if (!asset) return;
    EnsureLoader()->AddToDoneList(asset);
}

TAssetPtr TAssetManager::LoadAsset(const str& name, bool wait, bool quiet)
{
    if (TAssetPtr cached = GetAsset(name))
    {
        if (wait && cached->IsPending()) cached->WaitUntilLoaded();
        return cached;
    }

    const str& key = name;
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    str options = query != nullptr ? str(query) : str();
    str rest = query != nullptr ? str::FromChars(text, static_cast<int>(query - text)) : name;

    // base "<" part [">"]: the part names an object inside a container file.
    bool partRequest = false;
    str part;
    const char* restText = rest.CStr();
    if (const char* open = std::strchr(restText, '<'))
    {
        partRequest = true;
        const char* partStart = open + 1;
        const char* close = std::strchr(partStart, '>');
        int partLength = static_cast<int>(close != nullptr ? close - partStart : std::strlen(partStart));
        part = str::FromChars(partStart, partLength);
        rest = str::FromChars(restText, static_cast<int>(open - restText));
    }
    // The container goes under the name without its part, where the container's own builders
    // look for it; its parts are registered by those builders under "base<part>".
    str assetKey = partRequest ? rest + options : key;

    TAssetPtr asset = partRequest ? GetAsset(assetKey) : nullptr;
    if (!asset)
    {
        str path = FindAssetFile(rest);
        if (path.IsEmpty())
        {
            if (!quiet)
                LogLine(FormatWithStr("TAssetManager::LoadAsset: Failed to find assetName %s with any "
                                      "standard extension (jpg/jp2/png/anm/xml/ogg/mod/k3d/dae)",
                                      key));
            return nullptr;
        }
        str extension = ExtensionOf(path);
        path += options;
        TAssetCreator creator = FindAssetCreator(extension);
        if (!creator) return nullptr;
        asset = creator(path, wait);
        if (!asset) return nullptr;
        AddAsset(assetKey, asset, true);
    }
    if (wait && asset->IsPending()) asset->WaitUntilLoaded();

    if (!partRequest || part.IsEmpty()) return asset;
    // The part, not its container, stands under the requested name; the container's own name
    // stays the container's. Without aliases: the cut at the last "." would name the container.
    TAssetPtr found = asset->FindAsset(part);
    if (found) AddAsset(key, found, false);
    return found;
}

TAssetPtr TAssetManager::GetAsset(const str& name)
{
    TMutexLock lock(AssetMutex());
    auto found = mNames.find(name);
    return found != mNames.end() ? found->second.lock() : nullptr;
}

void TAssetManager::AddAsset(const str& name, const TAssetPtr& asset, bool aliases)
{
    TMutexLock lock(AssetMutex());
    mNames[name] = asset;
    if (!aliases) return;
    str shortName = StripQuery(name);
    if (shortName.ByteLength() != name.ByteLength()) mNames[shortName] = asset;
    const char* text = shortName.CStr();
    int length = shortName.ByteLength();
    // Sub-images of an atlas ("walk.xml[3]") keep their own name only.
    if (length > 0 && text[length - 1] == ']') return;
    const char* dot = std::strrchr(text, '.');
    if (dot != nullptr) shortName = str::FromChars(text, static_cast<int>(dot - text));
    mNames[shortName] = asset;
}

void TAssetManager::RemoveAsset(const str& name)
{
    TMutexLock lock(AssetMutex());
    mNames.erase(name);
}

void TAssetManager::PumpLoader()
{
    EnsureLoader()->Pump();
}

std::vector<str> TAssetManager::GetNames() const
{
    TMutexLock lock(AssetMutex());
    std::vector<str> names;
    names.reserve(mNames.size());
    for (const auto& entry : mNames)
        names.push_back(entry.first);
    return names;
}

} // namespace KV50
