/*
 * Keeps a per-thread count of bound native calls in progress: each TNativeCall adds one while it
 * lives, and GetLuaNativeDepth reads that count.
 */
#include "ui/lua/lua_binding.h"

namespace KV50
{

namespace
{

thread_local int tNativeDepth = 0;

} // namespace

int GetLuaNativeDepth()
{
    return tNativeDepth;
}

namespace LuaBinding
{

TNativeCall::TNativeCall()
{
    ++tNativeDepth;
}

TNativeCall::~TNativeCall()
{
    --tNativeDepth;
}

void RaiseTableExpected(lua_State* state, int index)
{
    luaL_typerror(state, index, lua_typename(state, LUA_TTABLE));
    __builtin_unreachable();
}

} // namespace LuaBinding

} // namespace KV50
