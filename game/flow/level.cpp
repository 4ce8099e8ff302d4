/*
 * Runs one game level. Load executes the level's Lua script and builds find-items sets, wrong-drag
 * handlers, screens and goals from its tables, and the object timer's OnTimer then moves the level
 * from kLoaded through FirstTick to kRunning. Every entry point from the timer, the pointer, drops
 * and actions holds a GCallGuard: objects deleted while a guard is held stay in mReleased until
 * the outermost call ends, and deletions asked for during a drop wait in mWaitingDeletion. Shown
 * screens form a stack whose top is the current screen; a held close-up, or a screen uncovered by
 * a closed one, refuses presses for a time. SaveState writes the level to XML in name order so
 * that a game gives the same bytes on every run, and LoadState reapplies it to a freshly built
 * level in a fixed order that ends with the shown screens, the hints and the goals.
 */
#include "game/flow/level.h"

#include "core/file.h"
#include "core/log.h"
#include "core/prefs_db.h"
#include "core/str_format.h"
#include "core/xml_document.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/level_lua_api.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/tutorial.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/visual/effect_list.h"
#include "game/visual/visual_object.h"
#include "game/world/find_items_set.h"
#include "game/world/game_goal.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/goal_evidence.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "media/sound/sound_manager.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"
#include "ui/modal_window.h"

#include <lua.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace KV50;

namespace
{

// The depth SetDragObject gives the root visual of an object taken into the hand.
constexpr float kLevelDragDepth = 1000.0f;
// A close-up gone, the screen it uncovered waits for the tick of the frame it went in and the next: a
// press the player meant for the close-up comes that late at the earliest.
constexpr int32_t kUncoveredTicks = 2;

// The inventory panel held by the mediator; it can be null, so every caller tests it.
GItemPanel* LevelItemPanel()
{
    return GLogicalMediator::Instance().GetItemPanel();
}

// The mediator's hint system; it can be null, and callers test it before use.
GHintSystem* LevelHints()
{
    return GLogicalMediator::Instance().GetHintSystem();
}

// Whether the action answers a drop: the given type, and no required object or that one.
bool MatchesDropAction(const GGameAction* action, int32_t type, GNameId other)
{
    // A null target on the action accepts any partner. For example, a type-2 action whose target
    // is X matches a drop of X and nothing else.
    return action && action->GetType() == type &&
           (action->GetTarget().IsNull() || action->GetTarget() == other);
}

} // namespace

// Counts one nested call into the level for as long as it is in scope. Its destructor calls
// EndCall, and only the outermost guard's EndCall runs the waiting deletions and frees the
// released objects, so an object deleted during a call stays valid to every caller above it on the
// stack.
class GLevel::GCallGuard
{
public:
    explicit GCallGuard(GLevel& level) : mLevel(level) { ++mLevel.mCallDepth; }
    ~GCallGuard() { mLevel.EndCall(); }
    GCallGuard(const GCallGuard&) = delete;
    GCallGuard& operator=(const GCallGuard&) = delete;

private:
    GLevel& mLevel;
};

// The Lua API is built with a reference to this level, so the destructor resets the script before
// the API and the level.
GLevel::GLevel() : mScript(std::make_unique<TScript>()), mLuaApi(std::make_unique<GLevelLuaApi>(*this))
{
    // The level goes on whatever its scenes hold.
    mScript->UseMemoryReserve();
}

GLevel::~GLevel()
{
    // The fireflies are this level's objects.
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (GHintSystem* hints = mediator->GetHintSystem()) hints->ForgetLevel();
    // The tutorial goes first, and the hand is emptied before any object is freed.
    mTutorial.reset();
    mWaitingDeletion.clear();
    mDragged = nullptr;
    // PreDestroy runs on every object while all of them still exist, before any one of them is
    // freed.
    for (auto& object : mObjects)
        object->PreDestroy();
    // Objects first: their visuals may hang in the screens' trees.
    mObjects.clear();
    mObjectIndex.clear();
    mReleased.clear();
    // The screens only clear their lists once the objects those lists pointed to are gone.
    for (auto& screen : mScreens)
        screen->ClearLists();
    mCurrentScreen = nullptr;
    mScreens.clear();
    mShownScreens.clear();
    mScreenIndex.clear();
    for (auto& goal : mGoals)
        goal->ClearTargetMarks();
    mGoals.clear();
    mWrongDragHandlers.clear();
    mFindItemsSets.clear();
    mItemSets.clear();
    // The object timer is detached unless mTimerGone reports it gone already.
    if (!mTimerGone) DetachObjectTimer();
    // Sounds are stopped only when a sound manager exists.
    if (TSoundManager::GetInstance()) GMSoundManager::Instance().StopAll();
    // The mediator's world level is cleared only if it still points at this level, so a newer
    // level stays registered.
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetWorldLevel() == this) mediator->SetWorldLevel(nullptr);
    // The Lua functions are bound to this level: the state goes before the object they call.
    mScript.reset();
    mLuaApi.reset();
}

// ---- Loading ------------------------------------------------------------------------------------------

bool GLevel::Load(int number, const str& scriptPath)
{
    // While the state is kLoading, OnTimer does nothing, and DeleteObject and PlaceObjectOn record
    // no deletions or placements for the save, because the script's own setup is not game
    // progress.
    mState = kLoading;
    mNumber = number;
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.SetWorldLevel(this);
    // Fireflies of a level before this one are gone, "level_hints" or not.
    if (GHintSystem* hints = LevelHints()) hints->ForgetLevel();
    // The Lua API and the sound functions are registered before the script file runs, so code at
    // the top level of the file can call them.
    mLuaApi->Register(*mScript);
    GMSoundManager::Instance().RegisterLua(*mScript);
    mScriptPath = scriptPath;
    RunScriptFile(mScript.get(), mScriptPath);

    if (GHintSystem* hints = LevelHints())
    {
        // A script without level_hints hands null to Configure.
        std::unique_ptr<TLuaTable> levelHints{mScript->GetTable("level_hints")};
        hints->Configure(levelHints.get());
    }
    if (TSoundManager::GetInstance())
        GMSoundManager::Instance().LoadPackages(FormatWithInt("level_%i", number));
    // Find-items sets and wrong-drag handlers are loaded before the screens, and the screens
    // before the goals.
    LoadFindItems();
    LoadWrongDragHandlers();
    LoadScreens();
    LoadGoals();
    // A tutorial is made only when need_tutorial reads as an integer of 1 or more, and Init gets
    // false when there are no options.
    if (LuaBinding::ToInteger<int32_t>(mScript->GetNumber("need_tutorial")) >= 1)
    {
        mTutorial = GGameClassFactory::Instance().CreateTutorial();
        if (mTutorial)
        {
            GGameOptions* options = GGameOptions::Instance();
            mTutorial->Init(options && options->GetTipsChoice());
        }
    }
    // The object timer runs on the task list of the game modal, and only when that modal is a
    // TModalWindow.
    if (auto* modal = dynamic_cast<TModalWindow*>(mediator.GetGameModal()))
        StartObjectTimer(modal->GetTaskList(), mPeriod);
    // With the state at kLoaded, the next OnTimer runs FirstTick.
    mState = kLoaded;
    return true;
}

// Rebuilds the find-items sets from the script's find_items table, keying each set by the name ID
// it takes from its own Load; a later set with the same ID replaces the earlier one. The
// item-to-set map is cleared as well, since it pointed into the old sets.
void GLevel::LoadFindItems()
{
    mFindItemsSets.clear();
    mItemSets.clear();
    std::unique_ptr<TLuaTable> sets{mScript->GetTable("find_items")};
    if (!sets) return;
    for (auto& [key, table] : sets->GetTableEntries())
    {
        auto set = std::make_unique<GFindItemsSet>();
        set->Load(table.get(), key);
        const GNameId id = set->GetNameId();
        mFindItemsSets[id] = std::move(set);
    }
}

