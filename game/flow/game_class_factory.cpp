/*
 * Keeps one name-to-creator map per family, filled by the registration pass, and builds instances
 * by class name from those maps. Screens and actions also load themselves from their description
 * table and are dropped when the load fails. It holds the single tutorial creator and builds the
 * session and the level. It maps a level number to its script path by game mode, and lists visual
 * description files for preloading.
 */
#include "game/flow/game_class_factory.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/tutorial.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "ui/lua/lua_wrapper.h"

#include <algorithm>
#include <climits>
#include <utility>

using namespace KV50;

namespace
{

// emplace leaves an existing key untouched, so a name registered twice keeps its first creator;
// the result is always true.
template <class Base>
bool Register(GGameClassFactory::TCreatorMap<Base>& map, const str& name,
              GGameClassFactory::TCreator<Base> creator)
{
    map.emplace(name, std::move(creator));
    return true;
}

} // namespace

GGameClassFactory& GGameClassFactory::Instance()
{
    static GGameClassFactory factory;
    return factory;
}

bool GGameClassFactory::RegisterObject(const str& name, TCreator<GGameObject> creator)
{
    return Register(mObjects, name, std::move(creator));
}

bool GGameClassFactory::RegisterAction(const str& name, TCreator<GGameAction> creator)
{
    return Register(mActions, name, std::move(creator));
}

bool GGameClassFactory::RegisterScreen(const str& name, TCreator<GGameScreen> creator)
{
    return Register(mScreens, name, std::move(creator));
}

bool GGameClassFactory::RegisterWrongDragHandler(const str& name, TCreator<GWrongDragHandler> creator)
{
    return Register(mWrongDragHandlers, name, std::move(creator));
}

bool GGameClassFactory::RegisterTutorial(TCreator<GITutorial> creator)
{
    // Only the first tutorial creator is kept; ReplaceTutorial is the way to change it.
    if (!mTutorial) mTutorial = std::move(creator);
    return true;
}

GGameClassFactory::TCreator<GITutorial> GGameClassFactory::ReplaceTutorial(TCreator<GITutorial> creator)
{
    // After the swap, creator holds the previous creator (empty if none was registered), and that
    // one is returned.
    std::swap(mTutorial, creator);
    return creator;
}

std::unique_ptr<GITutorial> GGameClassFactory::CreateTutorial() const
{
    return mTutorial ? mTutorial() : nullptr;
}

std::unique_ptr<GGameObject> GGameClassFactory::CreateObject(const str& className)
{
    return CallCreator(className, mObjects);
}

std::unique_ptr<GWrongDragHandler> GGameClassFactory::CreateWrongDragHandler(const str& className)
{
    return CallCreator(className, mWrongDragHandlers);
}

std::unique_ptr<GGameScreen> GGameClassFactory::CreateScreen(TLuaTable* description, const str& name,
                                                             bool levelScreen)
{
    if (!description) return nullptr;
    // A description without "class" makes a plain GGameScreen.
    std::unique_ptr<GGameScreen> screen =
        CallCreator(description->GetString("class", "GGameScreen"), mScreens);
    if (!screen || !screen->Load(description, name, levelScreen)) return nullptr;
    return screen;
}

std::unique_ptr<GGameAction> GGameClassFactory::CreateAction(TLuaTable* description, bool oneUse)
{
    // A null description still looks up "default". Both Load overrides shown here return false for
    // a null table, so with those classes that case gives null.
    const str className = description ? description->GetString("action_class", "default") : str("default");
    std::unique_ptr<GGameAction> action = CallCreator(className, mActions);
    if (!action || !action->Load(description, oneUse)) return nullptr;
    return action;
}

GGameSession* GGameClassFactory::CreateSession()
{
    auto* session = new GGameSession();
    session->Init();
    return session;
}

bool GGameClassFactory::CreateLevel(int number, GGameSession& session)
{
    session.SetLevel(std::make_unique<GLevel>());
    GLevel* level = session.GetLevel();
    // The result does not depend on Load; the level belongs to the session from the SetLevel call
    // on.
    level->Load(number, LevelScriptPath(number));
    return true;
}

str GGameClassFactory::LevelScriptPath(int number) const
{
    const GGameOptions* options = GGameOptions::Instance();
    // Game mode 1 picks the endless set, and no options means the normal set. For example, level 3
    // in mode 0 gives scripts/levels/level_3.lua.
    const char* set = options && options->GetGameMode() == 1 ? "endless_levels" : "levels";
    return FormatPattern("scripts/%s/level_%d.lua", set, number);
}

bool GGameClassFactory::HasLevel(int number) const
{
    // Numbers below 1 fail before the file system is asked.
    return number >= 1 && FileExists(LevelScriptPath(number));
}

int GGameClassFactory::ExistingLevel(int number) const
{
    if (HasLevel(number)) return number;
    // Levels follow each other from the first (each level's end names the next): counting up stops at
    // the first one missing, within what is installed.
    int highest = 0;
    // With levels 1 to 5 installed and 9 requested, the loop stops at the missing 6, so highest is
    // 5 and 5 is logged and returned. With none installed, highest stays 0 and level 1 is
    // returned. The INT_MAX bound keeps highest + 1 from overflowing.
    while (highest < INT_MAX && HasLevel(highest + 1))
        ++highest;
    const int existing = std::max(highest, 1);
    LogLine(FormatPattern("Level %d does not exist (there is no %s); level %d is played", number,
                          LevelScriptPath(number), existing));
    return existing;
}

void GGameClassFactory::PreloadDescriptions(const str& subFolder, std::vector<str>& list)
{
    const str folder = "xml/" + subFolder;
    // Mid drops the first baseLength characters of each found name, keeping only what follows the
    // length of the visual factory's base path.
    const int baseLength = GQWVFactory::Instance().GetBasePath().Length();
    str name;
    while (FileFindNext(folder, name, false))
        list.push_back(name.Mid(baseLength));
}
