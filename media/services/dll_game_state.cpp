/*
 * Decides which file names may become handler modules and wraps a loaded module as a
 * TGameStateHandler. ResolveHandlerModule screens a name and yields its real path.
 * IsLoadableHandlerName adds the ".qwmod" filter used by the start-up walk in
 * LoadGameStateHandlers. TDllGameState::Load takes its create and destroy functions from the
 * mutex-guarded table filled by RegisterHandlerLibrary when the file name is listed there, and
 * from dlopen otherwise. Each forwarding method answers false, or the current value, while no
 * object was made.
 */
#include "media/services/dll_game_state.h"

#include "core/file_table.h"
#include "media/services/game_state.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace KV50
{

namespace
{

struct TLibraryEntry
{
    TCreateHandlerFunction create = nullptr;
    TDestroyHandlerFunction destroy = nullptr;
};

std::mutex& LibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<str, TLibraryEntry>& Libraries()
{
    static std::map<str, TLibraryEntry> libraries;
    return libraries;
}

str FileNameOf(const str& path)
{
    const char* text = path.CStr();
    const char* slash = std::strrchr(text, '/');
    return LowerFileKey(str(slash ? slash + 1 : text));
}

} // namespace

bool ResolveHandlerModule(const str& name, str& realPath)
{
    // Data-folder keys ("user:", "common:", "desktop:") and real paths ("::") are never loaded.
    if (name.IsEmpty() || std::strchr(name.CStr(), ':')) return false;
    const str target = ResolvePath(name, true);
    // Memory files ("&") and package entries ("@") are no files a loader could map.
    if (target.IsEmpty() || target.CStr()[0] == '&' || target.CStr()[0] == '@') return false;
    // IsGameContentTarget makes the final decision and supplies the real path.
    return IsGameContentTarget(target, &realPath);
}

bool IsLoadableHandlerName(const str& name, str& realPath)
{
    const char* text = name.CStr();
    // The ".qwmod" match may fall anywhere in the name, not only at its end.
    if (!std::strstr(text, ".qwmod") || std::strcmp(text, "glimmerly.qwmod") == 0) return false;
    return ResolveHandlerModule(name, realPath);
}

int LoadGameStateHandlers()
{
    int count = 0;
    str name;
    while (FileFindNext(str(), name, false))
    {
        str realPath;
        if (!IsLoadableHandlerName(name, realPath)) continue;
        auto* handler = new TDllGameState();
        // GetInstance may create the hub here. If there is still no hub, the handler is deleted,
        // which also unloads its module.
        if (handler->Load(name) && TGameState::GetInstance())
        {
            RegisterGameStateHandler(handler);
            ++count;
        }
        else
            delete handler;
    }
    return count;
}

void RegisterHandlerLibrary(const str& fileName, TCreateHandlerFunction create,
                            TDestroyHandlerFunction destroy)
{
    std::lock_guard<std::mutex> lock(LibraryMutex());
    const str key = LowerFileKey(fileName);
    // A null function removes the key, so a single registration can be undone.
    if (!create || !destroy)
        Libraries().erase(key);
    else
        Libraries()[key] = TLibraryEntry{create, destroy};
}

void ClearHandlerLibraries()
{
    std::lock_guard<std::mutex> lock(LibraryMutex());
    Libraries().clear();
}

// ---- TDllGameState ------------------------------------------------------------------------------

TDllGameState::~TDllGameState()
{
    // Destroy runs before dlclose because the destroy function lives in the module's code.
    if (mHandler && mDestroy) mDestroy(mHandler);
    mHandler = nullptr;
    if (mModule) dlclose(mModule);
}

bool TDllGameState::Load(const str& name)
{
    // A handler loads at most once; a second Load returns false and changes nothing.
    if (mModule || mHandler || !ResolveHandlerModule(name, mPath)) return false;
    TLibraryEntry entry;
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        // The key is the lower-case last path component, the same form RegisterHandlerLibrary
        // stores.
        auto it = Libraries().find(FileNameOf(mPath));
        if (it != Libraries().end()) entry = it->second;
    }
    if (!entry.create)
    {
        // Only ever by absolute path: a bare name would search the library path.
        mModule = dlopen(mPath.CStr(), RTLD_NOW | RTLD_LOCAL);
        if (!mModule) return false;
        entry.create = reinterpret_cast<TCreateHandlerFunction>(dlsym(mModule, "CreateHandler"));
        entry.destroy = reinterpret_cast<TDestroyHandlerFunction>(dlsym(mModule, "DestroyHandler"));
    }
    mCreate = entry.create;
    mDestroy = entry.destroy;
    // On failure the module stays open until the destructor closes it.
    if (!mCreate || !mDestroy) return false;
    mHandler = mCreate();
    return mHandler != nullptr;
}

bool TDllGameState::HandleMessage(const char* name, const char* value)
{
    return mHandler && mHandler->HandleMessage(name, value);
}

const char* TDllGameState::GetValue(const char* name, const char* current)
{
    return mHandler ? mHandler->GetValue(name, current) : current;
}

bool TDllGameState::QueryRestartMode()
{
    return mHandler && mHandler->QueryRestartMode();
}

bool TDllGameState::QueryJumpToMenu()
{
    return mHandler && mHandler->QueryJumpToMenu();
}

bool TDllGameState::QueryMuteGame()
{
    return mHandler && mHandler->QueryMuteGame();
}

bool TDllGameState::QueryHostPause()
{
    return mHandler && mHandler->QueryHostPause();
}

} // namespace KV50
