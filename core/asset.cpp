#include "core/asset.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/loader.h"
#include "core/renderer_hooks.h"
#include "core/thread.h"

#include <cstring>

namespace KV50
{

const void* TAsset::StaticTypeId()
{
    return reinterpret_cast<const void*>(&TAsset::StaticTypeId);
}

const char* TAsset::GetClassName() const
{
    return "TAsset";
}

KV_DEFINE_KIND_OF(TAsset)
KV_DEFINE_KIND_OF_CLASS(TAsset)

TAsset::~TAsset() = default;

void TAsset::OnDeviceLost() {}

void TAsset::OnDeviceReset() {}

bool TAsset::Load()
{
    return false;
}

TAssetPtr TAsset::FindAsset(const str&)
{
    return nullptr;
}

TAssetPtr TAsset::SharedThis()
{
    return weak_from_this().lock();
}

void TAsset::WaitUntilLoaded()
{
    // The loader thread cannot wait for itself.
    TLoader* loader = TLoader::Get();
    if (loader != nullptr && loader->IsLoaderThread()) return;
    if (!IsPending()) return;
    TAssetManager* manager = TAssetManager::Get();
    TAssetPtr self = SharedThis();
    if (manager == nullptr || !self) return;

    // The loader takes the renderer mutex to fill textures, possibly in the middle of our frame.
    TRendererMutexRelease release;

    manager->QueueLoad(self, true);
    for (;;)
    {
        if (!IsPending()) break;
        if (IsRendererNull()) break;
        // Nothing would load it until the device is back: give up and leave it pending.
        if (!IsRendererDeviceUsable()) break;
        loader = TLoader::Get();
        if (loader == nullptr || !loader->AcceptsResults()) break;
        // Read before the check below, so that a load finishing in between ends the wait at once.
        const uint64_t finished = loader->GetFinishedCount();
        manager->PumpLoader();
        if (!IsPending()) break;
        // Woken by the loader when it finishes a request; the limit keeps the checks above
        // (device, suspension) running.
        loader->WaitForProgress(finished, 5);
    }
}

void TAsset::Requeue(bool priority)
{
    SetLoadState(kAssetPending);
    TAssetManager* manager = TAssetManager::Get();
    TAssetPtr self = SharedThis();
    if (manager != nullptr && self) manager->QueueLoad(self, priority);
}

// ---- Names ---------------------------------------------------------------------------------

str StripQuery(const str& name)
{
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    if (query == nullptr) return name;
    return str::FromChars(text, static_cast<int>(query - text));
}

void ParseNameOptions(const str& name, std::set<str>& options)
{
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    if (query == nullptr) return;
    const char* option = query + 1;
    // Each option runs to the next separator; a separator at the very end starts none.
    while (*option != '\0')
    {
        const char* end = option;
        while (*end != '\0' && *end != ',' && *end != '?')
            ++end;
        options.insert(str::FromChars(option, static_cast<int>(end - option)));
        if (*end == '\0') break;
        option = end + 1;
    }
}

str JoinNameOptions(const std::set<str>& options)
{
    if (options.empty()) return str();
    str joined("?");
    bool first = true;
    for (const str& option : options)
    {
        if (!first) joined += str(",");
        joined += option;
        first = false;
    }
    return joined;
}

str AddNameOptions(const str& name, const str& options)
{
    std::set<str> set;
    ParseNameOptions(name, set);
    ParseNameOptions(str("?") + options, set);
    return StripQuery(name) + JoinNameOptions(set);
}

str RemoveNameOptions(const str& name, const str& options)
{
    std::set<str> set;
    ParseNameOptions(name, set);
    std::set<str> removed;
    ParseNameOptions(str("?") + options, removed);
    for (const str& option : removed)
        set.erase(option);
    return StripQuery(name) + JoinNameOptions(set);
}

} // namespace KV50
