/*
 * Keeps one global bridge between the game and a portal host. The mode start functions set the msn
 * or zylom flag and register a single message handler. Host commands and game events then change
 * the bridge's flags, and each change that can affect sound ends in UpdatePortalMute, which
 * silences or restores the global volume. Reports go to the host as zero-terminated text in
 * eight-byte groups, except under the link's pq switch. Host pauses stop the play clock and are
 * totalled under a mutex, so GetPortalPausedTime can read them from any thread.
 */
#include "media/services/portal_mode.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/time_source.h"
#include "media/services/cursor_link.h"
#include "media/services/game_state.h"
#include "media/services/host_link.h"
#include "media/services/msn_zylom_handler.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace KV50
{

namespace
{

// The minimum gap, in raw ticks, between two score broadcasts within one game.
constexpr uint32_t kScoreBroadcastInterval = 5000;

// All bridge state lives in one struct, so ResetPortalBridge restores every default, the clock
// pointer included, with one assignment.
struct TBridge
{
    bool msn = false;
    bool zylom = false;
    bool sessionReadySent = false;
    bool jumpToMenuRequest = false;
    bool restartRequest = false;
    bool hostMute = false;
    bool gameMute = false;
    // muted records that this bridge set the volume to 0, and savedVolume holds what to restore;
    // the other mute flags are reasons that UpdatePortalMute combines.
    bool muted = false;
    float savedVolume = 0;
    // The host pause fields and the two mode flags are read by GetPortalPausedTime on any thread:
    // written only under the mutex.
    bool hostPaused = false;
    uint32_t pauseStart = 0;
    uint32_t hostPausedTime = 0;
    // Set when a host pause hid the game's cursor, so the resume shows it whatever the game did meanwhile.
    bool cursorHidden = false;
    bool inGame = false;
    bool gamePaused = false;
    bool scoreSubmitted = false;
    // Counts game breaks since the last new game and numbers each break report.
    int breakpoints = 0;
    // No broadcast yet since the last new game: the next one goes at once.
    bool scoreBroadcastSent = false;
    uint32_t lastScoreBroadcast = 0;
    int level = 0;
    int sublevel = 0;
    // -1 means no interval, so no zylom restart is ever available.
    int restartInterval = -1;
    // While set, a new game clears it instead of raising a restart request.
    bool firstStart = true;
    std::shared_ptr<TClock> clock;
};

TBridge gBridge;
std::mutex gPauseMutex;

// The raw tick, not the engine timer: the engine timer leaves out the host's pauses.
uint32_t Tick()
{
    return TTimeSource::Current().Now();
}

// The aol mode sets neither flag, so under aol alone the bridge stays inactive.
bool IsActive()
{
    return gBridge.msn || gBridge.zylom;
}

long PlaySeconds()
{
    return long(EnsurePortalClock()->GetTime() / 1000);
}

void EnsurePortalHandler()
{
    TGameState::GetInstance();
    // A handler of this type left by an earlier mode start ends the search.
    for (size_t i = 0; i < TGameState::GetHandlerCount(); ++i)
        if (dynamic_cast<TMsnZylomHandler*>(TGameState::GetHandler(i))) return;
    // One handler for every mode: a second would send every report twice.
    RegisterGameStateHandler(new TMsnZylomHandler());
}

// Bytes are taken least significant first.
uint32_t LittleEndianWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PostText(const str& text)
{
    const char* bytes = text.CStr();
    // The zero byte ends the text on the host's side.
    const size_t length = std::strlen(bytes) + 1;
    IHostLink& link = GetPortalHostLink();
    // Each post carries eight bytes as two words, zero-padded at the end. "Restart" plus its zero
    // byte fills exactly one post, while a ten-byte text takes two, the second holding two bytes
    // and six zeros.
    for (size_t at = 0; at < length; at += 8)
    {
        uint8_t group[8] = {};
        std::memcpy(group, bytes + at, std::min<size_t>(8, length - at));
        link.Post(LittleEndianWord(group), LittleEndianWord(group + 4));
    }
}

void HideCursorForHost()
{
    TCursorLink& cursor = GetCursorLink();
    // While the host has the screen, the game's cursor is hidden and the system arrow is shown.
    cursor.ShowCursor(false);
    cursor.ShowSystemArrow();
    gBridge.cursorHidden = true;
}

void RestoreCursorAfterHost()
{
    // Only a cursor this bridge hid is restored, so a resume without an earlier hide leaves the
    // cursor alone.
    if (!gBridge.cursorHidden) return;
    gBridge.cursorHidden = false;
    TCursorLink& cursor = GetCursorLink();
    cursor.RestoreCursorImage();
    cursor.ShowCursor(true);
}

void StartNewGame()
{
    gBridge.inGame = true;
    gBridge.scoreBroadcastSent = false;
    gBridge.gamePaused = false;
    HostResume();
    const std::shared_ptr<TClock> clock = EnsurePortalClock();
    clock->Reset();
    clock->Start();
    gBridge.breakpoints = 0;
    if (gBridge.firstStart)
        gBridge.firstStart = false;
    else
        gBridge.restartRequest = true;
}

} // namespace

// ---- Modes -------------------------------------------------------------------------------------------

void StartMsnPortalMode()
{
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        gBridge.msn = true;
    }
    // Only msn mode creates the play clock here; the other modes get it on first use through
    // EnsurePortalClock.
    EnsurePortalClock();
    EnsurePortalHandler();
}

