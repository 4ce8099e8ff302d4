/*
 * Wraps Lua values held by C++ objects: each TLuaObjectWrapper keeps its value in the registry
 * under its own address, so construction, copying and destruction manage one registry slot per
 * object. LuaIndex reads a field with raw access on plain tables and through a protected call
 * otherwise, so a failing __index is logged and yields nil. TLuaTable's typed getters pair
 * PushField or PushIndex with Pop helpers that each remove the pushed value. TLuaFunction runs
 * through the owning script when there is one, otherwise in a protected call with a global _ALERT
 * function as its handler.
 */
#include "ui/lua/lua_wrapper.h"

#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <lua.hpp>

namespace KV50
{

namespace
{

// Stack [object, key] -> the indexed value, with every metamethod Lua would use.
int IndexValue(lua_State* state)
{
    // May raise through metamethods; it only ever runs under LuaIndex's lua_pcall, which catches
    // the error.
    lua_gettable(state, 1);
    return 1;
}

// Stack [table, key] -> the next key and value, or two nils at the end.
int NextEntry(lua_State* state)
{
    // lua_next raises on a key that is not in the table, so this only runs protected (Next); both
    // paths return two values, matching the pcall's result count.
    if (lua_next(state, 1) != 0) return 2;
    lua_pushnil(state);
    lua_pushnil(state);
    return 2;
}

// Takes the error object from the top, so the stack shrinks by one; a non-string error, such as a
// table, is logged with a placeholder.
void LogPoppedError(lua_State* state)
{
    LogLine("Lua error: " +
            (lua_isstring(state, -1) ? LuaArgStr(state, -1) : str("(error object is no string)")));
    lua_pop(state, 1);
}

} // namespace

// Replaces the key on top with stack[index][key], leaving the stack size unchanged.
void LuaIndex(lua_State* state, int index)
{
    // The pushes below would shift a relative index; pseudo-indices are left alone. Example: top
    // 5, index -2 becomes 4.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
    const int type = lua_type(state, index);
    if (type == LUA_TTABLE)
    {
        // A table without a metatable can run no metamethod, so a raw read suffices; it pops the
        // key and pushes the value in its place.
        if (!lua_getmetatable(state, index))
        {
            lua_rawget(state, index);
            return;
        }
        // Drops the metatable that lua_getmetatable pushed.
        lua_pop(state, 1);
    }
    else if (type != LUA_TUSERDATA && type != LUA_TSTRING)
    {
        // Nothing else can be indexed.
        lua_pop(state, 1);
        // The key was popped, so nil keeps the caller's view of one value on top.
        lua_pushnil(state);
        return;
    }
    lua_pushcfunction(state, IndexValue);
    lua_pushvalue(state, index);
    // After the function and the object are pushed, the key sits at -3; the stack is now [key,
    // IndexValue, object, key].
    lua_pushvalue(state, -3);
    // An __index function is script code: the budget and the watchdog keep it in bounds.
    TLuaRunScope scope(state);
    if (lua_pcall(state, 2, 1, 0) != 0)
    {
        LogPoppedError(state);
        lua_pushnil(state);
    }
    // The result, or nil after an error, takes the key's place.
    lua_replace(state, -2);
}

// ---- TLuaObjectWrapper --------------------------------------------------------------------------

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* state)
{
    // Without a state the wrapper stays empty and IsAlive is false.
    if (!state) return;
    if (TScript* script = TScript::FromState(state))
    {
        mState = script->GetRootState();
        // Once the script's flag reads false, every method acts as if the wrapper were empty.
        mAlive = script->GetAliveFlag();
    }
    else
        mState = state;
    // An empty stack still gives Store a value (nil) to take.
    if (lua_gettop(state) == 0) lua_pushnil(state);
    Store(state);
}

TLuaObjectWrapper::TLuaObjectWrapper(const TLuaObjectWrapper& other)
    : mState(other.mState), mAlive(other.mAlive)
{
    // A dead original stores nothing; the copy shares its state and flag, so it is dead too.
    if (other.Push()) Store(mState);
}

TLuaObjectWrapper::~TLuaObjectWrapper()
{
    // A dead script's state is not touched.
    if (!IsAlive()) return;
    lua_pushlightuserdata(mState, this);
    lua_pushnil(mState);
    lua_rawset(mState, LUA_REGISTRYINDEX);
}

// Consumes the top value; the key is this object's address, so each wrapper, copies included, owns
// a separate slot. The insert puts the key below the value for rawset.
void TLuaObjectWrapper::Store(lua_State* from)
{
    lua_pushlightuserdata(from, this);
    lua_insert(from, -2);
    lua_rawset(from, LUA_REGISTRYINDEX);
}

