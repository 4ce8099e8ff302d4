/*
 * Binds the level's C++ functions into the level script's Lua state under "CPP_" names and carries
 * them out. Almost every function turns a Lua name into an id through the name registry, looks up
 * the object, screen or find-items set in GLevel, and forwards to it or to the panels and hint
 * system that GLogicalMediator holds. Unknown names and absent panels are met quietly: functions
 * do nothing, or answer false. Scene functions resolve a scene script for the level's number and
 * start it through GSceneManager with their arguments.
 */
#include "game/flow/level_lua_api.h"

#include "core/log.h"
#include "core/prefs_db.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/save_slot.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/scenes/scene_starter.h"
#include "game/flow/tutorial.h"
#include "game/visual/visual_object.h"
#include "game/world/find_items_set.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "game/world/player_feedback.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <lua.hpp>

#include <algorithm>
#include <set>

using namespace KV50;

namespace
{

GNameId LuaNameId(const str& name)
{
    // GetId is used for every name from Lua, so lookups go through the same registry ids the level
    // was built with.
    return GNameIdRegistry::Instance().GetId(name);
}

GLogicalMediator& LuaMediator()
{
    return GLogicalMediator::Instance();
}

GItemPanel* LuaItemPanel()
{
    return LuaMediator().GetItemPanel();
}

GFindItemsPanel* LuaFindItemsPanel()
{
    return LuaMediator().GetFindItemsPanel();
}

bool LuaMarkFound(GNameId id)
{
    // False when there is no find-items panel or the panel does not mark the id as found.
    GFindItemsPanel* panel = LuaFindItemsPanel();
    return panel && panel->MarkFound(id);
}

// The window script's function, called by name (a failing call ends the program).
void CallWindowScriptFunction(const char* name)
{
    // With no window manager or no window script the call is only logged and skipped.
    TWindowManager* manager = TWindowManager::GetInstance();
    TScript* script = manager ? manager->GetWindowScript() : nullptr;
    if (!script)
    {
        LogLine(FormatPattern("%s: there is no window script", name));
        return;
    }
    CallLuaFunction(script, name);
}

} // namespace

std::vector<GNameId> ReadNameList(lua_State* state, int index)
{
    std::vector<GNameId> names;
    // Anything but a table gives an empty list.
    if (!lua_istable(state, index)) return names;
    // lua_next pushes onto the stack, which would shift a negative index, so it is made absolute
    // first: index -1 with three values on the stack becomes 3.
    if (index < 0) index = lua_gettop(state) + index + 1;
    lua_pushnil(state);
    while (lua_next(state, index) != 0)
    {
        const int type = lua_type(state, -1);
        // Strings and numbers are taken as names; other values are skipped, as are names whose id
        // is null.
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
        {
            const GNameId id = LuaNameId(LuaArgStr(state, -1));
            if (!id.IsNull()) names.push_back(id);
        }
        // Pops the value and keeps the key for the next lua_next call; the list follows Lua's
        // table order.
        lua_pop(state, 1);
    }
    return names;
}

