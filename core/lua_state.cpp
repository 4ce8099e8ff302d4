#include "core/lua_state.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"

#include <lua.hpp>
#include <luajit.h>

#include <string>

namespace KV50
{

namespace
{

// "_ALERT": logs the error and hands it back unchanged, so that it also serves as the message
// handler of a protected call.
int Alert(lua_State* state)
{
    // The argument is a value, never a table key being walked, so converting it in place is safe.
    const char* message = lua_tostring(state, 1);
    if (message)
        LogLine(str::Format("Lua error: %s", message));
    else
        LogLine(str::Format("Lua error: (error object is a %s value)", luaL_typename(state, 1)));
    lua_settop(state, 1);
    return 1;
}

} // namespace

TLuaState::TLuaState()
{
    mState = luaL_newstate();
    if (!mState) return;
    luaL_openlibs(mState);
    if (IsEnabled("nojit")) luaJIT_setmode(mState, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_pushcfunction(mState, Alert);
    lua_setglobal(mState, "_ALERT");
}

TLuaState::~TLuaState()
{
    if (mState) lua_close(mState);
}

int TLuaState::PushAlertHandler()
{
    lua_getglobal(mState, "_ALERT");
    return lua_gettop(mState);
}

int TLuaState::RunChunk(const char* text, size_t size, const char* chunkName)
{
    if (!mState) return LUA_ERRMEM;
    int status = luaL_loadbuffer(mState, text, size, chunkName);
    if (status == 0) status = lua_pcall(mState, 0, 0, 0);
    if (status != 0) lua_pop(mState, 1);
    return status;
}

bool TLuaState::RunScript(const str& fileName)
{
    int status = LUA_ERRFILE;
    TFile file;
    std::string text;
    if (mState && file.Open(fileName, kFileRead))
    {
        const int size = file.GetSize();
        if (size >= 0)
        {
            text.resize(static_cast<size_t>(size));
            if (file.Read(text.data(), size) == size) status = 0;
        }
        file.Close();
    }
    if (status == 0)
    {
        const int top = lua_gettop(mState);
        const int handler = PushAlertHandler();
        const std::string chunkName = std::string("@") + fileName.CStr();
        status = luaL_loadbuffer(mState, text.data(), text.size(), chunkName.c_str());
        if (status == 0)
            status = lua_pcall(mState, 0, 0, handler);
        else
        {
            // A compile error never reaches the handler by itself.
            lua_pushvalue(mState, handler);
            lua_insert(mState, -2);
            lua_pcall(mState, 1, 0, 0);
        }
        lua_settop(mState, top);
    }
    if (status == 0) return true;
    LogLine(str::Format("Failed to run script %s: %d", fileName.CStr(), status));
    return false;
}

void LuaPushStr(lua_State* state, const str& text)
{
    lua_pushlstring(state, text.CStr(), static_cast<size_t>(text.ByteLength()));
}

str LuaArgStr(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return str();
    // A number is converted on a copy: converting the slot itself would corrupt a key that a
    // caller is walking with lua_next.
    lua_pushvalue(state, index);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    str result = text ? str::FromChars(text, static_cast<int>(length)) : str();
    lua_pop(state, 1);
    return result;
}

} // namespace KV50
