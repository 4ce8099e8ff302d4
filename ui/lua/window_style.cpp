/*
 * Reads a window's style values from its Lua table. Every getter goes through Resolve, which
 * pushes the table and lets Lookup replace it with the value found. The scalar getters read that
 * value under a stack guard, while the handle getters build a new handle on it.
 */
#include "ui/lua/window_style.h"

#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/lua_wrapper.h"

#include <lua.hpp>

namespace KV50
{

namespace
{

// A "parent" chain longer than this is taken for a loop.
constexpr int kMaxChain = 64;

} // namespace

TWindowStyle::TWindowStyle(TLuaTable* table) : mTable(table) {}

TWindowStyle::~TWindowStyle() = default;

bool TWindowStyle::Lookup(lua_State* state, const str& key, bool useDefault)
{
    bool firstMiss = true;
    for (int step = 0; step < kMaxChain; ++step)
    {
        // Only the first pass can find a non-table on top, since a later non-table ends the loop;
        // the key is then read as a raw global.
        if (lua_istable(state, -1))
        {
            LuaPushStr(state, key);
            LuaIndex(state, -2);
        }
        else
            LuaPushRawGlobal(state, key.CStr());
        if (!lua_isnil(state, -1))
        {
            lua_remove(state, -2);
            return true;
        }
        lua_pop(state, 1);
        // With useDefault, the first miss jumps from the window table to the default style, so
        // only the default style's parents are walked. A key missing from the window and the
        // default style but set in the default style's parent is found on the third pass.
        if (firstMiss && useDefault)
        {
            lua_pop(state, 1);
            LuaPushRawGlobal(state, "gCurrentDefaultStyle");
        }
        else
        {
            lua_pushstring(state, "parent");
            LuaIndex(state, -2);
            lua_remove(state, -2);
        }
        firstMiss = false;
        if (!lua_istable(state, -1)) break;
    }
    lua_pop(state, 1);
    return false;
}

bool TWindowStyle::Resolve(const str& key) const
{
    if (!mTable || !mTable->Push()) return false;
    return Lookup(mTable->GetState(), key, true);
}

double TWindowStyle::GetNumber(const str& key, double defaultValue) const
{
    if (!mTable || !mTable->IsAlive()) return defaultValue;
    GLuaStackGuard guard(mTable->GetState());
    return Resolve(key) ? lua_tonumber(mTable->GetState(), -1) : defaultValue;
}

int TWindowStyle::GetInt(const str& key, int defaultValue) const
{
    return LuaBinding::ToInteger<int>(GetNumber(key, defaultValue));
}

str TWindowStyle::GetString(const str& key, const str& defaultValue) const
{
    if (!mTable || !mTable->IsAlive()) return defaultValue;
    GLuaStackGuard guard(mTable->GetState());
    return Resolve(key) ? LuaArgStr(mTable->GetState(), -1) : defaultValue;
}

bool TWindowStyle::GetBool(const str& key, bool defaultValue) const
{
    if (!mTable || !mTable->IsAlive()) return defaultValue;
    GLuaStackGuard guard(mTable->GetState());
    return Resolve(key) ? LuaPopBool(mTable->GetState()) : defaultValue;
}

TLuaTable* TWindowStyle::GetTable(const str& key) const
{
    return Resolve(key) ? new TLuaTable(mTable->GetState()) : nullptr;
}

TLuaFunction* TWindowStyle::GetFunction(const str& key) const
{
    return Resolve(key) ? new TLuaFunction(mTable->GetState()) : nullptr;
}

} // namespace KV50
