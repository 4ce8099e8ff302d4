// The letter board of the keeper's house played in German as its step file says: the session's language
// set as the setting "annagramma_lang" would set it, the puzzle room's door out leads into the house, and
// the board's tiles take the German word's letters from the alphabet strip (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(HouseGermanPlaythroughTest, TheLetterBoardReadsTheGermanWordInGerman)
{
    PlayDemoStepFile("house_german.steps", true);
}

} // namespace
} // namespace KV50::Test