void GLevelLuaApi::Register(TScript& script)
{
    lua_State* state = script.GetState();
    // Without a Lua state no function is bound.
    if (!state) return;
    using A = GLevelLuaApi;
    BindLuaMember(state, "CPP_SuccessScreen", this, &A::SuccessScreen);
    BindLuaMember(state, "CPP_CancelActionFIS", this, &A::CancelActionFIS);
    BindLuaMember(state, "CPP_ShowScreen", this, &A::ShowScreen);
    BindLuaMember(state, "CPP_CanCloseScreen", this, &A::CanCloseScreen);
    BindLuaMember(state, "CPP_SetScreenHint", this, &A::SetScreenHint);
    BindLuaMember(state, "CPP_SetHintScreenNamePrefix", this, &A::SetHintScreenNamePrefix);
    BindLuaMember(state, "CPP_TrySetFireflyToScreen", this, &A::TrySetFireflyToScreen);
    BindLuaMember(state, "CPP_HideScreen", this, &A::HideScreen);
    BindLuaMember(state, "CPP_SetScroll", this, &A::SetScroll);
    // The raw bindings take the Lua state itself, since their argument is a table read with
    // ReadNameList and they push their own answer.
    BindLuaRaw(state, "CPP_AddFindItems", this, &A::AddFindItems);
    BindLuaMember(state, "CPP_TakeItem", this, &A::TakeItem);
    BindLuaMember(state, "CPP_TakeAsItem", this, &A::TakeAsItem);
    BindLuaMember(state, "CPP_TakeAsItemWithState", this, &A::TakeAsItemWithState);
    BindLuaMember(state, "CPP_TakeAsItemWithState2", this, &A::TakeAsItemWithState2);
    BindLuaMember(state, "CPP_TakeItemToItem", this, &A::TakeItemToItem);
    BindLuaMember(state, "CPP_Take", this, &A::Take);
    BindLuaMember(state, "CPP_PutObjectOnAnother", this, &A::PutObjectOnAnother);
    BindLuaMember(state, "CPP_EnableScreen", this, &A::EnableScreen);
    BindLuaMember(state, "CPP_FoundItem", this, &A::FoundItem);
    BindLuaMember(state, "CPP_RunScene", this, &A::RunScene);
    BindLuaMember(state, "CPP_RunScene_StrStr", this, &A::RunSceneStrStr);
    BindLuaMember(state, "CPP_RunScene_StrStrStr", this, &A::RunSceneStrStrStr);
    BindLuaMember(state, "CPP_RunScene_StrStrStrStr", this, &A::RunSceneStrStrStrStr);
    BindLuaMember(state, "CPP_RunScene_StrInt", this, &A::RunSceneStrInt);
    BindLuaMember(state, "CPP_RunScene_StrIntStr", this, &A::RunSceneStrIntStr);
    BindLuaMember(state, "CPP_RunScene_StrStrIntBoolStrBool", this, &A::RunSceneStrStrIntBoolStrBool);
    BindLuaMember(state, "CPP_RunScene_Int", this, &A::RunSceneInt);
    BindLuaMember(state, "CPP_ShowHintAndGoalText", this, &A::ShowHintAndGoalText);
    BindLuaMember(state, "CPP_ClearGoalAndSetHintText", this, &A::ClearGoalAndSetHintText);
    BindLuaMember(state, "CPP_SetThreadLazyGoal", this, &A::SetThreadLazyGoal);
    BindLuaMember(state, "CPP_SetLazyHintPOIID", this, &A::SetLazyHintPOIID);
    BindLuaMember(state, "CPP_EnableObject", this, &A::EnableObject);
    BindLuaMember(state, "CPP_SetCurGoalIndex", this, &A::SetCurGoalIndex);
    BindLuaMember(state, "CPP_SetAcceptDrag", this, &A::SetAcceptDrag);
    BindLuaMember(state, "CPP_AddAcceptDrag", this, &A::AddAcceptDrag);
    BindLuaMember(state, "CPP_SetEnterMouseCursor", this, &A::SetEnterMouseCursor);
    BindLuaMember(state, "CPP_SetAnimState", this, &A::SetAnimState);
    BindLuaMember(state, "CPP_SetVisible", this, &A::SetVisible);
    BindLuaMember(state, "CPP_SendMessageScreen", this, &A::SendMessageScreen);
    BindLuaMember(state, "CPP_SendMessageObject", this, &A::SendMessageObject);
    BindLuaMember(state, "CPP_SetCursorState", this, &A::SetCursorState);
    BindLuaMember(state, "CPP_GoMainMenu", this, &A::GoMainMenu);
    BindLuaMember(state, "CPP_LoadNextLevel", this, &A::LoadNextLevel);
    BindLuaMember(state, "CPP_GetLastAcceptID", this, &A::GetLastAcceptID);
    BindLuaMember(state, "CPP_SetHint", this, &A::SetHint);
    BindLuaMember(state, "CPP_DeleteNotTakenFirefly", this, &A::DeleteNotTakenFirefly);
    BindLuaMember(state, "CPP_SetHintText", this, &A::SetHintText);
    BindLuaMember(state, "CPP_SetDisableText", this, &A::SetDisableText);
    BindLuaMember(state, "CPP_SetMultiDrag", this, &A::SetMultiDrag);
    BindLuaMember(state, "CPP_SetShowOwnerScreenState", this, &A::SetShowOwnerScreenState);
    BindLuaMember(state, "CPP_SetItemDescriptionIndex", this, &A::SetItemDescriptionIndex);
    BindLuaMember(state, "CPP_FI_Ignore", this, &A::FI_Ignore);
    BindLuaMember(state, "CPP_FI_ClearIgnoreList", this, &A::FI_ClearIgnoreList);
    BindLuaMember(state, "CPP_ShowRemark", this, &A::ShowRemark);
    BindLuaRaw(state, "CPP_IsAllFound", this, &A::IsAllFound);
    BindLuaMember(state, "CPP_TutMessage", this, &A::TutMessage);
    BindLuaMember(state, "CPP_LogEvent", this, &A::LogEvent);
    BindLuaMember(state, "CPP_DeleteFromItems", this, &A::DeleteFromItems);
    BindLuaMember(state, "CPP_OnGameEnd", this, &A::OnGameEnd);
    BindLuaMember(state, "CPP_SetCanOpenItemsPanel", this, &A::SetCanOpenItemsPanel);
    BindLuaMember(state, "CPP_SetNoWayOut", this, &A::SetNoWayOut);
}

