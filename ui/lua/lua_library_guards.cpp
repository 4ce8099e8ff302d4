#include "ui/lua/lua_library_guards.h"

#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <initializer_list>

namespace KV50
{

namespace
{

// Calls the original function (upvalue 1) with every argument, as one nested run.
int GuardedCall(lua_State* state)
{
    TLuaNestedCall nested(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// "coroutine.wrap" (f): the original's function, guarded as above.
int GuardedWrap(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    lua_pushcclosure(state, GuardedCall, 1);
    return 1;
}

// "load" and "loadstring" (chunk, name, mode, env): the original with the mode "t". Precompiled text
// is refused before it reaches the original, so the log line can name the chunk.
int TextOnlyLoad(lua_State* state)
{
    lua_settop(state, 4);
    const char* name = lua_isstring(state, 2) ? lua_tostring(state, 2) : "(load)";
    size_t length = 0;
    const char* text = lua_type(state, 1) == LUA_TSTRING ? lua_tolstring(state, 1, &length) : nullptr;
    if (text && length > 0 && text[0] == 27)
    {
        LogLine(str::Format("Lua: precompiled chunk refused: %s", name));
        lua_pushnil(state);
        lua_pushfstring(state, "precompiled chunk refused: %s", name);
        return 2;
    }
    lua_pushstring(state, "t");
    lua_replace(state, 3);
    return GuardedCall(state);
}

void Guard(lua_State* state, int table, const char* name, lua_CFunction guard)
{
    lua_getfield(state, table, name);
    if (lua_tocfunction(state, -1) == guard || !lua_isfunction(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    lua_pushcclosure(state, guard, 1);
    lua_setfield(state, table, name);
}

void GuardLibrary(lua_State* state, const char* library, std::initializer_list<const char*> names)
{
    lua_getfield(state, LUA_GLOBALSINDEX, library);
    if (lua_istable(state, -1))
        for (const char* name : names)
            Guard(state, lua_gettop(state), name, GuardedCall);
    lua_pop(state, 1);
}

} // namespace

void InstallLuaLibraryGuards(lua_State* state)
{
    Guard(state, LUA_GLOBALSINDEX, "load", TextOnlyLoad);
    Guard(state, LUA_GLOBALSINDEX, "loadstring", TextOnlyLoad);
    Guard(state, LUA_GLOBALSINDEX, "print", GuardedCall);
    Guard(state, LUA_GLOBALSINDEX, "require", GuardedCall);
    GuardLibrary(state, LUA_STRLIBNAME, {"gsub", "format"});
    GuardLibrary(state, LUA_TABLIBNAME, {"sort"});
    GuardLibrary(state, LUA_COLIBNAME, {"resume"});
    lua_getfield(state, LUA_GLOBALSINDEX, LUA_COLIBNAME);
    if (lua_istable(state, -1)) Guard(state, lua_gettop(state), "wrap", GuardedWrap);
    lua_pop(state, 1);
}

} // namespace KV50
