/*
 * Plays a pooled particle set for an owner object. Start or StartAt borrows a free set from the
 * manager by script name, makes this effect the set's owner and starts it. Stop or the destructor
 * clears the set's emitters and hands it back by dropping ownership. While a set is held, Update
 * counts the configured time and, when auto_move is on, moves the set after the owner.
 * OnSetReleased is the set's callback when a layer or the manager takes the set away; it resets
 * only the effect's own state.
 */
#include "game/visual/embrix_particle_effect.h"

#include "game/visual/description_file.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/visual_object.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GEmbrixParticleEffect, GDefEffect, GIVEffect)

GEmbrixParticleEffect::~GEmbrixParticleEffect()
{
    if (mSet)
    {
        mSet->ClearEmitters();
        mSet->SetOwner(nullptr);
        mSet = nullptr;
    }
}

bool GEmbrixParticleEffect::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    // The base's result is not checked; this Init returns true in every case.
    GDefEffect::Init(factory, owner, node);
    mPostDraw = node.GetInt("post_draw", 0) != 0;
    mScript = node.GetString("script", str());
    mTime = node.GetInt("time", 0);
    mAutoMove = node.GetInt("auto_move", 0);
    // Offsets are read as integers and kept as floats, and Save truncates them back, so an offset
    // of 2.7 given to Configure is saved as 2.
    mDeltaX = float(node.GetInt("delta_x", 0));
    mDeltaY = float(node.GetInt("delta_y", 0));
    return true;
}

void GEmbrixParticleEffect::Configure(GVObject* owner, const str& name, const str& script, int32_t time,
                                      int32_t autoMove, float dx, float dy, bool postDraw)
{
    SetOwner(owner);
    SetName(name);
    mScript = script;
    mTime = time;
    mAutoMove = autoMove;
    mDeltaX = dx;
    mDeltaY = dy;
    mPostDraw = postDraw;
}

void GEmbrixParticleEffect::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> element = SaveElement(node);
    if (!element) return;
    element->SetString("script", mScript);
    element->SetInt("time", mTime);
    element->SetInt("auto_move", mAutoMove);
    element->SetInt("delta_x", int(mDeltaX));
    element->SetInt("delta_y", int(mDeltaY));
    element->SetInt("post_draw", mPostDraw ? 1 : 0);
}

std::unique_ptr<GIVEffect> GEmbrixParticleEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GEmbrixParticleEffect>();
    CopyBaseTo(*clone, newOwner);
    clone->mScript = mScript;
    clone->mTime = mTime;
    clone->mPostDraw = mPostDraw;
    clone->mAutoMove = mAutoMove;
    clone->mDeltaX = mDeltaX;
    clone->mDeltaY = mDeltaY;
    return clone;
}

bool GEmbrixParticleEffect::Start()
{
    // Any held set is given back first, so a restart never holds two sets.
    if (mSet) Stop();
    GVObject* owner = GetOwner();
    if (!owner) return false;
    // The start point is the owner's world position plus the offset; world (100, 40) with delta
    // (5, -10) starts at (105, 30).
    return StartSet(owner->GetWorld().delta_x + mDeltaX, owner->GetWorld().delta_y + mDeltaY);
}

bool GEmbrixParticleEffect::StartAt(TVec2 point)
{
    if (mSet) Stop();
    if (!GetOwner()) return false;
    return StartSet(point.x, point.y);
}

bool GEmbrixParticleEffect::StartSet(float x, float y)
{
    // A set is free when no owner holds it. A script that is not configured, or whose sets are all
    // borrowed, gives null and no start.
    GEmbrixParticleSet* set = GEmbrixParticleManager::Instance().FindFreeSet(mScript);
    if (!set) return false;
    mSet = set;
    set->SetOwner(this);
    set->SetMode(mAutoMove);
    set->Start(x, y);
    GDefEffect::Start();
    mElapsed = 0;
    return true;
}

bool GEmbrixParticleEffect::Stop()
{
    if (!mSet) return false;
    GDefEffect::Stop();
    // The emitters go before the owner is cleared, so the set returns to the pool empty;
    // FindFreeSet can hand it out again once its owner is null.
    mSet->ClearEmitters();
    mSet->SetOwner(nullptr);
    mSet = nullptr;
    mElapsed = 0;
    return true;
}

void GEmbrixParticleEffect::DrawBefore()
{
    // post_draw decides which side of the owner's drawing renders the particles, so at most one of
    // the two draw calls renders a held set.
    if (!mPostDraw && mSet) mSet->Render();
}

void GEmbrixParticleEffect::DrawAfter()
{
    if (mPostDraw && mSet) mSet->Render();
}

bool GEmbrixParticleEffect::Update(int32_t elapsed)
{
    // A time of 0 means no limit: the effect runs until stopped, and Update never moves the set
    // after the owner.
    if (mTime == 0 || !mSet) return true;
    mElapsed += elapsed;
    // With time 500 and 16 ms frames, the 31st update reaches 496 and follows the owner, and the
    // 32nd reaches 512 and stops.
    if (mElapsed >= mTime)
        Stop();
    else
        MoveToOwner();
    return true;
}

void GEmbrixParticleEffect::FollowOwner()
{
    // This also requires a running set, and unlike Update it adds nothing to the elapsed count.
    if (mTime == 0 || !mSet || !mSet->IsRunning()) return;
    MoveToOwner();
}

void GEmbrixParticleEffect::MoveToOwner()
{
    GVObject* owner = GetOwner();
    // The set moves only when auto_move is nonzero and the lowest bit of the owner's world
    // "changed" flags is set.
    if (mAutoMove == 0 || !owner || (owner->GetWorld().changed & 1u) == 0) return;
    mSet->SetPosition(owner->GetWorld().delta_x + mDeltaX, owner->GetWorld().delta_y + mDeltaY);
}

void GEmbrixParticleEffect::OnSetReleased(GEmbrixParticleSet* set)
{
    // A callback for a set this effect no longer holds is ignored. The set has already dropped its
    // owner, so only the effect's state is reset, without the set calls that Stop makes.
    if (set != mSet) return;
    GDefEffect::Stop();
    mSet = nullptr;
    mElapsed = 0;
}
