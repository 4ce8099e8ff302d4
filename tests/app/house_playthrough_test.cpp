// The demo's third level, the keeper's house, played as its step file says from its start to its end:
// the remote and the television, the telephone, the lizards caught with the hairnet, the key box, the
// herbs (the game left and continued there), the cooker and the pipette, the diary read for a moment, the
// letter board in English, the ladder's lever and the safe (support/demo_playthrough.h). Its saves on the
// way are kept beside the step file, which house_answers_test.cpp walks; house_german.steps reads the
// board in German.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(HousePlaythroughTest, ThePlayerOpensTheKeepersSafeAndEndsTheGame)
{
    PlayDemoStepFileKeeping("house.steps", true, {"house_middle", "house_ladder", "house_final"});
}

} // namespace
} // namespace KV50::Test
