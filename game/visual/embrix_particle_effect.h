#pragma once

// The effect (class "GEmbrixParticleEffect") that plays a particle-library effect file on its owner:
// starting it borrows a free set of the configured file from the manager and starts it at the
// owner's world position plus the offset; the particles draw before or after the owner. Losing
// the set to a layer or the manager ends the effect.

#include "core/vector.h"
#include "game/visual/def_effect.h"
#include "game/visual/embrix_particle_set.h"

#include <cstdint>

class GEmbrixParticleEffect : public GDefEffect, public GIEmbrixParticleSetOwner
{
public:
    GEmbrixParticleEffect() = default;
    // Gives the set back to the pool.
    ~GEmbrixParticleEffect() override;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // "post_draw", "script", "time", "auto_move", "delta_x", "delta_y" (integers but the script).
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // Borrows a set and starts it at the owner; false without an owner or a free set.
    bool Start() override;
    // The same at a given point.
    bool StartAt(KV50::TVec2 point);
    bool Start(KV50::TVec2 point) { return StartAt(point); }
    // Gives the set back; false without one.
    bool Stop() override;
    void DrawBefore() override;
    void DrawAfter() override;
    // Counts the time (stopping when it is up) and follows a moved owner.
    bool Update(int32_t elapsed) override;
    bool IsDrawable() const override { return true; }
    const char* GetClassName() const override { return "GEmbrixParticleEffect"; }
    // Moves the running set to a moved owner without counting time.
    void FollowOwner();

    void OnSetReleased(GEmbrixParticleSet* set) override;

    // Setters for effects made in code.
    void Configure(GVObject* owner, const KV50::str& name, const KV50::str& script, int32_t time,
                   int32_t autoMove, float dx, float dy, bool postDraw);

    GEmbrixParticleSet* GetSet() const { return mSet; }
    int32_t GetTime() const { return mTime; }
    int32_t GetElapsed() const { return mElapsed; }
    const KV50::str& GetScript() const { return mScript; }
    int32_t GetAutoMove() const { return mAutoMove; }
    float GetDeltaX() const { return mDeltaX; }
    float GetDeltaY() const { return mDeltaY; }
    bool IsPostDraw() const { return mPostDraw; }

private:
    bool StartSet(float x, float y);
    // Moves the set to the owner when it follows and the owner moved.
    void MoveToOwner();

    GEmbrixParticleSet* mSet = nullptr;
    int32_t mTime = 0;
    int32_t mElapsed = 0;
    KV50::str mScript;
    int32_t mAutoMove = 0;
    float mDeltaX = 0.0f;
    float mDeltaY = 0.0f;
    bool mPostDraw = false;
};
