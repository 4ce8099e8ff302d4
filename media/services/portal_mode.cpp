#include "media/services/portal_mode.h"

#include <mutex>

namespace KV50
{

namespace
{

std::mutex& ModeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<TPortalMode>& Modes()
{
    static std::vector<TPortalMode> modes;
    return modes;
}

void Start(TPortalMode mode)
{
    std::lock_guard<std::mutex> lock(ModeMutex());
    Modes().push_back(mode);
}

} // namespace

void StartMsnPortalMode()
{
    Start(TPortalMode::kMsn);
}

void StartZylomPortalMode()
{
    Start(TPortalMode::kZylom);
}

void StartAolPortalMode()
{
    Start(TPortalMode::kAol);
}

std::vector<TPortalMode> GetStartedPortalModes()
{
    std::lock_guard<std::mutex> lock(ModeMutex());
    return Modes();
}

void ClearPortalModes()
{
    std::lock_guard<std::mutex> lock(ModeMutex());
    Modes().clear();
}

uint32_t GetPortalPausedTime()
{
    return 0;
}

} // namespace KV50
