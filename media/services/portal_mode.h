#pragma once

// The portal host bridge. When a download portal's launcher hosts the game ("-msn" or "-pq=",
// "-zylom", "-aol"), the game reports its progress as short texts posted to the host's window, and
// the host sends numbered commands that arrive as the game-state value "windowmessage". The bridge
// keeps a play clock that stops while the game or the host pauses, counts the time the host kept the
// game paused (the engine timer leaves it out), and silences the sound while the game should be
// quiet. In the aol mode only the handler runs: reports, host commands, pauses and mutes do nothing
// unless the msn or zylom mode is on. Main thread only, except GetPortalPausedTime.

#include "core/str.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TClock;

// The mode switches of the engine main. Each ensures the game-state hub and its one portal handler.
void StartMsnPortalMode();
void StartZylomPortalMode();
void StartAolPortalMode();
bool IsMsnPortalMode();
bool IsZylomPortalMode();
// Forgets every mode and all bridge state, as before the first switch; a registered handler stays
// with the hub.
void ResetPortalBridge();

// Milliseconds the host has kept the game paused, the pause in progress included, so the engine
// timer stands still while the host pauses; 0 outside the msn and zylom modes. Any thread.
uint32_t GetPortalPausedTime();

// The play clock, created on first use.
std::shared_ptr<TClock> EnsurePortalClock();

// A command the host posted (1 menu, 2 and 3 host mute, 4 pause, 5, 6, 9 and 10 resume, 7 new
// game, 8 restart).
void HandleHostCommand(int command);
void HostPause();
void HostResume();
// Silences the sound (through the global volume) while the host or the game mutes or pauses, or
// outside the zylom mode while no game runs; restores the volume it found otherwise.
void UpdatePortalMute();

// Posts the text to the host as WM_USER messages of 8 bytes each, its zero byte included. Under
// "-pq=" nothing is posted and the game counts as running.
void SendHostMessage(const str& text, bool pauseAfterwards);
void SendSessionReady();
void SendLoadBroadcast(int percent);
void SendGameReady(const str& mode);
void SendGameBreak();
// At most one every 5000 ms, and only while a game runs.
void SendScoreBroadcast(long score);
void SendScoreSubmit(long score);
void SendGameEnd();
void SendRestart();

void SetPortalGamePause(bool paused);
void SetPortalGameMute(bool muted);
void SetPortalLevel(int level, int sublevel);
// Seconds of play after which the zylom restart button is offered; negative for never.
void SetPortalRestartInterval(int seconds);

bool IsRestartAvailable();
// Each answers the host's request and clears it.
bool TakeRestartRequest();
bool TakeJumpToMenuRequest();
bool IsPortalMuted();
bool IsHostPaused();

} // namespace KV50
