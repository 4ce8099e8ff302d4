#include "core/clock.h"

#include "core/class_kind.h"
#include "core/time_source.h"

namespace KV50
{

namespace
{

// Millisecond arithmetic wraps like the engine timer instead of overflowing.
int32_t Wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

} // namespace

std::shared_ptr<TClock> TClock::Create()
{
    return std::shared_ptr<TClock>(new TClock());
}

KV_DEFINE_KIND(TClock)

const char* TClock::GetClassName() const
{
    return "TClock";
}

void TClock::Start()
{
    if (!mPaused) return;
    mPaused = false;
    if (!mStarted)
    {
        mStarted = true;
        SetTime(0);
        return;
    }
    // Read right after un-pausing: the time the clock would show had it never stopped.
    mPausedTotal = Wrap(static_cast<uint32_t>(mPausedTotal) + static_cast<uint32_t>(GetTime()) -
                        static_cast<uint32_t>(mPauseTime));
}

bool TClock::Pause()
{
    if (mPaused) return true;
    mPauseTime = GetTime();
    mPaused = true;
    return false;
}

void TClock::Reset()
{
    SetTime(0);
    mPaused = true;
}

int32_t TClock::GetTime() const
{
    if (mPaused) return mPauseTime;
    uint32_t elapsed = GetEngineTimer() - static_cast<uint32_t>(mOrigin);
    return Wrap(static_cast<uint32_t>(mBase) + elapsed - static_cast<uint32_t>(mPausedTotal));
}

void TClock::SetTime(int32_t ms)
{
    mOrigin = Wrap(GetEngineTimer());
    mBase = ms;
    mPauseTime = ms;
    mPausedTotal = 0;
}

} // namespace KV50
