#pragma once

// Portal modes: the game runs inside a download portal's host ("-msn", "-zylom", "-aol", "-pq=").
// No portal host exists on this platform; starting a mode records it, and the host never keeps the
// game paused.

#include <cstdint>
#include <vector>

namespace KV50
{

enum class TPortalMode
{
    kMsn,
    kZylom,
    kAol,
};

void StartMsnPortalMode();
void StartZylomPortalMode();
void StartAolPortalMode();

// The modes started so far, in order (a mode started twice appears twice).
std::vector<TPortalMode> GetStartedPortalModes();
void ClearPortalModes();

// Milliseconds the portal host kept the game paused: 0 outside the MSN and Zylom modes.
uint32_t GetPortalPausedTime();

} // namespace KV50