bool TLuaObjectWrapper::IsAlive() const
{
    // A state that belongs to no script has no flag and counts as alive.
    return mState && (!mAlive || *mAlive);
}

bool TLuaObjectWrapper::Push(lua_State* onto) const
{
    if (!IsAlive()) return false;
    lua_State* state = onto ? onto : mState;
    lua_pushlightuserdata(state, const_cast<TLuaObjectWrapper*>(this));
    lua_rawget(state, LUA_REGISTRYINDEX);
    return true;
}

bool TLuaObjectWrapper::IsTable() const
{
    if (!Push()) return false;
    const bool result = lua_istable(mState, -1);
    lua_pop(mState, 1);
    return result;
}

bool TLuaObjectWrapper::IsFunction() const
{
    if (!Push()) return false;
    const bool result = lua_isfunction(mState, -1);
    lua_pop(mState, 1);
    return result;
}

bool TLuaObjectWrapper::IsString() const
{
    if (!Push()) return false;
    const int type = lua_type(mState, -1);
    lua_pop(mState, 1);
    // Numbers count as strings, since they convert.
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

str TLuaObjectWrapper::ToStr() const
{
    if (!Push()) return str();
    str result = LuaArgStr(mState, -1);
    lua_pop(mState, 1);
    return result;
}

double TLuaObjectWrapper::ToNumber() const
{
    if (!Push()) return 0;
    const double result = lua_tonumber(mState, -1);
    lua_pop(mState, 1);
    return result;
}

bool TLuaObjectWrapper::AttachToScript()
{
    TScript* script = IsAlive() ? TScript::FromState(mState) : nullptr;
    if (!script) return false;
    script->Attach(this);
    return true;
}

// ---- TLuaTable ----------------------------------------------------------------------------------

TLuaTable::~TLuaTable() = default;

// On success only the field's value remains, the table having been removed; when dead, nothing is
// pushed.
bool TLuaTable::PushField(const str& field) const
{
    if (!Push()) return false;
    LuaPushStr(GetState(), field);
    LuaIndex(GetState(), -2);
    lua_remove(GetState(), -2);
    return true;
}

bool TLuaTable::PushIndex(int index) const
{
    if (!Push()) return false;
    lua_pushinteger(GetState(), index);
    LuaIndex(GetState(), -2);
    lua_remove(GetState(), -2);
    return true;
}

namespace
{

// Tables, booleans and other types give an empty string, not the default.
str PopString(lua_State* state, const str& defaultValue)
{
    str result;
    const int type = lua_type(state, -1);
    if (type == LUA_TNIL)
        result = defaultValue;
    else if (type == LUA_TSTRING || type == LUA_TNUMBER)
        result = LuaArgStr(state, -1);
    lua_pop(state, 1);
    return result;
}

double PopNumber(lua_State* state, double defaultValue)
{
    const double result = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : defaultValue;
    lua_pop(state, 1);
    return result;
}

TLuaTable* PopTable(lua_State* state)
{
    // The new table's Store removes the value, so both paths pop exactly one.
    if (lua_istable(state, -1)) return new TLuaTable(state);
    lua_pop(state, 1);
    return nullptr;
}

} // namespace

str TLuaTable::GetString(const str& field, const str& defaultValue) const
{
    return PushField(field) ? PopString(GetState(), defaultValue) : defaultValue;
}

str TLuaTable::GetStringAt(int index, const str& defaultValue) const
{
    return PushIndex(index) ? PopString(GetState(), defaultValue) : defaultValue;
}

double TLuaTable::GetNumber(const str& field, double defaultValue) const
{
    return PushField(field) ? PopNumber(GetState(), defaultValue) : defaultValue;
}

double TLuaTable::GetNumberAt(int index, double defaultValue) const
{
    return PushIndex(index) ? PopNumber(GetState(), defaultValue) : defaultValue;
}

bool TLuaTable::GetBool(const str& field, bool defaultValue) const
{
    if (!PushField(field)) return defaultValue;
    const bool result = lua_isnil(GetState(), -1) ? defaultValue : lua_toboolean(GetState(), -1) != 0;
    lua_pop(GetState(), 1);
    return result;
}

TLuaTable* TLuaTable::GetTable(const str& field) const
{
    return PushField(field) ? PopTable(GetState()) : nullptr;
}

TLuaTable* TLuaTable::GetTableAt(int index) const
{
    return PushIndex(index) ? PopTable(GetState()) : nullptr;
}

TLuaFunction* TLuaTable::GetFunction(const str& field) const
{
    if (!PushField(field)) return nullptr;
    if (lua_isfunction(GetState(), -1)) return new TLuaFunction(GetState());
    lua_pop(GetState(), 1);
    return nullptr;
}

TColor TLuaTable::GetColorAt(int index, const TColor& defaultValue) const
{
    if (!PushIndex(index)) return defaultValue;
    lua_State* state = GetState();
    TColor color = defaultValue;
    if (lua_istable(state, -1))
    {
        // A missing channel keeps its current value: {1, 0, 0} leaves alpha at the default's.
        float* channels[] = {&color.r, &color.g, &color.b, &color.a};
        for (int i = 0; i < 4; ++i)
        {
            lua_pushinteger(state, i + 1);
            LuaIndex(state, -2);
            *channels[i] = static_cast<float>(PopNumber(state, *channels[i]));
        }
    }
    lua_pop(state, 1);
    return color;
}

// Caller starts with key null; each call deletes the old key and hands back a new one, and a null
// result ends the walk with key null.
TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper*& key) const
{
    const bool pushed = Push();
    lua_State* state = GetState();
    // Stack is [table, key], nil starting the walk.
    if (pushed && (!key || !key->Push(state))) lua_pushnil(state);
    delete key;
    key = nullptr;
    if (!pushed) return nullptr;
    if (!lua_istable(state, -2))
    {
        lua_pop(state, 2);
        return nullptr;
    }
    // Protected: a key that is not in the table must not take the program down.
    lua_pushcfunction(state, NextEntry);
    // Stack becomes [NextEntry, table, key] for the protected call.
    lua_insert(state, -3);
    TLuaRunScope scope(state);
    if (lua_pcall(state, 2, 2, 0) != 0)
    {
        LogPoppedError(state);
        // The pcall already removed the function and arguments, so the stack is back where it was.
        return nullptr;
    }
    if (lua_isnil(state, -2))
    {
        lua_pop(state, 2);
        return nullptr;
    }
    // The value is on top, so it is wrapped first, then the key beneath it.
    auto* value = new TLuaObjectWrapper(state);
    key = new TLuaObjectWrapper(state);
    return value;
}

