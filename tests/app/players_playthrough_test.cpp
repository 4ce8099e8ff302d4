// The players' dialog played as its step file says: names refused, trimmed, upper-cased and held to their
// button, the current player marked, "Delete" asking first and Escape closing what is in front
// (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(PlayersPlaythroughTest, ThePlayerMakesChoosesAndDeletesPlayersAsTheDialogShowsThem)
{
    PlayDemoStepFile("players.steps", false);
}

} // namespace
} // namespace KV50::Test
