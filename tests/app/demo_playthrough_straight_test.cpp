// The demo played from the logo to the end of its level as its step file says, in one program: the
// steps that lead back after the restart are left out (support/demo_playthrough.h).

#include "app/playthrough.h"
#include "support/demo_playthrough.h"

namespace KV50::Test
{
namespace
{

TEST(DemoPlaythroughStraightTest, ThePlayerEndsTheLevelInOneProgramWithTheKeptSave)
{
    PlayTheDemoLevel(false);
}

} // namespace
} // namespace KV50::Test
