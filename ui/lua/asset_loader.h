#pragma once

#include "core/asset.h"
#include "core/atlas_hooks.h"
#include "core/str.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

struct lua_State;

namespace KV50
{

// Preloads the assets a screen names in an asset list: a Lua script whose global table holds
// masks ("images/menu/", "-images/menu/old/*"), nested lists and atlas groups (AsAtlas {...}).
// RunScript collects names from the file table; Start loads them through the asset manager
// (atlas groups go into texture atlases) and the loader holds the results until it is destroyed.
// Main thread only.
class TAssetLoader
{
public:
    TAssetLoader();
    virtual ~TAssetLoader();
    TAssetLoader(const TAssetLoader&) = delete;
    TAssetLoader& operator=(const TAssetLoader&) = delete;

    // The next file-table name after previous that begins with prefix (recursive: also in
    // sub-folders below it); empty when there is none.
    virtual str GetNextFile(const str& prefix, const str& previous, bool recursive);

    // Runs the list script in a scratch Lua state with the loader's functions and the support
    // module, then Load(the global named tableName) when the name is not empty. True when the
    // script ran and, if a table name was given, that global was a table.
    bool RunScript(const str& listScript, const str& tableName);
    // Closes an open atlas group, then loads every collected name (asynchronously) and empties
    // the file list.
    void Start();

    // The operations behind the Lua functions "_AddFiles", "SetFlags", "_StartAtlas" and
    // "_EndAtlas".
    void AddFiles(const str& pattern, bool exclude, bool recursive);
    void SetFlags(const str& prefix, const str& options);
    void StartAtlas(const str& name);
    void EndAtlas();

    // Registers "_AddFiles", "SetFlags", "Start", "GetNextFile", "_StartAtlas" and "_EndAtlas"
    // as globals of the state, each bound to this loader. The state must not outlive it.
    void RegisterFunctions(lua_State* state);

    // The collected state.
    const std::set<str>& GetFileList() const;
    const std::set<str>& GetAtlasFileList() const;
    const std::map<str, str>& GetFlags() const;
    const std::vector<TAtlasBuilderPtr>& GetAtlases() const;
    const std::vector<TAssetPtr>& GetLoadedAssets() const;
    int32_t GetAtlasDepth() const;
    const str& GetAtlasName() const;

private:
    struct TState;
    std::unique_ptr<TState> mState;
};

} // namespace KV50
