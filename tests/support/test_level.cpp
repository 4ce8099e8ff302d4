/*
 * Builds a test level that script actions can drive. RegisterLuaApi installs each Lua global as a
 * closure carrying the level pointer, and Load does this before the registry runs the level
 * script, so the script can use them while it builds. Tick first moves a loaded level to running,
 * either by restoring restoreFrom or by starting goal 0. A later tick starts the objects, and only
 * after that do the pointer handlers pass input to the current screen. Deleting during a drop is
 * deferred until the outermost HandleDrop returns. SaveState and LoadState write and read the same
 * named sections, and LoadState restores them in a fixed order.
 */
#include "support/test_level.h"

#include "core/log.h"
#include "game/flow/game_action.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_system.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "tools/support/game/level_registry.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <algorithm>

namespace KV50::Test
{

namespace
{

// Each closure made by RegisterLuaApi has the level as its only upvalue, a light userdata. This
// reads it back, so these functions only work when called through those closures.
TTestLevel* Self(lua_State* state)
{
    return static_cast<TTestLevel*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// lua_tostring gives null for a missing argument or a value that is neither string nor number.
// That case becomes an empty str instead of being passed to the constructor.
str Arg(lua_State* state, int index)
{
    const char* text = lua_tostring(state, index);
    return text ? str(text) : str();
}

// Script names go through the shared name-id registry, so they compare equal to the ids that
// FindObject and FindScreen search by.
GNameId Id(const str& name)
{
    return GNameIdRegistry::Instance().GetId(name);
}

int LuaOpenScreen(lua_State* state)
{
    TTestLevel* level = Self(state);
    // An unknown name yields a null screen, and OpenScreen ignores a null screen.
    level->OpenScreen(level->FindScreen(Id(Arg(state, 1))));
    return 0;
}

int LuaCloseScreen(lua_State* state)
{
    TTestLevel* level = Self(state);
    level->CloseScreen(level->FindScreen(Id(Arg(state, 1))));
    return 0;
}

// The taken object is hidden and removed from its screen but not deleted, so FindObject still
// finds it afterwards. An unknown name does nothing.
int LuaTakeItem(lua_State* state)
{
    TTestLevel* level = Self(state);
    GGameObject* object = level->FindObject(Id(Arg(state, 1)));
    if (!object) return 0;
    if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
    if (object->GetRootVisual()) GVObject::SetVisible(object->GetRootVisual(), false);
    level->inventory.push_back(object->GetNameId());
    auto set = level->itemSets.find(object->GetNameId());
    // Only objects keyed in itemSets notify a set; any other object just lands in inventory.
    if (set != level->itemSets.end()) set->second->OnItemTaken(object->GetNameId());
    return 0;
}

// TakeToInventory(name[, state]): the inventory's take with the state ("found" without one).
int LuaTakeToInventory(lua_State* state)
{
    TTestLevel* level = Self(state);
    GGameObject* object = level->FindObject(Id(Arg(state, 1)));
    GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel();
    const str take = Arg(state, 2);
    // Returns false when there is no item panel or TakeObject refuses. An empty or missing second
    // argument becomes "found".
    lua_pushboolean(state, panel && panel->TakeObject(object, take.IsEmpty() ? str("found") : take));
    return 1;
}

int LuaStartScene(lua_State* state)
{
    TTestLevel* level = Self(state);
    // Scenes are numbered from 1 in start order, so the third StartScene makes scene 3. The level
    // keeps ownership, and the listener gets a raw pointer.
    level->scenes.push_back(std::make_unique<TFakeScene>(int(level->scenes.size()) + 1));
    if (GGameActionListener* listener = level->GetActionListener())
        listener->SetScene(level->scenes.back().get());
    return 0;
}

int LuaSetGoalText(lua_State* state)
{
    // This and the setters below drop the call silently when the level has no action listener.
    if (GGameActionListener* listener = Self(state)->GetActionListener())
        listener->SetGoalTexts(Arg(state, 1), Arg(state, 2));
    return 0;
}

int LuaSetLazyTexts(lua_State* state)
{
    if (GGameActionListener* listener = Self(state)->GetActionListener())
        listener->SetLazyTexts(Arg(state, 1), Arg(state, 2));
    return 0;
}

int LuaSetLazyHint(lua_State* state)
{
    if (GGameActionListener* listener = Self(state)->GetActionListener())
        listener->SetLazyHint(Arg(state, 1));
    return 0;
}

int LuaSetHint(lua_State* state)
{
    if (GGameActionListener* listener = Self(state)->GetActionListener())
        listener->SetHintText(Arg(state, 1));
    return 0;
}

int LuaSendMessage(lua_State* state)
{
    GGameObject* object = Self(state)->FindObject(Id(Arg(state, 1)));
    // An unknown object answers 0. The number is truncated to int32_t before it is passed on, so
    // 2.7 becomes 2.
    lua_pushnumber(state, object ? object->OnMessage(int32_t(lua_tonumber(state, 2))) : 0);
    return 1;
}

int LuaSetMultiDrag(lua_State* state)
{
    // The flag follows Lua truthiness: only nil and false clear it, and 0 sets it.
    if (GGameObject* object = Self(state)->FindObject(Id(Arg(state, 1))))
        object->SetMultiDrag(lua_toboolean(state, 2) != 0);
    return 0;
}

} // namespace

void TFakeScene::SaveState(TiXmlElement* element) const
{
    // InsertEndChild inserts a copy, so this local element can go out of scope afterwards.
    TiXmlElement scene("scene");
    scene.SetAttribute("number", number);
    element->InsertEndChild(scene);
}

TTestLevel::TTestLevel() = default;

TTestLevel::~TTestLevel()
{
    // Only forgets the pointers the level borrows; it deletes nothing itself.
    mWaitingDeletion.clear();
    shownScreens.clear();
    currentScreen = nullptr;
}

void TTestLevel::RegisterLuaApi()
{
    lua_State* state = script->GetState();
    const std::pair<const char*, lua_CFunction> functions[] = {
        {"OpenScreen", &LuaOpenScreen},
        {"CloseScreen", &LuaCloseScreen},
        {"TakeItem", &LuaTakeItem},
        {"StartScene", &LuaStartScene},
        {"SetGoalText", &LuaSetGoalText},
        {"SetLazyTexts", &LuaSetLazyTexts},
        {"SetLazyHint", &LuaSetLazyHint},
        {"SetHint", &LuaSetHint},
        {"SendMessage", &LuaSendMessage},
        {"SetMultiDrag", &LuaSetMultiDrag},
        {"TakeToInventory", &LuaTakeToInventory},
    };
    // Each function becomes a Lua global and replaces any global of the same name. Self reads the
    // one upvalue pushed here.
    for (const auto& [name, function] : functions)
    {
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, function, 1);
        lua_setglobal(state, name);
    }
}

void TTestLevel::Load(int levelNumber, const str& scriptPath)
{
    // Registration must come first so the script can call these functions while
    // TLevelRegistry::Load runs it.
    RegisterLuaApi();
    TLevelRegistry::Load(levelNumber, scriptPath);
}

void TTestLevel::Tick()
{
    // Ticks before loading has finished do nothing.
    if (state == kLoading || state == kCreated) return;
    // The first tick after loading stops every screen's "back_dark" effect and then restores or
    // starts play. It returns right after becoming kRunning, so objects start on the next tick at
    // the earliest.
    if (state == kLoaded)
    {
        for (auto& screen : screens)
            if (GVObject* root = screen->GetRootVisual())
                if (GIVEffect* dark = root->GetEffects().FindEffect("back_dark")) dark->Stop();
        // A restoreFrom with no child element counts as no save, and goal 0 starts as usual.
        if (restoreFrom && restoreFrom->FirstChildElement())
            LoadState(restoreFrom.get());
        else
        {
            goalIndex = 0;
            StartGoal();
            lua_State* lua = script->GetState();
            lua_getglobal(lua, "OnStartGame");
            // Checking for the global first means a script without OnStartGame is accepted and
            // nothing is called.
            const bool defined = lua_isfunction(lua, -1);
            lua_pop(lua, 1);
            if (defined) CallLuaFunction(script.get(), "OnStartGame");
        }
        state = kRunning;
        return;
    }
    if (objectsNotStarted)
    {
        // Until this runs, the pointer handlers refuse input and AreObjectsStarted reports false.
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->Start();
        objectsNotStarted = false;
    }
    // Each tick advances the current screen by a fixed 16 ms, the period of the timer.
    if (currentScreen) currentScreen->Tick(16);
    // Deletions queued during drops are carried out after the screen has ticked.
    DeleteWaiting();
}

// ---- Pointer ------------------------------------------------------------------------------------------

bool TTestLevel::OnMouseDown(TPoint point)
{
    // Returns false before objects start or without a current screen, so the caller can tell the
    // input was not taken.
    if (objectsNotStarted || !currentScreen) return false;
    // While something is held, the point is shifted by its grip offset: a grip of (5, -3) turns
    // (100, 100) into (105, 97), and pointer records the shifted point.
    if (dragged) point = TPoint{point.x + dragged->GetGripOffset().x, point.y + dragged->GetGripOffset().y};
    pointer = point;
    currentScreen->OnMouseDown(point);
    return true;
}

bool TTestLevel::OnMouseUp(TPoint point)
{
    if (objectsNotStarted || !currentScreen) return false;
    if (dragged) point = TPoint{point.x + dragged->GetGripOffset().x, point.y + dragged->GetGripOffset().y};
    pointer = point;
    currentScreen->OnMouseUp(point);
    return true;
}

bool TTestLevel::OnMouseMove(TPoint point)
{
    if (objectsNotStarted || !currentScreen) return false;
    if (dragged) point = TPoint{point.x + dragged->GetGripOffset().x, point.y + dragged->GetGripOffset().y};
    pointer = point;
    currentScreen->OnMouseMove(point);
    return true;
}

void TTestLevel::OnMouseMoveOutside(TPoint point)
{
    if (objectsNotStarted || !currentScreen) return;
    // Unlike the other handlers, this one applies no grip shift.
    pointer = point;
    currentScreen->OnPointerOutside(point);
}

// ---- Deletion -----------------------------------------------------------------------------------------

void TTestLevel::OnObjectDeleted(GGameObject* object)
{
    // Removes every queued entry for the object, so DeleteWaiting never deletes an object that is
    // already gone.
    mWaitingDeletion.erase(std::remove(mWaitingDeletion.begin(), mWaitingDeletion.end(), object),
                           mWaitingDeletion.end());
}

void TTestLevel::DeleteObjectAfterDrop(GGameObject* object)
{
    if (!object) return;
    // Outside a drop, deletion happens at once. Inside a drop the object is queued once, and
    // duplicates are ignored until the outermost HandleDrop unwinds.
    if (mDropDepth == 0)
    {
        DeleteObject(object);
        return;
    }
    if (std::find(mWaitingDeletion.begin(), mWaitingDeletion.end(), object) == mWaitingDeletion.end())
        mWaitingDeletion.push_back(object);
}

void TTestLevel::DeleteWaiting()
{
    while (!mWaitingDeletion.empty())
    {
        // Taking the front each time, instead of iterating, holds no iterator across DeleteObject,
        // so the vector can change during that call.
        GGameObject* object = mWaitingDeletion.front();
        mWaitingDeletion.erase(mWaitingDeletion.begin());
        DeleteObject(object);
    }
}

// ---- Screens ------------------------------------------------------------------------------------------

void TTestLevel::OpenScreen(GGameScreen* screen)
{
    if (!screen) return;
    // The previous screen is deactivated but stays in shownScreens, which works as a stack;
    // opening the same screen twice pushes it twice.
    if (currentScreen) currentScreen->Activate(false);
    currentScreen = screen;
    shownScreens.push_back(screen);
    screen->Show(false);
    screen->Activate(true);
}

// Same as OpenScreen except that it passes true to Show. LoadState uses it to rebuild the stack in
// the saved order.
void TTestLevel::RestoreShownScreen(GGameScreen* screen)
{
    if (!screen) return;
    if (currentScreen) currentScreen->Activate(false);
    currentScreen = screen;
    shownScreens.push_back(screen);
    screen->Show(true);
    screen->Activate(true);
}

void TTestLevel::CloseScreen(GGameScreen* screen)
{
    if (!screen) return;
    // Screens are matched by name id, not by pointer, and only the first match is removed. If the
    // closed screen was current and others remain, the new top becomes current and is activated
    // after the hide. If it was not current, currentScreen is left alone.
    const bool wasCurrent = currentScreen && currentScreen->GetNameId() == screen->GetNameId();
    auto found = std::find_if(shownScreens.begin(), shownScreens.end(),
                              [&](GGameScreen* s) { return s->GetNameId() == screen->GetNameId(); });
    if (found != shownScreens.end()) shownScreens.erase(found);
    const bool activate = wasCurrent && !shownScreens.empty();
    if (activate) currentScreen = shownScreens.back();
    screen->Hide();
    if (activate) currentScreen->Activate(true);
}

void TTestLevel::OnScreenShow(GGameScreen* screen)
{
    if (!screen) return;
    if (GGameAction* action = screen->GetAction())
        if (action->GetType() == 100) RunScreenAction(screen, action);
    // A level screen closes the inventory and moves the firefly hint onto itself. Any other screen
    // sets the inventory open or closed according to OpensInventoryOnShow.
    if (screen->IsLevelScreen())
    {
        inventoryOpen = false;
        if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->SetOpened(false);
        if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem())
            hints->TrySetFireflyToScreen(screen, false);
    }
    else
    {
        inventoryOpen = screen->OpensInventoryOnShow();
        if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->SetOpened(inventoryOpen);
    }
}

