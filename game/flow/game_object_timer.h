#pragma once

// The game's periodic ticks: an owner (GBaseTimerObj) hangs a GGameObjectTimer on an engine task list,
// which owns the task and runs it when due. Owner and timer forget each other whichever goes first: a
// timer whose owner went leaves its list at its next run, and an owner never touches a timer its list
// has already deleted. Main thread only.

#include "core/task.h"

#include <cstdint>

class GGameObjectTimer;

class GBaseTimerObj
{
public:
    GBaseTimerObj() = default;
    // Detaches the timer.
    virtual ~GBaseTimerObj();
    GBaseTimerObj(const GBaseTimerObj&) = delete;
    GBaseTimerObj& operator=(const GBaseTimerObj&) = delete;

    // One tick; the answer is not used.
    virtual bool OnTimer() = 0;

    // A new timer on the list (which owns it), due every `delay` ms after each run (no catch-up); an
    // earlier timer of this owner is detached first. Answers the timer.
    GGameObjectTimer* StartObjectTimer(KV50::TTaskList& list, int32_t delay);
    // The timer stops ticking this owner and leaves its list at its next run.
    void DetachObjectTimer();
    GGameObjectTimer* GetObjectTimer() const { return mTimer; }

private:
    friend class GGameObjectTimer;
    GGameObjectTimer* mTimer = nullptr;
};

class GGameObjectTimer : public KV50::TAnimTask
{
public:
    explicit GGameObjectTimer(GBaseTimerObj* owner);
    // The owner forgets it.
    ~GGameObjectTimer() override;

    // False once the owner is gone (the list drops the task); the owner's tick unless paused.
    bool Step() override;

    GBaseTimerObj* GetOwner() const { return mOwner; }
    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }

private:
    friend class GBaseTimerObj;
    GBaseTimerObj* mOwner;
    bool mPaused = false;
};
