// The demo's puzzle room (its second level) played as its step file says, started straight in the room:
// one puzzle solved by moves, the others by firefly hints and the skip button, the door out opened and
// the game ended at the main menu (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(PuzzlesPlaythroughTest, ThePlayerSolvesThePuzzleRoomAndEndsTheGame)
{
    PlayDemoStepFile("puzzles.steps", true);
}

} // namespace
} // namespace KV50::Test
