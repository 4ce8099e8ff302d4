#pragma once

// The level's Lua functions: the 61 "CPP_" globals through which the level script and its actions
// drive screens, objects, items, find items, goals and hints, scenes, the cursor and the way out of
// the level. Each is a thin binding on the level it was registered for: names become name IDs, the
// level looks them up and the owning part does the work. Arguments convert leniently (a missing text
// is "", numbers truncate toward zero, a table argument that is none reads as an empty table); a name
// that matches nothing makes the function answer false, 0 or "" or do nothing. None raises a Lua
// error. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"

#include <cstdint>
#include <vector>

struct lua_State;

namespace KV50
{
class TScript;
}

class GGameObject;
class GGameScreen;
class GLevel;

class GLevelLuaApi
{
public:
    explicit GLevelLuaApi(GLevel& level) : mLevel(level) {}

    // Every function, in its fixed order, as a global of the script's state.
    void Register(KV50::TScript& script);

    // --- Screens ---------------------------------------------------------------------------------------
    void SuccessScreen(KV50::str screen);
    void CancelActionFIS(KV50::str set);
    bool ShowScreen(KV50::str screen);
    bool CanCloseScreen(KV50::str screen, bool canClose);
    void SetScreenHint(KV50::str screen, KV50::str key);
    void SetHintScreenNamePrefix(KV50::str screen, KV50::str prefix);
    void TrySetFireflyToScreen(KV50::str screen);
    bool HideScreen(KV50::str screen);
    void SetScroll(KV50::str screen, bool left);
    // --- Items -----------------------------------------------------------------------------------------
    int AddFindItems(lua_State* state);
    bool TakeItem(KV50::str object);
    bool TakeAsItem(KV50::str object);
    bool TakeAsItemWithState(KV50::str object, KV50::str state);
    bool TakeAsItemWithState2(KV50::str object, KV50::str state);
    bool TakeItemToItem(KV50::str item, KV50::str target);
    bool Take(KV50::str object);
    void PutObjectOnAnother(KV50::str object, KV50::str target, KV50::str startState);
    bool EnableScreen(KV50::str screen, bool enabled);
    bool FoundItem(KV50::str object);
    // --- Scenes ----------------------------------------------------------------------------------------
    bool RunScene(KV50::str scene);
    bool RunSceneStrStr(KV50::str scene, KV50::str a, KV50::str b);
    bool RunSceneStrStrStr(KV50::str scene, KV50::str a, KV50::str b, KV50::str c);
    bool RunSceneStrStrStrStr(KV50::str scene, KV50::str a, KV50::str b, KV50::str c, KV50::str d);
    bool RunSceneStrInt(KV50::str scene, KV50::str a, int32_t b);
    bool RunSceneStrIntStr(KV50::str scene, KV50::str a, int32_t b, KV50::str c);
    bool RunSceneStrStrIntBoolStrBool(KV50::str scene, KV50::str a, KV50::str b, int32_t c, bool d,
                                      KV50::str e, bool f);
    bool RunSceneInt(KV50::str scene, int32_t a);
    // --- Goals and hints -------------------------------------------------------------------------------
    void ShowHintAndGoalText(KV50::str hint, KV50::str goal, KV50::str targetHint, int32_t unused);
    void ClearGoalAndSetHintText(KV50::str hint);
    void SetThreadLazyGoal(KV50::str remark, KV50::str goal, KV50::str hint);
    void SetLazyHintPOIID(KV50::str name);
    // --- Objects ---------------------------------------------------------------------------------------
    void EnableObject(KV50::str object, int32_t mask, bool enable);
    void SetCurGoalIndex(int32_t index);
    void SetAcceptDrag(KV50::str object, KV50::str accepted);
    void AddAcceptDrag(KV50::str object, KV50::str accepted);
    void SetEnterMouseCursor(KV50::str object, int32_t kind);
    void SetAnimState(KV50::str name, int32_t kind, KV50::str child, KV50::str state);
    void SetVisible(KV50::str object, bool visible);
    void SendMessageScreen(KV50::str screen, int32_t message);
    void SendMessageObject(KV50::str object, int32_t message);
    void SetCursorState(int32_t kind);
    void GoMainMenu();
    void LoadNextLevel();
    KV50::str GetLastAcceptID(KV50::str object);
    void SetHint();
    void DeleteNotTakenFirefly(KV50::str screen);
    void SetHintText(KV50::str text);
    void SetDisableText(KV50::str object, KV50::str key);
    void SetMultiDrag(KV50::str object, bool multiDrag);
    void SetShowOwnerScreenState(KV50::str object, KV50::str state);
    void SetItemDescriptionIndex(KV50::str object, int32_t index);
    void FI_Ignore(KV50::str object, bool ignore);
    void FI_ClearIgnoreList();
    void ShowRemark(KV50::str key);
    int IsAllFound(lua_State* state);
    bool TutMessage(int32_t id, int32_t kind, int32_t delay);
    void LogEvent(KV50::str event, int32_t start);
    void DeleteFromItems(KV50::str object);
    void OnGameEnd();
    bool SetCanOpenItemsPanel(KV50::str screen, bool canOpen);
    bool SetNoWayOut(KV50::str screen, bool noWayOut);

private:
    GGameObject* FindObject(const KV50::str& name) const;
    GGameScreen* FindScreen(const KV50::str& name) const;
    // The scene of the level's script, started with the arguments; false when it cannot be made.
    template <typename... Args> bool StartScene(const KV50::str& scene, Args... arguments);
    // The level to load next, for the session's slot (or the preferences without a session).
    void SetLevelToLoad(int number);

    GLevel& mLevel;
};

// The name IDs of a table argument's text (and number) values, in table order; none for a value that
// is no table.
std::vector<GNameId> ReadNameList(lua_State* state, int index);
