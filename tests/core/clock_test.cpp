/*
 * Tests TClock and the time sources against a virtual timer that the fixture installs, so time
 * moves only when a test calls Advance or Set. A clock is paused and unstarted until its first
 * Start, then counts engine milliseconds from that start and leaves out every paused stretch.
 * SetTime, Reset, the 32-bit timer wrap, the engine timer's start offset and host-pause hook, and
 * the class identity calls each get a case. The TimeSourceTest cases check that a scoped source is
 * installed and restored, that virtual sleep advances shared time from any thread, and that paced
 * sleep steps time only on its own thread.
 */
#include "core/clock.h"
#include "core/time_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace KV50
{
namespace
{

class ClockTest : public testing::Test
{
protected:
    // Starts away from 0 so a clock that reads the raw timer instead of its own origin shows.
    TVirtualTimeSource time{70000};
    // Members are built in declaration order and destroyed in reverse, so time exists before scope
    // installs it and outlives scope's restore.
    TScopedTimeSource scope{time};
};

TEST_F(ClockTest, NewClockReadsZeroUntilStartedThenCountsFromTheStart)
{
    auto clock = TClock::Create();
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_FALSE(clock->IsStarted());
    time.Advance(250);
    // The 250 ms before Start are not counted.
    EXPECT_EQ(0, clock->GetTime());

    clock->Start();
    EXPECT_EQ(0, clock->GetTime());
    time.Advance(123);
    EXPECT_EQ(123, clock->GetTime());
}

TEST_F(ClockTest, PauseAndResumeLoseExactlyThePausedTime)
{
    auto clock = TClock::Create();
    clock->Start();
    time.Advance(200);
    // Pause answers whether the clock was already paused: false here, and true on the second call
    // further down.
    EXPECT_FALSE(clock->Pause());
    time.Advance(300);
    EXPECT_EQ(200, clock->GetTime());
    // Start on a paused clock resumes from the held value rather than restarting at zero.
    clock->Start();
    EXPECT_EQ(200, clock->GetTime());
    time.Advance(500);
    // 1000 ms of engine time since the first start, 300 of them paused.
    EXPECT_EQ(700, clock->GetTime());

    // A second pause period adds to the first.
    clock->Pause();
    time.Advance(50);
    clock->Resume();
    time.Advance(10);
    // The 50 ms between Pause and Resume are dropped, so 700 + 10 = 710.
    EXPECT_EQ(710, clock->GetTime());
}

TEST_F(ClockTest, PauseTwiceAnswersFalseThenTrueAndStartWhileRunningChangesNothing)
{
    auto clock = TClock::Create();
    clock->Start();
    time.Advance(40);
    // A second Start while running changes nothing: 40 + 60 = 100.
    clock->Start();
    time.Advance(60);
    EXPECT_EQ(100, clock->GetTime());
    EXPECT_FALSE(clock->Pause());
    EXPECT_TRUE(clock->Pause());
    time.Advance(30);
    EXPECT_EQ(100, clock->GetTime());
}

TEST_F(ClockTest, SetTimeOnRunningAndOnPausedClock)
{
    auto running = TClock::Create();
    running->Start();
    time.Advance(77);
    // SetTime on a running clock rebases it and it keeps running, so 25 ms later it reads 5025.
    running->SetTime(5000);
    EXPECT_EQ(5000, running->GetTime());
    EXPECT_FALSE(running->IsPaused());
    time.Advance(25);
    EXPECT_EQ(5025, running->GetTime());

    auto paused = TClock::Create();
    paused->Start();
    time.Advance(10);
    paused->Pause();
    // On a paused clock SetTime holds the new value and the clock stays paused through the 400 ms.
    paused->SetTime(5000);
    time.Advance(400);
    EXPECT_EQ(5000, paused->GetTime());
    EXPECT_TRUE(paused->IsPaused());
    paused->Start();
    time.Advance(20);
    EXPECT_EQ(5020, paused->GetTime());
}

TEST_F(ClockTest, SetTimeOnANeverStartedClockIsReplacedByTheFirstStart)
{
    auto clock = TClock::Create();
    clock->SetTime(5000);
    EXPECT_EQ(5000, clock->GetTime());
    clock->Start();
    // The first Start replaces a value set before it, so the clock reads 0.
    EXPECT_EQ(0, clock->GetTime());
}

TEST_F(ClockTest, ResetLeavesItPausedAtZeroAndTheNextStartResumesFromZero)
{
    auto clock = TClock::Create();
    clock->Start();
    time.Advance(900);
    // Reset zeroes and pauses the clock but keeps it started, so the next Start resumes from 0
    // instead of acting as a first start.
    clock->Reset();
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_TRUE(clock->IsStarted());
    time.Advance(100);
    EXPECT_EQ(0, clock->GetTime());
    clock->Start();
    time.Advance(30);
    EXPECT_EQ(30, clock->GetTime());
}

TEST_F(ClockTest, KeepsCountingAcrossTheTimerWrap)
{
    // This is 256 ms before the 32-bit wrap. After Advance(0x200) the raw timer reads 0x100, yet
    // the clock still reports 0x200, so elapsed time is taken modulo 2^32.
    time.Set(0xFFFFFF00u);
    auto clock = TClock::Create();
    clock->Start();
    time.Advance(0x200);
    EXPECT_EQ(0x200, clock->GetTime());
    clock->Pause();
    time.Advance(1000);
    clock->Start();
    time.Advance(1);
    // The 1000 paused ms are left out, and the 1 ms after Start gives 0x201.
    EXPECT_EQ(0x201, clock->GetTime());
}

TEST_F(ClockTest, FollowsTheEngineTimerStartAndHostPause)
{
    // The variable is static so that the capture-free lambda can read it and still convert to a
    // plain function.
    static uint32_t hostPaused = 0;
    SetEngineTimerStart(69000);
    SetEnginePausedTimeFunction([] { return hostPaused; });
    // Engine time is source time minus the start: 70000 - 69000 = 1000.
    EXPECT_EQ(1000u, GetEngineTimer());

    auto clock = TClock::Create();
    clock->Start();
    time.Advance(100);
    hostPaused = 40;
    // With host pause: 70100 - 69000 - 40 = 1060. The clock, started at 1000, therefore reads 60,
    // so host pause is taken out of clocks as well.
    EXPECT_EQ(1060u, GetEngineTimer());
    EXPECT_EQ(60, clock->GetTime());

    SetEnginePausedTimeFunction(nullptr);
    SetEngineTimerStart(0);
    // With both hooks cleared, the engine timer is the raw source time again.
    EXPECT_EQ(70100u, GetEngineTimer());
}

TEST_F(ClockTest, ClassTestAcceptsOnlyTheClockToken)
{
    auto clock = TClock::Create();
    EXPECT_STREQ("TClock", clock->GetClassName());
    EXPECT_TRUE(clock->IsKindOf(TClock::ClassId()));
    EXPECT_TRUE(clock->IsKindOfClass(TClock::ClassId()));
    // As with the kind macros, the token is the address of the ClassId function.
    EXPECT_EQ(reinterpret_cast<const void*>(&TClock::ClassId), TClock::ClassId());
    int other = 0;
    EXPECT_FALSE(clock->IsKindOf(&other));
    EXPECT_FALSE(clock->IsKindOfClass(nullptr));
    // Create returns a shared owner, which shared_from_this hands back.
    EXPECT_EQ(clock, clock->shared_from_this());
}

TEST(TimeSourceTest, VirtualSleepAdvancesTimeAndRealSourceIsInstalledByDefault)
{
    // The default source is taken before any scope so the test can check it is restored
    // afterwards.
    TTimeSource& real = TTimeSource::Current();
    {
        TVirtualTimeSource time(5);
        TScopedTimeSource scope(time);
        EXPECT_EQ(&time, &TTimeSource::Current());
        EngineSleep(20);
        // 5 + 20 = 25, read through the engine timer because no start offset is set here.
        EXPECT_EQ(25u, GetEngineTimer());
        // Sleeping on another thread advances the same time.
        std::thread([] { EngineSleep(5); }).join();
        // The other thread's 5 ms sleep moved the same virtual time: 25 + 5 = 30.
        EXPECT_EQ(30u, time.Now());
    }
    EXPECT_EQ(&real, &TTimeSource::Current());
    EXPECT_NE(nullptr, dynamic_cast<TRealTimeSource*>(&real));
}

TEST(TimeSourceTest, PacedSleepMovesTimeByItsStepsNeverAheadOfTheWallClock)
{
    // Each wall time is taken before the point the clock paces from, so the bounds hold however late
    // the thread runs.
    const auto start = std::chrono::steady_clock::now();
    // The paced source starts at 100 and advances by each step slept on this thread while also
    // waiting real time: 100 + 5 × 10 = 150, taking at least 50 ms of wall time.
    TPacedTimeSource time(100);
    TScopedTimeSource scope(time);
    for (int i = 0; i < 5; ++i)
        EngineSleep(10);
    EXPECT_EQ(150u, time.Now());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // A thread that fell behind the wall clock moves by its steps all the same: nothing is skipped,
    // and the time lost is not raced through afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const auto behind = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        EngineSleep(10);
    // 150 + 4 × 10 = 190, and the 40 ms of steps still take at least 30 ms of wall time after the
    // thread fell 80 ms behind.
    EXPECT_EQ(190u, time.Now());
    EXPECT_GE(std::chrono::steady_clock::now() - behind, std::chrono::milliseconds(30));

    // Another thread's sleep is a real one and moves nothing.
    std::thread([] { EngineSleep(5); }).join();
    EXPECT_EQ(190u, time.Now());
}

} // namespace
} // namespace KV50
