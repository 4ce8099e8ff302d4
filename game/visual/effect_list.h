#pragma once

// Effects: named, switchable extra behaviour of a visual object that can draw before and after
// it, replace its drawing and run per-frame logic while active. Every object owns an effect list
// filled from the "effects" section of its description or by code; effect classes register a
// creator with the visual factory under their class name.

#include "core/str.h"
#include "game/visual/type_info.h"

#include <map>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;
class GVObject;

class GIVEffect
{
public:
    virtual ~GIVEffect() = default;

    // The family's root record: effect classes name it as their base.
    static const GITypeInfo& StaticTypeInfo();
    virtual const GITypeInfo& GetTypeInfo() const = 0;
    // Reads the description (at least "name") and remembers the owner; false drops the effect.
    virtual bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) = 0;
    virtual void Save(GIFileNode& node) const = 0;
    // A new effect of the same class for another object.
    virtual std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual void DrawBefore() = 0;
    virtual void DrawAfter() = 0;
    // True when the owner's own drawing is to be skipped.
    virtual bool ReplacesOwnDraw() = 0;
    virtual bool Update(int32_t elapsed) = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsDrawable() const = 0;
    virtual const KV50::str& GetName() const = 0;
    virtual const char* GetClassName() const = 0;
};

class GVEffectList
{
public:
    explicit GVEffectList(GVObject* owner) : mOwner(owner) {}
    GVEffectList(const GVEffectList&) = delete;
    GVEffectList& operator=(const GVEffectList&) = delete;

    // False, and the effect destroyed, for a null effect or a name already listed.
    bool Add(const KV50::str& name, std::unique_ptr<GIVEffect> effect);
    GIVEffect* FindEffect(const KV50::str& name) const;
    // The first effect of the kind, or null.
    template <class T> T* FindKind() const
    {
        for (const auto& effect : mEffects)
            if (auto* found = dynamic_cast<T*>(effect.get())) return found;
        return nullptr;
    }
    int Count() const { return static_cast<int>(mEffects.size()); }
    GIVEffect* Get(int index) const;
    // Stop on every active effect.
    void StopAll();
    // Update on every active effect, in list order.
    void UpdateAll(int32_t elapsed);
    void Clear();
    // Clears this list and appends a clone of every source effect for the new owner, indexed under
    // the clone's own name (a name already indexed keeps its first effect; the clone stays listed).
    void CloneFrom(const GVEffectList& source, GVObject& newOwner);
    // Adds an "effects" element with every effect, when there is any.
    void Save(GIFileNode& node) const;
    GVObject* GetOwner() const { return mOwner; }

private:
    std::vector<std::unique_ptr<GIVEffect>> mEffects;
    std::map<KV50::str, GIVEffect*> mIndex;
    GVObject* mOwner;
};
