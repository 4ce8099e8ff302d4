#pragma once

// The sound thread: every 30 ms it drops the manager's finished instances and feeds the others.

#include "core/thread.h"

#include <condition_variable>
#include <mutex>

namespace KV50
{

class TSoundManager;

class TSoundThread final : public TThread
{
public:
    explicit TSoundThread(TSoundManager& manager) : mManager(manager) {}
    // Stops the thread, letting an update in progress finish.
    ~TSoundThread() override;

    void Run(const std::atomic<bool>& stopFlag) override;
    // Also wakes the thread from its wait.
    void RequestStop() override;

    static constexpr int kPeriodMs = 30;

private:
    TSoundManager& mManager;
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    bool mStopping = false;
};

} // namespace KV50