void TTestLevel::OnScreenHide(GGameScreen* screen)
{
    if (!screen) return;
    if (GGameAction* action = screen->GetAction())
        if (action->GetType() == 101) RunScreenAction(screen, action);
    // Hiding a non-level screen always closes the inventory; hiding a level screen leaves it as it
    // is.
    if (!screen->IsLevelScreen())
    {
        inventoryOpen = false;
        if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->SetOpened(false);
    }
}

void TTestLevel::RunScreenAction(GGameScreen* screen, GGameAction* action)
{
    if (!action) return;
    // A reusable action stays owned by its screen. A one-use action is detached from the screen
    // first, so the screen holds no pointer to it, and the unique_ptr then deletes it after
    // Execute, even if Execute throws.
    if (!action->IsOneUse())
    {
        action->Execute();
        return;
    }
    if (screen) screen->SetAction(nullptr);
    std::unique_ptr<GGameAction> owned(action);
    owned->Execute();
}

void TTestLevel::RunObjectAction(GGameAction* action, GGameObject* object)
{
    if (!action) return;
    // Destroy-on-execute actions are taken over as well as one-use ones.
    if (!action->IsOneUse() && !action->IsDestroyOnExecute())
    {
        action->Execute();
        return;
    }
    // The id is captured before Execute so the object's survival can be checked afterwards without
    // trusting the pointer.
    const GNameId id = object ? object->GetNameId() : GNameId();
    if (object) object->SetAction(nullptr);
    std::unique_ptr<GGameAction> owned(action);
    owned->Execute();
    // The Lua function may have ended the object.
    if (owned->IsDestroyOnExecute() && object && FindObject(id) == object) object->SetUsed(true);
}

