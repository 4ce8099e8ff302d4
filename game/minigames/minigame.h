#pragma once

// The base of the mini-game screens. It is never created by name itself; the puzzles derived from it
// are, and other parts ask a screen whether it is one (IsKindOf) before treating it as a puzzle.

#include "game/world/game_screen.h"

class GMinigame : public GGameScreen
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
};
