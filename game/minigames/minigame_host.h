#pragma once

// What the mini-games ask of the level and its HUD beyond the world's level interface: sounds, the
// cursor, the inventory panel (whether it takes the pointer, and taking an item out of it), the
// level's tutorial, the level's closing of its current screen and the hint-text panel. The game
// registers the host it runs with; without one, the world's own serves (sounds and cursor through
// the game's sound manager and cursor, the tutorial and the closing through the mediator's level,
// the hint text through the mediator's panel) and the inventory answers nothing. Tests register
// recording hosts. Main thread only.

#include "core/str.h"

#include <cstdint>

class GGameObject;

class GIMinigameHost
{
public:
    virtual ~GIMinigameHost() = default;

    // Plays the named game sound once, without loop or fade.
    virtual void PlaySound(const KV50::str& name) = 0;
    virtual int32_t GetCursorKind() const = 0;
    virtual void SetCursorKind(int32_t kind) = 0;
    // While false the inventory panel ignores the pointer (a puzzle piece is being dragged).
    virtual void SetInventoryTakesPointer(bool takes) = 0;
    // Takes the object out of the inventory slots; false when the inventory does not hold it.
    virtual bool RemoveFromInventory(GGameObject* object) = 0;
    // The level tutorial's answer to the message; false without a level or a tutorial.
    virtual bool TutMessage(int32_t id, int32_t kind, int32_t delay) = 0;
    // Closes the level's current screen as the level does (a location never closes); false when
    // nothing closed.
    virtual bool CloseCurrentScreen() = 0;
    // Shows the localised text of the key in the hint-text panel.
    virtual void ShowHintText(const KV50::str& key) = 0;
};

// The registered host, else the world's default one.
GIMinigameHost& MinigameHost();
// Registers the host (null goes back to the default); the caller keeps it alive while registered.
void SetMinigameHost(GIMinigameHost* host);
