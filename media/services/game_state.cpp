#include "media/services/game_state.h"

#include "core/file_table.h"
#include "core/program_link.h"
#include "core/text_conversion.h"

#include <dlfcn.h>

#include <cstring>

#include <mutex>

namespace KV50
{

namespace
{

TGameState*& Hub()
{
    static TGameState* hub = nullptr;
    return hub;
}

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

// ---- Hub ------------------------------------------------------------------------------------------

TGameState* TGameState::GetInstance()
{
    // The hub is created only when GetProgramLink returns non-null; until then every call returns
    // null.
    if (!Hub() && GetProgramLink()) Hub() = new TGameState();
    return Hub();
}

TGameState* TGameState::InstanceIfAny()
{
    return Hub();
}

void TGameState::DestroyInstance()
{
    // Clearing the pointer after delete lets the next GetInstance build a fresh hub.
    delete Hub();
    Hub() = nullptr;
}

TGameState::~TGameState() = default;

void TGameState::SetState(const str& name, const str& value)
{
    // The value is stored before any handler is told, so handlers called back here find it already
    // in mValues.
    mValues[name] = value;
    for (const auto& handler : mHandlers)
        handler->OnStateChanged(name, value);
}

void TGameState::SetStateInt(const str& name, int value)
{
    // For example, 42 is stored as "42".
    SetState(name, str::Format("%d", value));
}

str TGameState::GetState(const str& name, const str& defaultValue) const
{
    auto it = mValues.find(name);
    // An unset name yields defaultValue and is not stored.
    return it == mValues.end() ? defaultValue : it->second;
}

void TGameState::AddHandler(TGameStateHandler* handler)
{
    // Null is ignored; a non-null handler goes into mHandlers, whose elements own it.
    if (handler) mHandlers.emplace_back(handler);
}

TGameStateHandler* TGameState::GetHandler(size_t index) const
{
    // An out-of-range index yields null.
    return index < mHandlers.size() ? mHandlers[index].get() : nullptr;
}

void RegisterGameStateHandler(TGameStateHandler* handler)
{
    if (!handler) return;
    // Without a hub the handler is deleted at once, so the caller must not use it after this call.
    if (TGameState* hub = TGameState::GetInstance())
        hub->AddHandler(handler);
    else
        delete handler;
}

// ---- Handler libraries ----------------------------------------------------------------------------

void RegisterHandlerLibrary(const str& fileName, TCreateHandlerFunction create,
                            TDestroyHandlerFunction destroy)
{
    std::lock_guard<std::mutex> lock(LibraryMutex());
    const str key = LowerFileKey(fileName);
    // A null function removes the key instead of storing an entry.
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

TDllGameState::~TDllGameState()
{
    // Destroy runs before dlclose because the destroy function lives in the library's code.
    if (mHandler && mDestroy) mDestroy(mHandler);
    mHandler = nullptr;
    if (mLibrary) dlclose(mLibrary);
}

bool TDllGameState::Load(const str& name)
{
    const str target = ResolvePath(name, true);
    // Targets beginning with '&' or '@' are refused before any full path is built.
    if (target.IsEmpty() || target.CStr()[0] == '&' || target.CStr()[0] == '@') return false;
    mPath = FullPath(target);

    TLibraryEntry entry;
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        auto it = Libraries().find(FileNameOf(mPath));
        if (it != Libraries().end()) entry = it->second;
    }
    if (!entry.create)
    {
        // Only ever by absolute path: a bare name would search the library path.
        if (mPath.IsEmpty() || mPath.CStr()[0] != '/') return false;
        mLibrary = dlopen(mPath.CStr(), RTLD_NOW | RTLD_LOCAL);
        if (!mLibrary) return false;
        entry.create = reinterpret_cast<TCreateHandlerFunction>(dlsym(mLibrary, "CreateHandler"));
        entry.destroy = reinterpret_cast<TDestroyHandlerFunction>(dlsym(mLibrary, "DestroyHandler"));
        // A missing export fails here, and the library stays open until the destructor runs.
        if (!entry.create || !entry.destroy) return false;
    }
    mDestroy = entry.destroy;
    mHandler = entry.create();
    return mHandler != nullptr;
}

void TDllGameState::OnStateChanged(const str& name, const str& value)
{
    if (mHandler) mHandler->OnStateChanged(name, value);
}

// ---- Early-access metrics ---------------------------------------------------------------------------

void TGlimmerlyHandler::OnStateChanged(const str& name, const str& value)
{
    // Events are kept in arrival order, and nothing here removes them.
    mEvents.emplace_back(name, value);
}

} // namespace KV50