// ---- Hand and drops -----------------------------------------------------------------------------------

void TTestLevel::SetDragObject(GGameObject* object)
{
    dragged = object;
    // Holding an object only records it and sets its visual's depth to 1000; it stays on its
    // screen.
    if (object && object->GetRootVisual()) GVObject::SetDepth(object->GetRootVisual(), 1000.0f);
}

void TTestLevel::ClearDragObject()
{
    dragged = nullptr;
    if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->ClearDrag();
}

bool TTestLevel::HandleDrop(GGameObject* draggedObject, GGameObject* target)
{
    // mDropDepth counts nested drops, since an action can start another drop, and defers deletions
    // while above 0. drops counts every call, refused ones included.
    ++mDropDepth;
    ++drops;
    // Reason 1 covers a null object, a null target and a target that does not accept the object.
    // lastDropReason changes only when a drop is not resolved, so a successful drop keeps the
    // previous value.
    int reason = 1;
    bool result = false;
    bool resolved = false;
    if (draggedObject && target && target->CanAccept(draggedObject->GetNameId()))
    {
        if (draggedObject->GetDisableFlags() & GGameObject::kClicksDisabled)
            reason = 2;
        else
        {
            bool handled = false;
            GGameAction* accepting = target->GetAction();
            // The target's own type-2 action matches when it names no target or names the dragged
            // object. The dragged object's type-3 action is checked afterwards, so both can run
            // with the target's first. The result is true if either ran; otherwise the reason is
            // 3.
            if (accepting && accepting->GetType() == 2 &&
                (accepting->GetTarget().IsNull() || accepting->GetTarget() == draggedObject->GetNameId()))
            {
                AcceptDrop(accepting, draggedObject, target);
                handled = true;
            }
            // The dragged object is read after the target took it: what the target did to it waits.
            GGameAction* using_ = draggedObject->GetAction();
            if (using_ && using_->GetType() == 3 &&
                (using_->GetTarget().IsNull() || using_->GetTarget() == target->GetNameId()))
            {
                AcceptDrop(using_, draggedObject, target);
                result = resolved = true;
            }
            else if (handled)
                result = resolved = true;
            else
                reason = 3;
        }
    }
    else if (target && target->HasAcceptList())
        SetCursorKind(kCursorRefused);
    if (!resolved) lastDropReason = reason;
    --mDropDepth;
    // Deletions queued during the drop run only when the outermost drop unwinds.
    if (mDropDepth == 0) DeleteWaiting();
    return result;
}

