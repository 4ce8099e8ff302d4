#include "ui/lua/lua_library_guards.h"

#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <cstring>
#include <initializer_list>
#include <utility>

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

// The handler "xpcall" runs (upvalue 1 the script's): passed over while the budget's error goes by,
// which reaches it from inside the hook that raised it, where no hook would stop it.
int GuardedHandler(lua_State* state)
{
    if (IsLuaBudgetSpent(state)) return lua_gettop(state) > 0 ? 1 : 0;
    TLuaNestedCall nested(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

// guard (handler): the handler wrapped as above; anything else as it is, for xpcall to refuse.
int GuardHandler(lua_State* state)
{
    lua_settop(state, 1);
    if (lua_isfunction(state, 1)) lua_pushcclosure(state, GuardedHandler, 1);
    return 1;
}

// "xpcall" in Lua around the original, so that a coroutine may still yield inside the function called.
const char kXpcallChunk[] = "local xpcall, guard = ...\n"
                            "return function(f, handler, ...) return xpcall(f, guard(handler), ...) end";

void GuardXpcall(lua_State* state)
{
    LuaPushRawGlobal(state, "xpcall");
    const bool original = lua_iscfunction(state, -1);
    if (!original || LuaLoadText(state, kXpcallChunk, sizeof kXpcallChunk - 1, "xpcall") != 0)
    {
        lua_pop(state, original ? 2 : 1);
        return;
    }
    lua_insert(state, -2);
    lua_pushcfunction(state, GuardHandler);
    lua_call(state, 2, 1);
    LuaSetRawGlobal(state, "xpcall");
}

// The table is the globals or a library's, at an absolute index; a coroutine's state is set up after
// scripts ran, so both are read and written raw, past any metatable a script put there.
void Guard(lua_State* state, int table, const char* name, lua_CFunction guard)
{
    lua_pushstring(state, name);
    lua_rawget(state, table);
    if (lua_tocfunction(state, -1) == guard || !lua_isfunction(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    lua_pushcclosure(state, guard, 1);
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, table);
}

// ---- Finalizers -------------------------------------------------------------------------------------
//
// The metatable scripts see of a guarded userdata (what getmetatable answers) is a facade: an empty
// table whose reads come from a shadow of what was stored and whose writes go to its __newindex, which
// keeps the shadow and copies the value into the real metatable, a "__gc" wrapped first. The facade
// stays empty, so every write passes there (rawset and rawget are routed to it too). One weak-keyed
// table in the registry maps each facade to its metatable (the shadow as __index, the writer as
// __newindex) and each real metatable to true; the guards hold it as their second upvalue.

char kGuardedKey;
constexpr int kOriginal = 1;
constexpr int kGuarded = 2;

// The finalizer a real metatable holds: calls the one stored (upvalue 1) protected and logs its error,
// which would otherwise reach the collector step that ran it.
int GuardedFinalizer(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    if (lua_pcall(state, lua_gettop(state) - 1, 0, 0) != 0)
    {
        LogLine("Lua error in a finalizer: " + LuaErrorText(state, -1));
        lua_pop(state, 1);
    }
    return 0;
}

// "__newindex" of a facade (facade, key, value): upvalue 1 the shadow, 2 the real metatable.
int WriteGuardedMetatable(lua_State* state)
{
    lua_settop(state, 3);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, lua_upvalueindex(1));
    lua_pushvalue(state, 2);
    const char* key = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : "";
    if (std::strcmp(key, "__gc") == 0 && !lua_isnil(state, 3))
    {
        lua_pushvalue(state, 3);
        lua_pushcclosure(state, GuardedFinalizer, 1);
    }
    else if (std::strcmp(key, "__metatable") == 0 && lua_isnil(state, 3))
        lua_pushvalue(state, 1);
    else
        lua_pushvalue(state, 3);
    lua_rawset(state, lua_upvalueindex(2));
    return 0;
}

void PushGuardedTable(lua_State* state)
{
    lua_pushlightuserdata(state, &kGuardedKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1)) return;
    lua_pop(state, 1);
    lua_newtable(state);
    lua_newtable(state);
    lua_pushstring(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_pushlightuserdata(state, &kGuardedKey);
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

// The metatable of the facade at the index when it is one (pushed, answer true); nothing pushed else.
bool PushFacadeMeta(lua_State* state, int index)
{
    if (!lua_istable(state, index)) return false;
    lua_pushvalue(state, index);
    lua_rawget(state, lua_upvalueindex(kGuarded));
    if (lua_istable(state, -1)) return true;
    lua_pop(state, 1);
    return false;
}

// "newproxy" (true | false | nil | proxy): a userdata without metatable, with a new one, or sharing
// another proxy's.
int GuardedNewProxy(lua_State* state)
{
    lua_settop(state, 1);
    if (!lua_toboolean(state, 1))
    {
        lua_newuserdata(state, 0);
        return 1;
    }
    if (lua_isboolean(state, 1))
    {
        lua_newuserdata(state, 0);
        PushGuardedMetatable(state);
        lua_pop(state, 1);
    }
    else
    {
        const bool proxy = lua_type(state, 1) == LUA_TUSERDATA && lua_getmetatable(state, 1);
        if (proxy)
        {
            lua_pushvalue(state, -1);
            lua_rawget(state, lua_upvalueindex(kGuarded));
        }
        if (!proxy || !lua_toboolean(state, -1)) luaL_argerror(state, 1, "boolean or proxy expected");
        lua_pop(state, 1);
        lua_newuserdata(state, 0);
        lua_insert(state, -2);
    }
    lua_setmetatable(state, -2);
    return 1;
}

// "rawset" (t, k, v): a facade is written through its writer.
int GuardedRawSet(lua_State* state)
{
    lua_settop(state, 3);
    if (!PushFacadeMeta(state, 1))
    {
        lua_pushvalue(state, lua_upvalueindex(kOriginal));
        lua_insert(state, 1);
        lua_call(state, 3, 1);
        return 1;
    }
    lua_getfield(state, -1, "__newindex");
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_call(state, 3, 0);
    lua_settop(state, 1);
    return 1;
}

// "rawget" (t, k): a facade is read from its shadow.
int GuardedRawGet(lua_State* state)
{
    lua_settop(state, 2);
    if (!PushFacadeMeta(state, 1))
    {
        lua_pushvalue(state, lua_upvalueindex(kOriginal));
        lua_insert(state, 1);
        lua_call(state, 2, 1);
        return 1;
    }
    lua_getfield(state, -1, "__index");
    lua_pushvalue(state, 2);
    lua_rawget(state, -2);
    return 1;
}

void GuardFinalizers(lua_State* state)
{
    LuaPushRawGlobal(state, "newproxy");
    const bool guarded = lua_tocfunction(state, -1) == GuardedNewProxy;
    lua_pop(state, 1);
    if (guarded) return;
    PushGuardedTable(state);
    const int shared = lua_gettop(state);
    for (const auto& [name, guard] : {std::pair<const char*, lua_CFunction>{"newproxy", GuardedNewProxy},
                                      {"rawset", GuardedRawSet},
                                      {"rawget", GuardedRawGet}})
    {
        LuaPushRawGlobal(state, name);
        if (!lua_isfunction(state, -1))
        {
            lua_pop(state, 1);
            continue;
        }
        lua_pushvalue(state, shared);
        lua_pushcclosure(state, guard, 2);
        LuaSetRawGlobal(state, name);
    }
    lua_pop(state, 1);
}

void GuardLibrary(lua_State* state, const char* library, std::initializer_list<const char*> names)
{
    LuaPushRawGlobal(state, library);
    if (lua_istable(state, -1))
        for (const char* name : names)
            Guard(state, lua_gettop(state), name, GuardedCall);
    lua_pop(state, 1);
}

} // namespace

void PushGuardedMetatable(lua_State* state)
{
    const int base = lua_gettop(state);
    PushGuardedTable(state); // base + 1
    lua_newtable(state);     // base + 2: the real metatable
    lua_newtable(state);     // base + 3: the facade
    lua_newtable(state);     // base + 4: the facade's metatable
    lua_newtable(state);     // base + 5: the shadow
    lua_setfield(state, base + 4, "__index");
    lua_getfield(state, base + 4, "__index");
    lua_pushvalue(state, base + 2);
    lua_pushcclosure(state, WriteGuardedMetatable, 2);
    lua_setfield(state, base + 4, "__newindex");
    lua_pushboolean(state, 0);
    lua_setfield(state, base + 4, "__metatable");
    lua_pushvalue(state, base + 3);
    lua_setfield(state, base + 2, "__metatable");
    lua_pushvalue(state, base + 3);
    lua_pushvalue(state, base + 4);
    lua_rawset(state, base + 1);
    lua_pushvalue(state, base + 2);
    lua_pushboolean(state, 1);
    lua_rawset(state, base + 1);
    lua_pushvalue(state, base + 4);
    lua_setmetatable(state, base + 3);
    lua_settop(state, base + 3);
    lua_remove(state, base + 1);
}

void InstallLuaLibraryGuards(lua_State* state)
{
    Guard(state, LUA_GLOBALSINDEX, "load", TextOnlyLoad);
    Guard(state, LUA_GLOBALSINDEX, "loadstring", TextOnlyLoad);
    Guard(state, LUA_GLOBALSINDEX, "print", GuardedCall);
    Guard(state, LUA_GLOBALSINDEX, "require", GuardedCall);
    GuardXpcall(state);
    GuardLibrary(state, LUA_STRLIBNAME, {"gsub", "format"});
    GuardLibrary(state, LUA_TABLIBNAME, {"sort"});
    GuardLibrary(state, LUA_COLIBNAME, {"resume"});
    LuaPushRawGlobal(state, LUA_COLIBNAME);
    if (lua_istable(state, -1)) Guard(state, lua_gettop(state), "wrap", GuardedWrap);
    lua_pop(state, 1);
    GuardFinalizers(state);
}

} // namespace KV50
