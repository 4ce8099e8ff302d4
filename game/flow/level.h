#pragma once

// One running level of the adventure: the owner of the level's Lua script (a state of its own, with
// the level's "CPP_" and "SM_" functions), of every screen and game object of the level, of its goals,
// find-items sets and wrong-drag handlers, of the player's hand and of its tutorial. The session
// creates exactly one per level through the game class factory and deletes it when the level is
// left. A timer of 16 ms on the game modal's task list ticks it; its first tick starts play (a saved
// state restored, or the first goal and the script's "OnStartGame"). While it lives it is the
// mediator's world level. Main thread only.
//
// Lua run from inside the level (actions, drops, the tick) may delete objects that the running C++
// code still holds: such an object leaves the level at once, but its memory is kept until the
// outermost of those operations returns, so that the callers' checks (FindObject(id) == pointer)
// tell them it is gone.

#include "core/str.h"
#include "game/flow/game_object_timer.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/world/world_level.h"
#include "ui/window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KV50
{
class TScript;
}

class GGameGoal;
class GGameSession;
class GITutorial;
class GLevelLuaApi;
class GSaveSlot;
class GWrongDragHandler;
class TiXmlElement;

class GLevel final : public GIWorldLevel, public GBaseTimerObj
{
public:
    // An object put onto another during play, saved as "placed_objects".
    struct GPlacement
    {
        GNameId object;
        GNameId target;
        KV50::str startState;
    };

    GLevel();
    // The ordered teardown: tutorial, objects, screens, goals, handlers, sets, timer, game sounds,
    // the script.
    ~GLevel() override;

    // Registers the Lua functions, runs the level script (a failure is logged with its file and line
    // and loading goes on with whatever it defined) and builds the level from its globals; then the
    // timer is hung on the game modal's task list, when there is one. Always true.
    bool Load(int number, const KV50::str& scriptPath);
    // The tick: the first starts play; later ones start the objects once and step the tutorial, the
    // current screen and the firefly recharge. Always true.
    bool OnTimer() override;

    // --- Saved game ----------------------------------------------------------------------------------
    // The copy of the last saved game, beside the preferences.
    static constexpr const char* kSaveCopy = "user:save.xml";
    // The saved game of this level: the document with the level's elements, its text in the
    // profile's preferences (one transaction) and a copy in kSaveCopy (written atomically);
    // false, with nothing written, for a level marked not to be saved, and for one whose first tick has
    // not yet restored the stored game or begun afresh (the stored game stays as it was, with a line).
    bool Save(GSaveSlot& slot, const GGameSession& session);
    // Restores the profile's saved game of the session's version; false (and the slot's restored flag
    // clear) when there is none, it does not parse or belongs to another level.
    bool Restore(GSaveSlot& slot, const GGameSession& session);
    // The level's elements under the root ("saved_data"), in their fixed order.
    void SaveState(TiXmlElement* root);
    // Restores them onto the level as its script built it. An object, screen, set or goal written
    // twice keeps its first element, and a name the level does not have is left out, each with a line;
    // goals whose saved path the level cannot follow go on past those the level shows done. Always
    // true.
    bool LoadState(const TiXmlElement* root);
    // The whole document as text, as Save stores it.
    KV50::str SaveToText();
    // A saved text applied as the first tick does: parsed, checked to belong to this level and
    // restored; false (with a log line naming the source) when it does not parse or is another
    // level's.
    bool RestoreFromText(const KV50::str& text, const char* source);

    // --- Screens -----------------------------------------------------------------------------------
    void OpenScreen(GGameScreen* screen);
    // As OpenScreen, the screen shown as restored.
    void RestoreShownScreen(GGameScreen* screen);
    // False for a level screen (locations cannot be closed); else closes it.
    bool CloseCurrentScreen();
    // The topmost shown screen that came from the level's "screens" table, or null.
    GGameScreen* FindTopFlaggedScreen() const override;
    GGameScreen* FindAcceptingItemOwner(GGameObject* item) const override;

    // --- Pointer (from the control window) ------------------------------------------------------------
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    void OnMouseMoveOutside(KV50::TPoint point) override;

