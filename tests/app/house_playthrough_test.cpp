// The demo's third level, the keeper's house, played as its step file says from its start to its end:
// the remote and the television, the telephone, the lizards caught with the hairnet, the key box, the
// herbs (the game left and continued there), the cooker and the pipette, the diary read for a moment, the
// letter board in English, the ladder's lever and the safe (support/demo_playthrough.h). house_german.steps
// reads the board in German.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(HousePlaythroughTest, ThePlayerOpensTheKeepersSafeAndEndsTheGame)
{
    PlayDemoStepFile("house.steps", true);
}

} // namespace
} // namespace KV50::Test
