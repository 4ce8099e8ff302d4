/*
 * Inspects a Lua state that scripts run in and lists everything it offers beyond the allowed
 * libraries. A reference state with every LuaJIT library opened is built once; it supplies the
 * stock global and module names and the C functions outside the allowed list. CheckNames compares
 * names at the top level, in each allowed library and in package. TWalk follows every table, key,
 * metatable and environment reachable from _G and from the string metatable, looking for a
 * forbidden C function by pointer. CheckPrecompiledChunks tries to load dumped bytecode.
 * ScriptStateProblems runs these in that order and returns every message; an empty list means
 * nothing was found.
 */
#include "support/script_state_checks.h"

#include "ui/lua/lua_watchdog.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <set>

namespace KV50::Test
{
namespace
{

// These globals must all be present. Any other global whose name the reference state or
// kForbiddenModules knows is reported, while names the reference does not know pass.
const std::set<std::string> kAllowedGlobals = {
    "_G",         "_VERSION",     "assert",       "collectgarbage", "dofile",  "error",
    "gcinfo",     "getfenv",      "getmetatable", "ipairs",         "load",    "loadfile",
    "loadstring", "module",       "newproxy",     "next",           "pairs",   "pcall",
    "print",      "rawequal",     "rawget",       "rawset",         "require", "select",
    "setfenv",    "setmetatable", "tonumber",     "tostring",       "type",    "unpack",
    "xpcall",     "coroutine",    "package",      "table",          "string",  "math",
};

// The member sets of the allowed libraries must match exactly: extra members and missing members
// are both reported.
const std::map<std::string, std::set<std::string>> kAllowedMembers = {
    {"coroutine", {"coco", "create", "isyieldable", "resume", "running", "status", "wrap", "yield"}},
    {"package", {"config", "cpath", "loaded", "loaders", "path", "preload", "seeall"}},
    {"table", {"concat", "foreach", "foreachi", "getn", "insert", "maxn", "move", "remove", "sort"}},
    {"string",
     {"byte", "char", "dump", "find", "format", "gmatch", "gsub", "len", "lower", "match", "rep", "reverse",
      "sub", "upper"}},
    {"math", {"abs",   "acos", "asin",  "atan",   "atan2",      "ceil", "cos",   "cosh", "deg", "exp",
              "floor", "fmod", "frexp", "huge",   "ldexp",      "log",  "log10", "max",  "min", "modf",
              "pi",    "pow",  "rad",   "random", "randomseed", "sin",  "sinh",  "sqrt", "tan", "tanh"}},
};

// Modules outside the list that a state may never hold, whatever the reference state says.
const std::set<std::string> kForbiddenModules = {"io", "os", "debug", "ffi", "jit", "bit"};

// What a state with every library of LuaJIT holds: its global and module names, and the C functions
// of everything outside the list, by name.
struct TReference
{
    std::set<std::string> globals;
    std::set<std::string> modules;
    // Keyed by function pointer, so a forbidden function is found even when it is stored under
    // another name.
    std::map<lua_CFunction, std::string> forbidden;
};

int Absolute(lua_State* state, int index)
{
    // Turns a negative index into a position from the bottom so that it stays valid after pushes;
    // pseudo-indices such as LUA_GLOBALSINDEX lie at or below LUA_REGISTRYINDEX and are kept. With
    // 3 values on the stack, -1 becomes 3.
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + index + 1;
}

std::set<std::string> StringKeys(lua_State* state, int table)
{
    std::set<std::string> keys;
    table = Absolute(state, table);
    lua_pushnil(state);
    while (lua_next(state, table))
    {
        // The value is popped and the key is left for lua_next. The type is checked first because
        // lua_tostring would convert a number key in place and break the iteration.
        lua_pop(state, 1);
        if (lua_type(state, -1) == LUA_TSTRING) keys.insert(lua_tostring(state, -1));
    }
    return keys;
}

// The C functions of the value on top: a function, or the functions of a module table (not those of
// the tables in it).
void CollectFunctions(lua_State* state, const std::string& name, std::map<lua_CFunction, std::string>& into,
                      bool members = true)
{
    if (lua_iscfunction(state, -1))
    {
        // A null result is skipped, and emplace keeps the first name found for a function.
        if (lua_CFunction function = lua_tocfunction(state, -1)) into.emplace(function, name);
        return;
    }
    // Nested calls pass members false, so only direct members such as "string.format" are
    // gathered, never tables inside them.
    if (!members || !lua_istable(state, -1)) return;
    const int table = lua_gettop(state);
    lua_pushnil(state);
    while (lua_next(state, table))
    {
        if (lua_type(state, -2) == LUA_TSTRING)
            CollectFunctions(state, name + "." + lua_tostring(state, -2), into, false);
        lua_pop(state, 1);
    }
}

const TReference& Reference()
{
    static const TReference reference = []
    {
        TReference made;
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        // Every module LuaJIT keeps for "require" is loaded too.
        luaL_dostring(state, "for name in pairs(package.preload) do require(name) end");
        // Drops whatever luaL_dostring left, either its results or an error message.
        lua_settop(state, 0);
        made.globals = StringKeys(state, LUA_GLOBALSINDEX);
        lua_getfield(state, LUA_GLOBALSINDEX, "package");
        lua_getfield(state, -1, "loaded");
        made.modules = StringKeys(state, -1);
        std::map<lua_CFunction, std::string> allowed;
        for (const std::string& module : made.modules)
        {
            // The stack holds package at 1, loaded at 2 and the module at 3; the pop restores it
            // for the next module.
            lua_getfield(state, -1, module.c_str());
            // _G and the listed libraries count as allowed; every other loaded module, such as io
            // or os, counts as forbidden.
            const bool listed = module == "_G" || kAllowedMembers.count(module) != 0;
            CollectFunctions(state, module, listed ? allowed : made.forbidden);
            lua_pop(state, 1);
        }
        // package is allowed as a whole, so these two members are added to forbidden by name. Here
        // -2 is package, and after the push -3 is package again.
        lua_getfield(state, -2, "loadlib");
        CollectFunctions(state, "package.loadlib", made.forbidden);
        lua_getfield(state, -3, "searchpath");
        CollectFunctions(state, "package.searchpath", made.forbidden);
        // Fast functions may share their C part with one on the list.
        for (const auto& [function, name] : allowed)
            if (name.rfind("package.", 0) != 0) made.forbidden.erase(function);
        // The collected pointers point at C code rather than at the closed state, so they can
        // still be compared with the checked state's functions.
        lua_close(state);
        return made;
    }();
    return reference;
}

class TWalk
{
public:
    TWalk(lua_State* state, std::vector<std::string>& problems) : mState(state), mProblems(problems) {}