// Rebuilds the wrong-drag handlers from wrong_drag_handlers, a table that maps an object's name to
// a handler class name. The table is walked with Next, which is handed the key variable, and the
// last key is deleted once the walk ends.
void GLevel::LoadWrongDragHandlers()
{
    mWrongDragHandlers.clear();
    std::unique_ptr<TLuaTable> handlers{mScript->GetTable("wrong_drag_handlers")};
    if (!handlers) return;
    GGameClassFactory& factory = GGameClassFactory::Instance();
    TLuaObjectWrapper* key = nullptr;
    while (std::unique_ptr<TLuaObjectWrapper> value{handlers->Next(key)})
    {
        // Only texts name classes (a number would read as its text).
        if (!value->IsString() || value->ToNumber() != 0 || value->ToStr() == str("0")) continue;
        // An unknown class name is logged with its key and left out, and the walk goes on.
        std::unique_ptr<GWrongDragHandler> handler = factory.CreateWrongDragHandler(value->ToStr());
        if (!handler)
        {
            LogLine("Level " + FormatWithInt("%d", mNumber) + ": the wrong-drag handler class \"" +
                    value->ToStr() + "\" of \"" + key->ToStr() + "\" is unknown");
            continue;
        }
        // Handlers are keyed by the name ID of the object's name, which is the ID HandleDrop looks
        // up for the dragged object.
        mWrongDragHandlers[GNameIdRegistry::Instance().GetId(key->ToStr())] = std::move(handler);
    }
    delete key;
}

// Makes a screen from each entry of the screens table through the class factory. An entry the
// factory refuses is logged and skipped, and a second screen with a name ID already in use is
// logged and dropped.
void GLevel::LoadScreens()
{
    std::unique_ptr<TLuaTable> list{mScript->GetTable("screens")};
    if (!list) return;
    GGameClassFactory& factory = GGameClassFactory::Instance();
    for (auto& [key, table] : list->GetTableEntries())
    {
        std::unique_ptr<GGameScreen> screen = factory.CreateScreen(table.get(), key, true);
        if (!screen)
        {
            LogLine("Level " + FormatWithInt("%d", mNumber) + ": the screen \"" + key + "\" is skipped");
            continue;
        }
        if (FindScreen(screen->GetNameId()))
        {
            LogLine("Level " + FormatWithInt("%d", mNumber) + ": the screen \"" + key +
                    "\" is defined twice; the first stays");
            continue;
        }
        // Ownership passes to AddScreen, which keeps the screen in mScreens for the life of the
        // level.
        AddScreen(screen.release());
    }
}

// Keeps each goal whose Load succeeds, in the order GetTableEntries gives; mGoalIndex then runs
// the goals one at a time in that order.
void GLevel::LoadGoals()
{
    std::unique_ptr<TLuaTable> list{mScript->GetTable("goals")};
    if (!list) return;
    for (auto& [key, table] : list->GetTableEntries())
    {
        auto goal = std::make_unique<GGameGoal>();
        if (goal->Load(table.get(), nullptr, GGameGoal::kOrdinary)) mGoals.push_back(std::move(goal));
    }
}

// ---- The tick -----------------------------------------------------------------------------------------

bool GLevel::OnTimer()
{
    // Until Load has finished there is nothing to tick; the timer is always told to go on.
    if (mState == kCreated || mState == kLoading) return true;
    // Anything deleted during this tick is freed only when the guard ends.
    GCallGuard guard(*this);
    if (mState == kLoaded)
    {
        // The first tick only restores or starts the game, and the objects start on the tick after
        // it.
        FirstTick();
        return true;
    }
    // Objects are started by index because a Start call can add objects to mObjects.
    if (mState == kRunning && mObjectsNotStarted)
    {
        for (size_t i = 0; i < mObjects.size(); ++i)
            mObjects[i]->Start();
        mObjectsNotStarted = false;
    }
    TickWork();
    return true;
}

// Runs once, on the first tick after Load. It stops each screen's back_dark effect and restores
// the stored game through the session. When nothing was restored, it starts the first goal and
// calls the script's OnStartGame. It then sets up the sound scheme and environment, and moves the
// level to kRunning.
void GLevel::FirstTick()
{
    for (auto& screen : mScreens)
        if (GVObject* root = screen->GetRootVisual())
            if (GIVEffect* dark = root->GetEffects().FindEffect("back_dark")) dark->Stop();
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    GGameSession* session = mediator.GetSession();
    bool restored = false;
    if (session)
    {
        Restore(session->GetSaveSlot(), *session);
        restored = session->GetSaveSlot().IsRestored();
    }
    // Save refuses until this flag is set.
    mPlayBegun = true;
    if (!restored)
    {
        if (mTutorial) mTutorial->RestoreSeen();
        mGoalIndex = 0;
        StartGoal();
        CallLuaFunction(mScript.get(), "OnStartGame");
    }
    if (TSoundManager::GetInstance())
    {
        GMSoundManager& sounds = GMSoundManager::Instance();
        sounds.SwitchToScheme(CallLuaFunctionStr(mScript.get(), "GetSoundScheme", ""));
        if (mCurrentScreen) sounds.SwitchToEnvironmentPackage(mCurrentScreen->GetName());
        const GFlashManager* player = GFlashManager::InstanceIfAny();
        // While the flash player is active, the scheme that was just switched to is paused.
        if (player && player->IsActive() && sounds.GetCurrentScheme()) sounds.PauseScheme(true);
    }
    mState = kRunning;
}

// Advances one period: the tutorial, the current screen, the hold, the wait of an uncovered
// screen, and the hint recharge, in that order.
void GLevel::TickWork()
{
    if (mTutorial) mTutorial->Update(mPeriod);
    if (mCurrentScreen) mCurrentScreen->Tick(mPeriod);
    // The hold counts down by the period; a 500 ms hold with a 20 ms period, for example, ends on
    // the 25th tick.
    if (mHeldScreen && (mHoldLeft -= mPeriod) <= 0) EndHold();
    if (mUncoveredTicks > 0) --mUncoveredTicks;
    // When the recharge runs out, the firefly goes to the topmost shown level screen, if there is
    // one.
    if (GHintSystem* hints = LevelHints())
        if (hints->CountDownRecharge(mPeriod))
            if (GGameScreen* screen = FindTopFlaggedScreen()) hints->TrySetFireflyToScreen(screen, true);
}

// Called by each guard as it ends; only the outermost guard, the one that brings the depth to 0,
// gets past the first line.
void GLevel::EndCall()
{
    if (--mCallDepth > 0) return;
    // What waited for the drop goes now (it may run further deletions into the list).
    while (!mWaitingDeletion.empty())
    {
        // The first entry is taken out before it is deleted, because DeleteObject may queue more
        // entries or remove others.
        GGameObject* object = mWaitingDeletion.front();
        mWaitingDeletion.erase(mWaitingDeletion.begin());
        // The depth is raised around each deletion so the object is parked in mReleased, and
        // objects deleted earlier in this loop stay valid while later ones run.
        ++mCallDepth;
        DeleteObject(object);
        --mCallDepth;
    }
    // Frees every object deleted during the call, now that nothing on the stack can still refer to
    // one.
    mReleased.clear();
}

// ---- Registry -----------------------------------------------------------------------------------------

