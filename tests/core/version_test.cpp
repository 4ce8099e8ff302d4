/*
 * Checks that the build version string parses as four non-negative dotted integers.
 */
#include "core/version.h"

#include <gtest/gtest.h>

#include <string>

TEST(VersionTest, HasFourDottedNumbers)
{
    std::string v = KV50::GetBuildVersionString();
    int parts[4] = {-1, -1, -1, -1};
    ASSERT_EQ(4, std::sscanf(v.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]));
    for (int p : parts)
        EXPECT_GE(p, 0);
}
