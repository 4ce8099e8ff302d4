/*
 * Conversions between Lua stack slots and the engine's str, plus raw global access and table
 * handles for native functions. LuaArgStr and LuaErrorText leave the stack as they found it,
 * LuaSetRawGlobal consumes the value on top, and LuaPopBool pops only the types it accepts.
 */
#include "ui/lua/lua_args.h"

#include "core/log.h"
#include "ui/lua/lua_wrapper.h"

#include <lua.hpp>

namespace KV50
{

str LuaArgStr(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    // Nil, booleans, tables and every other type give an empty string without touching the stack.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return str();
    // A number is converted on a copy: converting the slot itself would corrupt a key that a caller is
    // walking with lua_next.
    lua_pushvalue(state, index);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // The explicit length keeps any zero bytes inside the Lua string that a C-string read would
    // cut off.
    str result = text ? str::FromChars(text, static_cast<int>(length)) : str();
    lua_pop(state, 1);
    return result;
}

str LuaErrorText(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    // An error object of 42 logs as "42", and a table logs as "(error object is a table value)".
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return LuaArgStr(state, index);
    return str::Format("(error object is a %s value)", lua_typename(state, type));
}

void LuaPushStr(lua_State* state, const str& text)
{
    lua_pushlstring(state, text.CStr(), static_cast<size_t>(text.ByteLength()));
}

void LuaPushRawGlobal(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    // lua_rawget skips any __index on the globals table.
    lua_rawget(state, LUA_GLOBALSINDEX);
}

void LuaSetRawGlobal(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    // Moves the name below the caller's value, giving the key and value order that lua_rawset
    // expects; lua_rawset then pops both.
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

str LuaStringLiteral(const str& text)
{
    str out("\"");
    const char* bytes = text.CStr();
    for (int i = 0; i < text.ByteLength(); ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // For example, a"b becomes "a\"b".
        if (c == '"' || c == '\\')
        {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            out.AppendChars(escaped, 2);
        }
        else if (c < 32 || c == 127)
        {
            // Always three digits, so a digit that follows cannot extend the escape: byte 10
            // followed by "5" gives \0105, which Lua reads as byte 10 and then "5". Bytes of 128
            // and above pass through unchanged.
            out += str::Format("\\%03u", unsigned(c));
        }
        else
        {
            const char plain = static_cast<char>(c);
            out.AppendChars(&plain, 1);
        }
    }
    out.AppendChars("\"", 1);
    return out;
}

bool LuaPopBool(lua_State* state)
{
    bool value = false;
    switch (lua_type(state, -1))
    {
    case LUA_TNIL:
        break;
    case LUA_TBOOLEAN:
        value = lua_toboolean(state, -1) != 0;
        break;
    case LUA_TNUMBER:
        value = lua_tonumber(state, -1) != 0;
        break;
    case LUA_TSTRING:
        // Logged, but still popped with the result false.
        LogLine(str::Format("PopBool used on lua string %s", LuaArgStr(state, -1).CStr()));
        break;
    default:
        LogLine(str::Format("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)",
                            lua_type(state, -1)));
        // Returns before the pop, so this value stays on the stack.
        return false;
    }
    lua_pop(state, 1);
    return value;
}

TLuaTable* LuaArgTable(lua_State* state, int index)
{
    // The handle is built from a copy on top of the stack, so the argument slot itself stays where
    // it is.
    lua_pushvalue(state, index);
    auto* table = new TLuaTable(state);
    if (table->AttachToScript()) return table;
    // With no script to attach to, the handle is freed here and the caller gets null.
    delete table;
    return nullptr;
}

} // namespace KV50