void GLevel::AddObject(GGameObject* object)
{
    // A null object, or a name ID already registered, leaves the registry unchanged.
    if (!object || mObjectIndex.count(object->GetNameId())) return;
    // The index is the object's position in mObjects; DeleteObject keeps the positions in step.
    mObjectIndex[object->GetNameId()] = mObjects.size();
    mObjects.emplace_back(object);
}

void GLevel::AddScreen(GGameScreen* screen)
{
    // A null screen, or a name ID already registered, leaves the registry unchanged.
    if (!screen || mScreenIndex.count(screen->GetNameId())) return;
    mScreenIndex[screen->GetNameId()] = mScreens.size();
    mScreens.emplace_back(screen);
}

GGameObject* GLevel::FindObject(GNameId id) const
{
    // A null ID finds nothing.
    if (id.IsNull()) return nullptr;
    auto found = mObjectIndex.find(id);
    return found != mObjectIndex.end() ? mObjects[found->second].get() : nullptr;
}

GGameScreen* GLevel::FindScreen(GNameId id) const
{
    if (id.IsNull()) return nullptr;
    auto found = mScreenIndex.find(id);
    return found != mScreenIndex.end() ? mScreens[found->second].get() : nullptr;
}

GGameObject* GLevel::Object(const char* name) const
{
    return FindObject(GNameIdRegistry::Instance().FindId(name));
}

GGameScreen* GLevel::Screen(const char* name) const
{
    return FindScreen(GNameIdRegistry::Instance().FindId(name));
}

bool GLevel::IsAlive(const GGameObject* object, GNameId id) const
{
    // Compares the registry's current object for the ID with the pointer, without dereferencing
    // it, so an object that was deleted, or replaced by another of the same name, reads as not
    // alive.
    return object && FindObject(id) == object;
}

// Unlinks an object from its screen, the inventory, the deletion queue and the registry, and
// returns false for null or for an object the registry does not hold under its name. A deletion
// made after loading, of an object the level saves, is recorded for the save. While a call is on
// the stack the object moves to mReleased and outlives the call; otherwise it is freed on return.
bool GLevel::DeleteObject(GGameObject* object)
{
    if (!object) return false;
    // The hand is emptied even when the object turns out not to be registered.
    if (object == mDragged) mDragged = nullptr;
    auto found = mObjectIndex.find(object->GetNameId());
    if (found == mObjectIndex.end() || mObjects[found->second].get() != object) return false;
    if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
    // During a restore the state is kLoaded, not kLoading, so restored deletions are recorded too
    // and are written again by the next save.
    if (mState != kLoading && object->IsSavedByLevel()) mDeletedObjects.push_back(object->GetNameId());
    // A slot, the hand or the hover of the inventory that holds it lets it go first.
    if (GItemPanel* panel = LevelItemPanel()) panel->OnObjectDeleted(object);
    mWaitingDeletion.erase(std::remove(mWaitingDeletion.begin(), mWaitingDeletion.end(), object),
                           mWaitingDeletion.end());
    const size_t position = found->second;
    std::unique_ptr<GGameObject> owned = std::move(mObjects[position]);
    mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(position));
    mObjectIndex.erase(found);
    // Positions after the removed one shift down by one: deleting position 2 of 5, for example,
    // moves the objects at 3 and 4 to 2 and 3.
    for (auto& [id, index] : mObjectIndex)
        if (index > position) --index;
    if (mCallDepth > 0) mReleased.push_back(std::move(owned));
    return true;
}

// Outside a drop, the object is deleted at once. Inside a drop it is queued, once only, and
// EndCall deletes it when the outermost call ends.
void GLevel::DeleteObjectAfterDrop(GGameObject* object)
{
    if (!object) return;
    if (mDropDepth == 0)
    {
        DeleteObject(object);
        return;
    }
    if (std::find(mWaitingDeletion.begin(), mWaitingDeletion.end(), object) == mWaitingDeletion.end())
        mWaitingDeletion.push_back(object);
}

// Empties the hand and resets the inventory drag, detaches the object's visual, and leaves its
// removal to the mediator, whose result is returned.
bool GLevel::DestroyObject(GNameId id)
{
    GGameObject* object = FindObject(id);
    if (!object) return false;
    mDragged = nullptr;
    if (GItemPanel* panel = LevelItemPanel()) panel->ResetDrag();
    object->DetachVisual();
    return GLogicalMediator::Instance().RemoveObject(object);
}

// Removes the item from the inventory, then from the level. An item in the hand goes through
// DestroyObject, which also empties the hand. The cursor returns to normal when the removal
// succeeds.
bool GLevel::UseUpItem(GNameId id)
{
    GGameObject* object = FindObject(id);
    if (!object) return false;
    GCallGuard guard(*this);
    // Removing the item from the panel may delete or replace it, so it is looked up again by its
    // ID below.
    if (GItemPanel* panel = LevelItemPanel()) panel->RemoveItem(object);
    bool used;
    if (IsAlive(object, id) && object == mDragged)
        used = DestroyObject(id);
    else
    {
        object = FindObject(id);
        if (!object) return false;
        object->DetachVisual();
        used = GLogicalMediator::Instance().RemoveObject(object);
    }
    if (used) SetCursorKind(kCursorNormal);
    return used;
}

// Returns null for an ID that names no set.
GFindItemsSet* GLevel::FindFindItemsSet(GNameId setId) const
{
    auto found = mFindItemsSets.find(setId);
    return found != mFindItemsSets.end() ? found->second.get() : nullptr;
}

// emplace keeps the first set registered for an item; a later registration of the same item is
// ignored.
void GLevel::RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set)
{
    mItemSets.emplace(itemId, set);
}

// ---- Screens ------------------------------------------------------------------------------------------

void GLevel::ShowScreen(GGameScreen* screen, bool restoring)
{
    if (!screen) return;
    // A screen shown over a close-up in its moment ends the moment; a screen shown takes no press
    // before its first tick anyway, so a wait of an uncovered screen ends too.
    if (mHeldScreen) EndHold();
    mUncoveredTicks = 0;
    // The previous current screen is deactivated before the new one takes its place.
    if (mCurrentScreen) mCurrentScreen->Activate(false);
    mCurrentScreen = screen;
    // The screen is placed in front of the ones already shown, then pushed onto the stack, whose
    // top is the current screen.
    screen->PlaceInFrontOf(mShownScreens);
    mShownScreens.push_back(screen);
    screen->Show(restoring);
    screen->Activate(true);
}

void GLevel::OpenScreen(GGameScreen* screen)
{
    ShowScreen(screen, false);
}

void GLevel::RestoreShownScreen(GGameScreen* screen)
{
    ShowScreen(screen, true);
}

// Hides a screen and takes it off the shown stack. Closing the held screen only records the
// request, and EndHold carries it out when the hold ends. When the current screen closes, the one
// below it becomes current and is activated after the hide.
void GLevel::CloseScreen(GGameScreen* screen)
{
    if (!screen) return;
    if (screen == mHeldScreen)
    {
        mHeldCloseAsked = true;
        return;
    }
    // Screens are matched by name ID, both for the current screen and on the stack.
    const bool wasCurrent = mCurrentScreen && mCurrentScreen->GetNameId() == screen->GetNameId();
    auto found = std::find_if(mShownScreens.begin(), mShownScreens.end(),
                              [&](GGameScreen* shown) { return shown->GetNameId() == screen->GetNameId(); });
    if (found != mShownScreens.end()) mShownScreens.erase(found);
    const bool activate = wasCurrent && !mShownScreens.empty();
    // Closing a current screen that is not a level screen starts the two-tick wait during which
    // TakesPresses is false.
    if (wasCurrent && !screen->IsLevelScreen()) mUncoveredTicks = kUncoveredTicks;
    if (activate) mCurrentScreen = mShownScreens.back();
    screen->Hide();
    if (activate) mCurrentScreen->Activate(true);
}

