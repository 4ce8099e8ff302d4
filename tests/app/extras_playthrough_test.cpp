// The demo's smaller pieces played as extras.steps says: the main menu's framed hint, the nail file on
// the attic's trap door and the plate's pieces on the study's cloth without the glue (their wrong-drag
// remarks, the door and the cloth cut from picture sheets), and the hidden-object location started
// again through its reload window (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(ExtrasPlaythroughTest, ThePlayerMeetsTheHintFrameTheWrongDropsAndTheReload)
{
    PlayDemoStepFile("extras.steps", false);
}

} // namespace
} // namespace KV50::Test
