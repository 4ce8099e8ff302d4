#pragma once

// A level reduced to what it holds: it runs a level script in a Lua state of its own, builds the
// find-items sets, the screens (with their objects and close-ups) and the goals from it, and keeps
// them as the level's registry, registered as the mediator's world level while it lives. Nothing is
// played: drops, takes and placements answer false and screen changes do nothing. Tools and
// benchmarks use it to look at a level's screens; the world's test level builds play on it.

#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/world_level.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{

class TScript;

class TLevelRegistry : public GIWorldLevel
{
public:
    TLevelRegistry();
    // Objects first (their visuals may hang in screen trees), then screens, goals and sets.
    ~TLevelRegistry() override;

    // Runs the script (a failure is logged and loading goes on with what it defined) and builds the
    // level from "find_items", "screens" and "goals"; the state is then 2 (loaded).
    void Load(int number, const str& scriptPath);

    GGameObject* Object(const std::string& name) const;
    GGameScreen* Screen(const std::string& name) const;

    // --- GIWorldLevel ---------------------------------------------------------------------------------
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
    void DeleteObjectAfterDrop(GGameObject* object) override { DeleteObject(object); }
    GGameScreen* GetCurrentScreen() const override { return currentScreen; }
    void CloseScreen(GGameScreen*) override {}
    void OnScreenShow(GGameScreen*) override {}
    void OnScreenHide(GGameScreen*) override {}
    void RunScreenAction(GGameScreen*, GGameAction*) override {}
    void RunObjectAction(GGameAction*, GGameObject*) override {}
    GGameObject* GetDragObject() const override { return dragged; }
    void SetDragObject(GGameObject* object) override { dragged = object; }
    void ClearDragObject() override { dragged = nullptr; }
    bool HandleDrop(GGameObject*, GGameObject*) override { return false; }
    bool TakeFoundItem(GGameObject*) override { return false; }
    bool Take(GNameId) override { return false; }
    bool PlaceObjectOn(GGameObject*, GGameObject*, const str&) override { return false; }
    GFindItemsSet* FindFindItemsSet(GNameId setId) const override;
    void RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set) override;
    void NextGoal() override {}
    bool OnMouseDown(TPoint) override { return false; }
    bool OnMouseUp(TPoint) override { return false; }
    bool OnMouseMove(TPoint) override { return false; }
    void OnMouseMoveOutside(TPoint) override {}
    bool AreObjectsStarted() const override { return false; }
    GTutorialManager* GetTutorialManager() const override { return nullptr; }

    std::unique_ptr<TScript> script;
    int32_t number = 0;
    int32_t state = kCreated;
    std::vector<std::unique_ptr<GGameObject>> objects;
    std::vector<std::unique_ptr<GGameScreen>> screens;
    std::vector<std::unique_ptr<GGameGoal>> goals;
    GGameScreen* currentScreen = nullptr;
    GGameObject* dragged = nullptr;
    GGameActionListener* actionListener = nullptr;
    std::vector<GNameId> deletedObjects;
    std::map<GNameId, std::unique_ptr<GFindItemsSet>> findItemsSets;
    // The set each item belongs to (the first set that lists it).
    std::map<GNameId, GFindItemsSet*> itemSets;

protected:
    // Told before an object is destroyed by DeleteObject.
    virtual void OnObjectDeleted(GGameObject*) {}
};

} // namespace KV50
