#pragma once

#include <lua.hpp>

namespace KV50
{

// Remembers a state's stack top and sets it back when it ends, on every way out.
class GLuaStackGuard
{
public:
    explicit GLuaStackGuard(lua_State* state) : mState(state), mTop(lua_gettop(state)) {}
    ~GLuaStackGuard() { Restore(); }
    GLuaStackGuard(const GLuaStackGuard&) = delete;
    GLuaStackGuard& operator=(const GLuaStackGuard&) = delete;

    void Restore() { lua_settop(mState, mTop); }
    int GetTop() const { return mTop; }

private:
    lua_State* mState;
    int mTop;
};

} // namespace KV50
