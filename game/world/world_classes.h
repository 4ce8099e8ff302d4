#pragma once

// The classes of the game world that the game creates by name: screens and objects. Called once by
// the game's start-up pass (RegisterGameClasses).
void RegisterWorldClasses();