void TTestLevel::AcceptDrop(GGameAction* action, GGameObject* draggedObject, GGameObject* target)
{
    // A single-drag object leaves the hand; a multi-drag object stays held and only loses its
    // hover.
    if (!draggedObject->IsMultiDrag())
    {
        SetCursorKind(kCursorNormal);
        draggedObject->OnDroppedOn(target);
        target->Receive(draggedObject);
        ClearDragObject();
    }
    else
    {
        draggedObject->OnMouseLeave();
        draggedObject->OnDroppedOn(target);
        target->Receive(draggedObject);
    }
    // A type-2 action belongs to the target and runs against it; a type-3 action belongs to the
    // dragged object and runs against that.
    if (action->GetType() == 2)
        RunObjectAction(action, target);
    else if (action->GetType() == 3)
        RunObjectAction(action, draggedObject);
}

bool TTestLevel::TakeFoundItem(GGameObject* object)
{
    // Only clickable objects whose action has type 1 can be taken this way.
    if (!object || (object->GetDisableFlags() & GGameObject::kClicksDisabled)) return false;
    GGameAction* action = object->GetAction();
    if (!action || action->GetType() != 1) return false;
    // The cursor change and the sound happen only when nothing is held and the object has no enter
    // cursor (-1).
    if (!dragged && object->GetEnterCursor() == -1)
    {
        SetCursorKind(kCursorPositive);
        PlaySoundOnce("object_found");
    }
    RunObjectAction(action, object);
    return true;
}

