// The demo's hidden-object location played as its step file says: from the main menu through the map
// into the room, every listed thing found, the program ended half way and started again on the same user
// folder, the search resumed and finished, and the map showing the location's status and best time
// (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(HiddenPlaythroughTest, ThePlayerSearchesTheLocationAcrossARestartToItsEnd)
{
    PlayDemoStepFile("hidden.steps", true);
}

} // namespace
} // namespace KV50::Test