    // The value at the index and everything a script can reach from it.
    void Value(int index, const std::string& path, int depth = 0)
    {
        index = Absolute(mState, index);
        const int type = lua_type(mState, index);
        if (type != LUA_TTABLE && type != LUA_TFUNCTION && type != LUA_TUSERDATA) return;
        // Objects are recorded by lua_topointer, so each is walked once and cycles end; depth
        // beyond 40 stops the descent.
        if (!mSeen.insert(lua_topointer(mState, index)).second || depth > 40) return;
        // Makes room for the key, value, metatable and environment that the steps below push.
        lua_checkstack(mState, 8);
        if (type == LUA_TFUNCTION && lua_iscfunction(mState, index))
        {
            const auto found = Reference().forbidden.find(lua_tocfunction(mState, index));
            if (found != Reference().forbidden.end())
                mProblems.push_back(found->second + " reachable as " + path);
        }
        if (type == LUA_TTABLE)
        {
            lua_pushnil(mState);
            while (lua_next(mState, index))
            {
                const std::string key = Key(-2);
                // Keys are walked too, because a table used as a key is reachable through pairs.
                Value(-2, path + "[key " + key + "]", depth + 1);
                Value(-1, path + "." + key, depth + 1);
                lua_pop(mState, 1);
            }
        }
        if (lua_getmetatable(mState, index))
        {
            Value(-1, path + " (metatable)", depth + 1);
            lua_pop(mState, 1);
        }
        // Functions and userdata carry an environment in LuaJIT; tables do not.
        if (type != LUA_TTABLE)
        {
            lua_getfenv(mState, index);
            Value(-1, path + " (environment)", depth + 1);
            lua_pop(mState, 1);
        }
    }

private:
    // A key as text, without converting the key itself (lua_next needs it as it is).
    std::string Key(int index)
    {
        if (lua_type(mState, index) == LUA_TSTRING) return lua_tostring(mState, index);
        // A number key 1 becomes "1.000000" by std::to_string.
        if (lua_type(mState, index) == LUA_TNUMBER) return std::to_string(lua_tonumber(mState, index));
        return lua_typename(mState, lua_type(mState, index));
    }

