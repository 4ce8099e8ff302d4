/*
 * Binds the game's C++ functions into a Lua state as named globals. The option globals go through
 * TOptionCall, which looks up the options instance on every call, so a script calling one before
 * Create or after Destroy gets the empty value of the return type. The other globals likewise
 * reach the mediator, session or window manager only when called. The three Register functions are
 * independent, and each only adds names to the state it is given.
 */
#include "game/flow/game_lua_globals.h"

#include "core/file.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/save_slot.h"
#include "ui/lua/lua_binding.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

using namespace KV50;

namespace
{

// A member of the options as a free function: without options it does nothing and answers the empty
// value of its result type.
template <auto Member> struct TOptionCall;

// The partial specialization splits the member pointer into the return type R and the argument
// types A, so Call has the member's signature without the object and BindLuaFunction can deduce
// the Lua conversions from it. Only non-const members match; a const member would pick the
// undefined primary template and fail to compile.
template <typename R, typename... A, R (GGameOptions::*Member)(A...)> struct TOptionCall<Member>
{
    static R Call(A... args)
    {
        GGameOptions* options = GGameOptions::Instance();
        // For a void member R() is void(), so this also compiles there; for bool, int and str it
        // answers false, 0 and an empty string.
        if (!options) return R();
        return (options->*Member)(args...);
    }
};

template <auto Member> void Bind(lua_State* state, const char* name)
{
    // Each member given as the template argument gets its own Call, which gives BindLuaFunction a
    // plain function pointer per global.
    BindLuaFunction(state, name, &TOptionCall<Member>::Call);
}

bool IsFileExists(str path)
{
    return FileExists(path);
}

bool IsCPPDebugMode()
{
    // Scripts asking for debug mode are always told no.
    return false;
}

void SetCanCloseGlobalWnd(bool canClose)
{
    // Unlike the save-slot globals, this reaches the mediator through Instance(), not
    // InstanceIfAny().
    GLogicalMediator::Instance().SetCanClose(canClose);
}

void ActivateGameWnd(int active)
{
    // Lua passes an int; any nonzero value activates the game window.
    GLogicalMediator::Instance().ActivateGameWnd(active != 0);
}

// A pushed screen fills the whole picture before its windows draw, and that fill replaces what the
// screens below drew: a dialog that sits over the screen it came from switches its fill off.
void SetScreenFill(bool fill)
{
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindow* top = manager ? manager->GetTopModal() : nullptr;
    // Only a top modal that is a TScreen is changed; with no manager, no modal or another kind of
    // window, the call does nothing. SetNoFill takes the inverse, so fill true clears the no-fill
    // flag.
    if (top && top->IsKindOf(TScreen::ClassId())) static_cast<TScreen*>(top)->SetNoFill(!fill);
}

void SetLoadLevelNum(int number)
{
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    // With no mediator or no session the number is dropped.
    if (GGameSession* session = mediator ? mediator->GetSession() : nullptr)
        session->GetSaveSlot().SetLoadLevelNum(number);
}

void StartNewGame()
{
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (GGameSession* session = mediator ? mediator->GetSession() : nullptr)
        session->GetSaveSlot().StartNewGame();
}

int GetLoadLevelNum()
{
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    // A missing session also answers 0, so a script cannot tell it from a stored 0.
    return session ? session->GetSaveSlot().GetLoadLevelNum() : 0;
}

} // namespace