bool TTestLevel::Take(GNameId id)
{
    // Returns false for an unknown id. Taking also forgets the object's placement, so a later save
    // does not place it again.
    GGameObject* object = FindObject(id);
    if (!object) return false;
    SetDragObject(object);
    auto found = std::find_if(placements.begin(), placements.end(),
                              [&](const TPlacement& p) { return p.object == id; });
    if (found != placements.end()) placements.erase(found);
    return true;
}

bool TTestLevel::PlaceObjectOn(GGameObject* target, GGameObject* object, const str& startState)
{
    if (!target || !object) return false;
    // The object joins the target's screen, and its visual moves under the parent of the target's
    // visual at the target's local x and y, 0.1 deeper: a target delta_z of 5 gives 5.1.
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
    // Placements made while the script loads are part of the level's build and are not saved.
    // Later ones are recorded, including those LoadState makes at the first tick, so they survive
    // the next save.
    if (state != kLoading) placements.push_back({object->GetNameId(), target->GetNameId(), startState});
    return true;
}

// ---- Find items and goals -----------------------------------------------------------------------------

void TTestLevel::StartGoal()
{
    // An out-of-range index, as when there are no goals, starts nothing.
    if (goalIndex >= 0 && goalIndex < int32_t(goals.size())) goals[size_t(goalIndex)]->Start();
}

