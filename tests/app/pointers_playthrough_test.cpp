// The pointer of each screen, as pointers.steps plays it: a level left with its magnifier showing, by
// the in-game menu, the HUD's menu button and Escape, leaves the normal pointer over the menus, the
// options, the engine demo and its dialogs and the questions; back in the game the magnifier shows
// again while the pointer stays on the puzzle, and not on the bare wall where the menu's button was;
// the hidden-object location's magnifier stays out of its map and of the location begun afresh
// (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(PointersPlaythroughTest, EachScreenShowsItsOwnPointerAndNoneKeepsALevelsMagnifier)
{
    PlayDemoStepFile("pointers.steps", false);
}

} // namespace
} // namespace KV50::Test