std::vector<std::pair<str, std::unique_ptr<TLuaTable>>> TLuaTable::GetTableEntries() const
{
    std::vector<std::pair<str, std::unique_ptr<TLuaTable>>> entries;
    if (!Push()) return entries;
    lua_State* state = GetState();
    const int table = lua_gettop(state);
    if (lua_istable(state, table))
    {
        lua_pushnil(state);
        // A table value gets its own copy (pushed just before emplace), so popping the original
        // leaves the key for lua_next.
        while (lua_next(state, table) != 0)
        {
            if (lua_istable(state, -1))
            {
                // The key is read from a copy: converting the key itself would break the walk.
                lua_pushvalue(state, -2);
                str key = LuaArgStr(state, -1);
                lua_pop(state, 1);
                lua_pushvalue(state, -1);
                entries.emplace_back(std::move(key), std::make_unique<TLuaTable>(state));
            }
            lua_pop(state, 1);
        }
    }
    // Drops the table and anything left above it.
    lua_settop(state, table - 1);
    return entries;
}

// ---- TLuaFunction -------------------------------------------------------------------------------

TLuaFunction::~TLuaFunction() = default;

int TLuaFunction::Call(int nresults)
{
    if (!Push()) return LUA_ERRRUN;
    lua_State* state = GetState();
    if (!lua_isfunction(state, -1))
    {
        lua_pop(state, 1);
        return 0;
    }
    if (TScript* script = TScript::FromState(state))
    {
        lua_State* target = script->GetState();
        // The function must sit on the stack of the state the script runs it on.
        if (target != state) lua_xmove(state, target, 1);
        return script->RunFunction(0, nresults);
    }
    LuaPushRawGlobal(state, "_ALERT");
    const bool handler = lua_isfunction(state, -1);
    if (handler)
        lua_insert(state, -2);
    else
        lua_pop(state, 1);
    int status;
    {
        TLuaRunScope scope(state);
        // Stack is [handler, function], so -2 names the handler.
        status = lua_pcall(state, 0, 1, handler ? -2 : 0);
    }
    // Removes the handler, leaving the one result or the error object for the caller.
    if (handler) lua_remove(state, -2);
    return status;
}

} // namespace KV50
