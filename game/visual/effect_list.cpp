/*
 * Keeps an object's effects in insertion order, owning each one, with a name index that points at
 * the same objects. Add and CloneFrom fill both containers together, and Clear empties both.
 * StopAll and UpdateAll walk the owned list in order and skip inactive effects, while Save writes
 * every effect in the same order.
 */
#include "game/visual/effect_list.h"

#include "game/visual/description_file.h"

using namespace KV50;

const GITypeInfo& GIVEffect::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GIVEffect> info;
    return info;
}

bool GVEffectList::Add(const str& name, std::unique_ptr<GIVEffect> effect)
{
    // A duplicate name is refused before anything is stored, so the index never holds two entries
    // for one name; the rejected unique_ptr goes out of scope and destroys the effect.
    if (!effect || mIndex.count(name) != 0)
    {
        return false;
    }
    // The index takes the raw pointer before the move. The pointer stays valid until Clear,
    // because growing the vector moves only the unique_ptrs and not the effects.
    mIndex.emplace(name, effect.get());
    mEffects.push_back(std::move(effect));
    return true;
}

GIVEffect* GVEffectList::FindEffect(const str& name) const
{
    auto it = mIndex.find(name);
    return it != mIndex.end() ? it->second : nullptr;
}

GIVEffect* GVEffectList::Get(int index) const
{
    // Count is the size cast to int, so one check covers negative and past-the-end indices; with 3
    // effects, both Get(3) and Get(-1) give null.
    return index >= 0 && index < Count() ? mEffects[size_t(index)].get() : nullptr;
}

void GVEffectList::StopAll()
{
    for (size_t i = 0; i < mEffects.size(); ++i)
    {
        if (mEffects[i]->IsActive())
        {
            mEffects[i]->Stop();
        }
    }
}

void GVEffectList::UpdateAll(int32_t elapsed)
{
    // By index: an effect may add another while it runs.
    for (size_t i = 0; i < mEffects.size(); ++i)
    {
        if (mEffects[i]->IsActive())
        {
            mEffects[i]->Update(elapsed);
        }
    }
}

void GVEffectList::Clear()
{
    // The index holds raw pointers into mEffects, so it is emptied together with the vector that
    // owns them.
    mIndex.clear();
    mEffects.clear();
}

void GVEffectList::CloneFrom(const GVEffectList& source, GVObject& newOwner)
{
    // Clearing comes first, so clones never join effects that were already listed; the owner
    // pointer is switched even if no clone succeeds.
    Clear();
    mOwner = &newOwner;
    for (const auto& effect : source.mEffects)
    {
        std::unique_ptr<GIVEffect> clone = effect->Clone(newOwner);
        // An effect that gives no clone is left out without failing the rest of the copy.
        if (!clone)
        {
            continue;
        }
        mIndex.emplace(clone->GetName(), clone.get());
        mEffects.push_back(std::move(clone));
    }
}

void GVEffectList::Save(GIFileNode& node) const
{
    if (mEffects.empty())
    {
        return;
    }
    std::unique_ptr<GIFileNode> section = node.AddChild("effects");
    // When the "effects" child cannot be added, nothing is saved.
    if (!section)
    {
        return;
    }
    for (const auto& effect : mEffects)
    {
        effect->Save(*section);
    }
}
