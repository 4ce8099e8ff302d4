/*
 * Routes Lua's file loading through the engine's file layer and accepts only text chunks from game
 * content. LuaLoadFile resolves the name, checks that it is game content, reads the file whole
 * within the size cap and hands the bytes to LuaLoadText. The replacement loadfile, dofile and
 * require searcher all go through LuaLoadFile. LuaSearchPath tries package-path templates in
 * order, and InstallLuaFileLoaders wires these functions into the globals and the package library.
 */
#include "ui/lua/lua_file_loader.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <string>

namespace KV50
{

namespace
{

constexpr char kPrecompiledMark = 27;

// "loadfile" (name): the chunk, or nil and the message.
int LoadFileFunction(lua_State* state)
{
    // On failure LuaLoadFile has already pushed the message; inserting nil below it gives Lua's
    // usual nil, message pair.
    if (LuaLoadFile(state, LuaArgStr(state, 1)) == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

// "dofile" (name): runs the file and answers its results; a load error is raised.
int DoFileFunction(lua_State* state)
{
    const str name = LuaArgStr(state, 1);
    // The top is taken before loading, so only the chunk's results are counted, not the name
    // argument.
    const int top = lua_gettop(state);
    // Raises the message that LuaLoadFile pushed.
    if (LuaLoadFile(state, name) != 0) lua_error(state);
    TLuaNestedCall nested(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - top;
}

// The Lua-file searcher of "require" (package table as upvalue 1).
int SearchFunction(lua_State* state)
{
    str module = LuaArgStr(state, 1);
    // For example, "ui.menu" becomes "ui/menu" before it replaces "?".
    module.Replace(".", "/", kFindReplaceAll);
    lua_getfield(state, lua_upvalueindex(1), "path");
    const str path = LuaArgStr(state, -1);
    lua_pop(state, 1);
    str tried;
    const str file = LuaSearchPath(module, path, &tried);
    if (file.IsEmpty())
    {
        // The collected "no file" lines go back to require, which adds them to its not-found
        // message.
        LuaPushStr(state, tried);
        return 1;
    }
    if (LuaLoadFile(state, file) != 0)
        luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(state, 1),
                   file.CStr(), lua_tostring(state, -1));
    return 1;
}

int Refuse(lua_State* state, const str& message, int status)
{
    LogLine("Lua: " + message);
    // The same text goes to the log and to the Lua caller.
    LuaPushStr(state, message);
    return status;
}

} // namespace

int LuaLoadText(lua_State* state, const char* text, size_t size, const char* name)
{
    // The size check keeps an empty chunk from reading text[0].
    if (size > 0 && text[0] == kPrecompiledMark)
        return Refuse(state, str::Format("precompiled chunk refused: %s", name), LUA_ERRSYNTAX);
    // Mode "t" makes Lua itself reject binary chunks as well.
    return luaL_loadbufferx(state, text, size, name, "t");
}

bool IsScriptFile(const str& name)
{
    const str target = name.IsEmpty() ? str() : ResolvePath(name, true);
    return !target.IsEmpty() && IsGameContentTarget(target);
}

int LuaLoadFile(lua_State* state, const str& name)
{
    const str target = name.IsEmpty() ? str() : ResolvePath(name, true);
    if (target.IsEmpty())
    {
        // An unresolvable name is reported to the caller but, unlike the refusals, is not logged.
        lua_pushfstring(state, "cannot open %s", name.CStr());
        return LUA_ERRFILE;
    }
    if (!IsGameContentTarget(target))
        return Refuse(state,
                      str::Format("cannot open %s (scripts come only from the game's assets)", name.CStr()),
                      LUA_ERRFILE);
    TFile file;
    if (!file.Open(name, kFileRead))
    {
        lua_pushfstring(state, "cannot open %s", name.CStr());
        return LUA_ERRFILE;
    }
    const int size = file.GetSize();
    // Checked before the buffer is allocated, so an oversized file never costs its memory.
    if (size > kMaxScriptFileBytes)
        return Refuse(
            state, str::Format("cannot read %s (%d bytes, more than a script may hold)", name.CStr(), size),
            LUA_ERRFILE);
    // A negative size gives an empty buffer, and the read check below reports it as a read
    // failure.
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size < 0 || file.Read(bytes.data(), size) != size)
    {
        lua_pushfstring(state, "cannot read %s", name.CStr());
        return LUA_ERRFILE;
    }
    // A first line beginning with "#" is skipped; its line end stays, so line numbers stay right.
    size_t start = 0;
    if (!bytes.empty() && bytes[0] == '#')
    {
        start = bytes.find('\n');
        // A file made only of a "#" line with no line end becomes an empty chunk.
        if (start == std::string::npos) start = bytes.size();
    }
    // The "@" prefix makes Lua treat the chunk name as a file name in messages, for example
    // "scripts/a.lua:3: ...".
    const std::string chunkName = std::string("@") + name.CStr();
    return LuaLoadText(state, bytes.data() + start, bytes.size() - start, chunkName.c_str());
}

str LuaSearchPath(const str& name, const str& path, str* tried)
{
    const std::string templates = path.CStr();
    size_t begin = 0;
    // Using <= visits a trailing empty segment after a final ";"; begin stops at size + 1. For
    // "a;;b" the segments are "a", "" (skipped) and "b".
    while (begin <= templates.size())
    {
        size_t end = templates.find(';', begin);
        if (end == std::string::npos) end = templates.size();
        std::string candidate = templates.substr(begin, end - begin);
        begin = end + 1;
        while (!candidate.empty() && candidate.front() == ' ')
            candidate.erase(0, 1);
        while (!candidate.empty() && candidate.back() == ' ')
            candidate.pop_back();
        if (candidate.empty()) continue;
        for (size_t at = candidate.find('?'); at != std::string::npos;
             at = candidate.find('?', at + static_cast<size_t>(name.ByteLength())))
            candidate.replace(at, 1, name.CStr());
        const str file(candidate.c_str());
        if (IsScriptFile(file)) return file;
        // Only candidates that were rejected are added to tried.
        if (tried) *tried += str::Format("\n\tno file '%s'", candidate.c_str());
    }
    return str();
}

void InstallLuaFileLoaders(lua_State* state)
{
    lua_pushcfunction(state, LoadFileFunction);
    LuaSetRawGlobal(state, "loadfile");
    lua_pushcfunction(state, DoFileFunction);
    LuaSetRawGlobal(state, "dofile");

    LuaPushRawGlobal(state, LUA_LOADLIBNAME);
    // Without a package library, only loadfile and dofile are replaced.
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    // No native code through the package library: no loadlib, no C searchers, no C path. No
    // searchpath either: it looks for real files, outside the file layer.
    lua_pushnil(state);
    lua_setfield(state, -2, "loadlib");
    lua_pushnil(state);
    lua_setfield(state, -2, "searchpath");
    lua_pushstring(state, "");
    lua_setfield(state, -2, "cpath");
    lua_getfield(state, -1, "loaders");
    if (lua_istable(state, -1))
    {
        // Slot 4 is cleared before slot 3, so the loaders array shrinks from its end and leaves no
        // hole.
        for (int index : {4, 3})
        {
            lua_pushnil(state);
            lua_rawseti(state, -2, index);
        }
        // The package table is the searcher's upvalue, so each search reads the current
        // package.path.
        lua_pushvalue(state, -2);
        lua_pushcclosure(state, SearchFunction, 1);
        // Takes the place of the stock Lua-file searcher in slot 2.
        lua_rawseti(state, -2, 2);
    }
    // Pops the loaders value and the package table.
    lua_pop(state, 2);
}

} // namespace KV50
