/*
 * Keeps a registry of live particle layers and the effect sprites each one draws. A layer
 * registers itself when made and leaves the registry when destroyed. AddParticle numbers an entry,
 * hangs its sprite under the layer's root and indexes its list position by id; remove, move and
 * find go through that index. The shared self-pointer backs the handles that effects hold.
 */
#include "game/visual/particle_layer.h"

#include "render/renderer.h"

#include <algorithm>

using namespace KV50;

namespace
{

std::vector<GQWParticleLayer*>& LiveLayers()
{
    // The registry is made on first use, and its order of registration is what Newest relies on.
    static std::vector<GQWParticleLayer*> layers;
    return layers;
}

void PlaceSprite(TSprite& sprite, float x, float y)
{
    sprite.drawSpec.transform.m[2][0] = x;
    sprite.drawSpec.transform.m[2][1] = y;
}

} // namespace

GQWParticleLayer::GQWParticleLayer()
    : mRoot(TSprite::Create(0)), mSelf(std::make_shared<GQWParticleLayer*>(this))
{
    // It only draws over the windows below it, which keep the pointer.
    SetFlags(GetFlags() & ~uint32_t(kWindowActive));
    LiveLayers().push_back(this);
}

GQWParticleLayer::~GQWParticleLayer()
{
    Clear();
    std::vector<GQWParticleLayer*>& layers = LiveLayers();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
    // Resetting the self-pointer makes every handle that effects hold fail to lock.
    mSelf.reset();
    mRoot.reset();
}

TClassToken GQWParticleLayer::ClassId()
{
    // The address of this function serves as the class's token.
    return reinterpret_cast<TClassToken>(&GQWParticleLayer::ClassId);
}

TWindow* GQWParticleLayer::Create()
{
    return new GQWParticleLayer();
}

const std::vector<GQWParticleLayer*>& GQWParticleLayer::Registry()
{
    return LiveLayers();
}

GQWParticleLayer* GQWParticleLayer::Newest()
{
    return LiveLayers().empty() ? nullptr : LiveLayers().back();
}

const char* GQWParticleLayer::GetClassName() const
{
    return "GQWParticleLayer";
}

bool GQWParticleLayer::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

void GQWParticleLayer::Draw()
{
    TRenderer* renderer = TRenderer::Instance();
    const bool began = renderer->Begin2d();
    const TDrawSpec spec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0);
    mRoot->Draw(&spec, -1);
    // End2d only closes a block that this call's Begin2d reported opening.
    if (began) renderer->End2d();
}

int32_t GQWParticleLayer::AddParticle(std::unique_ptr<GParticleEntry> entry)
{
    if (!entry) return 0;
    // The pre-increment makes the first id 1, so 0 stays free to mean none.
    const int32_t id = ++mNextId;
    if (TFxSpriteAnimTask* task = TFxSpriteAnimTask::InstanceIfAny())
        task->SetClock(GetWindowTimer()->GetClock());
    entry->id = id;
    entry->layer = this;
    if (entry->sprite) mRoot->AddChild(entry->sprite, true);
    mEntries.push_back(std::move(entry));
    // List iterators stay valid while other entries are erased, so the index can hold the
    // position.
    mIndex[id] = std::prev(mEntries.end());
    return id;
}

bool GQWParticleLayer::RemoveParticle(int32_t id)
{
    auto it = mIndex.find(id);
    if (it == mIndex.end()) return false;
    // The sprite leaves the root before its entry, which holds the sprite pointer, is erased.
    if (const TFxSpritePtr& sprite = (*it->second)->sprite) mRoot->RemoveChild(sprite);
    mEntries.erase(it->second);
    mIndex.erase(it);
    return true;
}

bool GQWParticleLayer::MoveParticle(int32_t id, float x, float y)
{
    auto it = mIndex.find(id);
    if (it == mIndex.end()) return false;
    GParticleEntry& entry = **it->second;
    entry.x = x;
    entry.y = y;
    if (entry.sprite) PlaceSprite(*entry.sprite, x, y);
    return true;
}

void GQWParticleLayer::Clear()
{
    for (const std::unique_ptr<GParticleEntry>& entry : mEntries)
    {
        if (entry->sprite) mRoot->RemoveChild(entry->sprite);
    }
    mEntries.clear();
    mIndex.clear();
}

const GParticleEntry* GQWParticleLayer::FindEntry(int32_t id) const
{
    auto it = mIndex.find(id);
    return it != mIndex.end() ? it->second->get() : nullptr;
}
