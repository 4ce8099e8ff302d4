#pragma once

// The Lua globals through which scripts reach the controls of the interface layer named "main":
// "GetSliderValue", "IsChecked", "SetSliderValue", "SetChecked", "SetControlLabel",
// "GetControlLabel" and "EnableControl". Without that layer, or without a control of the name (of a
// kind that holds the value asked for), getters answer -1, false or "" and setters do nothing.

struct lua_State;

class GLuaControlFunctions
{
public:
    // Registers the globals with the window script's state when that state lacks them (a new
    // window script gets them again). The game calls it at start-up.
    static GLuaControlFunctions& Instance();
    // Puts the globals into the state.
    static void Register(lua_State* state);

private:
    GLuaControlFunctions() = default;
};
