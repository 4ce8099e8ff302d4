/*
 * A target-remark handler reacts only when the drop lands on its one target and its own condition
 * holds. It then shows the subclass's remark in the hint text panel, if there is one, and writes
 * the subclass's result. Each subclass supplies only the target, the remark, the result and, where
 * needed, a condition.
 */
#include "game/flow/wrong_drag_handler.h"

#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/world/game_object.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/world_level.h"

bool GTargetRemarkWrongDragHandler::Handle(GGameObject*, GGameObject* target, int, uint8_t& result)
{
    // A null target, another target or a failed condition returns false and leaves the result
    // untouched.
    if (!target || target->GetNameId() != GetTarget() || !Holds()) return false;
    if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel()) panel->ShowText(GetRemark());
    result = GetResult();
    return true;
}

GNameId GPlatePiecesWrongDragHandler::GetTarget() const
{
    return NameIds().accMpsCloth;
}

bool GPlatePiecesWrongDragHandler::Holds() const
{
    const GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel();
    // The condition holds when there is no item panel or the panel holds no glue.
    return !panel || !panel->HasItem(NameIds().glue);
}

GNameId GNailfileTrDoorWrongDragHandler::GetTarget() const
{
    return NameIds().accTDKeyhole;
}

GNameId GNotScoredNailWrongDragHandler::GetTarget() const
{
    return NameIds().nailOnWall;
}

bool GNotScoredNailWrongDragHandler::Holds() const
{
    GIWorldLevel* level = CurrentWorldLevel();
    // Holds only with a world level that has a script, and only when the script's "GetNailState"
    // returns more than 0.
    return level && level->GetLevelScript() &&
           CallLuaFunctionNumber(level->GetLevelScript(), "GetNailState") > 0;
}