    // --- Objects -----------------------------------------------------------------------------------
    // Clears the hand and the inventory's drag record, detaches the visual and removes the object
    // through the mediator; false when no object has the ID.
    bool DestroyObject(GNameId id);
    // Out of the inventory and out of the level (the hand's object is destroyed); the cursor returns
    // to normal on success.
    bool UseUpItem(GNameId id);
    // Forgets the first placement of the object; false when it has none.
    bool ForgetPlacement(GGameObject* object);

    // --- Goals -------------------------------------------------------------------------------------
    void StartGoal();
    int32_t GetGoalIndex() const { return mGoalIndex; }
    void SetGoalIndex(int32_t index) { mGoalIndex = index; }
    const std::vector<std::unique_ptr<GGameGoal>>& GetGoals() const { return mGoals; }
    // Shows the hint text the find-items panel waited for.
    void ShowPendingHintText() override;

    // --- What the Lua functions and tests read -------------------------------------------------------
    KV50::TScript& GetScript() { return *mScript; }
    // The "CPP_" functions, which scene commands share.
    GLevelLuaApi& GetLuaApi() { return *mLuaApi; }
    const KV50::str& GetScriptPath() const override { return mScriptPath; }
    const std::vector<std::unique_ptr<GGameObject>>& GetObjects() const { return mObjects; }
    const std::vector<std::unique_ptr<GGameScreen>>& GetScreens() const { return mScreens; }
    const std::vector<GGameScreen*>& GetShownScreens() const { return mShownScreens; }
    const std::vector<GPlacement>& GetPlacements() const { return mPlacements; }
    const std::vector<GNameId>& GetDeletedObjects() const { return mDeletedObjects; }
    const std::map<GNameId, std::unique_ptr<GFindItemsSet>>& GetFindItemsSets() const
    {
        return mFindItemsSets;
    }
    const std::map<GNameId, GFindItemsSet*>& GetItemSets() const { return mItemSets; }
    const std::map<GNameId, std::unique_ptr<GWrongDragHandler>>& GetWrongDragHandlers() const
    {
        return mWrongDragHandlers;
    }
    GITutorial* GetTutorial() const override { return mTutorial.get(); }
    KV50::TPoint GetPointer() const { return mPointer; }
    bool AreObjectsStarted() const override { return !mObjectsNotStarted; }
    // Whether the first tick has restored the stored game or begun afresh: before, a save keeps the
    // stored game.
    bool HasBegunPlay() const { return mPlayBegun; }
    bool IsNoSave() const { return mNoSave; }
    void SetNoSave() { mNoSave = true; }
    void SetGoalTextGiven(bool given) { mGoalTextGiven = given; }
    bool IsGoalTextGiven() const { return mGoalTextGiven; }
    // The object or screen of that name (tests and tools), or null.
    GGameObject* Object(const char* name) const;
    GGameScreen* Screen(const char* name) const;

    // Set when the level is destroyed because its game window went: the timer went with the window.
    bool IsTimerGone() const { return mTimerGone; }
    void SetTimerGone() { mTimerGone = true; }

    // --- GIWorldLevel --------------------------------------------------------------------------------
    int32_t GetNumber() const override { return mNumber; }
    int32_t GetState() const override { return mState; }
    KV50::TScript* GetLevelScript() override { return mScript.get(); }
    GGameActionListener* GetActionListener() const override { return mActionListener; }
    void SetActionListener(GGameActionListener* listener) override { mActionListener = listener; }
    void AddObject(GGameObject* object) override;
    void AddScreen(GGameScreen* screen) override;
    GGameObject* FindObject(GNameId id) const override;
    GGameScreen* FindScreen(GNameId id) const override;
    bool DeleteObject(GGameObject* object) override;
    void DeleteObjectAfterDrop(GGameObject* object) override;
    GGameScreen* GetCurrentScreen() const override { return mCurrentScreen; }
    void CloseScreen(GGameScreen* screen) override;
    void OnScreenShow(GGameScreen* screen) override;
    void OnScreenHide(GGameScreen* screen) override;
    void RunScreenAction(GGameScreen* screen, GGameAction* action) override;
    void RunObjectAction(GGameAction* action, GGameObject* object) override;
    void HoldScreen(GGameScreen* screen, int32_t ms) override;
    bool TakesPresses() const override;
    GGameObject* GetDragObject() const override { return mDragged; }
    void SetDragObject(GGameObject* object) override;
    void ClearDragObject() override;
    bool HandleDrop(GGameObject* dragged, GGameObject* target) override;
    bool PutBackDragObject() override;
    bool TakeFoundItem(GGameObject* object) override;
    bool Take(GNameId id) override;
    bool PlaceObjectOn(GGameObject* target, GGameObject* object, const KV50::str& startState) override;
    GFindItemsSet* FindFindItemsSet(GNameId setId) const override;
    void RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set) override;
    void NextGoal() override;

