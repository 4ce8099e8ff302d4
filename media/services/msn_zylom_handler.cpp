/*
 * Routes the game's state messages to the portal bridge functions and answers the hub's queries
 * from the bridge's state. The four host-facing messages return true and stop there. Every other
 * message falls through to the closing false, so the hub and the other handlers still receive it.
 */
#include "media/services/msn_zylom_handler.h"

#include "core/str.h"
#include "media/services/game_state.h"
#include "media/services/portal_mode.h"

#include <cstring>

namespace KV50
{

namespace
{

int StateInt(const char* name)
{
    TGameState* hub = TGameState::InstanceIfAny();
    // Without a hub instance, the state reads as 0.
    return hub ? hub->GetState(name).ToInt() : 0;
}

// The seconds of "-com_interval=<seconds>" (14 characters in); -1 without the switch.
int ReadRestartInterval(const str& commandLine)
{
    const int at = commandLine.Find("-com_interval");
    // "-com_interval" is 13 characters and "=" is the fourteenth, so "-com_interval=300" gives
    // 300.
    return at < 0 ? -1 : commandLine.ToInt(at + 14);
}

} // namespace

bool TMsnZylomHandler::HandleMessage(const char* name, const char* value)
{
    const str text(value);
    auto is = [name](const char* key) { return std::strcmp(name, key) == 0; };
    if (is("windowmessage"))
    {
        HandleHostCommand(text.ToInt());
        return true;
    }
    if (is("loadbroadcast"))
    {
        SendLoadBroadcast(100);
        return true;
    }
    if (is("sessionready"))
    {
        SendSessionReady();
        return true;
    }
    if (is("mute"))
    {
        SetPortalGameMute(text.ToInt() != 0);
        return true;
    }
    if (is("cmdline"))
    {
        // Under zylom the command line sets the restart interval; otherwise "-aol" anywhere in it
        // marks the aol portal.
        if (IsZylomPortalMode())
            SetPortalRestartInterval(ReadRestartInterval(text));
        else if (text.Find("-aol") >= 0)
            mAol = true;
        // The engine sets the command line once the sound exists: an msn game is silent until the
        // host starts a game, not only from its first report on.
        UpdatePortalMute();
    }
    else if (is("level"))
        SetPortalLevel(text.ToInt(), StateInt("sublevel"));
    else if (is("sublevel"))
        SetPortalLevel(StateInt("level"), text.ToInt());
    else if (is("pause"))
        SetPortalGamePause(text.ToInt() != 0);
    else if (is("breaknow"))
        SendGameBreak();
    else if (is("score"))
        SendScoreBroadcast(text.ToInt());
    else if (is("gamemode"))
        SendGameReady(text);
    else if (is("gameover"))
    {
        // The submitted score is the hub's "score" state, and it is sent before the game end.
        SendScoreSubmit(StateInt("score"));
        SendGameEnd();
    }
    else if (is("restartbutton"))
        SendRestart();
    return false;
}

const char* TMsnZylomHandler::GetValue(const char* name, const char* current)
{
    if (std::strcmp(name, "systemmode") == 0)
    {
        // Later checks overwrite earlier ones, so aol wins over msn and msn over zylom; with no
        // portal the current value is returned.
        const char* mode = current;
        if (IsZylomPortalMode()) mode = "zylom";
        if (IsMsnPortalMode()) mode = "msn";
        if (mAol) mode = "aol";
        return mode;
    }
    if (std::strcmp(name, "restartbutton") == 0) return IsRestartAvailable() ? "1" : "0";
    return current;
}

bool TMsnZylomHandler::QueryRestartMode()
{
    // Taking a request clears it in the bridge, so each host request answers true only once.
    return TakeRestartRequest();
}

bool TMsnZylomHandler::QueryJumpToMenu()
{
    return TakeJumpToMenuRequest();
}

bool TMsnZylomHandler::QueryMuteGame()
{
    return IsPortalMuted();
}

bool TMsnZylomHandler::QueryHostPause()
{
    return IsHostPaused();
}

} // namespace KV50
