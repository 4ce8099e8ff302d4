#pragma once

// The game's start-up pass: every class the game creates by name, the run-time type records of its
// class roots, the name-ID constants and the start-up scene scripts, through one registration
// function per subsystem, top to bottom. The program's main and every test main of the game call it
// first, before anything else runs; a second call changes nothing.
void RegisterGameClasses();