// "CleanPlayerName", "HasSavedState" and "CPP_DeleteSavedState" are free functions bound directly,
// so they work without an options instance. The Lua names of the tips and full-screen choices
// ("CPP_SetTipsCB", "CPP_IsCanTips", "SetFullScreenCB") differ from their members.
void RegisterOptionGlobals(lua_State* state)
{
    Bind<&GGameOptions::ToggleFullScreen>(state, "ToggleFullScreen");
    Bind<&GGameOptions::ToggleLetterbox>(state, "ToggleLetterbox");
    Bind<&GGameOptions::ToggleSoundMute>(state, "ToggleSoundMute");
    Bind<&GGameOptions::SetCurrentGameMode>(state, "SetCurrentGameMode");
    Bind<&GGameOptions::GetUserName>(state, "GetUserName");
    Bind<&GGameOptions::GetCurrentUser>(state, "GetCurrentUser");
    Bind<&GGameOptions::GetCurrentUserName>(state, "GetCurrentUserName");
    Bind<&GGameOptions::GetNumUsers>(state, "GetNumUsers");
    Bind<&GGameOptions::CreateNewUser>(state, "CreateNewUser");
    Bind<&GGameOptions::SetCurrentUser>(state, "SetCurrentUser");
    Bind<&GGameOptions::ChangeCurrentUserName>(state, "ChangeCurrentUserName");
    Bind<&GGameOptions::DeleteUser>(state, "DeleteUser");
    Bind<&GGameOptions::IsNameInUse>(state, "IsNameInUse");
    BindLuaFunction(state, "CleanPlayerName", &CleanPlayerName);
    Bind<&GGameOptions::QuitToMainMenu>(state, "QuitToMainMenu");
    Bind<&GGameOptions::LogHighScore>(state, "LogHighScore");
    Bind<&GGameOptions::NumMedalsToSubmit>(state, "NumMedalsToSubmit");
    Bind<&GGameOptions::NumEarnedMedals>(state, "NumEarnedMedals");
    Bind<&GGameOptions::GetMedalName>(state, "GetMedalName");
    Bind<&GGameOptions::GetMedalType>(state, "GetMedalType");
    Bind<&GGameOptions::GetMedalGameMode>(state, "GetMedalGameMode");
    Bind<&GGameOptions::GetMedalGameData>(state, "GetMedalGameData");
    Bind<&GGameOptions::GetQWGameModeName>(state, "GetQWGameModeName");
    Bind<&GGameOptions::GetQWMedalName>(state, "GetQWMedalName");
    BindLuaFunction(state, "HasSavedState", &HasSavedState);
    BindLuaFunction(state, "CPP_DeleteSavedState", &ClearSavedState);
    // The tips choice set here stays pending until SaveOptions applies it.
    Bind<&GGameOptions::SetTipsChoice>(state, "CPP_SetTipsCB");
    Bind<&GGameOptions::GetTipsChoice>(state, "CPP_IsCanTips");
    Bind<&GGameOptions::SaveOptions>(state, "SaveOptions");
    Bind<&GGameOptions::RestoreOptions>(state, "RestoreOptions");
    Bind<&GGameOptions::DisplayModeNeedChanged>(state, "DisplayModeNeedChanged");
    Bind<&GGameOptions::SetMusicVolume>(state, "SetMusicVolume");
    Bind<&GGameOptions::SetSfxVolume>(state, "SetSfxVolume");
    Bind<&GGameOptions::SetFullScreenChoice>(state, "SetFullScreenCB");
    Bind<&GGameOptions::GetMusicVolume>(state, "GetMusicVolume");
    Bind<&GGameOptions::GetSfxVolume>(state, "GetSfxVolume");
    Bind<&GGameOptions::IsFullScreen>(state, "IsFullScreen");
}

void RegisterInitGlobals(lua_State* state)
{
    BindLuaFunction(state, "IsFileExists", &IsFileExists);
    BindLuaFunction(state, "IsCPPDebugMode", &IsCPPDebugMode);
    BindLuaFunction(state, "CPP_SetCanCloseGlobalWnd", &SetCanCloseGlobalWnd);
    BindLuaFunction(state, "CPP_ActivateGameWnd", &ActivateGameWnd);
    BindLuaFunction(state, "SetScreenFill", &SetScreenFill);
}

void RegisterSaveSlotGlobals(lua_State* state)
{
    BindLuaFunction(state, "CPP_SetLoadLevelNum", &SetLoadLevelNum);
    BindLuaFunction(state, "CPP_GetLoadLevelNum", &GetLoadLevelNum);
    BindLuaFunction(state, "CPP_StartNewGame", &StartNewGame);
}