GGameObject* GLevelLuaApi::FindObject(const str& name) const
{
    return mLevel.FindObject(LuaNameId(name));
}

GGameScreen* GLevelLuaApi::FindScreen(const str& name) const
{
    return mLevel.FindScreen(LuaNameId(name));
}

// ---- Screens ------------------------------------------------------------------------------------------

void GLevelLuaApi::SuccessScreen(str screen)
{
    // An unknown screen is ignored.
    if (GGameScreen* found = FindScreen(screen)) found->OnSuccess();
}

void GLevelLuaApi::CancelActionFIS(str set)
{
    GFindItemsSet* found = mLevel.FindFindItemsSet(LuaNameId(set));
    GGameAction* action = found ? found->GetAction() : nullptr;
    if (!action) return;
    // The set drops the action before it is reported and disposed, so the set never points at a
    // disposed action.
    found->SetAction(nullptr);
    action->ReportUsed();
    GGameAction::Dispose(action);
}

bool GLevelLuaApi::ShowScreen(str screen)
{
    // Answers false for an unknown screen, true once the level has opened it.
    GGameScreen* found = FindScreen(screen);
    if (!found) return false;
    mLevel.OpenScreen(found);
    return true;
}

bool GLevelLuaApi::CanCloseScreen(str screen, bool canClose)
{
    GGameScreen* found = FindScreen(screen);
    if (!found) return false;
    found->SetCanClose(canClose);
    return true;
}

void GLevelLuaApi::SetScreenHint(str screen, str key)
{
    // An empty key gives the screen its hint name from MakeHintName.
    if (GGameScreen* found = FindScreen(screen))
        found->SetHintKey(key.IsEmpty() ? found->MakeHintName() : key);
}

void GLevelLuaApi::SetHintScreenNamePrefix(str screen, str prefix)
{
    if (GGameScreen* found = FindScreen(screen)) found->SetHintNamePrefix(prefix);
}

void GLevelLuaApi::TrySetFireflyToScreen(str screen)
{
    GGameScreen* found = FindScreen(screen);
    // Needs both a hint system and a known screen.
    if (GHintSystem* hints = LuaMediator().GetHintSystem(); hints && found)
        hints->TrySetFireflyToScreen(found, false);
}

bool GLevelLuaApi::HideScreen(str screen)
{
    GGameScreen* found = FindScreen(screen);
    const auto& shown = mLevel.GetShownScreens();
    // Only a screen in the level's shown list is closed; otherwise false.
    if (!found || std::find(shown.begin(), shown.end(), found) == shown.end()) return false;
    mLevel.CloseScreen(found);
    return true;
}

void GLevelLuaApi::SetScroll(str screen, bool left)
{
    GGameScreen* found = FindScreen(screen);
    // A screen that cannot scroll, or lacks either scroll button, is left as it is.
    if (!found || !found->CanScroll() || !found->GetLeftScrollButton() || !found->GetRightScrollButton())
        return;
    found->SetShowingLeft(left);
    found->UpdateScrollArrows(left);
}

// ---- Items --------------------------------------------------------------------------------------------

