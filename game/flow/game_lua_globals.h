#pragma once

// The game's Lua globals outside the level: the options and profile functions of the options dialog,
// the main menu and the chooser, the functions the init callback registers, and the save slot's
// "CPP_SetLoadLevelNum" and "CPP_GetLoadLevelNum". Each reaches its object through the object's instance at
// call time, so a global called after its object went does nothing and answers its empty value (false, 0,
// "").

struct lua_State;

// "ToggleFullScreen" ... "IsFullScreen": the 36 globals of the game options, in their table order.
void RegisterOptionGlobals(lua_State* state);
// "IsFileExists", "IsCPPDebugMode", "CPP_SetCanCloseGlobalWnd", "CPP_ActivateGameWnd", and
// "SetScreenFill"(fill): the top modal screen (the dialog a script builds) fills the picture before its
// windows draw, or with false draws no fill, so that the screens below it stay in view.
void RegisterInitGlobals(lua_State* state);
// "CPP_SetLoadLevelNum" (level number), "CPP_GetLoadLevelNum" (the number, 0 without a session) and
// "CPP_StartNewGame" (GSaveSlot::StartNewGame): the session's save slot.
void RegisterSaveSlotGlobals(lua_State* state);
