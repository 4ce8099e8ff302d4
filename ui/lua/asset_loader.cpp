/*
 * Collects file names from a Lua list script and loads them as assets, or packs groups of them
 * into texture atlases. RunScript registers the loader's functions as Lua globals, runs the
 * support module and the list script, then optionally calls the script's Load on a named table.
 * AddFiles puts names in the plain list, or in the atlas list while a StartAtlas group is open.
 * SetFlags options are appended as names are added, so flags must be set before the files they
 * apply to. The outermost EndAtlas builds an atlas, and Start loads the plain list.
 */
#include "ui/lua/asset_loader.h"

#include "core/asset_manager.h"
#include "core/builtin_scripts.h"
#include "core/file_table.h"
#include "core/log.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace KV50
{

struct TAssetLoader::TState
{
    // Maps a name prefix to the option text appended to every added name that begins with that
    // prefix.
    std::map<str, str> flags;
    // Names to load one by one at Start.
    std::set<str> files;
    // Names gathered while an atlas group is open; emptied when the outermost group ends.
    std::set<str> atlasFiles;
    std::vector<TAtlasBuilderPtr> atlases;
    std::vector<TAssetPtr> loaded;
    // Nesting depth of StartAtlas calls; only the outermost EndAtlas builds.
    int32_t atlasDepth = 0;
    // The first non-empty name given to the open group, used for its atlas.
    str atlasName;
};

namespace
{

constexpr const char* kSupportModule = "assetloadersupport.lua";

bool BeginsWith(const str& text, const str& prefix)
{
    // Compares only the prefix's bytes. A name shorter than the prefix differs at its terminator,
    // and an empty prefix matches every name.
    return std::strncmp(text.CStr(), prefix.CStr(), static_cast<size_t>(prefix.ByteLength())) == 0;
}

// The options of every flag key that the name begins with, nearest (longest) key first. The walk
// goes backwards from where the name would sort and ends at the first key that is no prefix.
str ApplyFlags(const std::map<str, str>& flags, const str& name)
{
    if (flags.empty()) return name;
    std::string out(name.CStr(), static_cast<size_t>(name.ByteLength()));
    bool hasQuery = out.find('?') != std::string::npos;
    // Example: with keys "ui/" → "a" and "ui/btn" → "b", the name "ui/btn_ok.png" meets "ui/btn"
    // and then "ui/", giving "ui/btn_ok.png?b,a". A name that already holds '?' gets ",b,a"
    // instead.
    auto it = flags.lower_bound(name);
    while (it != flags.begin())
    {
        --it;
        if (!BeginsWith(name, it->first)) break;
        out.push_back(hasQuery ? ',' : '?');
        hasQuery = true;
        out.append(it->second.CStr(), static_cast<size_t>(it->second.ByteLength()));
    }
    return str::FromChars(out.data(), static_cast<int>(out.size()));
}

// An animation description ("walk.xml") loads the images it refers to ("walk_01.png") itself, so
// every other name beginning with its stem goes.
void DropDescriptionCoveredNames(std::set<str>& names)
{
    for (auto it = names.begin(); it != names.end(); ++it)
    {
        const str& name = *it;
        const int length = name.ByteLength();
        if (length < 4 || std::strcmp(name.CStr() + length - 4, ".xml") != 0) continue;
        const str stem = str::FromChars(name.CStr(), length - 4);
        auto covered = names.lower_bound(stem);
        while (covered != names.end() && BeginsWith(*covered, stem))
        {
            // Erasing other elements of a std::set leaves it valid, so the outer walk continues;
            // the description itself is stepped over. Example: {"walk.xml", "walk_01.png",
            // "run.png"} keeps "walk.xml" and "run.png".
            if (covered == it)
                ++covered;
            else
                covered = names.erase(covered);
        }
    }
}

void LoadNames(const std::set<str>& names, std::vector<TAssetPtr>& loaded)
{
    TAssetManager* manager = TAssetManager::Get();
    for (const str& name : names)
    {
        // Without an asset manager, every name is logged as failed.
        TAssetPtr asset = manager ? manager->LoadAsset(name, false, false) : nullptr;
        if (asset)
            loaded.push_back(std::move(asset));
        else
            LogLine(str::Format("TAssetLoader Failed to load %s", name.CStr()));
    }
}

// ---- The Lua functions: the loader arrives as a light-userdata upvalue ---------------------

TAssetLoader* Self(lua_State* state)
{
    // The light userdata pushed by RegisterFunctions as the closure's only upvalue.
    return static_cast<TAssetLoader*>(lua_touserdata(state, lua_upvalueindex(1)));
}

int LuaAddFiles(lua_State* state)
{
    Self(state)->AddFiles(LuaArgStr(state, 1), lua_toboolean(state, 2) != 0, lua_toboolean(state, 3) != 0);
    // Always returns 0 to Lua.
    lua_pushnumber(state, 0);
    return 1;
}

int LuaSetFlags(lua_State* state)
{
    Self(state)->SetFlags(LuaArgStr(state, 1), LuaArgStr(state, 2));
    return 0;
}

int LuaStart(lua_State* state)
{
    Self(state)->Start();
    return 0;
}

int LuaGetNextFile(lua_State* state)
{
    LuaPushStr(state, Self(state)->GetNextFile(LuaArgStr(state, 1), LuaArgStr(state, 2),
                                               lua_toboolean(state, 3) != 0));
    return 1;
}

int LuaStartAtlas(lua_State* state)
{
    Self(state)->StartAtlas(LuaArgStr(state, 1));
    return 0;
}

int LuaEndAtlas(lua_State* state)
{
    Self(state)->EndAtlas();
    return 0;
}

} // namespace

TAssetLoader::TAssetLoader() : mState(std::make_unique<TState>()) {}

TAssetLoader::~TAssetLoader() = default;

str TAssetLoader::GetNextFile(const str& prefix, const str& previous, bool recursive)
{
    str name = previous;
    // previous is the search cursor: an empty one starts the search, and an empty result means no
    // more matches.
    return FileFindNext(prefix, name, recursive) ? name : str();
}

void TAssetLoader::AddFiles(const str& pattern, bool exclude, bool recursive)
{
    str previous;
    for (;;)
    {
        const str name = GetNextFile(pattern, previous, recursive);
        if (name.IsEmpty()) return;
        // While any atlas group is open, names go to the atlas list instead.
        std::set<str>& target = mState->atlasDepth != 0 ? mState->atlasFiles : mState->files;
        // Exclusion compares the plain name, so a name stored with flag options stays.
        if (exclude)
            target.erase(name);
        else if (target.count(name) == 0)
            target.insert(ApplyFlags(mState->flags, name));
        previous = name;
    }
}

void TAssetLoader::SetFlags(const str& prefix, const str& options)
{
    // A repeated prefix replaces its options; names already added keep the old ones.
    mState->flags[prefix] = options;
}

void TAssetLoader::StartAtlas(const str& name)
{
    ++mState->atlasDepth;
    // Only the first non-empty name of a group and its nested groups is kept.
    if (!name.IsEmpty() && mState->atlasName.IsEmpty()) mState->atlasName = name;
}

void TAssetLoader::EndAtlas()
{
    // An end without a start would leave every later name in a group that never closes.
    if (mState->atlasDepth == 0) return;
    // A nested end only counts down.
    if (--mState->atlasDepth != 0) return;
    DropDescriptionCoveredNames(mState->atlasFiles);
    if (!mState->atlasFiles.empty())
    {
        TAtlasBuilderPtr atlas = CreateAtlas(mState->atlasName);
        if (atlas)
        {
            mState->atlases.push_back(atlas);
            for (const str& name : mState->atlasFiles)
                atlas->AddImage(name);
            mState->atlasFiles.clear();
            atlas->Finish(false);
        }
        else
        {
            LogLine(str::Format("TAssetLoader: no texture atlas for %s, its images load one by one",
                                mState->atlasName.CStr()));
            LoadNames(mState->atlasFiles, mState->loaded);
            mState->atlasFiles.clear();
        }
    }
    // Also after an empty group: its name must not pass to the next group.
    mState->atlasName = str();
}

void TAssetLoader::Start()
{
    // An open group is ended by one level first; at depth 1 this builds its atlas.
    if (mState->atlasDepth != 0) EndAtlas();
    // Nothing is loaded when neither plain names nor atlases were gathered.
    if (mState->files.empty() && mState->atlases.empty()) return;
    DropDescriptionCoveredNames(mState->files);
    LoadNames(mState->files, mState->loaded);
    mState->files.clear();
}

void TAssetLoader::RegisterFunctions(lua_State* state)
{
    struct TBinding
    {
        const char* name;
        lua_CFunction function;
    };
    const TBinding bindings[] = {
        {"_AddFiles", LuaAddFiles},      {"SetFlags", LuaSetFlags},      {"Start", LuaStart},
        {"GetNextFile", LuaGetNextFile}, {"_StartAtlas", LuaStartAtlas}, {"_EndAtlas", LuaEndAtlas},
    };
    for (const TBinding& binding : bindings)
    {
        lua_pushstring(state, binding.name);
        // Each function is a closure holding this loader as upvalue 1, stored raw in the globals,
        // so the loader must outlive every call through them.
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, binding.function, 1);
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
}

bool TAssetLoader::RunScript(const str& listScript, const str& tableName)
{
    TScript script;
    lua_State* state = script.GetRootState();
    if (!state) return false;
    RegisterFunctions(state);

    size_t size = 0;
    const char* support = FindBuiltinScript(kSupportModule, &size);
    // When the support module is missing or fails, the list script still runs; a runtime error is
    // popped from the stack.
    if (support && LuaLoadText(state, support, size, kSupportModule) == 0)
    {
        TLuaRunScope scope(state);
        if (lua_pcall(state, 0, 0, 0) != 0) lua_pop(state, 1);
    }

    if (!script.RunScript(listScript)) return false;
    if (tableName.IsEmpty()) return true;

    GLuaStackGuard guard(state);
    LuaPushRawGlobal(state, "Load");
    LuaPushRawGlobal(state, tableName.CStr());
    // Load gets the named table as its one argument and returns nothing; a missing table gives
    // false.
    if (!lua_istable(state, -1)) return false;
    // With "_ALERT" as handler, as every run of the script's.
    script.RunFunction(1, 0);
    return true;
}

const std::set<str>& TAssetLoader::GetFileList() const
{
    return mState->files;
}

const std::set<str>& TAssetLoader::GetAtlasFileList() const
{
    return mState->atlasFiles;
}

const std::map<str, str>& TAssetLoader::GetFlags() const
{
    return mState->flags;
}

const std::vector<TAtlasBuilderPtr>& TAssetLoader::GetAtlases() const
{
    return mState->atlases;
}

const std::vector<TAssetPtr>& TAssetLoader::GetLoadedAssets() const
{
    return mState->loaded;
}

int32_t TAssetLoader::GetAtlasDepth() const
{
    return mState->atlasDepth;
}

const str& TAssetLoader::GetAtlasName() const
{
    return mState->atlasName;
}

} // namespace KV50
