/*
 * Each helper reaches the cursor, the sound manager or the hint-text panel through the logical
 * mediator, and does nothing or answers normal or 0 when the mediator has no cursor or panel.
 */
#include "game/world/player_feedback.h"

#include "game/flow/custom_cursor.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "game/world/hud/hint_text_panel.h"

using namespace KV50;

int GetCursorKind()
{
    TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor();
    return cursor ? cursor->GetCursorType() : kCursorNormal;
}

void SetCursorKind(int kind)
{
    if (TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor()) cursor->SetCursorType(kind);
}

void PlaySoundOnce(const str& name)
{
    GMSoundManager::Instance().Play(name, false, 0);
}

void ShowHintText(const str& key)
{
    if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel()) panel->ShowText(key);
}

int32_t RemarksGiven()
{
    const GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel();
    return panel ? panel->GetTextsGiven() : 0;
}