void TTestLevel::NextGoal()
{
    // Past the last goal the index equals the goal count (3 goals leave it at 3) and the state
    // becomes kAllGoalsDone.
    ++goalIndex;
    if (goalIndex < int32_t(goals.size()))
        goals[size_t(goalIndex)]->Start();
    else
        state = kAllGoalsDone;
}

void TTestLevel::EndScenes()
{
    // Ending only notifies; the scenes stay owned by the level.
    for (auto& scene : scenes)
        scene->End();
}

// ---- Saving ---------------------------------------------------------------------------------------------

void TTestLevel::SaveState(TiXmlElement* root)
{
    // The find-items, placed, deleted and shown sections are written only when non-empty. The
    // objects, screens and goals sections are always written, even if empty.
    if (!findItemsSets.empty())
    {
        TiXmlElement* sets = root->InsertEndChild(TiXmlElement("find_items_set"))->ToElement();
        for (auto& [id, set] : findItemsSets)
            set->SaveState(sets);
    }
    if (!placements.empty())
    {
        TiXmlElement* placed = root->InsertEndChild(TiXmlElement("placed_objects"))->ToElement();
        for (const TPlacement& placement : placements)
            if (TiXmlElement* element = AddChildElement(placed, placement.object.GetName()))
            {
                WriteStrAttribute(element, "acceptor", placement.target.GetName());
                WriteStrAttribute(element, "start_state", placement.startState);
            }
    }
    if (!deletedObjects.empty())
    {
        TiXmlElement* deleted = root->InsertEndChild(TiXmlElement("deleted_objects"))->ToElement();
        for (GNameId id : deletedObjects)
            AddChildElement(deleted, id.GetName());
    }
    TiXmlElement* objectStates = root->InsertEndChild(TiXmlElement("objects"))->ToElement();
    for (auto& object : objects)
        if (TiXmlElement* element = AddChildElement(objectStates, object->GetName()))
            object->SaveState(element);
    TiXmlElement* screenStates = root->InsertEndChild(TiXmlElement("screens"))->ToElement();
    for (auto& screen : screens)
        if (TiXmlElement* element = AddChildElement(screenStates, screen->GetName()))
            screen->SaveState(element);
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    if (GItemPanel* items = mediator.GetItemPanel())
    {
        items->SaveState(root);
        items->SaveDragObject(root);
    }
    if (GGoalPanel* goalPanel = mediator.GetGoalPanel()) goalPanel->SaveState(root);
    TiXmlElement* goalStates = root->InsertEndChild(TiXmlElement("goals"))->ToElement();
    // Only the current goal is saved, together with its index.
    if (goalIndex >= 0 && goalIndex < int32_t(goals.size()))
        goals[size_t(goalIndex)]->SaveState(goalStates, goalIndex);
    if (!shownScreens.empty())
    {
        TiXmlElement* shown = root->InsertEndChild(TiXmlElement("show_screens"))->ToElement();
        // Written bottom to top, so restoring in this order leaves the saved current screen on
        // top.
        for (GGameScreen* screen : shownScreens)
            AddChildElement(shown, screen->GetName());
    }
}

