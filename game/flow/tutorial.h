#pragma once

// The level's tutorial as the level drives it: made when the level script asks for one
// ("need_tutorial"), stepped every tick, told at a fresh start which tips the player has seen, asked
// for tips by the script, and saved as the first element of the saved game. The game class factory
// makes it when a tutorial class is registered. A shown message sees the pointer before the HUD and
// the level, and a modal one keeps it. Main thread only.

#include "ui/window.h"

#include <cstdint>

class TiXmlElement;

class GITutorial
{
public:
    virtual ~GITutorial() = default;

    // With the player's tips choice.
    virtual void Init(bool tips) = 0;
    // The player changed the tips choice.
    virtual void SetEnabled(bool tips) = 0;
    virtual void Update(int32_t elapsed) = 0;
    // Every message the player has seen already is done.
    virtual void RestoreSeen() = 0;
    // Arms a tip (kind and delay as the script gives them); false when it cannot show.
    virtual bool TutMessage(int32_t id, int32_t kind, int32_t delay) = 0;
    // "tutorial" under the root.
    virtual void SaveState(TiXmlElement* root) const = 0;
    virtual void LoadState(const TiXmlElement* root) = 0;

    // True when the shown message takes the press (a modal message takes every press).
    virtual bool OnMouseDown(KV50::TPoint point) = 0;
    virtual bool OnMouseUp(KV50::TPoint point) = 0;
    // True when a message is shown and the point is over its panel.
    virtual bool OnMouseMove(KV50::TPoint point) = 0;
    virtual bool IsMessageShown() const = 0;
    // The shown message is done and goes, as a press beside it closes it (Escape); nothing without one.
    virtual void CloseMessage() {}
};