private:
    // Counts the operations running Lua that may delete what they hold; deleted objects are freed
    // when the outermost ends (and the drop's waiting deletions done).
    class GCallGuard;

    void LoadFindItems();
    void LoadWrongDragHandlers();
    void LoadScreens();
    void LoadGoals();
    void FirstTick();
    void TickWork();
    void ShowScreen(GGameScreen* screen, bool restoring);
    void AcceptDrop(GGameAction* action, GGameObject* dragged, GGameObject* target);
    // True while the object is the level's object of its ID.
    bool IsAlive(const GGameObject* object, GNameId id) const;
    bool RouteMouse(KV50::TPoint point, bool (GGameScreen::*operation)(KV50::TPoint));
    // A press or release while presses wait: it reaches nothing, and what the hand carries goes back.
    bool DropPress();
    // The held close-up's moment ends: a close asked for meanwhile happens now.
    void EndHold();
    void EndCall();
    void LoadLevelData(const TiXmlElement* root);
    // The goals from the save's "goals": the path it saves, or else (with a line) what the level
    // shows done.
    void RestoreGoals(const TiXmlElement* goals);
    // The goals go on past every goal the restored level shows done.
    void ResumeGoalsFromLevel();
    void SaveLevelData(TiXmlElement* root);

    std::vector<std::unique_ptr<GGameObject>> mObjects;
    std::map<GNameId, size_t> mObjectIndex;
    std::vector<std::unique_ptr<GGameScreen>> mScreens;
    std::map<GNameId, size_t> mScreenIndex;
    std::vector<std::unique_ptr<GGameGoal>> mGoals;
    std::vector<GGameScreen*> mShownScreens;
    bool mTimerGone = false;
    std::unique_ptr<KV50::TScript> mScript;
    int32_t mNumber = 0;
    KV50::str mScriptPath;
    int32_t mState = kCreated;
    int32_t mPeriod = 16;
    bool mObjectsNotStarted = true;
    bool mPlayBegun = false;
    GGameScreen* mCurrentScreen = nullptr;
    // The current close-up while it holds its moment, the time left and whether a close waits for it.
    GGameScreen* mHeldScreen = nullptr;
    int32_t mHoldLeft = 0;
    bool mHeldCloseAsked = false;
    // Ticks left in which the screen a close-up uncovered takes no press.
    int32_t mUncoveredTicks = 0;
    int32_t mGoalIndex = 0;
    KV50::str mPendingHintText;
    bool mGoalTextGiven = false;
    GGameObject* mDragged = nullptr;
    GGameActionListener* mActionListener = nullptr;
    std::vector<GPlacement> mPlacements;
    std::vector<GNameId> mDeletedObjects;
    bool mNoSave = false;
    std::map<GNameId, std::unique_ptr<GWrongDragHandler>> mWrongDragHandlers;
    std::unique_ptr<GITutorial> mTutorial;
    KV50::TPoint mPointer{0, 0};
    std::map<GNameId, std::unique_ptr<GFindItemsSet>> mFindItemsSets;
    std::map<GNameId, GFindItemsSet*> mItemSets;

    std::unique_ptr<GLevelLuaApi> mLuaApi;
    int32_t mCallDepth = 0;
    int32_t mDropDepth = 0;
    // Drops taken so far: a release tells by it whether its drop was used.
    int32_t mAcceptedDrops = 0;
    // Objects out of the level whose memory waits for the outermost call to end.
    std::vector<std::unique_ptr<GGameObject>> mReleased;
    // Objects to delete once the running drop has ended.
    std::vector<GGameObject*> mWaitingDeletion;
};
