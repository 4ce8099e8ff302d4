// The memory figures of the frame statistics: the resident set of the program, never 0 while it runs,
// grows with memory the program touches, and its largest holds the largest figure seen; a reader of a
// run's own takes the system's place.

#include "core/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

namespace KV50
{
namespace
{

TEST(ProcessMemoryTest, TheResidentSetFollowsTouchedMemoryAndItsLargestHoldsTheLargestSeen)
{
    const int64_t before = GetMemoryInUse();
    EXPECT_GT(before, 0);
    EXPECT_GE(GetPeakMemory(), before);

    // 64 MiB written page by page are resident until they are freed.
    constexpr size_t kBlock = 64u << 20;
    auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);
    const int64_t during = GetMemoryInUse();
    EXPECT_GE(during, before + int64_t(kBlock) / 2) << "before " << before;
    EXPECT_GE(GetPeakMemory(), during);
    EXPECT_EQ(block[kBlock - 1], 1);

    block.reset();
    // Freed memory may or may not go back to the system; the largest seen stays.
    EXPECT_GE(GetPeakMemory(), during);
    const int64_t after = GetMemoryInUse();
    EXPECT_GE(GetPeakMemory(), after);
}

int64_t gAnswer = 0;

TEST(ProcessMemoryTest, AReaderOfItsOwnIsShownAndItsLargestAnswerHeldWithoutTheKernelsMark)
{
    SetResidentReader([] { return gAnswer; });
    EXPECT_EQ(GetPeakMemory(), 0) << "the largest seen starts again";
    for (const auto& [answer, largest] : {std::pair<int64_t, int64_t>{10, 10}, {30, 30}, {20, 30}, {0, 30}})
    {
        gAnswer = answer;
        EXPECT_EQ(GetMemoryInUse(), answer);
        EXPECT_EQ(GetPeakMemory(), largest) << answer;
    }
    SetResidentReader(nullptr);
    const int64_t system = GetMemoryInUse();
    EXPECT_GT(system, 0);
    EXPECT_GE(GetPeakMemory(), system);
}

} // namespace
} // namespace KV50
