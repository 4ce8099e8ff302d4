/*
 * Implements the millisecond time sources and the engine timer built on them. Current reads the
 * installed pointer and falls back to a real source that is created on first use; Install swaps
 * that pointer atomically. GetEngineTimer takes the current source's Now and subtracts the
 * recorded start and any paused time, all in wrapping 32-bit arithmetic.
 */
#include "core/time_source.h"

#include <chrono>
#include <thread>

namespace KV50
{

namespace
{

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TRealTimeSource& RealSource()
{
    // Built on the first call, so the real source's zero is that moment.
    static TRealTimeSource source;
    return source;
}

std::atomic<TTimeSource*> gInstalled{nullptr};
std::atomic<uint32_t> gTimerStart{0};
std::atomic<TPausedTimeFunction> gPausedTime{nullptr};

} // namespace

TTimeSource& TTimeSource::Current()
{
    TTimeSource* source = gInstalled.load(std::memory_order_acquire);
    return source ? *source : RealSource();
}

TTimeSource* TTimeSource::Install(TTimeSource* source)
{
    return gInstalled.exchange(source, std::memory_order_acq_rel);
}

TRealTimeSource::TRealTimeSource() : mOriginNs(SteadyNanoseconds()) {}

uint32_t TRealTimeSource::Now()
{
    // Truncation to 32 bits is the wrap every caller expects.
    return static_cast<uint32_t>((SteadyNanoseconds() - mOriginNs) / 1000000);
}

void TRealTimeSource::Sleep(uint32_t ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TVirtualTimeSource::Sleep(uint32_t ms)
{
    Advance(ms);
    std::this_thread::yield();
}

TPacedTimeSource::TPacedTimeSource(uint32_t start)
    : mNow(start), mStart(start), mWallStartNs(SteadyNanoseconds()), mOwner(std::this_thread::get_id())
{
}

void TPacedTimeSource::Sleep(uint32_t ms)
{
    // Only the creating thread moves paced time. Any other thread simply sleeps for real.
    if (std::this_thread::get_id() != mOwner)
    {
        RealSource().Sleep(ms);
        return;
    }
    // fetch_add answers the old value, so adding ms gives the new time.
    const uint32_t now = mNow.fetch_add(ms, std::memory_order_acq_rel) + ms;
    // For example, with start 0 and three Sleep(16) calls, now is 48 and the sleep lasts until the
    // wall clock is 48 ms past mWallStartNs.
    const int64_t due = mWallStartNs + int64_t(uint32_t(now - mStart)) * 1000000;
    const int64_t wait = due - SteadyNanoseconds();
    if (wait > 0)
    {
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        return;
    }
    // Time lost to a slow stretch stays lost: racing to catch up would show a person a fast-forward.
    mWallStartNs -= wait;
    std::this_thread::yield();
}

uint32_t GetEngineTimer()
{
    // Unsigned wrap keeps this correct. For example, Now 100 with start 4294967290 gives 106.
    uint32_t now = TTimeSource::Current().Now() - gTimerStart.load(std::memory_order_relaxed);
    if (TPausedTimeFunction paused = gPausedTime.load(std::memory_order_acquire)) now -= paused();
    return now;
}

void EngineSleep(uint32_t ms)
{
    TTimeSource::Current().Sleep(ms);
}

void SetEngineTimerStart(uint32_t start)
{
    gTimerStart.store(start, std::memory_order_relaxed);
}

uint32_t GetEngineTimerStart()
{
    return gTimerStart.load(std::memory_order_relaxed);
}

void SetEnginePausedTimeFunction(TPausedTimeFunction function)
{
    gPausedTime.store(function, std::memory_order_release);
}

} // namespace KV50
