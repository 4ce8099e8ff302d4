#pragma once

#include "core/str.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

namespace KV50
{

// Load states of an asset.
inline constexpr int32_t kAssetPending = 0;
inline constexpr int32_t kAssetLoaded = 1;
inline constexpr int32_t kAssetFailed = 2;

class TAsset;
class TTexture;
class TSound;

using TAssetPtr = std::shared_ptr<TAsset>;
using TAssetWeakPtr = std::weak_ptr<TAsset>;

// Base of everything loaded from a file and kept in memory. Always created into a shared handle;
// the asset can hand out further shared handles on itself (it does so to queue itself on the
// loader). The loader thread calls Load; the platform walks every cached asset on device loss
// and reset.
//
// Kind tests: every kind has a static ClassId whose own address is its class token, defined with
// KV_DEFINE_KIND (core/class_kind.h): IsKindOf is the kind's own token or its base's answer, and
// IsKindOfClass answers the same.
class TAsset : public std::enable_shared_from_this<TAsset>
{
public:
    TAsset() = default;
    TAsset(const TAsset&) = delete;
    TAsset& operator=(const TAsset&) = delete;

    // Class token of TAsset.
    static const void* StaticTypeId();
    // The same token under the name every kind uses.
    static const void* ClassId() { return StaticTypeId(); }

    virtual const char* GetClassName() const;
    // True for the token of this class or of one of its base classes.
    virtual bool IsKindOf(const void* classToken) const;
    // The same answer as IsKindOf.
    virtual bool IsKindOfClass(const void* classToken) const;
    virtual ~TAsset();
    // Release what lives in video memory / recreate or reload it. Called once per name the
    // asset is registered under, so they must tolerate repeated calls.
    virtual void OnDeviceLost();
    virtual void OnDeviceReset();
    // Reads the file and builds the asset; runs on the loader thread. The base has nothing to load.
    virtual bool Load();
    // A part of a container asset (a mesh or model inside a 3D file) by its exact name; the
    // base has no parts. A container still loading waits for its load first.
    virtual TAssetPtr FindAsset(const str& partName);

    // A shared handle on this asset; empty when it was never put into one.
    TAssetPtr SharedThis();

    // Blocks until the asset is no longer pending, with the renderer mutex released meanwhile
    // and the asset as the loader's priority request. Returns at once on the loader thread, and
    // stops early (the asset staying pending) while there is no renderer, the device is not
    // usable or the loader is suspended.
    void WaitUntilLoaded();
    // Marks the asset pending and queues it on the loader.
    void Requeue(bool priority);

    // The load state is written by the loader thread and polled by others.
    int32_t GetLoadState() const { return mLoadState.load(std::memory_order_acquire); }
    void SetLoadState(int32_t state) { mLoadState.store(state, std::memory_order_release); }
    bool IsPending() const { return GetLoadState() == kAssetPending; }
    bool IsLoaded() const { return GetLoadState() == kAssetLoaded; }
    bool IsFailed() const { return GetLoadState() == kAssetFailed; }

    // The asset as a shared handle of a kind (a class with a static ClassId deriving from
    // TAsset) when it is of that kind; empty otherwise and for an empty asset.
    template <typename Kind> static std::shared_ptr<Kind> AsKind(const TAssetPtr& asset)
    {
        if (!asset || !asset->IsKindOf(Kind::ClassId())) return nullptr;
        return std::static_pointer_cast<Kind>(asset);
    }
    // The same for textures and sounds; usable wherever those classes are complete.
    template <typename Kind = TTexture> static std::shared_ptr<Kind> AsTexture(const TAssetPtr& asset)
    {
        return AsKind<Kind>(asset);
    }
    template <typename Kind = TSound> static std::shared_ptr<Kind> AsSound(const TAssetPtr& asset)
    {
        return AsKind<Kind>(asset);
    }

private:
    std::atomic<int32_t> mLoadState{kAssetPending};
};

// ---- Asset names: base ["<" part] ["?" options], options separated by "," or "?" ---------

// The text before the first "?", or the whole name.
str StripQuery(const str& name);
// Adds the options of a name to the set. Empty options between two separators count as the empty
// option; a separator at the very end adds nothing.
void ParseNameOptions(const str& name, std::set<str>& options);
// "" for an empty set, else "?" and the options in set order separated by ",".
str JoinNameOptions(const std::set<str>& options);
// The name with its options and the given ones (read as if they followed a "?"), sorted and
// unique: AddNameOptions("a.png?x,b", "slow,proxyload") is "a.png?b,proxyload,slow,x".
str AddNameOptions(const str& name, const str& options);
// The name with the given options taken out of its own.
str RemoveNameOptions(const str& name, const str& options);

} // namespace KV50
