#pragma once

// The optional local high-score server: a module "qwservlet_stub.so" that the high-score service
// offers its settings to. The module is taken only from the program's folder, by absolute path; never
// by bare name, from the library search path or from the working folder, since it is handed the
// encryption key. A module without "HiscoreServer_CreateLocalServer" or
// "HiscoreServer_FreeLocalServer" counts as absent. No module ships with the program.

#include "core/str.h"

#include <cstdint>

namespace KV50
{

// The module's exports (C functions).
using THiscoreCreateServer = int32_t (*)();
using THiscoreSetServerInfo = void (*)(int32_t server, const char* gameHandle, const char* key,
                                       const char** modeNames, int32_t modeCount, const char** medalNames,
                                       int32_t medalCount);
using THiscoreServerCall = void (*)(int32_t server);

inline constexpr const char* kHiscoreServerModule = "qwservlet_stub.so";

// The folder the module is taken from. The shell registers the program's folder at start-up; until
// then it is the folder of the running executable. A folder that is not absolute loads nothing.
void SetHiscoreServerFolder(const str& folder);
str GetHiscoreServerFolder();

class THiscoreServer
{
public:
    THiscoreServer() = default;
    // Frees the server (when one was made) and unloads the module.
    ~THiscoreServer();
    THiscoreServer(const THiscoreServer&) = delete;
    THiscoreServer& operator=(const THiscoreServer&) = delete;

    // Once: loads the module from the folder (empty: GetHiscoreServerFolder), makes the server and
    // informs it. With a game handle, the game modes and medals of the settings "qwgamemodename1",
    // "qwgamemodename2", ... and "qwgamemedalname1", ... (each list ends at the first missing or empty
    // one) go to "HiscoreServer_SetServerInfo", and nothing when there is no mode; without one the
    // server reads its own definition file ("HiscoreServer_LoadServerDefFile"). Missing optional
    // exports are skipped; a missing module leaves the service working locally.
    void Init(const str& folder, const str& gameHandle, const str& key);

    bool IsLoaded() const { return mModule != nullptr; }
    int32_t GetHandle() const { return mHandle; }

private:
    void* mModule = nullptr;
    int32_t mHandle = 0;
    THiscoreServerCall mFree = nullptr;
};

} // namespace KV50