int GLevelLuaApi::AddFindItems(lua_State* state)
{
    const std::vector<GNameId> names = ReadNameList(state, 1);
    // The panel is given the names only when some were read.
    if (!names.empty())
        if (GFindItemsPanel* panel = LuaFindItemsPanel()) panel->AddItems(names);
    // Answers the number of names read, even when there is no panel to take them.
    lua_pushnumber(state, static_cast<lua_Number>(names.size()));
    return 1;
}

bool GLevelLuaApi::TakeItem(str object)
{
    const GNameId id = LuaNameId(object);
    GGameObject* found = mLevel.FindObject(id);
    // The object must be known and newly marked found, otherwise false and nothing is taken.
    if (!found || !LuaMarkFound(id)) return false;
    if (GItemPanel* panel = LuaItemPanel()) panel->TakeObject(found, GItemPanel::kDefaultTakeState);
    // The item set holding this id, if any, is told the item was taken.
    auto set = mLevel.GetItemSets().find(id);
    if (set != mLevel.GetItemSets().end()) set->second->OnItemTaken(id);
    return true;
}

bool GLevelLuaApi::TakeAsItem(str object)
{
    return TakeAsItemWithState(object, GItemPanel::kDefaultTakeState);
}

bool GLevelLuaApi::TakeAsItemWithState(str object, str state)
{
    const GNameId id = LuaNameId(object);
    GGameObject* found = mLevel.FindObject(id);
    if (!found) return false;
    // Unlike TakeItem, the result of marking is ignored, so an object already found is taken
    // again.
    LuaMarkFound(id);
    if (GItemPanel* panel = LuaItemPanel()) panel->TakeObject(found, state);
    return true;
}

bool GLevelLuaApi::TakeAsItemWithState2(str object, str state)
{
    const GNameId id = LuaNameId(object);
    GGameObject* found = mLevel.FindObject(id);
    if (!found) return false;
    LuaMarkFound(id);
    GItemPanel* panel = LuaItemPanel();
    // Answers true even when there is no item panel.
    if (!panel) return true;
    // An object of the current screen is taken with the default state; any other is taken with the
    // given state into the panel, opened first if closed.
    if (found->GetOwnerScreen() && found->GetOwnerScreen() == mLevel.GetCurrentScreen())
        panel->TakeObject(found, GItemPanel::kDefaultTakeState);
    else
    {
        if (!panel->IsOpened()) panel->SetOpened(true);
        panel->TakeObjectWithState(found, state);
    }
    return true;
}

bool GLevelLuaApi::TakeItemToItem(str item, str target)
{
    const GNameId id = LuaNameId(item);
    GGameObject* found = mLevel.FindObject(id);
    // The item must be known and newly marked found before it goes to the target.
    if (!found || !LuaMarkFound(id)) return false;
    if (GItemPanel* panel = LuaItemPanel()) panel->TakeItemToItem(found, LuaNameId(target));
    return true;
}

bool GLevelLuaApi::Take(str object)
{
    return mLevel.Take(LuaNameId(object));
}

void GLevelLuaApi::PutObjectOnAnother(str object, str target, str startState)
{
    // The level takes the target first and the moved object second, the reverse of the Lua
    // argument order.
    mLevel.PlaceObjectOn(FindObject(target), FindObject(object), startState);
}

bool GLevelLuaApi::EnableScreen(str screen, bool enabled)
{
    GGameScreen* found = FindScreen(screen);
    if (!found) return false;
    found->SetEnabled(enabled);
    return true;
}

bool GLevelLuaApi::FoundItem(str object)
{
    return LuaMarkFound(LuaNameId(object));
}

// ---- Scenes -------------------------------------------------------------------------------------------

template <typename... Args> bool GLevelLuaApi::StartScene(const str& scene, Args... arguments)
{
    // The scene name is resolved for this level's number; an unknown scene answers false.
    const GSceneScriptId script = GSceneScriptRegistry::Instance().Resolve(scene, mLevel.GetNumber());
    if (script.IsNull()) return false;
    GSceneManager& scenes = GSceneManager::Instance();
    GScene* created = scenes.CreateScene(script);
    if (!created) return false;
    // The action listener learns of the scene before it starts.
    if (GGameActionListener* listener = mLevel.GetActionListener()) listener->SetScene(created);
    // The starter carries the scene's arguments in the types of the chosen variant.
    GSceneStarter<Args...> starter(arguments...);
    scenes.StartScene(created, starter);
    return true;
}

