/*
 * Keeps an object's own assets under names with every "\" turned into "/", both when storing and
 * when looking up, so "ui\a.png" and "ui/a.png" share one entry. AddAsset stores a given handle
 * directly or loads the name through the process's asset manager; GetSound reaches the map through
 * FindForSound.
 */
#include "core/asset_map.h"

#include "core/asset_manager.h"
#include "core/log.h"
#include "core/str_format.h"

namespace KV50
{

namespace
{

str ForwardSlashes(const str& name)
{
    str fixed = name;
    fixed.Replace(str("\\"), str("/"), kFindReplaceAll);
    return fixed;
}

} // namespace

TAssetMap::~TAssetMap() = default;

void TAssetMap::AddAsset(const str& name, const TAssetPtr& asset, bool quiet)
{
    str key = ForwardSlashes(name);
    if (asset)
    {
        mAssets[key] = asset;
        return;
    }
    TAssetManager* manager = TAssetManager::Get();
    // With no manager the load is treated as failed, so nothing is stored and the error is logged
    // unless quiet.
    TAssetPtr loaded = manager != nullptr ? manager->LoadAsset(key, false, false) : nullptr;
    if (loaded)
        mAssets[key] = std::move(loaded);
    else if (!quiet)
        LogLine(FormatWithStr("TAssetMap::AddAsset: Error loading %s", key));
}

void TAssetMap::AddAssets(const char* const* names, bool quiet)
{
    if (names == nullptr) return;
    for (; *names != nullptr; ++names)
        AddAsset(str(*names), nullptr, quiet);
}

TAssetPtr TAssetMap::GetAsset(const str& name) const
{
    auto found = mAssets.find(ForwardSlashes(name));
    return found != mAssets.end() ? found->second : nullptr;
}

TAssetPtr TAssetMap::FindForSound(const str& name)
{
    str key = ForwardSlashes(name);
    // operator[] inserts an empty entry for an unknown name, so GetCount also counts names only
    // asked for as sounds.
    TAssetPtr& entry = mAssets[key];
    if (!entry) LogLine(FormatWithStr("Sound asset not found: %s", key));
    return entry;
}

} // namespace KV50
