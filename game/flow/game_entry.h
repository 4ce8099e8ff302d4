#pragma once

// The game as a client of the engine's main: its fixed settings, written before the engine starts,
// and the five callbacks the engine runs (init, event handler, render, per-frame update, shutdown).
// Everything the game does afterwards happens inside these callbacks and the windows, tasks and
// scripts they set up.

#include "core/str.h"

namespace KV50
{
class TWindowManager;
struct TEvent;
} // namespace KV50

// The game's engine settings: its name, the publisher (the user folder), software texture culling,
// the game handle, the game-mode and medal names. They replace those of the settings file, except the
// preferences key, which is set only when neither the settings file nor "options=" gave one.
void ApplyGameSettings();

// The title, statistics, options, display, cursor, window types, Lua globals, singletons and the
// sound manager, then "scripts/mainloop.lua" in the window script. Always true.
bool GameInit(const char* commandLine);
// Close requests, Escape in full screen, the Alt key, the developer keys, activation changes and the
// full-screen toggle; then every event to the window manager. Always true.
bool GameHandleEvent(KV50::TEvent* event);
void GameRender();
void GameUpdate(float elapsedSeconds);
// Leaves the level, deletes the options, the cursor's visual and the description cache, shuts the
// particle library and the sound down.
void GameShutdown();

// The game's window types that scripts create by name, in the game's order.
void RegisterGameWindowTypes(KV50::TWindowManager& manager);

// "scripts/pause.lua" while the screen is black under a swap, else at once.
void OpenPauseDialog();

// The developer keys (key release, cheat mode on): what a key does depends on whether a level runs
// with the game window on top. Later parts of the game register the actions; a key whose action is not
// registered does nothing.
enum class GCheatKey
{
    kNone,
    // 'Q' in a running level: the developer's save import.
    kImportSave,
    // 'C': the cheat window.
    kCheatWindow,
    // 'H': one more hint firefly.
    kAddFirefly,
    // 'O' outside a level: the main menu's hidden-object button unlocked.
    kUnlockHiddenObjectPlay,
};
struct GCheatContext
{
    bool cheatMode = false;
    // A level in state 3 with its objects started, and the game window on top.
    bool levelRunning = false;
};
GCheatKey DecideCheatKey(int key, const GCheatContext& context);
using GCheatAction = void (*)();
// Null takes the action away.
void RegisterCheatKeyAction(GCheatKey key, GCheatAction action);