// Only the current screen can be held, and only if it is not a level screen and ms is positive; a
// hold of 0 ms, for example, is ignored.
void GLevel::HoldScreen(GGameScreen* screen, int32_t ms)
{
    if (!screen || screen != mCurrentScreen || screen->IsLevelScreen() || ms <= 0) return;
    mHeldScreen = screen;
    mHoldLeft = ms;
    mHeldCloseAsked = false;
}

// Ends the hold and closes the held screen if a close was asked for while it was held. The pointer
// and the flag are cleared first, so that CloseScreen no longer sees the screen as held.
void GLevel::EndHold()
{
    GGameScreen* held = std::exchange(mHeldScreen, nullptr);
    mHoldLeft = 0;
    if (std::exchange(mHeldCloseAsked, false) && held) CloseScreen(held);
}

// Presses are refused while a screen is held and while an uncovered screen still waits.
bool GLevel::TakesPresses() const
{
    return !mHeldScreen && mUncoveredTicks == 0;
}

// Level screens cannot be closed this way; only a close-up on top of them can.
bool GLevel::CloseCurrentScreen()
{
    if (!mCurrentScreen || mCurrentScreen->IsLevelScreen()) return false;
    CloseScreen(mCurrentScreen);
    return true;
}

// Searches from the top of the stack, so the most recently shown level screen wins.
GGameScreen* GLevel::FindTopFlaggedScreen() const
{
    for (auto shown = mShownScreens.rbegin(); shown != mShownScreens.rend(); ++shown)
        if ((*shown)->IsLevelScreen()) return *shown;
    return nullptr;
}

// Returns the owner screen of the first object that accepts the item, when either that object's
// action is type 2 or the item's action is type 3; this tests the same types as HandleDrop, but
// not the action's target. Returns null when no object qualifies.
GGameScreen* GLevel::FindAcceptingItemOwner(GGameObject* item) const
{
    if (!item) return nullptr;
    const GGameAction* itemAction = item->GetAction();
    for (const auto& object : mObjects)
    {
        if (!object->CanAccept(item->GetNameId())) continue;
        const GGameAction* action = object->GetAction();
        if ((action && action->GetType() == 2) || (itemAction && itemAction->GetType() == 3))
            return object->GetOwnerScreen();
    }
    return nullptr;
}

// A level screen switches the sound environment, closes the inventory and offers itself a firefly.
// Any other screen opens or closes the inventory as OpensInventoryOnShow says. The screen's action
// runs first, if it is type 100.
void GLevel::OnScreenShow(GGameScreen* screen)
{
    if (!screen) return;
    if (screen->IsLevelScreen() && TSoundManager::GetInstance())
        GMSoundManager::Instance().SwitchToEnvironmentPackage(screen->GetName());
    if (TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor()) cursor->ResetNegative();
    const GNameId id = screen->GetNameId();
    if (GGameAction* action = screen->GetAction())
        if (action->GetType() == 100) RunScreenAction(screen, action);
    // The action may have run anything; the screen itself lives as long as the level.
    if (FindScreen(id) != screen) return;
    GItemPanel* panel = LevelItemPanel();
    if (screen->IsLevelScreen())
    {
        if (panel && panel->IsOpened()) panel->SetOpened(false);
        if (GHintSystem* hints = LevelHints()) hints->TrySetFireflyToScreen(screen, false);
    }
    else if (panel && panel->IsOpened() != screen->OpensInventoryOnShow())
        panel->SetOpened(screen->OpensInventoryOnShow());
}

// The screen's action runs if it is type 101, and hiding a screen that is not a level screen
// closes the inventory.
void GLevel::OnScreenHide(GGameScreen* screen)
{
    if (!screen) return;
    if (GGameAction* action = screen->GetAction())
        if (action->GetType() == 101) RunScreenAction(screen, action);
    if (!screen->IsLevelScreen())
        if (GItemPanel* panel = LevelItemPanel(); panel && panel->IsOpened()) panel->SetOpened(false);
}

// ---- Actions ------------------------------------------------------------------------------------------

void GLevel::RunScreenAction(GGameScreen* screen, GGameAction* action)
{
    if (!action) return;
    GCallGuard guard(*this);
    // A reusable action runs in place and stays with the screen.
    if (!action->IsOneUse())
    {
        action->Execute();
        return;
    }
    // A one-use action is taken off the screen before it runs, so the screen never points to it
    // again, and it is freed here after Execute.
    if (screen) screen->SetAction(nullptr);
    std::unique_ptr<GGameAction> owned(action);
    owned->Execute();
}

void GLevel::RunObjectAction(GGameAction* action, GGameObject* object)
{
    if (!action) return;
    GCallGuard guard(*this);
    // Only an action that is neither one-use nor destroy-on-execute stays with its object after it
    // runs.
    if (!action->IsOneUse() && !action->IsDestroyOnExecute())
    {
        action->Execute();
        return;
    }
    // The ID is taken beforehand so that the object's survival can be tested after Execute.
    const GNameId id = object ? object->GetNameId() : GNameId();
    if (object) object->SetAction(nullptr);
    std::unique_ptr<GGameAction> owned(action);
    owned->Execute();
    // The Lua function may have ended the object.
    if (owned->IsDestroyOnExecute() && IsAlive(object, id)) object->SetUsed(true);
}

// ---- Pointer ------------------------------------------------------------------------------------------

bool GLevel::RouteMouse(TPoint point, bool (GGameScreen::*operation)(TPoint))
{
    // No pointer events reach the level before its objects have started, or when there is no
    // current screen.
    if (mObjectsNotStarted || !mCurrentScreen) return false;
    GCallGuard guard(*this);
    if (mDragged)
    {
        // While an object is in the hand, the grip offset is added to the pointer; a press at
        // (100, 50) with a grip of (-10, 4), for example, is routed as (90, 54).
        const TPoint grip = mDragged->GetGripOffset();
        point = TPoint{point.x + grip.x, point.y + grip.y};
    }
    mPointer = point;
    (mCurrentScreen->*operation)(point);
    return true;
}

// A press the level refuses still puts back whatever the hand carries.
bool GLevel::DropPress()
{
    if (mObjectsNotStarted || !mCurrentScreen) return false;
    GCallGuard guard(*this);
    PutBackDragObject();
    return true;
}

bool GLevel::OnMouseDown(TPoint point)
{
    if (!TakesPresses()) return DropPress();
    return RouteMouse(point, &GGameScreen::OnMouseDown);
}

bool GLevel::OnMouseUp(TPoint point)
{
    if (!TakesPresses()) return DropPress();
    // The release that ends a drag out of the inventory drops what the hand carries: what the screen's
    // own release neither took nor refused goes to the screen's drop, which answers and puts it back.
    GItemPanel* panel = LevelItemPanel();
    // Only a drag out of the inventory counts, and only the object in the hand at the moment of
    // the release.
    GGameObject* dropped = panel && panel->IsDraggedOut() ? mDragged : nullptr;
    const GNameId droppedId = dropped ? dropped->GetNameId() : GNameId();
    // Remarks and accepted drops are counted before the release, so a change shows that the screen
    // answered it.
    const int32_t remarks = RemarksGiven();
    const int32_t accepted = mAcceptedDrops;
    const bool routed = RouteMouse(point, &GGameScreen::OnMouseUp);
    // Nothing more happens if the release was not routed, the object left the hand or died, a drop
    // was accepted, or there is no current screen.
    if (!routed || !dropped || mDragged != dropped || !IsAlive(dropped, droppedId) ||
        mAcceptedDrops != accepted || !mCurrentScreen)
        return routed;
    GCallGuard guard(*this);
    const TPoint grip = dropped->GetGripOffset();
    mCurrentScreen->DropCarried(TPoint{point.x + grip.x, point.y + grip.y}, remarks);
    return routed;
}

