/*
 * Lizards decide a plain click through the level script and a dragged click by whether the net is
 * carried; lizards and the net both answer true to IsAreaDropObject. A plain click while the net
 * is carried is left to the dragged-click path.
 */
#include "game/world/lizard.h"

#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/world/game_screen.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/world_level.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GLizardObj, GGameObject, GGameObject)

const char* GLizardObj::GetClassName() const
{
    return "GLizardObj";
}

bool GLizardObj::IsAreaDropObject() const
{
    return true;
}

void GLizardObj::ShowWrongClick()
{
    if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel())
        panel->ShowText("lizard_wrong_click");
}

void GLizardObj::OnClick()
{
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level) return;
    const GGameObject* dragged = level->GetDragObject();
    if (dragged && dragged->GetNameId() == NameIds().net) return;
    // Asked only while the state is still -1; without a level script it stays -1 and every plain
    // click is a wrong one.
    if (mLizardState == -1 && level->GetLevelScript())
        mLizardState = CallLuaFunctionNumber(level->GetLevelScript(), "GetLizardState");
    if (mLizardState != 0)
    {
        ShowWrongClick();
        return;
    }
    // State 0 is the one catchable click: the hairnet screen, if the level has it, reports
    // success, and the state moves to 1 so the next plain click is wrong.
    if (GGameScreen* hint = level->FindScreen(NameIds().hairnetScr)) hint->OnSuccess();
    mLizardState = 1;
}

bool GLizardObj::OnDraggedClick(GGameObject* dragged)
{
    if (!dragged || dragged->GetNameId() != NameIds().net)
    {
        ShowWrongClick();
        return false;
    }
    // The take action may end this lizard: nothing of it is used afterwards.
    GGameObject::OnClick();
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level || !level->GetLevelScript()) return true;
    const int32_t caught = CallLuaFunctionNumber(level->GetLevelScript(), "GetLizardCounter");
    const GGameObject* lizards = level->FindObject(NameIds().lizards);
    // The net is taken away only when the script's count equals the lizards group's needed
    // sub-items; a missing group leaves the net in hand.
    if (!lizards || caught != lizards->GetSubItemsNeeded()) return true;
    if (GGameObject* net = level->FindObject(NameIds().net))
    {
        level->ClearDragObject();
        GLogicalMediator::Instance().RemoveObject(net);
    }
    SetCursorKind(kCursorNormal);
    return true;
}

KV_DEFINE_TYPE_INFO(GLizardNet, GGameObject, GGameObject)

const char* GLizardNet::GetClassName() const
{
    return "GLizardNet";
}

bool GLizardNet::IsAreaDropObject() const
{
    return true;
}
