#pragma once

// The mini-game classes the game creates by name. Called once by the game's start-up pass
// (RegisterGameClasses).
void RegisterMinigameClasses();
