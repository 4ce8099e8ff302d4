#pragma once

#include "core/str.h"

#include <cstddef>

struct lua_State;

namespace KV50
{

// An engine Lua state of its own: the standard libraries (package included) and the "_ALERT"
// error handler, which logs "Lua error: %s". Scratch states (asset lists) use it directly.
class TLuaState
{
public:
    // The JIT engine stays off while the setting "nojit" is on.
    TLuaState();
    ~TLuaState();
    TLuaState(const TLuaState&) = delete;
    TLuaState& operator=(const TLuaState&) = delete;

    lua_State* GetState() const { return mState; }

    // Reads a Lua file through the file layer and runs it with "_ALERT" as message handler.
    // False, with the line "Failed to run script %s: %d" (name, Lua status; LUA_ERRFILE when the
    // file cannot be read), when the file cannot be read, compiled or run. A compile error's
    // message goes through "_ALERT" too.
    bool RunScript(const str& fileName);

    // Compiles text under a chunk name and runs it (no arguments, results dropped). Answers the
    // Lua status: 0, or the load or run error (its message is popped, nothing is logged).
    int RunChunk(const char* text, size_t size, const char* chunkName);

    // Pushes the global "_ALERT" and answers its stack index, for use as a message handler.
    int PushAlertHandler();

private:
    lua_State* mState = nullptr;
};

// A text as a Lua string.
void LuaPushStr(lua_State* state, const str& text);
// A stack slot as a str: strings and numbers as their text, anything else as the empty string.
str LuaArgStr(lua_State* state, int index);

} // namespace KV50
