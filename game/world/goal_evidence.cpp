#include "game/world/goal_evidence.h"

#include "game/world/find_items_set.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/world_level.h"

namespace
{

// The next of `done` counts once `taken` of them are gone.
bool TakeCount(std::map<GNameId, int32_t>& taken, GNameId name, int32_t done)
{
    int32_t& used = taken[name];
    if (used >= done) return false;
    ++used;
    return true;
}

} // namespace

bool GGoalEvidence::TakeDone(GNameId name, int32_t actionType)
{
    if (actionType < 100)
    {
        const GGameObject* object = mLevel.FindObject(name);
        return !object || TakeCount(mObjectsTaken, name, object->GetGoalsDone());
    }
    if (actionType < 200)
    {
        const GGameScreen* screen = mLevel.FindScreen(name);
        return !screen || TakeCount(mScreensTaken, name, screen->GetGoalsDone());
    }
    if (actionType == 200) return true;
    if (actionType == 201)
    {
        const GFindItemsSet* set = mLevel.FindFindItemsSet(name);
        return !set || set->GetTakenCount() >= static_cast<int32_t>(set->GetItems().size());
    }
    // A type nothing hands out: as in play, the target waits.
    return false;
}
