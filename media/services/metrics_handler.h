#pragma once

// The metrics recorder as a game-state handler. Scripts describe what to record with state messages:
// "begin-status" / "begin-session" / "begin-elapsed <minute>" open a block named by the value,
// "add-value", "add-state" and "add-timer" add to it, and any name beginning with "end-" closes it. A
// status block is written at once, session blocks at shutdown, an elapsed block once the total play time
// reaches its minute (never when earlier runs already passed it). Every other message drives the timer
// of its name. Main thread only.

#include "media/services/game_state_handler.h"
#include "media/services/metrics_writer.h"
#include "media/services/status_block.h"

#include <map>
#include <memory>

namespace KV50
{

class TMetricsGameStateHandler : public TGameStateHandler
{
public:
    explicit TMetricsGameStateHandler(TWallClock clock = {});
    ~TMetricsGameStateHandler() override;

    bool HandleMessage(const char* name, const char* value) override;
    // "elapsed-time <timer>" reads the timer in milliseconds, right-aligned in 12 characters.
    const char* GetValue(const char* name, const char* current) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryHostPause() override;
    // Writes every session block.
    void Shutdown() override;

    virtual void WriteBlock(const TStatusBlock& block, TMetricsWriter& recorder) = 0;

    TMetricsWriter& GetRecorder() { return mRecorder; }

protected:
    // Writes the elapsed blocks whose minute the total play time has reached.
    void FlushElapsedBlocks();

private:
    enum : int
    {
        kIdle = 0,
        kInSession = 1,
        kInStatus = 2,
        kInElapsed = 3,
        kSkipping = 4,
    };

    // The name, or "" when the message belongs to the block language.
    str ProcessBlock(const str& name, const str& value);
    str BeginBlock(const str& name, const str& value);
    void ProcessInBlock(const str& name, const str& value);
    void WriteError(const str& message);

    TMetricsWriter mRecorder;
    int mBlockState = kIdle;
    bool mActive = false;
    TStatusBlock* mCurrent = nullptr;
    std::unique_ptr<TStatusBlock> mStatusBlock;
    std::map<str, TStatusBlock> mSessionBlocks;
    std::map<int, TStatusBlock> mElapsedBlocks;
    TStatusBlock mSkipBlock;
    str mValueText;
};

// The early-access recorder: a block becomes one row named after it.
class TGlimmerlyHandler : public TMetricsGameStateHandler
{
public:
    explicit TGlimmerlyHandler(TWallClock clock = {});
    // Writes the elapsed blocks that are due and saves the play time.
    ~TGlimmerlyHandler() override;

    void WriteBlock(const TStatusBlock& block, TMetricsWriter& recorder) override;
};

} // namespace KV50