    lua_State* mState;
    std::vector<std::string>& mProblems;
    std::set<const void*> mSeen;
};

void CheckNames(lua_State* state, std::vector<std::string>& problems)
{
    const TReference& reference = Reference();
    const std::set<std::string> globals = StringKeys(state, LUA_GLOBALSINDEX);
    for (const std::string& name : globals)
        if ((reference.globals.count(name) || kForbiddenModules.count(name)) && !kAllowedGlobals.count(name))
            problems.push_back("global " + name);
    for (const std::string& name : kAllowedGlobals)
        if (!globals.count(name)) problems.push_back("missing global " + name);
    for (const auto& [library, members] : kAllowedMembers)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, library.c_str());
        if (lua_istable(state, -1))
        {
            const std::set<std::string> present = StringKeys(state, -1);
            for (const std::string& name : present)
                if (!members.count(name)) problems.push_back(library + "." + name);
            for (const std::string& name : members)
                if (!present.count(name)) problems.push_back("missing " + library + "." + name);
        }
        // Pops the library whatever type it had, nil included.
        lua_pop(state, 1);
    }
    lua_getfield(state, LUA_GLOBALSINDEX, "package");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    lua_getfield(state, -1, "preload");
    if (lua_istable(state, -1))
        for (const std::string& name : StringKeys(state, -1))
            problems.push_back("package.preload[" + name + "]");
    // The stack now holds package and preload, so -2 is package; likewise -3 and -4 below, and the
    // final pop removes all five values.
    lua_getfield(state, -2, "loaded");
    if (lua_istable(state, -1))
        for (const std::string& name : StringKeys(state, -1))
            if ((reference.modules.count(name) || kForbiddenModules.count(name)) && name != "_G" &&
                !kAllowedMembers.count(name))
                problems.push_back("package.loaded[" + name + "]");
    lua_getfield(state, -3, "loaders");
    // Exactly two loaders are expected; any other count is reported with its number.
    if (lua_istable(state, -1) && lua_objlen(state, -1) != 2)
        problems.push_back(std::to_string(lua_objlen(state, -1)) + " package loaders");
    lua_getfield(state, -4, "cpath");
    // A non-empty cpath is reported.
    if (lua_isstring(state, -1) && *lua_tostring(state, -1)) problems.push_back("package.cpath set");
    lua_pop(state, 5);
}

void CheckPrecompiledChunks(lua_State* state, std::vector<std::string>& problems)
{
    const int top = lua_gettop(state);
    // string.dump produces bytecode; both load and loadstring must refuse it, so either returning
    // a chunk is a problem.
    static const char kLoadDumped[] = "local dumped = string.dump(function() return 1 end)\n"
                                      "return load(dumped) ~= nil, loadstring(dumped) ~= nil";
    if (luaL_loadstring(state, kLoadDumped) != 0)
        problems.push_back("cannot check precompiled chunks");
    else
    {
        TLuaRunScope scope(state);
        if (lua_pcall(state, 0, 2, 0) != 0)
            problems.push_back(std::string("cannot check precompiled chunks: ") + lua_tostring(state, -1));
        else if (lua_toboolean(state, -2) || lua_toboolean(state, -1))
            problems.push_back("a precompiled chunk loads");
    }
    // Restores the stack in every branch, including after an error message was pushed.
    lua_settop(state, top);
}

} // namespace

std::vector<std::string> ScriptStateProblems(lua_State* state)
{
    std::vector<std::string> problems;
    CheckNames(state, problems);
    TWalk walk(state, problems);
    // A copy of the globals table goes on the stack so the walk starts from it under the path
    // "_G".
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    walk.Value(-1, "_G");
    lua_pop(state, 1);
    // Any string leads to the shared string metatable, so an empty string is pushed to reach it.
    lua_pushstring(state, "");
    if (lua_getmetatable(state, -1))
    {
        walk.Value(-1, "(string metatable)");
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    CheckPrecompiledChunks(state, problems);
    return problems;
}

void ExpectWatchdogEndsSpinningFinalizer(TScript& script)
{
    // The threadsafe style runs the death test in a fresh process. The expectation is that the
    // 0.2-s watchdog ends the process with code 1 and the message while the finalizer loops inside
    // collectgarbage.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetLuaWatchdogLimit(0.2);
            script.DoLuaString(
                "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end "
                "p = nil collectgarbage()");
        },
        testing::ExitedWithCode(1), "ran for [0-9.]+ s of processor time where it cannot be stopped");
}

} // namespace KV50::Test