// Moves are routed even while presses are refused.
bool GLevel::OnMouseMove(TPoint point)
{
    return RouteMouse(point, &GGameScreen::OnMouseMove);
}

// The pointer position is kept up to date, with the grip offset included, even when the pointer is
// outside.
void GLevel::OnMouseMoveOutside(TPoint point)
{
    if (mObjectsNotStarted || !mCurrentScreen) return;
    GCallGuard guard(*this);
    if (mDragged)
    {
        const TPoint grip = mDragged->GetGripOffset();
        point = TPoint{point.x + grip.x, point.y + grip.y};
    }
    mPointer = point;
    mCurrentScreen->OnPointerOutside(point);
}

// ---- Hand and drops -----------------------------------------------------------------------------------

void GLevel::SetDragObject(GGameObject* object)
{
    mDragged = object;
    // The object's root visual, if it has one, is lifted to the drag depth.
    if (object && object->GetRootVisual()) GVObject::SetDepth(object->GetRootVisual(), kLevelDragDepth);
}

void GLevel::ClearDragObject()
{
    mDragged = nullptr;
    if (GItemPanel* panel = LevelItemPanel()) panel->ResetDrag();
}

// Answers a drop of dragged on target. A type-2 action on the target that names the dragged
// object, or nothing, runs first, then a type-3 action on the dragged object that names the
// target; either one ends the drop with true. Otherwise reason is 1 when the target does not
// accept, 2 when the dragged object's clicks are disabled, and 3 when it was accepted but no
// action matched. The object's wrong-drag handler, if any, may refuse it, and its result decides
// the return value.
bool GLevel::HandleDrop(GGameObject* dragged, GGameObject* target)
{
    GCallGuard guard(*this);
    // While the depth is raised, DeleteObjectAfterDrop queues deletions instead of making them;
    // GDropEnd lowers it again on every return.
    ++mDropDepth;
    struct GDropEnd
    {
        int32_t& depth;
        ~GDropEnd() { --depth; }
    } dropEnd{mDropDepth};

    // IDs are taken first so that liveness can be tested after actions that may delete either
    // object.
    const GNameId draggedId = dragged ? dragged->GetNameId() : GNameId();
    const GNameId targetId = target ? target->GetNameId() : GNameId();
    // The remark count before the drop lets RefuseCarried tell whether the drop has already drawn
    // a remark.
    const int32_t remarks = RemarksGiven();
    int reason = 1;
    if (dragged && target && target->CanAccept(draggedId))
    {
        if (dragged->GetDisableFlags() & GGameObject::kClicksDisabled)
            reason = 2;
        else
        {
            bool handled = false;
            GGameAction* accepting = target->GetAction();
            if (MatchesDropAction(accepting, 2, draggedId))
            {
                AcceptDrop(accepting, dragged, target);
                handled = true;
            }
            // The target's action may have ended either party: a gone one takes no further part.
            if (handled && (!IsAlive(dragged, draggedId) || !IsAlive(target, targetId))) return true;
            GGameAction* using_ = dragged->GetAction();
            if (MatchesDropAction(using_, 3, targetId))
            {
                AcceptDrop(using_, dragged, target);
                return true;
            }
            // The target's action ran and the dragged object had no matching action of its own.
            if (handled) return true;
            reason = 3;
        }
    }
    else if (target && target->HasAcceptList())
        SetCursorKind(kCursorRefused);
    if (!dragged) return false;
    // Refused outright, the object goes back once its remark is out (the wrong-drop remark when nothing
    // else answered); a drop on nothing or on an object that takes no drops leaves it in the hand, for
    // the press or the release to use or put back.
    bool refused = reason != 1 || (target && target->HasAcceptList());
    uint8_t result = 0;
    // A handler can add a refusal but never take one away.
    if (auto handler = mWrongDragHandlers.find(draggedId); handler != mWrongDragHandlers.end())
        refused = handler->second->Handle(dragged, target, reason, result) || refused;
    // Only an object still in the hand, and still alive, is sent back.
    if (refused && mDragged == dragged && IsAlive(dragged, draggedId)) RefuseCarried(draggedId, remarks);
    return result != 0;
}

// Returns false with an empty hand or without a panel; otherwise the panel's PutBack decides.
bool GLevel::PutBackDragObject()
{
    GItemPanel* panel = LevelItemPanel();
    return mDragged && panel && panel->PutBack();
}

// Counts the accepted drop, tells the dragged object it was dropped, lets the target receive it if
// both are alive, and then runs the action, provided its owner is alive and still holds that
// action. A single-drag object leaves the hand and the inventory drag with the cursor reset; a
// multi-drag object stays in the hand and only gets a mouse-leave.
void GLevel::AcceptDrop(GGameAction* action, GGameObject* dragged, GGameObject* target)
{
    // OnMouseUp compares this count to see whether a release was answered by a drop.
    ++mAcceptedDrops;
    const GNameId draggedId = dragged->GetNameId();
    const GNameId targetId = target->GetNameId();
    const int32_t type = action->GetType();
    if (!dragged->IsMultiDrag())
    {
        SetCursorKind(kCursorNormal);
        if (GItemPanel* panel = LevelItemPanel()) panel->ClearDrag();
        dragged->OnDroppedOn(target);
        if (IsAlive(target, targetId) && IsAlive(dragged, draggedId)) target->Receive(dragged);
        mDragged = nullptr;
    }
    else
    {
        dragged->OnMouseLeave();
        dragged->OnDroppedOn(target);
        if (IsAlive(target, targetId) && IsAlive(dragged, draggedId)) target->Receive(dragged);
    }
    // The action is run only if its owner still holds it, because the drop calls before this may
    // have replaced or freed it.
    if (type == 2 && IsAlive(target, targetId) && target->GetAction() == action)
        RunObjectAction(action, target);
    else if (type == 3 && IsAlive(dragged, draggedId) && dragged->GetAction() == action)
        RunObjectAction(action, dragged);
}

// Takes an object whose action is type 1 and whose clicks are enabled, and returns false
// otherwise.
bool GLevel::TakeFoundItem(GGameObject* object)
{
    if (!object || (object->GetDisableFlags() & GGameObject::kClicksDisabled)) return false;
    GGameAction* action = object->GetAction();
    if (!action || action->GetType() != 1) return false;
    // The positive cursor and the found sound are used only when the hand is empty and the
    // object's enter cursor is -1.
    if (!mDragged && object->GetEnterCursor() == -1)
    {
        SetCursorKind(kCursorPositive);
        PlaySoundOnce("object_found");
    }
    RunObjectAction(action, object);
    return true;
}

// Puts the object into the inventory through the panel. Once taken, it loses its recorded
// placement, so a restore does not put it back on its target.
bool GLevel::Take(GNameId id)
{
    GGameObject* object = FindObject(id);
    if (!object) return false;
    GItemPanel* panel = LevelItemPanel();
    if (!panel || !panel->Take(object)) return false;
    if (IsAlive(object, id)) ForgetPlacement(object);
    return true;
}

// Removes the first placement recorded for the object, matched by name ID.
bool GLevel::ForgetPlacement(GGameObject* object)
{
    if (!object) return false;
    auto found =
        std::find_if(mPlacements.begin(), mPlacements.end(),
                     [&](const GPlacement& placement) { return placement.object == object->GetNameId(); });
    if (found == mPlacements.end()) return false;
    mPlacements.erase(found);
    return true;
}

