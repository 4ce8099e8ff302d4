#pragma once

// The start-up registrations of the game flow: the name-ID constants (so they take the first IDs of
// the run), the scene scripts kept across levels and the action classes. Called once by the game's
// start-up pass (RegisterGameClasses).
void RegisterFlowClasses();
