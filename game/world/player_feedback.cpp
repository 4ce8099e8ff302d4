#include "game/world/player_feedback.h"

#include "game/flow/logical_mediator.h"

#if __has_include("game/flow/custom_cursor.h")
#include "game/flow/custom_cursor.h"
#include "game/flow/game_sound_manager.h"
#define KV_WORLD_HAS_CURSOR 1
#endif

using namespace KV50;

int GetCursorKind()
{
#ifdef KV_WORLD_HAS_CURSOR
    if (TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor()) return cursor->GetCursorType();
#endif
    return kCursorNormal;
}

void SetCursorKind(int kind)
{
#ifdef KV_WORLD_HAS_CURSOR
    if (TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor()) cursor->SetCursorType(kind);
#else
    (void)kind;
#endif
}

void PlaySoundOnce(const str& name)
{
#ifdef KV_WORLD_HAS_CURSOR
    GMSoundManager::Instance().Play(name, false, 0);
#else
    (void)name;
#endif
}
