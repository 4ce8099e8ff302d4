/*
 * A per-modal-window timer window that drives particle sets. Construction registers the layer with
 * the manager for the top modal window, and sets attach through AttachSet when they start. On each
 * tick every set first drops stale emitters, and then all sets advance in slices up to the time
 * that has passed. Shutdown or the destructor releases every attached set, which tells each set's
 * owner; the destructor also leaves the manager unless the manager already shut the layer down.
 */
#include "game/visual/embrix_particle_layer.h"

#include "core/time_source.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/embrix_particle_set.h"
#include "ui/window_manager.h"

using namespace KV50;

namespace
{

double NowSeconds()
{
    // Scales the engine timer by 0.001, so a reading of 2500 gives 2.5 seconds.
    return double(GetEngineTimer()) * 0.001;
}

} // namespace

GEmbrixParticleLayer::GEmbrixParticleLayer() : mCreationTime(NowSeconds())
{
    TWindowManager* windows = TWindowManager::GetInstance();
    GEmbrixParticleManager::Instance().RegisterLayer(windows ? windows->GetTopModal() : nullptr, this);
}

GEmbrixParticleLayer::~GEmbrixParticleLayer()
{
    ReleaseSets();
    if (!mShutDown) GEmbrixParticleManager::Instance().UnregisterLayer(this);
}

TClassToken GEmbrixParticleLayer::ClassId()
{
    // The address of this static function serves as a token unique to the class.
    return reinterpret_cast<TClassToken>(&GEmbrixParticleLayer::ClassId);
}

TWindow* GEmbrixParticleLayer::Create()
{
    return new GEmbrixParticleLayer();
}

const char* GEmbrixParticleLayer::GetClassName() const
{
    return "GEmbrixParticleLayer";
}

bool GEmbrixParticleLayer::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GEmbrixParticleLayer::PostChildrenInit(const TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    StartTimer(0, TAnimTask::kDelayEveryPass);
}

bool GEmbrixParticleLayer::OnTimer()
{
    // After Shutdown the timer still ticks, but it does no work.
    if (mShutDown) return true;
    bool any = false;
    // A set may be detached meanwhile by what its emitters do: walk a copy.
    const std::vector<GEmbrixParticleSet*> sets = mSets;
    for (GEmbrixParticleSet* set : sets)
        any = set->RemoveStale(mTime) || any;
    double previous = mTime;
    // The stale check above used the previous tick's time; mTime moves on only now.
    mTime = NowSeconds() - mCreationTime;
    // With no set holding emitters, the clock still advances but nothing is stepped.
    if (!any) return true;
    double remaining = mTime - previous;
    while (remaining > 0.0)
    {
        // 0.05 s since the last tick advances in slices of 0.02, 0.02 and 0.01, each starting at
        // the running previous time.
        const double step = remaining >= kMaxStep ? double(kMaxStep) : remaining;
        for (GEmbrixParticleSet* set : sets)
            set->Advance(previous, float(step));
        remaining -= step;
        previous += step;
    }
    return true;
}

bool GEmbrixParticleLayer::AttachSet(GEmbrixParticleSet* set)
{
    if (mShutDown || !set || mSetIndex.count(set)) return false;
    // mSetIndex maps each set to its position in mSets.
    mSetIndex[set] = mSets.size();
    mSets.push_back(set);
    set->SetLayer(this);
    return true;
}

bool GEmbrixParticleLayer::DetachSet(GEmbrixParticleSet* set)
{
    auto it = mSetIndex.find(set);
    if (it == mSetIndex.end()) return false;
    mSets.erase(mSets.begin() + std::ptrdiff_t(it->second));
    mSetIndex.erase(it);
    // Erasing shifts later sets down, so every index is rebuilt; detaching the set at 1 of 3 moves
    // the one at 2 to 1.
    for (size_t i = 0; i < mSets.size(); ++i)
        mSetIndex[mSets[i]] = i;
    // The set's layer pointer is cleared only if it still points at this layer.
    if (set->GetLayer() == this) set->SetLayer(nullptr);
    return true;
}

void GEmbrixParticleLayer::Shutdown()
{
    mShutDown = true;
    ReleaseSets();
}

void GEmbrixParticleLayer::ReleaseSets()
{
    // The lists are emptied before any Release runs, so a callback that reaches this layer finds
    // no sets.
    const std::vector<GEmbrixParticleSet*> sets = std::move(mSets);
    mSets.clear();
    mSetIndex.clear();
    for (GEmbrixParticleSet* set : sets)
        set->Release();
}
