#include "game/world/world_level.h"

#include "game/flow/logical_mediator.h"

GIWorldLevel* CurrentWorldLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetWorldLevel() : nullptr;
}
