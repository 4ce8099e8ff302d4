// The study of the demo's second level played as its step file says, started straight in the puzzle
// room: through the small door into the study, the glue and the hairpin taken, the torn note and the
// plate by moves, firefly hints and the skip button (the plate glued along one crack first), the
// toggles by moves, the manacles by the hairpin dragged lock by lock, the anagram spelled in English, and
// the arrow back to the puzzle room (support/demo_playthrough.h). study_german.steps plays the anagram
// in German.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(StudyPlaythroughTest, ThePlayerSolvesTheFivePuzzlesOfTheStudy)
{
    PlayDemoStepFile("study.steps", true);
}

} // namespace
} // namespace KV50::Test
