#pragma once

#include "core/asset.h"

#include <map>

namespace KV50
{

// A small named collection of assets that an object keeps for itself: strong handles, so the
// assets stay loaded as long as the map lives. Main thread only.
class TAssetMap
{
public:
    TAssetMap() = default;
    virtual ~TAssetMap();
    TAssetMap(const TAssetMap&) = delete;
    TAssetMap& operator=(const TAssetMap&) = delete;

    // Stores the asset under the name ("\" read as "/"); with no asset given, loads the name
    // through the asset manager without waiting. A failed load leaves the map unchanged and,
    // unless quiet, is logged.
    void AddAsset(const str& name, const TAssetPtr& asset = nullptr, bool quiet = false);
    // AddAsset (name, none, quiet) for each name of a null-terminated array.
    void AddAssets(const char* const* names, bool quiet = false);

    // The sound stored under the name; empty when it is no sound (silently) or when nothing is
    // stored there (logged).
    template <typename Kind = TSound> std::shared_ptr<Kind> GetSound(const str& name)
    {
        return TAsset::AsSound<Kind>(FindForSound(name));
    }

    // The asset stored under the name ("\" read as "/"), else empty.
    TAssetPtr GetAsset(const str& name) const;
    size_t GetCount() const { return mAssets.size(); }

private:
    // The entry for the name, made empty when absent; logs when it holds no asset.
    TAssetPtr FindForSound(const str& name);

    std::map<str, TAssetPtr> mAssets;
};

} // namespace KV50