// Moves the object to the target's screen and puts its visual under the target's parent, at the
// target's position and 0.1 above the target's depth (a target at depth 5, for example, puts the
// object at 5.1). The start state is set, and the placement is recorded unless the level is
// loading.
bool GLevel::PlaceObjectOn(GGameObject* target, GGameObject* object, const str& startState)
{
    if (!target || !object) return false;
    if (GGameScreen* screen = target->GetOwnerScreen()) screen->AddObject(object);
    GVObject* targetVisual = target->GetRootVisual();
    GVObject* visual = object->GetRootVisual();
    if (targetVisual && visual)
    {
        if (GVObject* parent = targetVisual->GetParent()) GVObject::AddChild(parent, visual);
        GVObject::SetPositionXY(visual, targetVisual->GetLocal().delta_x, targetVisual->GetLocal().delta_y);
        GVObject::SetDepth(visual, targetVisual->GetLocal().delta_z + 0.1f);
    }
    object->SetStartState(startState);
    // While restoring, the state is kLoaded, so restored placements are recorded again and reach
    // the next save.
    if (mState != kLoading) mPlacements.push_back({object->GetNameId(), target->GetNameId(), startState});
    return true;
}

// ---- Goals --------------------------------------------------------------------------------------------

void GLevel::StartGoal()
{
    // An index outside the goals starts nothing.
    if (mGoalIndex >= 0 && mGoalIndex < static_cast<int32_t>(mGoals.size()))
        mGoals[static_cast<size_t>(mGoalIndex)]->Start();
}

// Advances to the next goal and starts it; past the last goal, the level goes to kAllGoalsDone.
// With 3 goals at index 2, for example, the index becomes 3 and the state becomes kAllGoalsDone.
void GLevel::NextGoal()
{
    ++mGoalIndex;
    if (mGoalIndex >= 0 && mGoalIndex < static_cast<int32_t>(mGoals.size()))
        mGoals[static_cast<size_t>(mGoalIndex)]->Start();
    else
        mState = kAllGoalsDone;
}

// Shows the pending hint text once, telling the panel whether goal text follows, then clears both,
// even if there was no panel to show them on.
void GLevel::ShowPendingHintText()
{
    if (mPendingHintText.IsEmpty()) return;
    if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel())
    {
        panel->SetGoalFollows(mGoalTextGiven);
        panel->ShowText(mPendingHintText);
    }
    mPendingHintText = str();
    mGoalTextGiven = false;
}

// ---- Saved game ---------------------------------------------------------------------------------------

namespace
{

// The profile argument under which every saved-game preference is written and read.
constexpr int kSaveProfile = -2;

// Null when there are no game options, in which case Save writes no preferences and Restore finds
// nothing.
TPrefsDB* SavePrefs()
{
    GGameOptions* options = GGameOptions::Instance();
    return options ? &options->GetPrefs() : nullptr;
}

// TinyXML inserts a copy of the element, so the inserted copy is returned, not the temporary.
TiXmlElement* AddSaveElement(TiXmlElement* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

// A null parent does nothing, so a section missing from the save is simply skipped.
template <class Use> void ForEachSaveChild(const TiXmlElement* parent, Use use)
{
    if (!parent) return;
    for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
        use(child);
}

// The saved text as a document whose root belongs to the level; null (with a log line naming the
// source) when it does not parse or is another level's.
const TiXmlElement* ParseSave(TXmlDocument& document, const str& text, const char* source, int32_t level)
{
    if (!ParseXmlText(document, std::string_view(text.CStr(), static_cast<size_t>(text.ByteLength())),
                      source) ||
        !document.RootElement())
    {
        LogLine(FormatPattern("Saved game %s does not parse (%s); level %d starts fresh", source,
                              document.DescribeError(), level));
        return nullptr;
    }
    const TiXmlElement* root = document.RootElement();
    int32_t savedLevel = 0;
    // A save without a level attribute is refused just like a save of another level.
    if (!ReadIntAttribute(root, "level", savedLevel) || savedLevel != level)
    {
        LogLine(FormatPattern("Saved game %s is not of level %d; the level starts fresh", source, level));
        return nullptr;
    }
    return root;
}

} // namespace

// Writes the script's global level_data table as elements named by their keys. A number value is
// written as type 0 with the text %f of its float value; a string value is written as type 1 with
// the text itself. Values of any other type are left out. The Lua stack is back at its starting
// height on every return.
void GLevel::SaveLevelData(TiXmlElement* root)
{
    lua_State* state = mScript->GetState();
    if (!state) return;
    const int top = lua_gettop(state);
    // The global is read raw, without going through any metatable.
    LuaPushRawGlobal(state, "level_data");
    if (!lua_istable(state, -1))
    {
        lua_settop(state, top);
        return;
    }
    TiXmlElement* data = AddSaveElement(root, "level_data");
    struct GEntry
    {
        str name;
        bool number = false;
        str text;
    };
    std::vector<GEntry> entries;
    lua_pushnil(state);
    // lua_next pops the key and pushes the next key and value, so each pass must leave only the
    // key on top.
    while (lua_next(state, -2) != 0)
    {
        // The key is converted from a copy: lua_next must see the key as it was.
        lua_pushvalue(state, -2);
        const str name = LuaArgStr(state, -1);
        lua_pop(state, 1);
        const int type = lua_type(state, -1);
        if (type == LUA_TNUMBER || type == LUA_TSTRING)
        {
            // lua_isnumber is also true for a string that reads as a number, so "3" is saved as
            // type 0 with the text "3.000000", and a value of 0.1 as "0.100000".
            const bool number = lua_isnumber(state, -1) != 0;
            entries.push_back(
                {name, number,
                 number ? str::Format("%f", static_cast<double>(static_cast<float>(lua_tonumber(state, -1))))
                        : LuaArgStr(state, -1)});
        }
        // Only the value is popped; the key stays on the stack for the next lua_next.
        lua_pop(state, 1);
    }
    lua_settop(state, top);
    // In name order: the table's own order follows the string hashes, which the interpreter seeds
    // anew in every run, and the same game is to save the same bytes.
    std::sort(entries.begin(), entries.end(),
              [](const GEntry& a, const GEntry& b) { return a.name < b.name; });
    for (const GEntry& entry : entries)
        if (TiXmlElement* element = AddChildElement(data, entry.name))
        {
            WriteIntAttribute(element, "type", entry.number ? 0 : 1);
            WriteStrAttribute(element, "value", entry.text);
        }
}

// Writes the level into root: the tutorial, level_data, the find-items sets, the placements and
// deletions made since loading, and every object the level saves and every screen, each sorted by
// name. The panels, the running goal, the stack of shown screens, the hints and the sound loops
// follow.
void GLevel::SaveState(TiXmlElement* root)
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    if (mTutorial) mTutorial->SaveState(root);
    SaveLevelData(root);
    if (!mFindItemsSets.empty())
    {
        // In name order too: the map's order is that of the name IDs, which a restored game takes in
        // another order than the game that was saved.
        TiXmlElement* sets = AddSaveElement(root, "find_items_set");
        std::vector<std::pair<str, GFindItemsSet*>> named;
        for (auto& [id, set] : mFindItemsSets)
            named.emplace_back(id.GetName(), set.get());
        std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [name, set] : named)
            set->SaveState(sets);
    }
    // Placements are written in the order they were made, which LoadState replays in turn.
    if (!mPlacements.empty())
    {
        TiXmlElement* placed = AddSaveElement(root, "placed_objects");
        for (const GPlacement& placement : mPlacements)
            if (TiXmlElement* element = AddChildElement(placed, placement.object.GetName()))
            {
                WriteStrAttribute(element, "acceptor", placement.target.GetName());
                WriteStrAttribute(element, "start_state", placement.startState);
            }
    }
    if (!mDeletedObjects.empty())
    {
        TiXmlElement* deleted = AddSaveElement(root, "deleted_objects");
        for (GNameId id : mDeletedObjects)
            AddChildElement(deleted, id.GetName());
    }
    // Objects and screens in name order, so the same game saves the same text in every run.
    TiXmlElement* objects = AddSaveElement(root, "objects");
    // Objects that the level does not save get no element.
    for (GGameObject* object :
         InNameOrder(mObjects, [](const GGameObject& o) -> const str& { return o.GetName(); }))
        if (object->IsSavedByLevel())
            if (TiXmlElement* element = AddChildElement(objects, object->GetName()))
                object->SaveState(element);
    TiXmlElement* screens = AddSaveElement(root, "screens");
    for (GGameScreen* screen :
         InNameOrder(mScreens, [](const GGameScreen& s) -> const str& { return s.GetName(); }))
        if (TiXmlElement* element = AddChildElement(screens, screen->GetName())) screen->SaveState(element);
    if (GFindItemsPanel* findItems = mediator.GetFindItemsPanel()) findItems->SaveState(root);
    if (GItemPanel* panel = LevelItemPanel())
    {
        panel->SaveState(root);
        panel->SaveDragObject(root);
    }
    if (GGoalPanel* goalPanel = mediator.GetGoalPanel()) goalPanel->SaveState(root);
    // The goals element is always written, but holds a goal only while one is running.
    TiXmlElement* goals = AddSaveElement(root, "goals");
    if (mGoalIndex >= 0 && mGoalIndex < static_cast<int32_t>(mGoals.size()))
        mGoals[static_cast<size_t>(mGoalIndex)]->SaveState(goals, mGoalIndex);
    // The shown screens are written from bottom to top, so the restore shows them again in the
    // same order and the last one becomes current.
    if (!mShownScreens.empty())
    {
        TiXmlElement* shown = AddSaveElement(root, "show_screens");
        for (GGameScreen* screen : mShownScreens)
            AddChildElement(shown, screen->GetName());
    }
    if (GHintSystem* hints = LevelHints()) hints->SaveState(root);
    GMSoundManager::Instance().SaveLoops(*root);
}

