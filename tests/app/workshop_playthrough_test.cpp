// The puzzle room's prisms, bricked-up niche and monkey-box played as their step file says, begun in the
// room (the second level): each close-up opened from its case and solved by fireflies and the skip
// button, its case's lamp lit (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(WorkshopPlaythroughTest, ThePlayerSolvesThePrismsTheBricksAndTheMonkeyBox)
{
    PlayDemoStepFile("workshop.steps", true);
}

} // namespace
} // namespace KV50::Test
