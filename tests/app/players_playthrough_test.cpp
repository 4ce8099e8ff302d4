// The players' dialog played as its step file says: names refused, trimmed, upper-cased and held to their
// button, the current player marked, "Delete" asking first, Escape closing what is in front, and names no
// typing makes read as valid text that fits its button and the welcome (support/demo_playthrough.h).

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