// Hands each level_data entry to the script's LoadLevelData, as its name with a number or a text.
// An entry without a type attribute counts as type 0, and one whose type is out of range is
// skipped.
void GLevel::LoadLevelData(const TiXmlElement* root)
{
    ForEachSaveChild(
        root->FirstChildElement("level_data"),
        [&](const TiXmlElement* child)
        {
            int32_t type = 0;
            // A type attribute is read only when present, and must be 0 or 1.
            if (child->Attribute("type") && !ReadSavedInt(child, "type", 0, 1, type)) return;
            const str name(child->Value());
            if (type == 0)
            {
                // The script's own number, as a float holds it.
                double value = 0;
                const double most = std::numeric_limits<float>::max();
                // A number outside the range of a float is refused, and the entry is skipped;
                // without a value attribute the number stays 0.
                if (child->Attribute("value") && !ReadSavedReal(child, "value", -most, most, value)) return;
                CallLuaFunctionTextNumber(mScript.get(), "LoadLevelData", name, static_cast<float>(value));
            }
            else if (type == 1)
            {
                str text;
                ReadStrAttribute(child, "value", text);
                CallLuaFunctionTwoTexts(mScript.get(), "LoadLevelData", name, text);
            }
        });
}

// Applies a parsed save to the freshly built level, section by section, and logs the names it
// cannot place. The inventory is restored before the deletions, and the objects and screens before
// the shown screens. The hints come after the shown screens, and the goals last, because each step
// relies on the ones before it. A root without children counts as success.
bool GLevel::LoadState(const TiXmlElement* root)
{
    if (!root || !root->FirstChildElement()) return true;
    // Objects deleted during the restore are freed only once it has ended.
    GCallGuard guard(*this);
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    if (mTutorial) mTutorial->LoadState(root);
    if (TSoundManager::GetInstance()) GMSoundManager::Instance().RestoreLoops(*root);
    LoadLevelData(root);
    if (!mFindItemsSets.empty())
    {
        GSavedNames taken;
        ForEachSaveChild(root->FirstChildElement("find_items_set"),
                         [&](const TiXmlElement* child)
                         {
                             if (!taken.Take(child)) return;
                             if (GFindItemsSet* set = FindFindItemsSet(names.GetId(child->Value())))
                                 set->LoadState(child);
                             else
                                 LogUnknownSavedName(child, "find-items set");
                         });
    }
    ForEachSaveChild(root->FirstChildElement("placed_objects"),
                     [&](const TiXmlElement* child)
                     {
                         str acceptor;
                         str startState;
                         ReadStrAttribute(child, "acceptor", acceptor);
                         ReadStrAttribute(child, "start_state", startState);
                         GGameObject* object = FindObject(names.GetId(child->Value()));
                         GGameObject* target = FindObject(names.GetId(acceptor));
                         // A placement is made only when both names resolve; an object placed on
                         // itself is left out.
                         if (!object)
                             LogUnknownSavedName(child, "object");
                         else if (!target)
                             LogSavedValueLine(child, "acceptor",
                                               "names no object of the level; the placement is left out");
                         else if (object != target)
                             PlaceObjectOn(target, object, startState);
                     });
    GItemPanel* panel = LevelItemPanel();
    if (panel)
    {
        panel->LoadState(root);
        panel->LoadDragObject(root);
    }
    GSavedNames deletedNames;
    ForEachSaveChild(root->FirstChildElement("deleted_objects"),
                     [&](const TiXmlElement* child)
                     {
                         if (!deletedNames.Take(child)) return;
                         // An older save may name a firefly: the hint system's own element says
                         // which fireflies there are.
                         const GNameId id = names.GetId(child->Value());
                         GGameObject* object = FindObject(id);
                         // The inventory deletes the pieces it puts together again as it restores.
                         if (!object && std::find(mDeletedObjects.begin(), mDeletedObjects.end(), id) ==
                                            mDeletedObjects.end())
                             LogUnknownSavedName(child, "object");
                         if (!object || !object->IsSavedByLevel()) return;
                         object->DetachVisual();
                         if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
                         // The state is not kLoading here, so the deletion is recorded again and
                         // is repeated by the next save.
                         DeleteObject(object);
                     });
    GSavedNames objectNames;
    ForEachSaveChild(root->FirstChildElement("objects"),
                     [&](const TiXmlElement* child)
                     {
                         if (!objectNames.Take(child)) return;
                         GGameObject* object = FindObject(names.GetId(child->Value()));
                         if (!object)
                             LogUnknownSavedName(child, "object");
                         else if (object->IsSavedByLevel())
                             object->LoadState(child);
                     });
    GSavedNames screenNames;
    ForEachSaveChild(root->FirstChildElement("screens"),
                     [&](const TiXmlElement* child)
                     {
                         if (!screenNames.Take(child)) return;
                         if (GGameScreen* screen = FindScreen(names.GetId(child->Value())))
                             screen->LoadState(child);
                         else
                             LogUnknownSavedName(child, "screen");
                     });
    // Slots are reset only after the saved objects and screens are back in their states.
    if (panel) panel->ResetSlots();
    if (GFindItemsPanel* findItems = mediator.GetFindItemsPanel()) findItems->LoadState(root);
    // The inventory's open state is taken now and set again at the end, because showing the
    // screens opens or closes it.
    const bool opened = panel && panel->IsOpened();
    // A dragged object restored into the hand is made visible.
    if (mDragged && mDragged->GetRootVisual()) GVObject::SetVisible(mDragged->GetRootVisual(), true);
    ForEachSaveChild(root->FirstChildElement("show_screens"),
                     [&](const TiXmlElement* child)
                     {
                         if (GGameScreen* screen = FindScreen(names.GetId(child->Value())))
                             RestoreShownScreen(screen);
                         else
                             LogUnknownSavedName(child, "screen");
                     });
    // After the screens: each shown one offered itself a firefly, but the save says which wait where
    // (a screen whose firefly was caught waits for none until it is shown again).
    if (GHintSystem* hints = LevelHints()) hints->LoadState(root);
    RestoreGoals(root->FirstChildElement("goals"));
    if (GGoalPanel* goalPanel = mediator.GetGoalPanel()) goalPanel->LoadState(root);
    if (panel) panel->SetOpened(opened);
    return true;
}

