#pragma once

// A small level for the world's tests: it runs a level script in a Lua state of its own, builds the
// find-items sets, screens and goals from it, keeps the registry, the stack of shown screens, the hand
// and the drop rules, ticks, routes the pointer to the current screen and saves and restores the
// world's elements, as the game's level does for these parts. It registers itself as the mediator's
// world level while it lives; a timer of 16 ms on a task list ticks it, as the level's timer does. A few Lua functions let the script's actions act on it: OpenScreen,
// CloseScreen, TakeItem, StartScene, SetGoalText, SetLazyTexts, SetLazyHint, SetHint,
// SendMessage (object name, number) -> answer, SetMultiDrag (object name, flag).

#include "game/flow/game_object_timer.h"
#include "game/flow/scenes/scene.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/world_level.h"
#include "ui/window.h"

#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TScript;
} // namespace KV50

namespace KV50::Test
{

// A scene that runs until the test ends it, written into the save as "scene" with its number.
class TFakeScene final : public GScene
{
public:
    explicit TFakeScene(int number_) : number(number_) {}
    void SaveState(TiXmlElement* element) const override;
    void End() { NotifyEnd(); }

    int number;
};

class TTestLevel final : public GIWorldLevel, public GBaseTimerObj
{
public:
    TTestLevel();
    // Objects first (their visuals may hang in screen trees), then screens, goals and sets.
    ~TTestLevel() override;

    // The tick, when a timer of 16 ms was hung on a task list (StartObjectTimer).
    bool OnTimer() override
    {
        Tick();
        return true;
    }

    // Runs the script and builds the level; it is then in state 2 (loaded).
    void Load(int number, const str& scriptPath);
    // One tick of 16 ms: the first starts play (restoring `restoreFrom` when it has children),
    // later ones start the objects once, tick the current screen and delete what waits.
    void Tick();
    // A saved root element to restore at the first tick instead of starting the first goal.
    std::unique_ptr<TiXmlElement> restoreFrom;

    // The pointer as the control window hands it on (nothing before the objects started).
    bool OnMouseDown(TPoint point);
    bool OnMouseUp(TPoint point);
    bool OnMouseMove(TPoint point);
    void OnMouseMoveOutside(TPoint point);

    void OpenScreen(GGameScreen* screen);
    void RestoreShownScreen(GGameScreen* screen);
    void StartGoal();

    // The world's elements under the root: "find_items_set", "placed_objects", "deleted_objects",
    // "objects", "screens", "goals", "show_screens".
    void SaveState(TiXmlElement* root);
    bool LoadState(const TiXmlElement* root);

    // --- GIWorldLevel -----------------------------------------------------------------------------------
    int32_t GetNumber() const override { return number; }
    int32_t GetState() const override { return state; }
    TScript* GetLevelScript() override { return script.get(); }
    GGameActionListener* GetActionListener() const override { return actionListener; }
    void SetActionListener(GGameActionListener* listener) override { actionListener = listener; }
    void AddObject(GGameObject* object) override;
    void AddScreen(GGameScreen* screen) override;
    GGameObject* FindObject(GNameId id) const override;
    GGameScreen* FindScreen(GNameId id) const override;
    bool DeleteObject(GGameObject* object) override;
    void DeleteObjectAfterDrop(GGameObject* object) override;
    GGameScreen* GetCurrentScreen() const override { return currentScreen; }
    void CloseScreen(GGameScreen* screen) override;
    void OnScreenShow(GGameScreen* screen) override;
    void OnScreenHide(GGameScreen* screen) override;
    void RunScreenAction(GGameScreen* screen, GGameAction* action) override;
    void RunObjectAction(GGameAction* action, GGameObject* object) override;
    GGameObject* GetDragObject() const override { return dragged; }
    void SetDragObject(GGameObject* object) override;
    void ClearDragObject() override { dragged = nullptr; }
    bool HandleDrop(GGameObject* dragged, GGameObject* target) override;
    bool TakeFoundItem(GGameObject* object) override;
    bool Take(GNameId id) override;
    bool PlaceObjectOn(GGameObject* target, GGameObject* object, const str& startState) override;
    GFindItemsSet* FindFindItemsSet(GNameId setId) const override;
    void RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set) override;
    void NextGoal() override;

    // Ends every fake scene started so far.
    void EndScenes();
    GGameObject* Object(const std::string& name) const;
    GGameScreen* Screen(const std::string& name) const;

    struct TPlacement
    {
        GNameId object;
        GNameId target;
        str startState;
    };

    std::unique_ptr<TScript> script;
    int32_t number = 0;
    int32_t state = kCreated;
    std::vector<std::unique_ptr<GGameObject>> objects;
    std::vector<std::unique_ptr<GGameScreen>> screens;
    std::vector<std::unique_ptr<GGameGoal>> goals;
    std::vector<GGameScreen*> shownScreens;
    GGameScreen* currentScreen = nullptr;
    int32_t goalIndex = 0;
    bool objectsNotStarted = true;
    GGameObject* dragged = nullptr;
    GGameActionListener* actionListener = nullptr;
    std::vector<TPlacement> placements;
    std::vector<GNameId> deletedObjects;
    std::map<GNameId, std::unique_ptr<GFindItemsSet>> findItemsSets;
    std::map<GNameId, GFindItemsSet*> itemSets;
    TPoint pointer{0, 0};
    // Objects taken into the "inventory" by TakeItem, in order.
    std::vector<GNameId> inventory;
    bool inventoryOpen = false;
    // The reason the last unhandled drop ended with: 1 refused, 2 disabled, 3 no matching action.
    int lastDropReason = 0;
    int drops = 0;
    std::vector<std::unique_ptr<TFakeScene>> scenes;

private:
    // Deletes what waited for the drop to end.
    void DeleteWaiting();
    void AcceptDrop(GGameAction* action, GGameObject* draggedObject, GGameObject* target);
    void RegisterLuaApi();

    std::vector<GGameObject*> mWaitingDeletion;
    int mDropDepth = 0;
};

} // namespace KV50::Test
