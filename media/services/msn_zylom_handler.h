#pragma once

// The portal bridge as a game-state handler: it turns the game's state messages into reports to the
// host, the host's commands (the value "windowmessage") into bridge calls, and answers the hub's
// questions from the bridge. It consumes "windowmessage", "loadbroadcast", "sessionready" and "mute",
// so the hub's own muting never runs under a portal. Main thread only.

#include "media/services/game_state_handler.h"

namespace KV50
{

class TMsnZylomHandler : public TGameStateHandler
{
public:
    bool HandleMessage(const char* name, const char* value) override;
    // "systemmode" names the portal ("zylom", "msn", "aol": the last that applies); "restartbutton"
    // reads "1" once the zylom restart is available, else "0".
    const char* GetValue(const char* name, const char* current) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    // Whether the bridge has silenced the sound.
    bool QueryMuteGame() override;
    bool QueryHostPause() override;

private:
    // Set when the command line names the aol portal outside the zylom mode.
    bool mAol = false;
};

} // namespace KV50
