#pragma once

// A firefly of the hint system as the HUD's right panel meets it: a game object that sits in one of
// the panel's five hint places, is clicked through its object operations and lights up while the
// pointer is over it. The hint system makes them; until it does, nothing sits in the places.

#include "game/world/game_object.h"

class GHintFirefly : public GGameObject
{
public:
    // The pointer came onto the seated firefly, or left it.
    virtual void OnPanelHover() {}
    virtual void OnPanelUnhover() {}
};
