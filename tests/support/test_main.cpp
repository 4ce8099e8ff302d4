/*
 * Sets up the test process, then runs every registered test.
 */
#include "support/test_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KV50::Test::PrepareTestProcess(argc, argv);
    return RUN_ALL_TESTS();
}