void StartZylomPortalMode()
{
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        gBridge.zylom = true;
    }
    EnsurePortalHandler();
}

void StartAolPortalMode()
{
    EnsurePortalHandler();
}

bool IsMsnPortalMode()
{
    return gBridge.msn;
}

bool IsZylomPortalMode()
{
    return gBridge.zylom;
}

void ResetPortalBridge()
{
    std::lock_guard<std::mutex> lock(gPauseMutex);
    // Every field returns to its default and the clock pointer is dropped, so the next
    // EnsurePortalClock creates a new clock.
    gBridge = TBridge();
}

uint32_t GetPortalPausedTime()
{
    std::lock_guard<std::mutex> lock(gPauseMutex);
    if (!gBridge.msn && !gBridge.zylom) return 0;
    // A total that grew only at the resume would turn the engine timer back by the whole pause.
    return gBridge.hostPausedTime + (gBridge.hostPaused ? Tick() - gBridge.pauseStart : 0);
}

std::shared_ptr<TClock> EnsurePortalClock()
{
    // The clock is created on first use and shared; each caller holds its own pointer while it
    // works.
    if (!gBridge.clock) gBridge.clock = TClock::Create();
    return gBridge.clock;
}

// ---- Host commands and pauses ------------------------------------------------------------------------

void HandleHostCommand(int command)
{
    if (!IsActive()) return;
    switch (command)
    {
    case 1:
        gBridge.jumpToMenuRequest = true;
        break;
    case 2:
        gBridge.hostMute = true;
        break;
    case 3:
        gBridge.hostMute = false;
        break;
    case 4:
        if (GetPortalHostLink().HasPqSwitch()) GetPortalHostLink().ReleaseMouseCapture();
        HostPause();
        break;
    case 5:
    case 6:
    case 9:
    case 10:
        HostResume();
        break;
    case 7:
        StartNewGame();
        break;
    case 8:
        gBridge.restartRequest = true;
        break;
    default:
        LogLine(str::Format("Portal: host command %d unknown, ignored", command));
        break;
    }
    // Every command, known or not, ends with the mute recomputed from the changed flags.
    UpdatePortalMute();
}

