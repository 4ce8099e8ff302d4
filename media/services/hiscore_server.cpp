/*
 * Locates and loads the optional local high-score server module, and keeps it loaded for the life
 * of a THiscoreServer. The folder comes from a mutex-guarded registration or, without one, from
 * the executable's own path read through /proc/self/exe. Init loads the module by absolute path
 * and requires both the create and the free export. It makes one server handle, then either hands
 * it the numbered game-mode and medal settings or lets it read its own definition file. The
 * destructor frees the handle and unloads the module.
 */
#include "media/services/hiscore_server.h"

#include "core/log.h"
#include "core/settings.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace KV50
{

namespace
{

// Guards gFolder, which SetHiscoreServerFolder writes and GetHiscoreServerFolder reads.
std::mutex gFolderMutex;
str gFolder;

str RunningProgramFolder()
{
    char path[PATH_MAX];
    // readlink does not terminate the text, so one byte is held back and the returned length
    // builds the string; a failure or an empty result gives an empty folder.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return str();
    const std::string text(path, size_t(length));
    // Keeps everything before the last slash: "/opt/game/bin/kv" gives "/opt/game/bin".
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? str() : str(text.substr(0, slash).c_str());
}

// The texts of the settings prefix + 1, 2, ... up to the first missing or empty one.
std::vector<str> NumberedSettings(const char* prefix)
{
    std::vector<str> values;
    for (int i = 1;; ++i)
    {
        // With prefix "qwgamemodename" this asks for "qwgamemodename1", "qwgamemodename2" and so
        // on; an empty third one ends the list at two entries even when the fourth is set.
        const str value = GetSetting(str::Format("%s%d", prefix, i));
        if (value.IsEmpty()) return values;
        values.push_back(value);
    }
}

} // namespace

void SetHiscoreServerFolder(const str& folder)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    gFolder = folder;
}

str GetHiscoreServerFolder()
{
    {
        std::lock_guard<std::mutex> lock(gFolderMutex);
        if (!gFolder.IsEmpty()) return gFolder;
    }
    // The lock is released before this fallback, which reads no shared state.
    return RunningProgramFolder();
}

THiscoreServer::~THiscoreServer()
{
    if (!mModule) return;
    if (mHandle != 0) mFree(mHandle);
    mHandle = 0;
    dlclose(mModule);
}

void THiscoreServer::Init(const str& folder, const str& gameHandle, const str& key)
{
    // A second call on a loaded server does nothing.
    if (mModule) return;
    const str base = folder.IsEmpty() ? GetHiscoreServerFolder() : folder;
    // Only an absolute path keeps the loader from searching other folders.
    if (base.IsEmpty() || base.CStr()[0] != '/') return;
    const std::string path = std::string(base.CStr()) + "/" + kHiscoreServerModule;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
    auto create = reinterpret_cast<THiscoreCreateServer>(dlsym(module, "HiscoreServer_CreateLocalServer"));
    auto release = reinterpret_cast<THiscoreServerCall>(dlsym(module, "HiscoreServer_FreeLocalServer"));
    if (!create || !release)
    {
        LogLine(str::Format("HiScores: %s lacks the server exports; no local server", path.c_str()));
        dlclose(module);
        return;
    }
    // The module is kept only once both exports are found; the destructor goes by mModule to know
    // whether there is anything to free and unload.
    mModule = module;
    mFree = release;
    mHandle = create();

    if (!gameHandle.IsEmpty())
    {
        const std::vector<str> modes = NumberedSettings("qwgamemodename");
        const std::vector<str> medals = NumberedSettings("qwgamemedalname");
        auto inform = reinterpret_cast<THiscoreSetServerInfo>(dlsym(module, "HiscoreServer_SetServerInfo"));
        // Without any mode name the server gets no info, and the definition file is not read
        // either.
        if (modes.empty() || !inform) return;
        std::vector<const char*> modeNames, medalNames;
        for (const str& mode : modes)
            modeNames.push_back(mode.CStr());
        for (const str& medal : medals)
            medalNames.push_back(medal.CStr());
        // The name arrays point into modes and medals, which outlive the call; an empty medal list
        // is passed as null with a count of 0.
        inform(mHandle, gameHandle.CStr(), key.CStr(), modeNames.data(), int32_t(modeNames.size()),
               medalNames.empty() ? nullptr : medalNames.data(), int32_t(medalNames.size()));
        return;
    }
    if (auto load = reinterpret_cast<THiscoreServerCall>(dlsym(module, "HiscoreServer_LoadServerDefFile")))
        load(mHandle);
}

} // namespace KV50
