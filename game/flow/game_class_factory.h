#pragma once

// The game builds its screens, mini-games, scene objects, actions and wrong-drag handlers from the
// description tables of the level script, which name their class as text. The factory keeps one map
// from class name to creator per family; the start-up pass (RegisterGameClasses) fills them, and
// they never shrink. It also creates the game session and the level, and keeps the list of visual
// descriptions preloaded for the current level. Main thread only.

#include "core/str.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameAction;
class GGameObject;
class GGameScreen;
class GGameSession;
class GITutorial;
class GWrongDragHandler;

class GGameClassFactory
{
public:
    template <class Base> using TCreator = std::function<std::unique_ptr<Base>()>;
    template <class Base> using TCreatorMap = std::map<KV50::str, TCreator<Base>>;

    static GGameClassFactory& Instance();

    // The creator of every family: a new default-built instance.
    template <class Class> static std::unique_ptr<Class> Make() { return std::make_unique<Class>(); }

    // A name registered twice keeps its first creator. Always true.
    bool RegisterObject(const KV50::str& name, TCreator<GGameObject> creator);
    bool RegisterAction(const KV50::str& name, TCreator<GGameAction> creator);
    bool RegisterScreen(const KV50::str& name, TCreator<GGameScreen> creator);
    bool RegisterWrongDragHandler(const KV50::str& name, TCreator<GWrongDragHandler> creator);

    // A new instance of the class registered under the name in that family's map; null (silently)
    // for a name the map does not hold.
    template <class Base>
    static std::unique_ptr<Base> CallCreator(const KV50::str& name, const TCreatorMap<Base>& map)
    {
        auto found = map.find(name);
        return found != map.end() && found->second ? found->second() : nullptr;
    }
    // The level's tutorial, made by the one creator registered (the first); null without one.
    bool RegisterTutorial(TCreator<GITutorial> creator);
    // Puts another creator in place of the registered one and hands that one back (tests drive levels
    // with tutorials of their own this way).
    TCreator<GITutorial> ReplaceTutorial(TCreator<GITutorial> creator);
    std::unique_ptr<GITutorial> CreateTutorial() const;
    std::unique_ptr<GGameObject> CreateObject(const KV50::str& className);
    std::unique_ptr<GWrongDragHandler> CreateWrongDragHandler(const KV50::str& className);

    // The class named by the description's "class" ("GGameScreen" without one), loaded from the
    // description; null for a null description, an unknown class or a failed load.
    std::unique_ptr<GGameScreen> CreateScreen(KV50::TLuaTable* description, const KV50::str& name,
                                              bool levelScreen);
    // The class named by "action_class" ("default" without one), loaded from the description; null
    // for an unknown class or a failed load.
    std::unique_ptr<GGameAction> CreateAction(KV50::TLuaTable* description, bool oneUse);

    // A new session, initialised; the mediator owns it from then on.
    GGameSession* CreateSession();
    // A new level of that number as the session's level, loaded from
    // "scripts/<levels|endless_levels>/level_<number>.lua" (the endless set in game mode 1).
    // True once the level exists.
    bool CreateLevel(int number, GGameSession& session);
    // The script file of that level in the current game mode's set.
    KV50::str LevelScriptPath(int number) const;
    // Whether the level's script exists (never for a number below 1).
    bool HasLevel(int number) const;
    // The level itself when it exists; otherwise the highest level that exists, counted up from the first
    // (the first when none does), with a log line naming the number.
    int ExistingLevel(int number) const;

    // Appends the description files directly in "xml/" + subFolder, as paths below the visual
    // factory's base path, in listing order; the list is not emptied first.
    void PreloadDescriptions(const KV50::str& subFolder, std::vector<KV50::str>& list);
    // The descriptions preloaded for the current level and the level they belong to (0 at first).
    std::vector<KV50::str>& GetDescriptions() { return mDescriptions; }
    int GetDescriptionLevel() const { return mDescriptionLevel; }
    void SetDescriptionLevel(int level) { mDescriptionLevel = level; }

    const TCreatorMap<GGameObject>& GetObjectMap() const { return mObjects; }
    const TCreatorMap<GGameAction>& GetActionMap() const { return mActions; }
    const TCreatorMap<GGameScreen>& GetScreenMap() const { return mScreens; }
    const TCreatorMap<GWrongDragHandler>& GetWrongDragMap() const { return mWrongDragHandlers; }

private:
    GGameClassFactory() = default;
    GGameClassFactory(const GGameClassFactory&) = delete;
    GGameClassFactory& operator=(const GGameClassFactory&) = delete;

    TCreatorMap<GGameObject> mObjects;
    TCreatorMap<GGameAction> mActions;
    TCreatorMap<GGameScreen> mScreens;
    TCreatorMap<GWrongDragHandler> mWrongDragHandlers;
    TCreator<GITutorial> mTutorial;
    std::vector<KV50::str> mDescriptions;
    int mDescriptionLevel = 0;
};
