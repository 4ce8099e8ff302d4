#pragma once

// A small level for the world's tests: it runs a level script in a Lua state of its own, builds the
// find-items sets, screens and goals from it, keeps the registry, the stack of shown screens, the hand
// and the drop rules, ticks, routes the pointer to the current screen and saves and restores the
// world's elements, as the game's level does for these parts. It registers itself as the mediator's
// world level while it lives; a timer of 16 ms on a task list ticks it, as the level's timer does. A few Lua
// functions let the script's actions act on it: OpenScreen, CloseScreen, TakeItem, StartScene, SetGoalText,
// SetLazyTexts, SetLazyHint, SetHint, SendMessage (object name, number) -> answer, SetMultiDrag (object name,
// flag), TakeToInventory (object name[, state]) -> taken (the control window's inventory).

#include "game/flow/game_object_timer.h"
#include "game/flow/scenes/scene.h"
#include "tools/support/game/level_registry.h"
#include "ui/window.h"

#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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

class TTestLevel final : public TLevelRegistry, public GBaseTimerObj
{
public:
    TTestLevel();
    ~TTestLevel() override;

    // The tick, when a timer of 16 ms was hung on a task list (StartObjectTimer).
    bool OnTimer() override
    {
        Tick();
        return true;
    }

    // Runs the script and builds the level with the Lua functions above; it is then in state 2.
    void Load(int number, const str& scriptPath);
    // One tick of 16 ms: the first starts play (restoring `restoreFrom` when it has children),
    // later ones start the objects once, tick the current screen and delete what waits.
    void Tick();
    // A saved root element to restore at the first tick instead of starting the first goal.
    std::unique_ptr<TiXmlElement> restoreFrom;

    // The pointer as the control window hands it on (nothing before the objects started).
    bool OnMouseDown(TPoint point) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    void OnMouseMoveOutside(TPoint point) override;
    bool AreObjectsStarted() const override { return !objectsNotStarted; }
    GTutorialManager* GetTutorialManager() const override { return tutorial; }
    // A tutorial the test hands the level (none by default).
    GTutorialManager* tutorial = nullptr;

    void OpenScreen(GGameScreen* screen);
    void RestoreShownScreen(GGameScreen* screen);
    void StartGoal();

    // The world's elements under the root: "find_items_set", "placed_objects", "deleted_objects",
    // "objects", "screens", "goals", "show_screens".
    void SaveState(TiXmlElement* root);
    bool LoadState(const TiXmlElement* root);

    // --- Play (GIWorldLevel) ----------------------------------------------------------------------------
    void DeleteObjectAfterDrop(GGameObject* object) override;
    void CloseScreen(GGameScreen* screen) override;
    void OnScreenShow(GGameScreen* screen) override;
    void OnScreenHide(GGameScreen* screen) override;
    void RunScreenAction(GGameScreen* screen, GGameAction* action) override;
    void RunObjectAction(GGameAction* action, GGameObject* object) override;
    void SetDragObject(GGameObject* object) override;
    // The inventory forgets its held item too.
    void ClearDragObject() override;
    bool HandleDrop(GGameObject* dragged, GGameObject* target) override;
    bool TakeFoundItem(GGameObject* object) override;
    bool Take(GNameId id) override;
    bool PlaceObjectOn(GGameObject* target, GGameObject* object, const str& startState) override;
    void NextGoal() override;

    // Ends every fake scene started so far.
    void EndScenes();

    struct TPlacement
    {
        GNameId object;
        GNameId target;
        str startState;
    };

    std::vector<GGameScreen*> shownScreens;
    int32_t goalIndex = 0;
    bool objectsNotStarted = true;
    std::vector<TPlacement> placements;
    TPoint pointer{0, 0};
    // Objects taken into the "inventory" by TakeItem, in order.
    std::vector<GNameId> inventory;
    bool inventoryOpen = false;
    // The reason the last unhandled drop ended with: 1 refused, 2 disabled, 3 no matching action.
    int lastDropReason = 0;
    int drops = 0;
    std::vector<std::unique_ptr<TFakeScene>> scenes;

protected:
    void OnObjectDeleted(GGameObject* object) override;

private:
    // Deletes what waited for the drop to end.
    void DeleteWaiting();
    void AcceptDrop(GGameAction* action, GGameObject* draggedObject, GGameObject* target);
    void RegisterLuaApi();

    std::vector<GGameObject*> mWaitingDeletion;
    int mDropDepth = 0;
};

} // namespace KV50::Test