bool TTestLevel::LoadState(const TiXmlElement* root)
{
    // A null or childless root counts as success and changes nothing; the function always returns
    // true.
    if (!root || !root->FirstChildElement()) return true;
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    // Sets are found by element name, and unknown names are skipped.
    if (const TiXmlElement* sets = root->FirstChildElement("find_items_set"); sets && !findItemsSets.empty())
        for (const TiXmlElement* child = sets->FirstChildElement(); child;
             child = child->NextSiblingElement())
            if (GFindItemsSet* set = FindFindItemsSet(names.GetId(child->Value()))) set->LoadState(child);
    if (const TiXmlElement* placed = root->FirstChildElement("placed_objects"))
        for (const TiXmlElement* child = placed->FirstChildElement(); child;
             child = child->NextSiblingElement())
        {
            str acceptor;
            str startState;
            ReadStrAttribute(child, "acceptor", acceptor);
            ReadStrAttribute(child, "start_state", startState);
            GGameObject* object = FindObject(names.GetId(child->Value()));
            GGameObject* target = FindObject(names.GetId(acceptor));
            if (object && target) PlaceObjectOn(target, object, startState);
        }
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    GItemPanel* items = mediator.GetItemPanel();
    if (items)
    {
        items->LoadState(root);
        items->LoadDragObject(root);
    }
    // Deletions are applied after placements are re-made, so an object that was both placed and
    // deleted ends up deleted.
    if (const TiXmlElement* deleted = root->FirstChildElement("deleted_objects"))
        for (const TiXmlElement* child = deleted->FirstChildElement(); child;
             child = child->NextSiblingElement())
            if (GGameObject* object = FindObject(names.GetId(child->Value())))
            {
                // The visual is detached and the object removed from its screen before it is
                // deleted.
                object->DetachVisual();
                if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
                DeleteObject(object);
            }
    if (const TiXmlElement* states = root->FirstChildElement("objects"))
        for (const TiXmlElement* child = states->FirstChildElement(); child;
             child = child->NextSiblingElement())
            if (GGameObject* object = FindObject(names.GetId(child->Value()))) object->LoadState(child);
    if (const TiXmlElement* states = root->FirstChildElement("screens"))
        for (const TiXmlElement* child = states->FirstChildElement(); child;
             child = child->NextSiblingElement())
            if (GGameScreen* screen = FindScreen(names.GetId(child->Value()))) screen->LoadState(child);
    if (items) items->ResetSlots();
    // The panel's opened state as the loaded save left it, before the shown screens change it.
    const bool opened = items && items->IsOpened();
    // A restored held object is made visible again.
    if (dragged) GVObject::SetVisible(dragged->GetRootVisual(), true);
    if (const TiXmlElement* shown = root->FirstChildElement("show_screens"))
        for (const TiXmlElement* child = shown->FirstChildElement(); child;
             child = child->NextSiblingElement())
            RestoreShownScreen(FindScreen(names.GetId(child->Value())));
    if (const TiXmlElement* goalStates = root->FirstChildElement("goals"))
        if (const TiXmlElement* goal = goalStates->FirstChildElement())
        {
            int32_t index = 0;
            ReadIntAttribute(goal, "index", index);
            // Only the first goal element is read. An out-of-range index leaves goalIndex
            // unchanged and loads no goal state.
            if (index >= 0 && index < int32_t(goals.size()))
            {
                goalIndex = index;
                goals[size_t(index)]->LoadState(goal);
            }
        }
    if (GGoalPanel* goalPanel = mediator.GetGoalPanel()) goalPanel->LoadState(root);
    // Showing the screens may have opened or closed the inventory.
    if (items) items->SetOpened(opened);
    return true;
}

} // namespace KV50::Test
