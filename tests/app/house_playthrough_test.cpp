// The demo's third level, the keeper's house, played as its step file says from its start to its end:
// the remote and the television, the telephone, the lizards caught with the hairnet, the key box, the
// herbs (the game left and continued there), the cooker and the pipette, the diary read for a moment, the
// letter board in English, the ladder's lever and the safe (support/demo_playthrough.h). Its saves on the
// way are kept beside the step file, which house_answers_test.cpp walks; house_german.steps reads the
// board in German. After the end, new games and players in turn: the first level of a new game, begun
// after the end and after a game left half-way, saves as the kept saves beside the step file.

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(HousePlaythroughTest, ThePlayerOpensTheKeepersSafeAndEndsTheGame)
{
    PlayDemoStepFile(
        "house.steps", true,
        {"house_middle", "house_ladder", "house_final", "new_game_after_end", "new_game_after_leaving"});
    // The new games' saves are fresh games: no firefly caught before is carried into them (a retaken one
    // that holds one took in the fault it is kept to catch).
    for (const char* kept : {"new_game_after_end", "new_game_after_leaving"})
        EXPECT_NE(ReadWholeFile(std::string(KV_TEST_DATA_DIR) + "/playthrough/" + kept + ".xml")
                      .find("<hint_system hint_on_panel=\"0\""),
                  std::string::npos)
            << kept;
}

} // namespace
} // namespace KV50::Test