bool GLevelLuaApi::RunScene(str scene)
{
    // The RunScene variants differ only in the argument types they pass on.
    return StartScene(scene);
}

bool GLevelLuaApi::RunSceneStrStr(str scene, str a, str b)
{
    return StartScene(scene, a, b);
}

bool GLevelLuaApi::RunSceneStrStrStr(str scene, str a, str b, str c)
{
    return StartScene(scene, a, b, c);
}

bool GLevelLuaApi::RunSceneStrStrStrStr(str scene, str a, str b, str c, str d)
{
    return StartScene(scene, a, b, c, d);
}

bool GLevelLuaApi::RunSceneStrInt(str scene, str a, int32_t b)
{
    return StartScene(scene, a, b);
}

bool GLevelLuaApi::RunSceneStrIntStr(str scene, str a, int32_t b, str c)
{
    return StartScene(scene, a, b, c);
}

bool GLevelLuaApi::RunSceneStrStrIntBoolStrBool(str scene, str a, str b, int32_t c, bool d, str e, bool f)
{
    return StartScene(scene, a, b, c, d, e, f);
}

bool GLevelLuaApi::RunSceneInt(str scene, int32_t a)
{
    return StartScene(scene, a);
}

// ---- Goals and hints ----------------------------------------------------------------------------------

void GLevelLuaApi::ShowHintAndGoalText(str hint, str goal, str targetHint, int32_t)
{
    // The final integer argument is not used.
    mLevel.SetGoalTextGiven(!goal.IsEmpty());
    if (GGoalPanel* goals = LuaMediator().GetGoalPanel()) goals->ResetEntries();
    GGameActionListener* listener = mLevel.GetActionListener();
    // Goal texts are replaced only when a goal is given; an empty goal keeps the listener's texts.
    if (listener && !goal.IsEmpty())
    {
        listener->ClearGoalTexts();
        listener->SetGoalTexts(goal, hint);
    }
    if (GHintTextPanel* panel = LuaMediator().GetHintTextPanel())
    {
        // The hint panel learns whether a goal text follows before it shows the hint.
        panel->SetGoalFollows(mLevel.IsGoalTextGiven());
        panel->ShowText(hint);
    }
    if (listener && !targetHint.IsEmpty()) listener->SetHintText(targetHint);
}

void GLevelLuaApi::ClearGoalAndSetHintText(str hint)
{
    GGoalPanel* goals = LuaMediator().GetGoalPanel();
    if (goals) goals->ResetEntries();
    GGameActionListener* listener = mLevel.GetActionListener();
    // Goal texts are cleared before the goal panel is updated, so the update shows no entries.
    if (listener) listener->SetGoalTexts("", "");
    if (goals) goals->Update(true);
    if (listener && !hint.IsEmpty()) listener->SetHintText(hint);
}

void GLevelLuaApi::SetThreadLazyGoal(str remark, str goal, str hint)
{
    GGameActionListener* listener = mLevel.GetActionListener();
    if (!listener) return;
    // An empty goal or hint leaves the listener's lazy text or hint as it was.
    if (!goal.IsEmpty()) listener->SetLazyTexts(goal, remark);
    if (!hint.IsEmpty()) listener->SetLazyHint(hint);
}

void GLevelLuaApi::SetLazyHintPOIID(str name)
{
    if (GGameActionListener* listener = mLevel.GetActionListener()) listener->SetLazyPoi(name);
}

// ---- Objects ------------------------------------------------------------------------------------------

void GLevelLuaApi::EnableObject(str object, int32_t mask, bool enable)
{
    GGameObject* found = FindObject(object);
    if (!found) return;
    // kFullyDisabled as the mask enables or disables everything; any other mask clears or sets
    // only its bits, e.g. flags 0b101, mask 0b001, enable gives 0b100.
    if (mask == GGameObject::kFullyDisabled)
        found->SetDisableFlags(enable ? 0 : GGameObject::kFullyDisabled);
    else
        found->SetDisableFlags(enable ? found->GetDisableFlags() & ~mask : found->GetDisableFlags() | mask);
}

