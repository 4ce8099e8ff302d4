#pragma once

#include <cstdint>
#include <memory>

namespace KV50
{

// A pausable millisecond time base on top of the engine timer. Pausing a clock freezes whatever
// reads its time without touching the engine timer. Main thread only.
class TClock : public std::enable_shared_from_this<TClock>
{
public:
    // A new clock: paused, never started, time 0.
    static std::shared_ptr<TClock> Create();

    // Class token: the address of this function identifies the class.
    static const void* ClassId();

    virtual const char* GetClassName() const;
    virtual bool IsKindOf(const void* classToken) const;
    virtual bool IsKindOfClass(const void* classToken) const;
    virtual ~TClock() = default;

    // Starts or resumes. The first start counts from 0; later ones resume at the pause time.
    virtual void Start();
    // Stops the clock; answers whether it was already paused.
    virtual bool Pause();
    // Time 0 and paused; the next Start resumes from 0.
    virtual void Reset();
    virtual int32_t GetTime() const;
    // Sets the current time without changing the paused state.
    virtual void SetTime(int32_t ms);

    // Other name of Start.
    void Resume() { Start(); }

    bool IsPaused() const { return mPaused; }
    bool IsStarted() const { return mStarted; }

protected:
    TClock() = default;

private:
    bool mPaused = true;
    bool mStarted = false;
    int32_t mOrigin = 0;
    int32_t mBase = 0;
    int32_t mPauseTime = 0;
    int32_t mPausedTotal = 0;
};

} // namespace KV50
