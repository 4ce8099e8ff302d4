// A rough player in the demo's hidden-object location, as rough_hidden.steps plays it: Escape, right
// presses and stray presses while the screens fade, a found thing or a firefly flies, the cabinet's
// close-up is open and the map waits; Escape in the room leaves for the map with the search kept (a thing
// in flight to be found again, a firefly in flight spent), "Restart" begins it afresh, and after
// "well_done" the map opens its journal page once. The run crashes nowhere and logs no script error
// (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(RoughHiddenPlaythroughTest, BadInputWhileTheSearchFadesFliesAndEndsLosesNothing)
{
    PlayDemoStepFile("rough_hidden.steps", false, {}, {}, {"Failed to run script", "Cannot run function"});
}

} // namespace
} // namespace KV50::Test
