/*
 * Message 1 only notes a pending success; the next tick, after the base tick, reports it, and the
 * note is saved as "can_suc" so a save taken in between still reports it.
 */
#include "game/world/kitchen_cooker.h"

#include "game/world/save_attributes.h"

KV_DEFINE_TYPE_INFO(GKitchenCooker, GGameScreen, GGameScreen)

void GKitchenCooker::OnMessage(int32_t message)
{
    if (message == 1) mSuccessPending = true;
}

void GKitchenCooker::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    if (!mSuccessPending) return;
    // Cleared first, so each message gives one report.
    mSuccessPending = false;
    OnSuccess();
}

void GKitchenCooker::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    WriteIntAttribute(element, "can_suc", mSuccessPending ? 1 : 0);
}

bool GKitchenCooker::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    ReadSavedFlag(element, "can_suc", mSuccessPending);
    return true;
}
