#pragma once

// The classes of the game world that the game creates by name: the screens and the object kinds (by
// the class factory), the screen shadow effect and the found-item flight (by the visual factory).
// Called once by the game's start-up pass (RegisterGameClasses).
void RegisterWorldClasses();
