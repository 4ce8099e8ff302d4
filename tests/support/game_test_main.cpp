// The main of the game's test programs (tests/flow, tests/world, tests/minigames): as the program's
// own main, the game's start-up pass runs before anything else.

#include "game/flow/game_classes.h"
#include "support/test_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    RegisterGameClasses();
    KV50::Test::PrepareTestProcess(argc, argv);
    return RUN_ALL_TESTS();
}
