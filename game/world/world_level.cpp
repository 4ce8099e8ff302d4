/*
 * Helpers that reach the running level through the mediator. Each one returns null or false, or
 * does nothing, when there is no mediator or no level.
 */
#include "game/world/world_level.h"

#include "game/flow/logical_mediator.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"

GIWorldLevel* CurrentWorldLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetWorldLevel() : nullptr;
}

bool PutBackCarried()
{
    GIWorldLevel* level = CurrentWorldLevel();
    // Short-circuit evaluation means PutBackDragObject is called only when something is carried.
    return level && level->GetDragObject() && level->PutBackDragObject();
}

void RefuseCarried(GNameId draggedId, int32_t remarks, bool answer)
{
    GIWorldLevel* level = CurrentWorldLevel();
    const GGameObject* carried = level ? level->GetDragObject() : nullptr;
    // Nothing happens when the hand is empty or now holds a different object than the dropped one.
    if (!carried || carried->GetNameId() != draggedId) return;
    // The remark shows only when the remark count has not changed since `remarks` was taken.
    if (answer && RemarksGiven() == remarks) ShowHintText(kWrongDropRemark);
    level->PutBackDragObject();
}

GGameObject* FindLevelObject(const KV50::str& name)
{
    GIWorldLevel* level = CurrentWorldLevel();
    // The name is turned into its ID through the registry before the lookup.
    return level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}

GGameScreen* FindLevelScreen(const KV50::str& name)
{
    GIWorldLevel* level = CurrentWorldLevel();
    return level ? level->FindScreen(GNameIdRegistry::Instance().GetId(name)) : nullptr;
}
