/*
 * Links an owner and its ticking task through a raw pointer on each side. Detaching clears both
 * links, so whichever of the two is destroyed first leaves the other without a dangling pointer.
 */
#include "game/flow/game_object_timer.h"

GBaseTimerObj::~GBaseTimerObj()
{
    DetachObjectTimer();
}

GGameObjectTimer* GBaseTimerObj::StartObjectTimer(KV50::TTaskList& list, int32_t delay)
{
    DetachObjectTimer();
    mTimer = new GGameObjectTimer(this);
    list.Add(mTimer);
    mTimer->SetDelay(delay, KV50::TAnimTask::kDelayFromNow);
    return mTimer;
}

void GBaseTimerObj::DetachObjectTimer()
{
    if (!mTimer) return;
    mTimer->mOwner = nullptr;
    mTimer = nullptr;
}

GGameObjectTimer::GGameObjectTimer(GBaseTimerObj* owner) : mOwner(owner) {}

GGameObjectTimer::~GGameObjectTimer()
{
    // The owner may already point at a newer timer; only a link to this one is cleared.
    if (mOwner && mOwner->mTimer == this) mOwner->mTimer = nullptr;
}

bool GGameObjectTimer::Step()
{
    if (!mOwner) return false;
    if (!mPaused) mOwner->OnTimer();
    return true;
}
