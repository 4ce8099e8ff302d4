// The demo's puzzle room (its second level) played as puzzle_hints.steps says, started straight in the
// room: the circles and the box lizard solved by firefly hints and their skip buttons
// (support/demo_playthrough.h). The lock and the cable are puzzles_playthrough_test.cpp's.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(PuzzleHintsPlaythroughTest, FirefliesAndTheSkipButtonsSolveTheCirclesAndTheBoxLizard)
{
    PlayDemoStepFile("puzzle_hints.steps", true);
}

} // namespace
} // namespace KV50::Test
