#include "game/world/world_level.h"

#include "game/flow/logical_mediator.h"

GIWorldLevel* CurrentWorldLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetWorldLevel() : nullptr;
}

bool PutBackCarried()
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level && level->GetDragObject() && level->PutBackDragObject();
}

GGameObject* FindLevelObject(const KV50::str& name)
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}

GGameScreen* FindLevelScreen(const KV50::str& name)
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level ? level->FindScreen(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}
