/*
 * Runs a Lua particle script for an owner through a particle layer. Start builds the effect sprite
 * at the owner's world position plus the offset and hands it to the newest layer. It keeps only
 * that layer's handle and the entry id. Stop, Update and a restart reach the sprite only through
 * those, so a layer that is gone makes them do nothing.
 */
#include "game/visual/particle_effect.h"

#include "game/visual/description_file.h"
#include "game/visual/visual_object.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GParticleEffect, GDefEffect, GIVEffect)

bool GParticleEffect::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    mScript = node.GetString("script", str());
    mTime = node.GetInt("time", 0);
    mAutoMove = node.GetInt("auto_move", 0) != 0;
    mDeltaX = float(node.GetInt("delta_x", 0));
    mDeltaY = float(node.GetInt("delta_y", 0));
    return true;
}

void GParticleEffect::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> element = SaveElement(node);
    if (!element) return;
    element->SetString("script", mScript);
    element->SetInt("time", mTime);
    element->SetInt("auto_move", mAutoMove ? 1 : 0);
    element->SetInt("delta_x", int(mDeltaX));
    element->SetInt("delta_y", int(mDeltaY));
}

std::unique_ptr<GIVEffect> GParticleEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GParticleEffect>();
    CopyBaseTo(*clone, newOwner);
    clone->mScript = mScript;
    clone->mTime = mTime;
    clone->mAutoMove = mAutoMove;
    clone->mDeltaX = mDeltaX;
    clone->mDeltaY = mDeltaY;
    return clone;
}

GQWParticleLayer* GParticleEffect::GetLayer() const
{
    // The lock fails and gives null once the layer's destructor has reset its own shared pointer.
    std::shared_ptr<GQWParticleLayer*> layer = mLayer.lock();
    return layer ? *layer : nullptr;
}

bool GParticleEffect::Start()
{
    // A restart first takes the previous sprite out of its layer, if that layer still exists.
    if (mEntryId != 0)
    {
        if (GQWParticleLayer* layer = GetLayer()) layer->RemoveParticle(mEntryId);
        mEntryId = 0;
        mLayer.reset();
    }
    auto entry = std::make_unique<GParticleEntry>();
    entry->sprite = TFxSprite::Create(1, mScript);
    if (GVObject* owner = GetOwner())
    {
        entry->x = owner->GetWorld().delta_x + mDeltaX;
        entry->y = owner->GetWorld().delta_y + mDeltaY;
        // These are the same transform cells the layer's MoveParticle writes, so the sprite starts
        // at the owner.
        entry->sprite->drawSpec.transform.m[2][0] = entry->x;
        entry->sprite->drawSpec.transform.m[2][1] = entry->y;
    }
    GQWParticleLayer* layer = GQWParticleLayer::Newest();
    if (!layer) return false;
    const int32_t id = layer->AddParticle(std::move(entry));
    // The handle and id are kept, and the base effect started, only after a layer has accepted the
    // entry.
    if (id <= 0) return false;
    mLayer = layer->GetHandle();
    mEntryId = id;
    GDefEffect::Start();
    mElapsed = 0;
    return true;
}

bool GParticleEffect::Stop()
{
    if (mEntryId == 0) return false;
    GDefEffect::Stop();
    GQWParticleLayer* layer = GetLayer();
    const bool removed = layer && layer->RemoveParticle(mEntryId);
    mEntryId = 0;
    mLayer.reset();
    mElapsed = 0;
    return removed;
}

bool GParticleEffect::Update(int32_t elapsed)
{
    if (mTime == 0 || mEntryId == 0) return true;
    mElapsed += elapsed;
    // Example: with time 1000 and updates of 400, the total goes 400, then 800, and 1200 stops the
    // effect.
    if (mElapsed >= mTime)
    {
        Stop();
        return true;
    }
    GVObject* owner = GetOwner();
    // Bit 1 is the position mask, so the sprite follows only when the owner's world position has
    // changed since the drawing last cleared the mask.
    if (mAutoMove && owner && (owner->GetWorld().changed & 1u) != 0)
    {
        if (GQWParticleLayer* layer = GetLayer())
            layer->MoveParticle(mEntryId, owner->GetWorld().delta_x + mDeltaX,
                                owner->GetWorld().delta_y + mDeltaY);
    }
    return true;
}