// Takes the running goal from the first goal element and logs any other child. When the index is
// valid and the goal accepts the saved path, that goal loads its state, and if it comes back done
// the next goal starts. Otherwise the goals resume from what the level shows, and the reason is
// logged.
void GLevel::RestoreGoals(const TiXmlElement* goals)
{
    if (mGoals.empty()) return;
    const TiXmlElement* goal = goals ? goals->FirstChildElement("goal") : nullptr;
    // The game writes the running goal alone.
    for (const TiXmlElement* extra = goals ? goals->FirstChildElement() : nullptr; extra;
         extra = extra->NextSiblingElement())
        if (extra != goal)
            LogSavedElementLine(extra, str(extra->Value()) == str("goal")
                                           ? "is written twice; the first is kept"
                                           : "is no goal; it is left out");
    const int32_t count = static_cast<int32_t>(mGoals.size());
    int32_t index = 0;
    const TiXmlElement* fault = goal;
    str why;
    // The index must lie between 0 and count - 1; with 4 goals, for example, 0 to 3 are accepted.
    if (goal && CheckSavedInt(goal, "index", 0, count - 1, index, why) &&
        mGoals[static_cast<size_t>(index)]->CanFollowSavedPath(goal, fault, why))
    {
        mGoalIndex = index;
        GGameGoal& loaded = *mGoals[static_cast<size_t>(index)];
        loaded.LoadState(goal);
        // A goal that comes back done hands on, as it would have when it completed (unless its load
        // did).
        if (mGoalIndex == index && loaded.IsDone()) NextGoal();
        return;
    }
    // No path the goals can follow: starting them anew would wait for what was done long ago, so they
    // go on past every goal the level shows done.
    ResumeGoalsFromLevel();
    const str resumed =
        mGoalIndex < count
            ? FormatPattern("the goals go on at index %d, past those the level shows done", mGoalIndex)
            : str("the level shows every goal done");
    // A missing goals section, a section without a goal, and a refused index each get their own
    // log line.
    if (!goals)
        LogSavedGameLine("no \"goals\"; " + resumed);
    else if (!goal)
    {
        // What the game writes once every goal is done.
        if (mGoalIndex < count) LogSavedElementLine(goals, "holds no goal; " + resumed);
    }
    else
        LogRefusedSavedValue(fault, "index", why.IsEmpty() ? str("is missing") : why, resumed);
}

// Walks the goals from the first, letting each resume from what the level shows, and stops at the
// first one that is not done. If goals 0 and 1 are done and goal 2 is not, for example, the index
// stays at 2. When every goal is done, the state becomes kAllGoalsDone.
void GLevel::ResumeGoalsFromLevel()
{
    GGoalEvidence evidence(*this);
    for (mGoalIndex = 0; mGoalIndex < static_cast<int32_t>(mGoals.size()); ++mGoalIndex)
    {
        GGameGoal& goal = *mGoals[static_cast<size_t>(mGoalIndex)];
        goal.ResumeFromLevel(evidence);
        if (!goal.IsDone()) return;
    }
    mState = kAllGoalsDone;
}

// The root is saved_data with the level number as an attribute, which ParseSave checks on the way
// back.
str GLevel::SaveToText()
{
    TXmlDocument document;
    TiXmlElement root("saved_data");
    root.SetAttribute("level", mNumber);
    TiXmlElement* saved = document.InsertEndChild(root)->ToElement();
    SaveState(saved);
    // Printed straight into memory (the document is new: it has no byte-order mark to keep).
    TiXmlPrinter printer;
    document.Accept(&printer);
    return str::FromChars(printer.CStr(), static_cast<int>(printer.Size()));
}

// Stores the level as the saved game and returns false without storing anything when saving is
// turned off, when a script call has failed, or before the first tick.
bool GLevel::Save(GSaveSlot& slot, const GGameSession& session)
{
    if (mNoSave) return false;
    // What a failed function left half done would come back with every Continue.
    if (HasScriptCallFailed(mScript.get()))
    {
        LogLine(
            FormatPattern("Saved game: level %d is not saved, as its script failed; the game stored before "
                          "stays",
                          mNumber));
        return false;
    }
    if (!mPlayBegun)
    {
        // Before its first tick the level is as its script built it, not the game it is to restore.
        LogLine(FormatPattern("Level %d is saved before its first tick: the stored game stays as it was",
                              mNumber));
        return false;
    }
    const str text = SaveToText();
    // A failed file write is only logged; the preferences are still written and the save still
    // returns true.
    if (!WriteFileAtomically(kSaveCopy, text.CStr(), text.ByteLength()))
        LogLine(FormatPattern("Saved game: %s cannot be written", kSaveCopy));
    // The text, its version and the level to load go into the preferences in one transaction: the
    // last setter commits the three.
    if (TPrefsDB* prefs = SavePrefs())
    {
        prefs->SetString("saved_data", text, kSaveProfile, false);
        prefs->SetInt("saved_version", session.GetProfileVersion(), kSaveProfile, false);
    }
    // The slot is told which level to load; this runs even when there are no preferences to write.
    slot.SetLoadLevelNum(mNumber);
    return true;
}

// Restores the game stored in the preferences. The restored flag is cleared first and set only
// once the text has parsed as this level's, so every failure before that point leaves the level to
// start fresh.
bool GLevel::Restore(GSaveSlot& slot, const GGameSession& session)
{
    slot.SetRestored(false);
    TPrefsDB* prefs = SavePrefs();
    if (!prefs) return false;
    const str text = prefs->GetString("saved_data", "", kSaveProfile);
    const int version = prefs->GetInt("saved_version", 0, kSaveProfile);
    // Empty stored text means there is no saved game, and nothing is logged.
    if (text.IsEmpty()) return false;
    if (version != session.GetProfileVersion())
    {
        LogLine(FormatPattern("Saved game of version %d, the game's is %d; level %d starts fresh", version,
                              session.GetProfileVersion(), mNumber));
        return false;
    }
    TXmlDocument document;
    const TiXmlElement* root = ParseSave(document, text, "\"saved_data\"", mNumber);
    if (!root) return false;
    // The flag is set before LoadState, so the slot reads as restored even though sections may
    // still be skipped.
    slot.SetRestored(true);
    const GSavedGameName name("\"saved_data\"");
    return LoadState(root);
}

// Restores from the given text and logs its source by name; text that does not parse as this
// level's save returns false.
bool GLevel::RestoreFromText(const str& text, const char* source)
{
    TXmlDocument document;
    const TiXmlElement* root = ParseSave(document, text, source, mNumber);
    const GSavedGameName name(source);
    return root && LoadState(root);
}
