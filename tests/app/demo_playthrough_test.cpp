// The demo played from the logo to the end of its level as its step file says, ending the program
// half-way and going on in a new one on the same user folder (support/demo_playthrough.h).

#include "app/playthrough.h"
#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(DemoPlaythroughTest, ThePlayerEndsTheLevelAcrossARestartWithTheSaveOfAStraightRun)
{
    PlayTheDemoLevel(true);
}

} // namespace
} // namespace KV50::Test
