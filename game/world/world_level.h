#pragma once

// The level as its world sees it. Screens, objects, goals and targets reach the running level only
// through these operations: the registry of the level's screens and objects, the stack of shown
// screens, the player's hand and the drop rules, the find-items sets and the goal sequence. The level
// implements them and registers itself with the mediator while it lives (GLogicalMediator::
// GetWorldLevel); a world without a level does nothing that needs one. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"
#include "ui/window.h"

#include <cstdint>

namespace KV50
{
class TScript;
}

class GFindItemsSet;
class GGameAction;
class GGameActionListener;
class GGameObject;
class GGameScreen;
class GITutorial;

// The states of a level: created, loading (its script runs), loaded (waiting for its first tick),
// running, and running with all goals done.
struct GLevelStates
{
    enum : int32_t
    {
        kCreated = 0,
        kLoading = 1,
        kLoaded = 2,
        kRunning = 3,
        kAllGoalsDone = 4,
    };
};

class GIWorldLevel : public GLevelStates
{
public:
    virtual ~GIWorldLevel() = default;

    virtual int32_t GetNumber() const = 0;
    virtual int32_t GetState() const = 0;
    // The level script's own state, in which actions, "on show" state functions and the puzzle
    // questions of the object kinds run; null when the level has none.
    virtual KV50::TScript* GetLevelScript() = 0;
    // The file the level's script came from (log lines about its descriptions name it).
    virtual const KV50::str& GetScriptPath() const = 0;
    // The listener of the game action whose Lua function is running (null between actions).
    virtual GGameActionListener* GetActionListener() const = 0;
    virtual void SetActionListener(GGameActionListener* listener) = 0;

    // --- Registry --------------------------------------------------------------------------------------
    // Appends the object (or screen) unless one of its name ID is registered already.
    virtual void AddObject(GGameObject* object) = 0;
    virtual void AddScreen(GGameScreen* screen) = 0;
    // Null for the null ID or a name nothing has.
    virtual GGameObject* FindObject(GNameId id) const = 0;
    virtual GGameScreen* FindScreen(GNameId id) const = 0;
    // Clears the hand when it holds the object, takes the object off its screen, records it as
    // deleted (not while loading) and destroys it; false when it is not registered.
    virtual bool DeleteObject(GGameObject* object) = 0;
    // The same deletion, once the drop that is running has ended (the object may still be one of
    // its parties); at once when no drop runs. Every tick deletes what is still waiting.
    virtual void DeleteObjectAfterDrop(GGameObject* object) = 0;

    // --- Screens ---------------------------------------------------------------------------------------
    // The screen that gets the pointer and the tick (it stays the last closed one when none is shown).
    virtual GGameScreen* GetCurrentScreen() const = 0;
    virtual void CloseScreen(GGameScreen* screen) = 0;
    // Told by the screen's Show and Hide: screen actions of types 100 and 101, the inventory panel,
    // the fireflies.
    virtual void OnScreenShow(GGameScreen* screen) = 0;
    virtual void OnScreenHide(GGameScreen* screen) = 0;
    // Runs a screen's action; a one-use one is taken from the screen first and deleted afterwards.
    virtual void RunScreenAction(GGameScreen* screen, GGameAction* action) = 0;
    // Runs an object's action; a one-use or destroy-on-execute one is taken from the object first
    // (its previous action returns) and deleted afterwards.
    virtual void RunObjectAction(GGameAction* action, GGameObject* object) = 0;
    // The current close-up plays a moment of its own for that long (a solved puzzle shown solved): no
    // press reaches it or anything behind it meanwhile, and a close asked for meanwhile waits for the
    // moment's end. Nothing for a screen that is not the current close-up.
    virtual void HoldScreen(GGameScreen* screen, int32_t ms) = 0;
    // False while a close-up stands between the player and what lies behind it: while it holds its
    // moment, and in the frame after it went (a press then was meant for it; the screen it uncovered
    // takes presses from the second tick on). Presses, releases and right presses then reach nothing.
    virtual bool TakesPresses() const = 0;

    // --- The player's hand -----------------------------------------------------------------------------
    virtual GGameObject* GetDragObject() const = 0;
    // The object goes into the hand, drawn at depth 1000 above the screen.
    virtual void SetDragObject(GGameObject* object) = 0;
    virtual void ClearDragObject() = 0;
    // Resolves a drop of the dragged object on the target (either may be null); true when it was
    // taken or a wrong-drag handler counts it as handled. A drop the target refuses outright (its accept
    // list, a disabled object, no action for it, a wrong-drag handler's remark) puts the object back.
    virtual bool HandleDrop(GGameObject* dragged, GGameObject* target) = 0;
    // The carried object goes back where it came from, the inventory, and the hand is empty; false
    // when nothing is carried or it cannot go back.
    virtual bool PutBackDragObject() = 0;
    // Runs the object's take action (type 1) with the positive cursor and "object_found"; false when
    // the object has none or takes no clicks.
    virtual bool TakeFoundItem(GGameObject* object) = 0;
    // Puts the object into the player's hand from where it lies.
    virtual bool Take(GNameId id) = 0;
    // Puts the object onto the target, in the target's screen and place, a little above it.
    virtual bool PlaceObjectOn(GGameObject* target, GGameObject* object, const KV50::str& startState) = 0;

    // --- Pointer ---------------------------------------------------------------------------------------
    // What the control window hands on after the HUD: to the current screen, with the hand's grip.
    virtual bool OnMouseDown(KV50::TPoint point) = 0;
    virtual bool OnMouseUp(KV50::TPoint point) = 0;
    virtual bool OnMouseMove(KV50::TPoint point) = 0;
    // The pointer is over the HUD: the screen's hover ends.
    virtual void OnMouseMoveOutside(KV50::TPoint point) = 0;
    // Set at the level's first running tick, when its objects start.
    virtual bool AreObjectsStarted() const = 0;
    // The level's tutorial; null for a level without one.
    virtual GITutorial* GetTutorial() const = 0;

    // --- Find items and goals --------------------------------------------------------------------------
    virtual GFindItemsSet* FindFindItemsSet(GNameId setId) const = 0;
    // The item belongs to the set unless an earlier set lists it.
    virtual void RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set) = 0;
    // The top-level goal after the current one starts, or the level has done all its goals.
    virtual void NextGoal() = 0;

    // --- Hints -----------------------------------------------------------------------------------------
    // The topmost shown screen of the level's "screens" table (not a close-up); null when none is shown.
    virtual GGameScreen* FindTopFlaggedScreen() const = 0;
    // The screen of the first object that takes the item by a drop (its action of type 2, or the
    // item's of type 3); null when none does.
    virtual GGameScreen* FindAcceptingItemOwner(GGameObject* item) const = 0;
    // The hint text the level kept back while find-items entries flew in shows now.
    virtual void ShowPendingHintText() = 0;
};

// The mediator's registered level, or null.
GIWorldLevel* CurrentWorldLevel();
// What the hand carries goes back to the inventory; false when there is no level or nothing is carried.
bool PutBackCarried();
// A drop that did not use what the hand carries (still the object of that ID): it goes back, and when
// nothing answered the drop (no remark since `remarks` were counted, RemarksGiven) the wrong-drop
// remark says so, unless `answer` is off.
void RefuseCarried(GNameId draggedId, int32_t remarks, bool answer = true);
// The running level's object or screen of that name; null without a level or for a name it lacks.
GGameObject* FindLevelObject(const KV50::str& name);
GGameScreen* FindLevelScreen(const KV50::str& name);
