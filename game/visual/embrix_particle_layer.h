#pragma once

// The window (type "GEmbrixParticleLayer") that advances the particle-library sets started in its
// modal window: every tick it deletes stale emitters and steps the running sets over the time gone
// by, in steps of at most 20 ms. It draws nothing itself; the sets draw inside their owners'
// drawing. It registers itself for the modal window on top when it is made.

#include "ui/window.h"

#include <cstdint>
#include <map>
#include <vector>

class GEmbrixParticleSet;

class GEmbrixParticleLayer : public KV50::TWindow
{
public:
    static constexpr float kMaxStep = 0.02f;

    GEmbrixParticleLayer();
    // Every attached set is released (its owner told); the layer leaves the manager unless shut down.
    ~GEmbrixParticleLayer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();

    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;
    // Starts the window timer: a tick every frame.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    void Draw() override {}
    bool OnTimer() override;

    // False when shut down or already attached.
    bool AttachSet(GEmbrixParticleSet* set);
    // False when not attached.
    bool DetachSet(GEmbrixParticleSet* set);
    // No further ticks do anything; every attached set is released.
    void Shutdown();

    // Seconds since the layer was made, as of the last tick.
    double GetTime() const { return mTime; }
    const std::vector<GEmbrixParticleSet*>& GetSets() const { return mSets; }
    bool IsShutDown() const { return mShutDown; }

private:
    void ReleaseSets();

    std::map<GEmbrixParticleSet*, size_t> mSetIndex;
    std::vector<GEmbrixParticleSet*> mSets;
    double mTime = 0.0;
    double mCreationTime = 0.0;
    bool mShutDown = false;
};
