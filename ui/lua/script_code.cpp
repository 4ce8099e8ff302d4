/*
 * Compiles a Lua script file once into a bytecode string and hands out that compiled chunk.
 * Compile answers the asset manager's cached chunk for the name when there is one; otherwise it
 * loads the file in a throwaway state, dumps it, then registers and keeps the result. PushChunk
 * loads those bytes onto any state as a function.
 */
#include "ui/lua/script_code.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/file.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <mutex>
#include <vector>

namespace KV50
{

namespace
{

int AppendBytes(lua_State*, const void* bytes, size_t size, void* out)
{
    // lua_dump's writer: each piece is appended, and 0 lets the dump go on.
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// The manager holds assets weakly; the compiled chunks are kept for the whole run.
void KeepForTheRun(const TScriptCodePtr& code)
{
    static std::mutex mutex;
    static std::vector<TScriptCodePtr> kept;
    std::lock_guard<std::mutex> lock(mutex);
    kept.push_back(code);
}

} // namespace

TScriptCode::TScriptCode(std::string bytes) : mBytes(std::move(bytes))
{
    SetLoadState(kAssetLoaded);
}

TScriptCode::~TScriptCode() = default;

KV_DEFINE_KIND(TScriptCode, TAsset)

const char* TScriptCode::GetClassName() const
{
    return "TScriptCode";
}

int TScriptCode::PushChunk(lua_State* state, const char* chunkName) const
{
    // Mode "b" takes binary chunks only; the status is luaL_loadbufferx's.
    return luaL_loadbufferx(state, mBytes.data(), mBytes.size(), chunkName, "b");
}

TScriptCodePtr TScriptCode::Compile(const str& name, const str& path, str* error, int* status)
{
    // An empty name or a failed state answers LUA_ERRFILE.
    if (status) *status = LUA_ERRFILE;
    if (name.IsEmpty()) return nullptr;
    TAssetManager* manager = TAssetManager::Get();
    if (manager)
        if (TScriptCodePtr cached = TAsset::AsKind<TScriptCode>(manager->GetAsset(name))) return cached;

    lua_State* state = luaL_newstate();
    if (!state) return nullptr;
    str file = name;
    if (!FileExists(name))
    {
        file = LuaSearchPath(name, path.IsEmpty() ? GetDefaultScriptPath() : path, nullptr);
        // When the search finds nothing, loading the bare name lets the error name it.
        if (file.IsEmpty()) file = name;
    }
    const int loaded = LuaLoadFile(state, file);
    if (loaded != 0)
    {
        if (error) *error = LuaArgStr(state, -1);
        if (status) *status = loaded;
        lua_close(state);
        return nullptr;
    }
    std::string bytes;
    lua_dump(state, AppendBytes, &bytes);
    lua_close(state);

    auto code = std::make_shared<TScriptCode>(std::move(bytes));
    if (status) *status = 0;
    if (manager)
    {
        manager->AddAsset(name, code, false);
        // Without this, the manager's weak hold would let the chunk be freed and compiled again.
        KeepForTheRun(code);
    }
    return code;
}

} // namespace KV50