void HostPause()
{
    if (!IsActive()) return;
    const std::shared_ptr<TClock> clock = EnsurePortalClock();
    // A second pause while paused changes nothing, so the pause start stays at the first one.
    if (gBridge.hostPaused) return;
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        gBridge.hostPaused = true;
        gBridge.pauseStart = Tick();
    }
    // With the game already paused, the clock is already stopped and the cursor is left as the
    // game set it; hostPaused is still set, so the resume counts the time.
    if (gBridge.gamePaused) return;
    clock->Pause();
    HideCursorForHost();
}

void HostResume()
{
    if (!IsActive()) return;
    const std::shared_ptr<TClock> clock = EnsurePortalClock();
    if (!gBridge.hostPaused) return;
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        gBridge.hostPaused = false;
        // The finished pause is added to the total; a pause from tick 20000 to 26500 adds 6500.
        gBridge.hostPausedTime += Tick() - gBridge.pauseStart;
    }
    // The clock runs again only if the game itself is not paused; otherwise the game's own unpause
    // starts it.
    if (!gBridge.gamePaused) clock->Start();
    RestoreCursorAfterHost();
}

void UpdatePortalMute()
{
    if (!IsActive()) return;
    // Any one reason is enough to mute, and outside zylom the sound stays off whenever no game is
    // running.
    const bool wanted = gBridge.hostMute || gBridge.gamePaused || gBridge.hostPaused || gBridge.gameMute ||
                        (!gBridge.zylom && !gBridge.inGame);
    TGameStateLink& link = GetGameStateLink();
    // The volume changes only on a transition, so repeated calls neither overwrite the saved
    // volume with 0 nor restore it twice.
    if (wanted && !gBridge.muted)
    {
        gBridge.muted = true;
        gBridge.savedVolume = link.GetGlobalVolume();
        link.SetGlobalVolume(0);
    }
    else if (!wanted && gBridge.muted)
    {
        gBridge.muted = false;
        link.SetGlobalVolume(gBridge.savedVolume);
        gBridge.savedVolume = 0;
    }
}

// ---- Reports to the host -----------------------------------------------------------------------------

void SendHostMessage(const str& text, bool pauseAfterwards)
{
    if (!IsActive()) return;
    // Under the pq switch nothing is posted; the message only marks the game as running, which
    // lifts the not-in-game mute at the next update.
    if (GetPortalHostLink().HasPqSwitch())
    {
        gBridge.inGame = true;
        return;
    }
    PostText(text);
    // Only msn without zylom pauses after a report that asks for it, and the pause lasts until
    // HostResume.
    if (gBridge.msn && !gBridge.zylom && pauseAfterwards) HostPause();
    UpdatePortalMute();
}

void SendSessionReady()
{
    // The session-ready report goes out once until the bridge is reset.
    if (!IsActive() || gBridge.sessionReadySent) return;
    gBridge.sessionReadySent = true;
    SendHostMessage("SessionReady(\"<data></data>\")", true);
}

void SendLoadBroadcast(int percent)
{
    // Load progress goes only to msn and only before the session is ready; the percent is clamped,
    // so 130 is sent as 100.
    if (!gBridge.msn || gBridge.sessionReadySent) return;
    SendHostMessage(str::Format("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")",
                                std::clamp(percent, 0, 100)),
                    true);
}

void SendGameReady(const str& mode)
{
    if (!IsActive()) return;
    SendHostMessage(str::Format("GameReady(\"<data><mode>%s</mode></data>\")", mode.CStr()), true);
}

void SendGameBreak()
{
    if (!IsActive()) return;
    // Breaks are numbered from 1 after each new game.
    ++gBridge.breakpoints;
    SendHostMessage(
        str::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", gBridge.breakpoints), true);
}

void SendScoreBroadcast(long score)
{
    if (!IsActive() || !gBridge.inGame) return;
    const uint32_t now = Tick();
    // The first broadcast after a new game goes at once. Later ones within 5000 ticks of the last
    // are dropped: after one at 10000, a score at 13000 is dropped and one at 15000 is sent. The
    // raw tick is used, so host pauses count toward the gap.
    if (gBridge.scoreBroadcastSent && now - gBridge.lastScoreBroadcast < kScoreBroadcastInterval) return;
    gBridge.scoreBroadcastSent = true;
    gBridge.lastScoreBroadcast = now;
    SendHostMessage(str::Format("ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")", score,
                                PlaySeconds()),
                    false);
}

