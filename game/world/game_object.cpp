#include "game/world/game_object.h"

const GITypeInfo& GGameObject::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GGameObject> info;
    return info;
}

const GITypeInfo& GGameObject::GetTypeInfo() const
{
    return StaticTypeInfo();
}
