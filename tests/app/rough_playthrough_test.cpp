// A rough player in the demo's first level, as rough.steps plays it: Escape, right presses and drops
// while the clip, the fades, the flights into the inventory, the room swap and the chest's scene run,
// and drops on the HUD, outside the window and on another close-up. The run crashes nowhere, logs no
// script error, and every thing taken ends in the inventory or where it fits (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(RoughPlaythroughTest, BadInputWhileThingsWaitFadeFlyAndPlayLosesNothing)
{
    PlayDemoStepFile("rough.steps", false, {}, {}, {"Failed to run script", "Cannot run function"});
}

} // namespace
} // namespace KV50::Test
