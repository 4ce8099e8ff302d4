#include "game/flow/lua_calls.h"

#include "core/platform/error_box.h"
#include "core/str_format.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <cstdlib>
#include <exception>

using namespace KV50;

namespace
{

// Pushes the global, the arguments `push` pushes (answering their count), runs it for `results`
// results and hands the state, with the first result on top, to `read`. Any failure is fatal.
template <typename Push, typename Read>
auto CallByName(TScript* script, const char* name, int results, Push push, Read read)
{
    if (!name) name = "";
    lua_State* state = script ? script->GetState() : nullptr;
    if (!state) FatalScriptError(name);
    GLuaStackGuard guard(state);
    try
    {
        lua_getfield(state, LUA_GLOBALSINDEX, name);
        const int arguments = push(state);
        if (script->RunFunction(arguments, results) != 0) FatalScriptError(name);
        return read(state);
    }
    catch (...)
    {
        FatalScriptError(name);
    }
}

int PushNothing(lua_State*)
{
    return 0;
}

int32_t ReadInt(lua_State* state)
{
    return lua_type(state, -1) == LUA_TNUMBER ? LuaBinding::ToInteger<int32_t>(lua_tonumber(state, -1)) : 0;
}

} // namespace

void FatalScriptError(const str& name)
{
    ShowErrorBox(name.IsEmpty() ? str() : FormatPattern("Cannot run function: %s\n", name));
    std::_Exit(1);
}

bool HasLuaFunction(TScript* script, const char* name)
{
    lua_State* state = script && name ? script->GetState() : nullptr;
    if (!state) return false;
    GLuaStackGuard guard(state);
    lua_getfield(state, LUA_GLOBALSINDEX, name);
    return lua_isfunction(state, -1);
}

void CallLuaFunction(TScript* script, const char* name)
{
    CallByName(script, name, 0, PushNothing, [](lua_State*) { return 0; });
}

void CallLuaFunctionWithInt(TScript* script, const char* name, int value)
{
    CallByName(
        script, name, 0,
        [value](lua_State* state)
        {
            lua_pushnumber(state, value);
            return 1;
        },
        [](lua_State*) { return 0; });
}

str CallLuaFunctionStr(TScript* script, const char* name, const str& defaultText)
{
    (void)defaultText;
    return CallByName(script, name, 1, PushNothing, [](lua_State* state) { return LuaArgStr(state, -1); });
}

int32_t CallLuaFunctionNumber(TScript* script, const char* name)
{
    return CallByName(script, name, 1, PushNothing, ReadInt);
}

int32_t CallLuaFunctionTextNumber(TScript* script, const char* name, const str& text, float value)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, text);
            lua_pushnumber(state, value);
            return 2;
        },
        ReadInt);
}

int32_t CallLuaFunctionText(TScript* script, const char* name, const str& text)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, text);
            return 1;
        },
        ReadInt);
}

int32_t CallLuaFunctionTwoTexts(TScript* script, const char* name, const str& first, const str& second)
{
    return CallByName(
        script, name, 1,
        [&](lua_State* state)
        {
            LuaPushStr(state, first);
            LuaPushStr(state, second);
            return 2;
        },
        ReadInt);
}

namespace
{

int PushTextXY(lua_State* state, const str& text, int x, int y)
{
    LuaPushStr(state, text);
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    return 3;
}

} // namespace

void CallLuaFunctionTextXY(TScript* script, const char* name, const str& text, int x, int y)
{
    CallByName(
        script, name, 0, [&](lua_State* state) { return PushTextXY(state, text, x, y); },
        [](lua_State*) { return 0; });
}

bool CallLuaFunctionBoolTextXY(TScript* script, const char* name, const str& text, int x, int y)
{
    return CallByName(
        script, name, 1, [&](lua_State* state) { return PushTextXY(state, text, x, y); },
        [](lua_State* state) { return lua_toboolean(state, -1) != 0; });
}

bool RunScriptFile(TScript* script, const str& path)
{
    return script && script->RunScript(path);
}

void LuaPushStrArg(TScript* script, const str& text)
{
    if (lua_State* state = script ? script->GetState() : nullptr) LuaPushStr(state, text);
}
