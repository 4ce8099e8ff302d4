#pragma once

namespace KV50
{
class TWindowManager;
}

// The classes of the game world that the game creates by name: the plain screen and the object kinds (by
// the class factory), the screen shadow and the HUD's text reveals (effects of the visual factory),
// the found-item flight; and the control window's hint arrow as the one item-use animators point
// with; the cheat key's window. Called once by the game's start-up pass (RegisterGameClasses).
void RegisterWorldClasses();
// The puzzle close-ups ("GPult", "GTelephon", "GStairsPult", "GSafe", "GKitchenCooker", "GBetaScreen",
// "GScreenWithLetters"). The start-up pass calls it after the mini-games, so that the screens' type IDs
// follow the game's class table: GGameScreen, GMinigame and the puzzles, then these.
void RegisterPuzzleScreens();
// The window types of the game world: the game window, the control window, the cheat window and the
// windows of the hidden-object mode.
void RegisterWorldWindowTypes(KV50::TWindowManager& manager);