void GLevelLuaApi::SetCurGoalIndex(int32_t index)
{
    mLevel.SetGoalIndex(index);
}

void GLevelLuaApi::SetAcceptDrag(str object, str accepted)
{
    if (GGameObject* found = FindObject(object))
        found->SetAcceptDrag(accepted.IsEmpty() ? GNameId() : LuaNameId(accepted));
}

void GLevelLuaApi::AddAcceptDrag(str object, str accepted)
{
    GGameObject* found = FindObject(object);
    const GNameId id = accepted.IsEmpty() ? GNameId() : LuaNameId(accepted);
    // Appends without checking for duplicates; an empty name adds nothing.
    if (found && !id.IsNull()) found->GetAcceptList().push_back(id);
}

void GLevelLuaApi::SetEnterMouseCursor(str object, int32_t kind)
{
    // Kinds outside 0 to 9 become -1.
    if (GGameObject* found = FindObject(object)) found->SetEnterCursor(kind >= 0 && kind <= 9 ? kind : -1);
}

void GLevelLuaApi::SetAnimState(str name, int32_t kind, str child, str state)
{
    GVObject* visual = nullptr;
    // The kind picks the visual: 0 an object's root, 1 a screen's root, 2 the right panel's root;
    // other kinds change nothing.
    if (kind == 0)
    {
        if (GGameObject* found = FindObject(name)) visual = found->GetRootVisual();
    }
    else if (kind == 1)
    {
        if (GGameScreen* found = FindScreen(name)) visual = found->GetRootVisual();
    }
    else if (kind == 2)
    {
        if (GRightPanel* panel = LuaMediator().GetRightPanel()) visual = panel->GetRoot();
    }
    // A named child is searched under that root; if it is not found nothing changes.
    if (visual && !child.IsEmpty()) visual = GVObject::FindChild(visual, child);
    if (visual) GVObject::SetState(visual, state, -1);
}

void GLevelLuaApi::SetVisible(str object, bool visible)
{
    GGameObject* found = FindObject(object);
    if (found && found->GetRootVisual()) GVObject::SetVisible(found->GetRootVisual(), visible);
}

void GLevelLuaApi::SendMessageScreen(str screen, int32_t message)
{
    if (GGameScreen* found = FindScreen(screen)) found->OnMessage(message);
}

void GLevelLuaApi::SendMessageObject(str object, int32_t message)
{
    if (GGameObject* found = FindObject(object)) found->OnMessage(message);
}

void GLevelLuaApi::SetCursorState(int32_t kind)
{
    // Kinds outside 0 to 9 are ignored.
    if (kind >= 0 && kind <= 9) SetCursorKind(kind);
}

void GLevelLuaApi::SetLevelToLoad(int number)
{
    GGameSession* session = LuaMediator().GetSession();
    // A running session records the level in its save slot; otherwise it goes to the preference
    // "cur_level_num".
    if (session)
        session->GetSaveSlot().SetLoadLevelNum(number);
    else if (GGameOptions* options = GGameOptions::Instance())
        options->GetPrefs().SetInt("cur_level_num", number, -2, true);
}

void GLevelLuaApi::GoMainMenu()
{
    // The saved state is cleared and the level marked no-save before the window script takes over.
    ClearSavedState();
    SetLevelToLoad(1);
    mLevel.SetNoSave();
    CallWindowScriptFunction("DebugGoMainMenu");
}

void GLevelLuaApi::LoadNextLevel()
{
    ClearSavedState();
    SetLevelToLoad(mLevel.GetNumber() + 1);
    mLevel.SetNoSave();
    // The hint system saves its panel count before the next level loads.
    if (GHintSystem* hints = LuaMediator().GetHintSystem()) hints->SavePanelCount();
    CallWindowScriptFunction("LoadNextLevel");
}

str GLevelLuaApi::GetLastAcceptID(str object)
{
    GGameObject* found = FindObject(object);
    // An unknown object answers an empty name.
    return found ? found->GetLastAccepted().GetName() : str();
}

void GLevelLuaApi::SetHint()
{
    if (GHintSystem* hints = LuaMediator().GetHintSystem()) hints->CountHint();
}

void GLevelLuaApi::DeleteNotTakenFirefly(str screen)
{
    // An unknown screen is passed on as null.
    if (GHintSystem* hints = LuaMediator().GetHintSystem()) hints->DeleteNotTakenFirefly(FindScreen(screen));
}

