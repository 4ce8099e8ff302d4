#pragma once

// The effect (class "GParticleEffect") that plays a Lua particle script at its owner: starting it
// makes an effect sprite and hands it to the newest live particle layer. It draws nothing itself.

#include "core/str.h"
#include "game/visual/def_effect.h"
#include "game/visual/particle_layer.h"

#include <cstdint>

class GParticleEffect : public GDefEffect
{
public:
    GParticleEffect() = default;
    // The sprite of a running effect plays on in its layer until the layer clears it.
    ~GParticleEffect() override = default;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // "script", "time", "auto_move", "delta_x", "delta_y" (integers but the script).
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // A new effect sprite in the newest live particle layer (a running one is removed first);
    // false without a layer.
    bool Start() override;
    // Takes the sprite out of its layer; false when nothing runs or the layer is gone.
    bool Stop() override;
    void DrawBefore() override {}
    void DrawAfter() override {}
    // Counts the time and follows a moved owner; with time 0 it does neither.
    bool Update(int32_t elapsed) override;
    bool IsDrawable() const override { return false; }
    const char* GetClassName() const override { return "GParticleEffect"; }

    int32_t GetEntryId() const { return mEntryId; }
    GQWParticleLayer* GetLayer() const;
    int32_t GetTime() const { return mTime; }
    int32_t GetElapsed() const { return mElapsed; }
    const KV50::str& GetScript() const { return mScript; }
    bool IsAutoMove() const { return mAutoMove; }
    float GetDeltaX() const { return mDeltaX; }
    float GetDeltaY() const { return mDeltaY; }

private:
    // The layer that took the entry, and the id it gave it (0: none).
    GParticleLayerHandle mLayer;
    int32_t mEntryId = 0;
    int32_t mTime = 0;
    int32_t mElapsed = 0;
    KV50::str mScript;
    bool mAutoMove = false;
    float mDeltaX = 0.0f;
    float mDeltaY = 0.0f;
};
