#pragma once

// An object of a level placed on a screen. Screens create their objects by the class name of the
// object descriptions through the game class factory.

#include "game/flow/name_registry.h"
#include "game/visual/type_info.h"

class GGameObject
{
public:
    GGameObject() = default;
    virtual ~GGameObject() = default;
    GGameObject(const GGameObject&) = delete;
    GGameObject& operator=(const GGameObject&) = delete;

    static const GITypeInfo& StaticTypeInfo();
    virtual const GITypeInfo& GetTypeInfo() const;

    GNameId GetNameId() const { return mNameId; }
    void SetNameId(GNameId id) { mNameId = id; }

private:
    GNameId mNameId;
};
