// The developer's cheat window played as cheats.steps says, cheat mode on from the command line: the
// saved games of the demo's cheats/ folder listed level by level, the window closed, and two of them
// loaded through the reload window, one of the running level and one of the next
// (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(CheatsPlaythroughTest, TheCheatWindowLoadsTheSavedGamesOfItsFolder)
{
    PlayDemoStepFile("cheats.steps", false, {}, {"options=cheatmode=1"});
}

} // namespace
} // namespace KV50::Test
