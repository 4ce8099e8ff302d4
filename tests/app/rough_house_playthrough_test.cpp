// A rough player in the keeper's house, the demo's third level, as rough_house.steps plays it: Escape,
// right presses and drops while the close-ups open and close, things fly into the inventory, the rooms
// swap, the key box opens, the vinegar boils, the diary is read, the ladder moves and the safe opens, up
// to the medal and the main menu after it; and drops on the HUD, outside the window, on another close-up
// and on things they do not fit. The run crashes nowhere, logs no script error, and every thing taken
// ends in the inventory or where it fits: the save before the medal is the one kept beside the step file,
// rough_house_final.xml (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(RoughHousePlaythroughTest, BadInputWhileTheHouseWaitsFadesFliesAndPlaysLosesNothing)
{
    PlayDemoStepFile("rough_house.steps", false, {"rough_house_final"}, {},
                     {"Failed to run script", "Cannot run function"});
}

} // namespace
} // namespace KV50::Test
