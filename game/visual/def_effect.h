#pragma once

// The base every effect of the program derives from: a name, an active flag and the object it
// belongs to. It is inactive until Start, answers true to every step, replaces nothing and draws
// whatever its subclass draws before and after its owner.

#include "core/str.h"
#include "game/visual/effect_list.h"

#include <memory>

class GDefEffect : public GIVEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // Reads "name" and remembers the owner; subclasses call it first.
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    // Adds an "effect" element with "class" and "name".
    void Save(GIFileNode& node) const override;
    bool Start() override;
    bool Stop() override;
    bool ReplacesOwnDraw() override { return false; }
    bool Update(int32_t) override { return true; }
    bool IsActive() const override { return mActive; }
    bool IsDrawable() const override { return true; }
    const KV50::str& GetName() const override { return mName; }
    const char* GetClassName() const override { return "GDefEffect"; }

    GVObject* GetOwner() const { return mOwner; }

protected:
    // The "effect" element Save adds, with "class" and "name"; subclasses add their attributes.
    std::unique_ptr<GIFileNode> SaveElement(GIFileNode& node) const;
    // What a clone starts from: the name and the new owner (inactive).
    void CopyBaseTo(GDefEffect& clone, GVObject& newOwner) const;
    void SetName(const KV50::str& name) { mName = name; }
    void SetOwner(GVObject* owner) { mOwner = owner; }

private:
    KV50::str mName;
    bool mActive = false;
    GVObject* mOwner = nullptr;
};
