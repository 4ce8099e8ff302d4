// A rough player in the demo's second level, as rough_puzzles.steps plays it: Escape and right presses
// while the puzzle room's and the study's close-ups open, their fireflies fly a hint, the skip solves
// them and a solved one closes, close-ups closed with a piece or a tool in hand, the tools and things
// dropped on the HUD, outside the window and on another close-up, and the door out into the keeper's
// house. The run crashes nowhere, logs no script error, and every thing taken ends in the inventory or
// in the puzzle that uses it (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(RoughPuzzlesPlaythroughTest, BadInputWhilePuzzlesOpenFlySolveAndCloseLosesNothing)
{
    PlayDemoStepFile("rough_puzzles.steps", false, {}, {}, {"Failed to run script", "Cannot run function"});
}

} // namespace
} // namespace KV50::Test
