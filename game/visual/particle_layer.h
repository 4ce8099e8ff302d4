#pragma once

// Particle layers (window type "GVParticleLayer"): windows that draw effect sprites over their
// parent's drawing. The engine particle effect of a visual object starts its effect sprite in the
// most recently made live layer and reaches it afterwards only through the layer and the id the
// layer gave it, so an effect outliving its layer finds it gone instead of touching freed memory.

#include "game/visual/fx_sprite.h"
#include "ui/window.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class GQWParticleLayer;

// One running effect sprite in a layer.
struct GParticleEntry
{
    KV50::TFxSpritePtr sprite;
    GQWParticleLayer* layer = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    int32_t id = 0;
};

// A reference to a layer that knows when the layer is gone.
using GParticleLayerHandle = std::weak_ptr<GQWParticleLayer*>;

class GQWParticleLayer : public KV50::TWindow
{
public:
    // Appended to the registry of live layers; never a target of the pointer.
    GQWParticleLayer();
    // Removes every entry and leaves the registry.
    ~GQWParticleLayer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    // The live layers, oldest first.
    static const std::vector<GQWParticleLayer*>& Registry();
    // The newest live layer, or null.
    static GQWParticleLayer* Newest();

    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;
    // Every effect sprite and its descendants, in a 2D block.
    void Draw() override;

    // Takes the entry and hangs its sprite under the root; answers its id (> 0). The effect-sprite
    // task runs on this window's timer clock from now on.
    int32_t AddParticle(std::unique_ptr<GParticleEntry> entry);
    // False for an id not listed.
    bool RemoveParticle(int32_t id);
    // Places an entry and its sprite; false for an id not listed.
    bool MoveParticle(int32_t id, float x, float y);
    void Clear();

    GParticleLayerHandle GetHandle() const { return mSelf; }
    const GParticleEntry* FindEntry(int32_t id) const;
    size_t GetEntryCount() const { return mEntries.size(); }
    const KV50::TSpritePtr& GetRoot() const { return mRoot; }

private:
    using TEntries = std::list<std::unique_ptr<GParticleEntry>>;

    std::map<int32_t, TEntries::iterator> mIndex;
    TEntries mEntries;
    KV50::TSpritePtr mRoot;
    int32_t mNextId = 0;
    std::shared_ptr<GQWParticleLayer*> mSelf;
};
