#pragma once

// One loaded effect file of the particle library with its running emitters. The manager keeps a
// pool of them per file name and lends each to one effect at a time; while lent it is attached to
// the particle-library layer of the window it was first started in, which advances it.

#include "core/str.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace EmbrixParticles
{
class IEmbrixEmitter;
class IEmbrixParticleFile;
} // namespace EmbrixParticles

class GEmbrixParticleLayer;
class GEmbrixParticleSet;

// The borrower of a set: told when a layer or the manager takes the set away.
class GIEmbrixParticleSetOwner
{
public:
    virtual ~GIEmbrixParticleSetOwner() = default;
    virtual void OnSetReleased(GEmbrixParticleSet* set) = 0;
};

// A running emitter: where it emits (x, y, z), when it last had something to show and when it
// started (layer seconds). The record owns the emitter.
struct GEmbrixEmitterRecord
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    double lastActive = 0.0;
    double start = 0.0;
    EmbrixParticles::IEmbrixEmitter* emitter = nullptr;
};

class GEmbrixEmitterTable
{
public:
    GEmbrixEmitterTable() { mRecords.reserve(8); }
    // Deletes every emitter.
    ~GEmbrixEmitterTable();
    GEmbrixEmitterTable(const GEmbrixEmitterTable&) = delete;
    GEmbrixEmitterTable& operator=(const GEmbrixEmitterTable&) = delete;

    void Add(const GEmbrixEmitterRecord& record) { mRecords.push_back(record); }
    std::vector<GEmbrixEmitterRecord>& GetRecords() { return mRecords; }
    int Count() const { return int(mRecords.size()); }

private:
    std::vector<GEmbrixEmitterRecord> mRecords;
};

class GEmbrixParticleSet
{
public:
    // Emitters follow a new position: not at all, by their records (from the next step on), or
    // shifted at once by the displacement.
    enum : int32_t
    {
        kFollowNone = 0,
        kFollowRecord = 1,
        kFollowShift = 2,
    };
    // An emitter with nothing to show for this long is deleted.
    static constexpr double kStaleSeconds = 0.99;

    GEmbrixParticleSet() = default;
    // Leaves its layer, tells its owner, releases the file's device objects and deletes the file
    // and the emitters.
    virtual ~GEmbrixParticleSet();
    GEmbrixParticleSet(const GEmbrixParticleSet&) = delete;
    GEmbrixParticleSet& operator=(const GEmbrixParticleSet&) = delete;

    // Loads the library file "assets/" + name; false while attached, without the library or
    // when the library does not load the file.
    virtual bool Load(const KV50::str& name);
    // Starts one emitter of the file's first description at (x, y) in the layer of the top modal
    // window (attaching there when not attached yet); false without a file or such a layer.
    virtual bool Start(float x, float y);
    // Deletes the running table (the set no longer runs).
    virtual void ClearEmitters();
    // Every running emitter draws itself.
    virtual void Render();
    // Deletes the emitters idle for kStaleSeconds; true when the set runs.
    virtual bool RemoveStale(double layerTime);
    // Advances and steps every emitter by dt from layer time t.
    virtual void Advance(double t, float dt);
    // Applies the follow mode after a move from (oldX, oldY).
    virtual void Reposition(float oldX, float oldY);

    void SetPosition(float x, float y);
    bool IsRunning() const { return mEmitters != nullptr; }
    GEmbrixEmitterTable* GetEmitters() const { return mEmitters.get(); }
    EmbrixParticles::IEmbrixParticleFile* GetFile() const { return mFile; }
    GEmbrixParticleLayer* GetLayer() const { return mLayer; }
    void SetLayer(GEmbrixParticleLayer* layer) { mLayer = layer; }
    float GetX() const { return mX; }
    float GetY() const { return mY; }
    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    GIEmbrixParticleSetOwner* GetOwner() const { return mOwner; }
    void SetOwner(GIEmbrixParticleSetOwner* owner) { mOwner = owner; }

    // What a layer does to the sets it loses: the owner is told and forgotten, the layer and the
    // emitters dropped.
    void Release();

private:
    std::unique_ptr<GEmbrixEmitterTable> mEmitters;
    EmbrixParticles::IEmbrixParticleFile* mFile = nullptr;
    GEmbrixParticleLayer* mLayer = nullptr;
    float mX = 0.0f;
    float mY = 0.0f;
    int32_t mMode = kFollowRecord;
    GIEmbrixParticleSetOwner* mOwner = nullptr;
};
