/*
 * Keeps the save slot's level to load in step with the current profile's preferences, and applies
 * imported saved games. Every preference read or write goes through Prefs(), which is null without
 * game options; writes are then skipped and reads fall back to 0 or empty. An import takes two
 * steps. First a text is set, by ImportDebugFile or SetImportedText. Then Import checks it with
 * ImportableLevel, and only on success does it replace the level, the stored saved text and the
 * level to load.
 */
#include "game/flow/save_slot.h"

#include "core/file.h"
#include "core/log.h"
#include "core/prefs_db.h"
#include "core/str_format.h"
#include "core/xml_document.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/world/hint_system.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <string>

using namespace KV50;

namespace
{

// Every key of this file is read and written with this profile argument.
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

void GSaveSlot::StartNewGame()
{
    // Order: the saved text goes, then the hint panel count, then level 1 is stored as the level
    // to load.
    ClearSavedState();
    GHintSystem::ForgetPanelCount();
    SetLoadLevelNum(1);
}

void GSaveSlot::ReadLoadLevelNum()
{
    TPrefsDB* prefs = Prefs();
    mLoadLevel = prefs ? prefs->GetInt("cur_level_num", 0, kProfile) : 0;
    // A missing or zero value becomes 1 and is written back. A stored 7 for which ExistingLevel
    // answers 5 becomes 5, written back too. A level that exists is kept without a write.
    if (mLoadLevel <= 0)
        SetLoadLevelNum(1);
    else if (const int existing = GGameClassFactory::Instance().ExistingLevel(mLoadLevel);
             existing != mLoadLevel)
        SetLoadLevelNum(existing);
}

bool HasSavedState()
{
    TPrefsDB* prefs = Prefs();
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    const GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    if (!prefs || !session) return false;
    // A level still running saves itself on its way out: the main menu that takes its place is built
    // before the level goes, and offers the game it is about to keep.
    if (const GLevel* level = session->GetLevel(); level && !level->IsNoSave()) return true;
    // Checked only after the running-level case, so a running level counts whatever the stored
    // version. A save of another version is refused even when it holds level 4.
    if (prefs->GetInt("saved_version", 0, kProfile) != session->GetProfileVersion()) return false;
    if (prefs->GetInt("cur_level_num", 0, kProfile) > 1) return true;
    return !prefs->GetString("saved_data", "", kProfile).IsEmpty();
}

void ClearSavedState()
{
    if (TPrefsDB* prefs = Prefs()) prefs->SetString("saved_data", "", kProfile, true);
}

bool GSaveSlot::ImportDebugFile()
{
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (!mediator || !mediator->IsGameWindowOnTop()) return false;
    std::string text;
    // An empty file still returns true; only the script call is skipped.
    if (!ReadLimitedFile("::save.xml", text, kMaxSavedTextBytes, "Import: the saved game")) return false;
    // The text ends at its first zero byte.
    mImportedText = str(text.c_str());
    if (!mImportedText.IsEmpty())
        if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance())
            if (KV50::TScript* script = manager->GetWindowScript())
                CallLuaFunctionWithInt(script, "LoadSavedState", 1);
    return true;
}

int GSaveSlot::ImportableLevel(const str& text, const char* source)
{
    TXmlDocument document;
    int level = 0;
    // The checks short-circuit: a text that fails to parse, has no root, lacks "level" or names 0
    // or less gives the same log line and 0.
    if (!ParseXmlText(document, text.CStr(), source) || !document.RootElement() ||
        document.RootElement()->QueryIntAttribute("level", &level) != TIXML_SUCCESS || level <= 0)
    {
        LogLine(FormatPattern("Import: %s has no level to load; nothing is imported", source));
        return 0;
    }
    // Loading it would leave the game without a level.
    if (!GGameClassFactory::Instance().HasLevel(level))
    {
        LogLine(FormatPattern("Import: %s names level %d, which does not exist; nothing is imported", source,
                              level));
        return 0;
    }
    return level;
}

void GSaveSlot::Import()
{
    const int level = ImportableLevel(mImportedText, "the imported saved game");
    // The player's own saved game stays rather than one that no level can take.
    if (level <= 0) return;
    // The level goes before the saved text is written, so the save a leaving level writes is
    // replaced by the imported text rather than the other way round.
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (GGameSession* session = mediator->GetSession()) session->DestroyLevel();
    if (TPrefsDB* prefs = Prefs()) prefs->SetString("saved_data", mImportedText, kProfile, false);
    SetLoadLevelNum(level);
}
