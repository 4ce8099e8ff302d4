#pragma once

// Game-state handlers from modules: shared objects named "*.qwmod" that export "CreateHandler" and
// "DestroyHandler". Modules are loaded only from real files under the installation's asset root, by
// absolute path; names under "user:", "common:" or "desktop:", real paths ("::"), package entries and
// links leading out of the asset root are never loaded.

#include "core/str.h"
#include "media/services/game_state_handler.h"

namespace KV50
{

// A handler whose operations are those of the object a module made.
class TDllGameState : public TGameStateHandler
{
public:
    TDllGameState() = default;
    // DestroyHandler for the object, then the module is unloaded.
    ~TDllGameState() override;

    // Resolves the name to a module file under the asset root, loads it and keeps the object its
    // CreateHandler makes. A module without either export, or whose object is null, fails; it stays
    // loaded until this handler is deleted.
    bool Load(const str& name);

    bool HandleMessage(const char* name, const char* value) override;
    const char* GetValue(const char* name, const char* current) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryHostPause() override;

    TGameStateHandler* GetHandler() const { return mHandler; }
    const str& GetPath() const { return mPath; }

private:
    void* mModule = nullptr;
    TCreateHandlerFunction mCreate = nullptr;
    TDestroyHandlerFunction mDestroy = nullptr;
    TGameStateHandler* mHandler = nullptr;
    str mPath;
};

// The real file a module name stands for: the name has no prefix (no ":" at all), its target is a real
// file and its canonical path lies below the canonical asset root. False otherwise.
bool ResolveHandlerModule(const str& name, str& realPath);
// Whether a file-table name is a handler module to load at start-up: it contains ".qwmod", is not
// "glimmerly.qwmod" (the early-access marker) and resolves as above.
bool IsLoadableHandlerName(const str& name, str& realPath);
// Walks the file table's top-level names and registers every handler module that loads (creating the
// hub first); answers how many were registered.
int LoadGameStateHandlers();

// In-process stand-ins for handler modules (tests of the program shell), keyed by file name (the last
// path component, lower case): Load uses them in place of opening the file once the file passed the
// checks above. Empty functions remove the entry.
void RegisterHandlerLibrary(const str& fileName, TCreateHandlerFunction create,
                            TDestroyHandlerFunction destroy);
void ClearHandlerLibraries();

} // namespace KV50