void SendScoreSubmit(long score)
{
    // Zylom reports level and sublevel and marks the score as submitted, which SendRestart needs;
    // msn reports score and time only; other modes send nothing.
    if (gBridge.zylom)
    {
        gBridge.scoreSubmitted = true;
        SendHostMessage(str::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                                    "<sublevel>%d</sublevel></game>\")",
                                    score, PlaySeconds(), gBridge.level, gBridge.sublevel),
                        false);
    }
    else if (gBridge.msn)
    {
        SendHostMessage(str::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")", score,
                                    PlaySeconds()),
                        false);
    }
}

void SendGameEnd()
{
    if (!IsActive()) return;
    // Before the post: under "-pq=" the game keeps counting as running.
    gBridge.inGame = false;
    SendHostMessage("GameEnd(\"<gamedata></gamedata>\")", true);
}

void SendRestart()
{
    // A restart goes only to zylom, after a score submit and once the interval has passed.
    if (!gBridge.zylom || !gBridge.scoreSubmitted || !IsRestartAvailable()) return;
    SendHostMessage("Restart", false);
}

// ---- The game's state --------------------------------------------------------------------------------

void SetPortalGamePause(bool paused)
{
    if (!IsActive()) return;
    const std::shared_ptr<TClock> clock = EnsurePortalClock();
    // Repeating the current pause state does nothing.
    if (paused == gBridge.gamePaused) return;
    gBridge.gamePaused = paused;
    // During a host pause only the flag changes: the clock stays stopped and HostResume starts it
    // only if the game is no longer paused. Zylom also hears of the game's pause only outside a
    // host pause.
    if (!gBridge.hostPaused)
    {
        if (paused)
            clock->Pause();
        else
            clock->Start();
        if (gBridge.zylom)
            SendHostMessage(paused ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")",
                            true);
    }
    UpdatePortalMute();
}

void SetPortalGameMute(bool muted)
{
    if (!IsActive()) return;
    gBridge.gameMute = muted;
    UpdatePortalMute();
}

void SetPortalLevel(int level, int sublevel)
{
    if (!IsActive()) return;
    // The level pair is kept for the zylom score submit.
    gBridge.level = level;
    gBridge.sublevel = sublevel;
}

void SetPortalRestartInterval(int seconds)
{
    // Applies in any mode; a negative value turns the restart off.
    gBridge.restartInterval = seconds;
}

bool IsRestartAvailable()
{
    const std::shared_ptr<TClock> clock = EnsurePortalClock();
    if (gBridge.restartInterval < 0) return false;
    // The comparison is strict on whole units: with an interval of 300, the restart appears once
    // the clock's time divided by 1000 reaches 301.
    return gBridge.restartInterval < clock->GetTime() / 1000;
}

bool TakeRestartRequest()
{
    if (!IsActive() || !gBridge.restartRequest) return false;
    gBridge.restartRequest = false;
    // Taking a restart marks the game as running, which lifts the not-in-game mute.
    gBridge.inGame = true;
    UpdatePortalMute();
    return true;
}

bool TakeJumpToMenuRequest()
{
    if (!gBridge.jumpToMenuRequest) return false;
    gBridge.jumpToMenuRequest = false;
    // After a jump to the menu, the next new game counts as a first start again, and outside zylom
    // the sound stays off until then.
    gBridge.firstStart = true;
    gBridge.inGame = false;
    UpdatePortalMute();
    return true;
}

bool IsPortalMuted()
{
    return gBridge.muted;
}

bool IsHostPaused()
{
    return IsActive() && gBridge.hostPaused;
}

} // namespace KV50
