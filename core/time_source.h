#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace KV50
{

// The one replaceable source of milliseconds under every engine timer and clock. Values are
// unsigned 32-bit and wrap, so callers always take differences. The real source counts from
// its first use in the process; tests install a virtual one and advance it by hand.
class TTimeSource
{
public:
    virtual ~TTimeSource() = default;

    virtual uint32_t Now() = 0;
    // Suspends the calling thread for about that many milliseconds of this source's time.
    virtual void Sleep(uint32_t ms) = 0;

    // The installed source (the real one unless a test installed another). Safe from any thread.
    static TTimeSource& Current();
    // Installs a source, or the real one for null. The caller keeps the source alive while it is
    // installed. Answers the source installed before.
    static TTimeSource* Install(TTimeSource* source);
};

// Monotonic wall time in milliseconds.
class TRealTimeSource final : public TTimeSource
{
public:
    TRealTimeSource();
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;

private:
    int64_t mOriginNs;
};

// Time that moves only when told to. Sleep advances it and yields, so a thread that polls in a
// sleep loop still lets the other threads run. Safe from any thread.
class TVirtualTimeSource final : public TTimeSource
{
public:
    explicit TVirtualTimeSource(uint32_t start = 0) : mNow(start) {}
    uint32_t Now() override { return mNow.load(std::memory_order_acquire); }
    void Sleep(uint32_t ms) override;

    void Advance(uint32_t ms) { mNow.fetch_add(ms, std::memory_order_acq_rel); }
    void Set(uint32_t now) { mNow.store(now, std::memory_order_release); }

private:
    std::atomic<uint32_t> mNow;
};

// Virtual time that never runs ahead of the wall clock, for a person to watch a scripted run: the
// thread that made it moves it by its sleeps, as on the virtual source, and each such sleep lasts until
// the wall clock has caught up. Every frame so holds the same game time as on the virtual source, and
// on a slow machine the whole program slows down alike instead of its timers falling behind its
// clips. Other threads' sleeps are real sleeps and move nothing. Now is safe from any thread.
class TPacedTimeSource final : public TTimeSource
{
public:
    explicit TPacedTimeSource(uint32_t start = 0);
    uint32_t Now() override { return mNow.load(std::memory_order_acquire); }
    void Sleep(uint32_t ms) override;

private:
    std::atomic<uint32_t> mNow;
    const uint32_t mStart;
    // Where the wall clock stood at mStart, moved on past every stretch the thread fell behind in.
    int64_t mWallStartNs;
    const std::thread::id mOwner;
};

// Installs a source for the lifetime of the object and puts the previous one back afterwards.
class TScopedTimeSource
{
public:
    explicit TScopedTimeSource(TTimeSource& source) : mPrevious(TTimeSource::Install(&source)) {}
    ~TScopedTimeSource() { TTimeSource::Install(mPrevious); }
    TScopedTimeSource(const TScopedTimeSource&) = delete;
    TScopedTimeSource& operator=(const TScopedTimeSource&) = delete;

private:
    TTimeSource* mPrevious;
};

// The engine timer in milliseconds: the source's time minus the start time minus the time an
// external host kept the game paused, unsigned 32-bit. With nothing registered (no platform) the
// start is 0 and nothing is subtracted, so clocks and tasks work on their own.
uint32_t GetEngineTimer();
// Sleeps through the installed source.
void EngineSleep(uint32_t ms);

// Start time subtracted by GetEngineTimer; the platform records it at construction.
void SetEngineTimerStart(uint32_t start);
uint32_t GetEngineTimerStart();
// Reports the host's paused milliseconds; null subtracts nothing. Called from any thread.
using TPausedTimeFunction = uint32_t (*)();
void SetEnginePausedTimeFunction(TPausedTimeFunction function);

} // namespace KV50
