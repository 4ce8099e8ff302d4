#pragma once

// The mini-game classes the game creates by name: the puzzle screens in the game class factory, the
// mini-games' draw effects in the visual factory, and the item names the puzzles compare the player's
// hand with, made into name IDs once. Called once by the game's start-up pass (RegisterGameClasses).

class GGameClassFactory;
class GIVFactory;

// The effects' names, kept once for the registration and the effects themselves.
inline constexpr const char* kGluePathEffectName = "MGluePathEffect";
inline constexpr const char* kDebugPhysDrawEffectName = "GDebugPhysDrawEffect";
inline constexpr const char* kRaysEffectName = "MRaysEffect";

void RegisterMinigames(GGameClassFactory& factory, GIVFactory& visuals);
