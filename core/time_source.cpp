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

uint32_t GetEngineTimer()
{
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
