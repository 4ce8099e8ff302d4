/*
 * A pooled instance of one loaded particle file. Load gets the file through the manager's library.
 * Start attaches the set to the top modal window's layer and creates one emitter from the file's
 * first description. The layer then calls RemoveStale and Advance on every tick, while the owner
 * renders the set. An emitter table owns the records and deletes their emitters when it is
 * destroyed, so resetting mEmitters is how emitters are cleared. Release and the destructor both
 * drop the owner before calling its OnSetReleased.
 */
#include "game/visual/embrix_particle_set.h"

#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "media/particles/embrix/embrix.h"
#include "ui/window_manager.h"

using namespace EmbrixParticles;
using namespace KV50;

GEmbrixEmitterTable::~GEmbrixEmitterTable()
{
    for (GEmbrixEmitterRecord& record : mRecords)
    {
        if (record.emitter) record.emitter->Delete(1);
    }
}

GEmbrixParticleSet::~GEmbrixParticleSet()
{
    // The set leaves its layer first, so the layer never keeps a pointer to a destroyed set.
    if (mLayer) mLayer->DetachSet(this);
    mLayer = nullptr;
    if (GIEmbrixParticleSetOwner* owner = mOwner)
    {
        // The owner is cleared before the callback, so OnSetReleased sees a set that is already
        // unowned.
        mOwner = nullptr;
        owner->OnSetReleased(this);
    }
    if (mFile)
    {
        mFile->DestroyDeviceObjects();
        mFile->Delete(1);
        mFile = nullptr;
    }
    mEmitters.reset();
}

bool GEmbrixParticleSet::Load(const str& name)
{
    // A set attached to a layer is not reloaded.
    if (mLayer) return false;
    IEmbrixParticleLibrary* library = GEmbrixParticleManager::Instance().GetLibrary();
    if (!library) return false;
    // Effect files are looked up under "assets/" plus the configured name.
    IEmbrixParticleFile* file = library->LoadEffectFile((str("assets/") + name).CStr());
    if (!file) return false;
    // A loaded file is replaced only after the new one loads, so a failed reload keeps the old
    // file.
    if (mFile)
    {
        mFile->DestroyDeviceObjects();
        mFile->Delete(1);
    }
    mFile = file;
    mFile->CreateDeviceObjects();
    return true;
}

bool GEmbrixParticleSet::Start(float x, float y)
{
    if (!mFile) return false;
    ClearEmitters();
    if (!mLayer)
    {
        TWindowManager* windows = TWindowManager::GetInstance();
        GEmbrixParticleLayer* layer =
            GEmbrixParticleManager::Instance().FindLayer(windows ? windows->GetTopModal() : nullptr);
        // Without a layer for the top modal window, the set does not start. A set that is already
        // attached keeps its layer, even if another modal window is now on top.
        if (!layer || !layer->AttachSet(this)) return false;
    }
    mEmitters = std::make_unique<GEmbrixEmitterTable>();
    mX = x;
    mY = y;
    IEmbrixEmitterDescription* description = mFile->GetEmitterDescription(0);
    // Only the file's first emitter description is used. Without one, the set starts with an empty
    // table and Start still returns true.
    IEmbrixEmitter* emitter = description ? mFile->CreateEmitter(description->GetId(), 0) : nullptr;
    if (emitter)
    {
        // start and lastActive both take the layer's current time, so the emitter's age starts at
        // 0 and it is not stale at once.
        const double now = mLayer->GetTime();
        mEmitters->Add({x, y, 0.0f, now, now, emitter});
    }
    return true;
}

void GEmbrixParticleSet::ClearEmitters()
{
    mEmitters.reset();
}

void GEmbrixParticleSet::Render()
{
    if (!mEmitters) return;
    for (GEmbrixEmitterRecord& record : mEmitters->GetRecords())
        record.emitter->Render();
}

bool GEmbrixParticleSet::RemoveStale(double layerTime)
{
    // Returns true for any emitter table, even an empty one, and that result is what tells the
    // layer to step time.
    if (!mEmitters) return false;
    std::vector<GEmbrixEmitterRecord>& records = mEmitters->GetRecords();
    size_t kept = 0;
    for (GEmbrixEmitterRecord& record : records)
    {
        // An emitter is kept while less than kStaleSeconds have passed since it was last alive;
        // kept records are compacted to the front in order, and the rest are deleted.
        if (layerTime - record.lastActive < kStaleSeconds)
            records[kept++] = record;
        else
            record.emitter->Delete(1);
    }
    records.resize(kept);
    return true;
}

void GEmbrixParticleSet::Advance(double t, float dt)
{
    if (!mEmitters) return;
    std::vector<GEmbrixEmitterRecord>& records = mEmitters->GetRecords();
    // Every emitter advances before any is stepped, each at its own age, t minus its start.
    for (GEmbrixEmitterRecord& record : records)
        record.emitter->Advance(float(t - record.start), dt);
    for (GEmbrixEmitterRecord& record : records)
    {
        record.emitter->StepAt(float(t - record.start), dt, record.x, record.y, record.z, 1);
        // lastActive moves only while the emitter reports alive, so a dead emitter turns stale
        // kStaleSeconds later and RemoveStale deletes it.
        if (record.emitter->IsAlive()) record.lastActive = t;
    }
}

void GEmbrixParticleSet::SetPosition(float x, float y)
{
    const float oldX = mX;
    const float oldY = mY;
    mX = x;
    mY = y;
    // Reposition needs the old point to shift emitters by the difference.
    Reposition(oldX, oldY);
}

void GEmbrixParticleSet::Reposition(float oldX, float oldY)
{
    if (!mEmitters) return;
    for (GEmbrixEmitterRecord& record : mEmitters->GetRecords())
    {
        // kFollowRecord puts each record at the new point. kFollowShift moves each emitter by the
        // change: a move from (10, 10) to (15, 8) adds (5, -2) to wherever the emitter is. Other
        // modes leave emitters where they are.
        if (mMode == kFollowRecord)
        {
            record.x = mX;
            record.y = mY;
        }
        else if (mMode == kFollowShift)
        {
            float px = 0.0f;
            float py = 0.0f;
            float pz = 0.0f;
            record.emitter->GetPosition(&px, &py, &pz);
            record.emitter->SetPosition(px + mX - oldX, py + mY - oldY, pz);
        }
    }
}

void GEmbrixParticleSet::Release()
{
    GIEmbrixParticleSetOwner* owner = mOwner;
    mOwner = nullptr;
    // The layer calls Release after emptying its own lists, so the pointer is dropped here without
    // DetachSet.
    mLayer = nullptr;
    mEmitters.reset();
    if (owner) owner->OnSetReleased(this);
}
