// The demo's puzzle room (its second level) played as puzzles.steps says, started straight in the room:
// the elevator lock solved by firefly hints and its skip button, the electrical cable by its moves
// through both stages and the key card (support/demo_playthrough.h). The circles and the box lizard
// are puzzle_hints_playthrough_test.cpp's.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(PuzzlesPlaythroughTest, FirefliesSolveTheLockAndMovesSolveTheCable)
{
    PlayDemoStepFile("puzzles.steps", true);
}

} // namespace
} // namespace KV50::Test
