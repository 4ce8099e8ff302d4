// The study's anagram played in German as its step file says: the session's language set as the setting
// "annagramma_lang" would set it before the demo's second level starts, the tiles spell the German
// word (support/demo_playthrough.h).

#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(StudyGermanPlaythroughTest, TheAnagramSpellsTheGermanWordInGerman)
{
    PlayDemoStepFile("study_german.steps", true);
}

} // namespace
} // namespace KV50::Test
