#include "game/flow/save_slot.h"

#include "core/prefs_db.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"

using namespace KV50;

namespace
{

constexpr int kProfile = -2;

TPrefsDB* Prefs()
{
    GGameOptions* options = GGameOptions::Instance();
    return options ? &options->GetPrefs() : nullptr;
}

} // namespace

void GSaveSlot::SetLoadLevelNum(int number)
{
    mLoadLevel = number;
    if (TPrefsDB* prefs = Prefs()) prefs->SetInt("cur_level_num", number, kProfile, true);
}

void GSaveSlot::ReadLoadLevelNum()
{
    TPrefsDB* prefs = Prefs();
    mLoadLevel = prefs ? prefs->GetInt("cur_level_num", 0, kProfile) : 0;
    if (mLoadLevel <= 0) SetLoadLevelNum(1);
}

bool HasSavedState()
{
    TPrefsDB* prefs = Prefs();
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    const GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    if (!prefs || !session) return false;
    if (prefs->GetInt("saved_version", 0, kProfile) != session->GetProfileVersion()) return false;
    if (prefs->GetInt("cur_level_num", 0, kProfile) > 1) return true;
    return !prefs->GetString("saved_data", "", kProfile).IsEmpty();
}

void ClearSavedState()
{
    if (TPrefsDB* prefs = Prefs()) prefs->SetString("saved_data", "", kProfile, true);
}