void GLevelLuaApi::SetHintText(str text)
{
    if (GHintSystem* hints = LuaMediator().GetHintSystem()) hints->SetHintText(text);
}

void GLevelLuaApi::SetDisableText(str object, str key)
{
    if (GGameObject* found = FindObject(object)) found->SetDisabledText(key);
}

void GLevelLuaApi::SetMultiDrag(str object, bool multiDrag)
{
    if (GGameObject* found = FindObject(object)) found->SetMultiDrag(multiDrag);
}

void GLevelLuaApi::SetShowOwnerScreenState(str object, str state)
{
    if (GGameObject* found = FindObject(object)) found->SetStartState(state);
}

void GLevelLuaApi::SetItemDescriptionIndex(str object, int32_t index)
{
    if (GGameObject* found = FindObject(object)) found->SetDescriptionIndex(index);
}

void GLevelLuaApi::FI_Ignore(str object, bool ignore)
{
    GFindItemsPanel* panel = LuaFindItemsPanel();
    const GNameId id = LuaNameId(object);
    // Without a panel or with a null id nothing changes.
    if (!panel || id.IsNull()) return;
    if (ignore)
        panel->AddIgnored(id);
    else
        panel->RemoveIgnored(id);
}

void GLevelLuaApi::FI_ClearIgnoreList()
{
    if (GFindItemsPanel* panel = LuaFindItemsPanel()) panel->ClearIgnored();
}

void GLevelLuaApi::ShowRemark(str key)
{
    if (GHintTextPanel* panel = LuaMediator().GetHintTextPanel()) panel->ShowText(key);
}

int GLevelLuaApi::IsAllFound(lua_State* state)
{
    const std::vector<GNameId> names = ReadNameList(state, 1);
    const std::set<GNameId> wanted(names.begin(), names.end());
    bool all = true;
    if (!wanted.empty())
        if (GFindItemsPanel* panel = LuaFindItemsPanel())
        {
            std::vector<GNameId> listed;
            panel->CollectListedItems(listed);
            // True when none of the wanted names is still listed in the panel: wanted {a, b} with
            // listed {c} gives true, with listed {b} false. An empty list or no panel also gives
            // true.
            all =
                std::none_of(listed.begin(), listed.end(), [&](GNameId id) { return wanted.count(id) != 0; });
        }
    lua_pushboolean(state, all ? 1 : 0);
    return 1;
}

bool GLevelLuaApi::TutMessage(int32_t id, int32_t kind, int32_t delay)
{
    GITutorial* tutorial = mLevel.GetTutorial();
    return tutorial && tutorial->TutMessage(id, kind, delay);
}

// Both arguments are ignored; the call does nothing.
void GLevelLuaApi::LogEvent(str, int32_t) {}

void GLevelLuaApi::DeleteFromItems(str object)
{
    const GNameId id = LuaNameId(object);
    GGameObject* found = mLevel.FindObject(id);
    if (!found) return;
    // The object counts as found before it leaves the item panel.
    LuaMarkFound(id);
    GItemPanel* panel = LuaItemPanel();
    if (panel && panel->RemoveItem(found)) return;
    // When the panel did not remove it, the object, looked up again, is fully disabled instead.
    if (GGameObject* still = mLevel.FindObject(id)) still->SetDisableFlags(GGameObject::kFullyDisabled);
}

void GLevelLuaApi::OnGameEnd()
{
    // Sets the preference "enableOhMode" to 1.
    if (GGameOptions* options = GGameOptions::Instance())
        options->GetPrefs().SetInt("enableOhMode", 1, -2, true);
}

bool GLevelLuaApi::SetCanOpenItemsPanel(str screen, bool canOpen)
{
    GGameScreen* found = FindScreen(screen);
    // Answers false for an unknown screen.
    if (!found) return false;
    found->SetOpensInventoryOnShow(canOpen);
    return true;
}

bool GLevelLuaApi::SetNoWayOut(str screen, bool noWayOut)
{
    GGameScreen* found = FindScreen(screen);
    // Answers false for an unknown screen.
    if (!found) return false;
    found->SetNoWayOut(noWayOut);
    return true;
}
