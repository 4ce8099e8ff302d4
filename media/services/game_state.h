#pragma once

// The game-state hub: named text values that the engine, the game and its scripts write ("score",
// "level", "pause", "mute", "cmdline" ...) and read. Every write is offered to the registered handlers
// (handler modules, the metrics recorder, portal bridges), which can also rewrite values as they are
// read and answer three questions the scripts ask. Without handlers the hub is a plain value store in
// which "mute" mutes the sound. Main thread only.

#include "core/str.h"
#include "media/services/game_state_handler.h"

#include <map>

namespace KV50
{

class TScript;

// What the hub needs of the program around it; the shell installs its own at start-up. The defaults let
// the hub run alone: it may be created at any time, it has a volume of its own and no script.
class TGameStateLink
{
public:
    virtual ~TGameStateLink() = default;
    // Whether the hub may be created now (the shell answers whether its platform exists).
    virtual bool CanCreateHub() { return true; }
    // The script whose state receives the hub's Lua globals when the hub is created; null for none.
    virtual TScript* GetScript() { return nullptr; }
    // The global sound volume (0..1) and its setter, for the built-in mute.
    virtual float GetGlobalVolume() { return mVolume; }
    virtual void SetGlobalVolume(float volume) { mVolume = volume; }

private:
    float mVolume = 1.0f;
};

// Installs a link (the caller keeps it alive while installed); null puts the default back.
void SetGameStateLink(TGameStateLink* link);
TGameStateLink& GetGameStateLink();

class TGameState
{
public:
    // The hub, created on first use when the link allows it; null otherwise.
    static TGameState* GetInstance();
    // The hub if it exists; never creates one.
    static TGameState* InstanceIfAny();
    // Shuts every handler down and deletes it, then deletes the hub.
    static void DestroyInstance();

    virtual ~TGameState();
    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    // Stores the value and offers it to the handlers in registration order until one consumes it. A
    // name beginning with "++" counts the rest of the name up by one instead. An unconsumed "mute"
    // mutes or restores the global volume.
    void SetState(const str& name, const str& value);
    void SetStateInt(const str& name, int value);
    // The stored value ("" for a name never set, which is entered), passed through every handler.
    str GetState(const str& name);
    // True as soon as a handler says so; QueryMuteGame then falls back on the value of "mute".
    bool QueryMuteGame();
    bool QueryRestartMode();
    bool QueryJumpToMenu();

    // Registers "GetState", "_SetState", "QueryMuteGame", "QueryRestartMode" and "QueryJumpToMenu" as
    // globals of the script's state. They act on whichever hub exists when they are called.
    void RegisterLua(TScript* script);

    // The registered handlers.
    static size_t GetHandlerCount();
    static TGameStateHandler* GetHandler(size_t index);

private:
    TGameState();

    std::map<str, str> mValues;
    float mSavedVolume = 0;
};

// Appends a handler to the handler list, which owns it from now on.
void RegisterGameStateHandler(TGameStateHandler* handler);

} // namespace KV50
