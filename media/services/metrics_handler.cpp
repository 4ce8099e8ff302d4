/*
 * Turns the hub's name/value messages into metrics records. Messages between a "begin-" and an
 * "end-" name are swallowed into blocks. A status block is written at its end; session blocks are
 * kept by name and written at Shutdown. Elapsed blocks are kept by minute and written once the
 * recorder's total play time reaches that minute. Other messages set the recorder's output target,
 * or are recorded as timers and values and passed on. Each message, value request and query first
 * flushes the elapsed blocks that are due.
 */
#include "media/services/metrics_handler.h"

namespace KV50
{

TMetricsGameStateHandler::TMetricsGameStateHandler(TWallClock clock) : mRecorder(std::move(clock)) {}

// The derived part is gone by now, so nothing more is written; the play time is saved once more.
TMetricsGameStateHandler::~TMetricsGameStateHandler()
{
    mRecorder.SaveTime();
}

bool TMetricsGameStateHandler::HandleMessage(const char* name, const char* value)
{
    FlushElapsedBlocks();
    const str key(name);
    const str text(value);
    // An empty result means a block step consumed the name, so the hub stops there; only names
    // outside blocks that are not block starts go on.
    if (ProcessBlock(key, text).IsEmpty()) return true;
    if (key == str("commondatadir")) return false;
    if (key == str("userdatadir") || key == str("outputfile"))
    {
        if (key == str("userdatadir"))
            mRecorder.SetDataFolder(text);
        else
            mRecorder.SetOutputFile(text);
        // Either target loads the saved time, and only then may elapsed blocks be written.
        mRecorder.LoadTime();
        mActive = true;
        return false;
    }
    mRecorder.RecordTimer(key, text);
    mRecorder.SetValue(key, text);
    return false;
}

const char* TMetricsGameStateHandler::GetValue(const char* name, const char* current)
{
    FlushElapsedBlocks();
    const str key(name);
    // Only names starting with "elapsed-time" are answered here; all others get the current value
    // back.
    if (key.Find("elapsed-time", kFindAnchored) != 0) return current;
    // One separator follows the prefix, so "elapsed-time-level" asks for timer "level", padded to
    // 12 characters.
    mValueText = str::Format("%12d", mRecorder.GetTimerValue(key.Mid(13)));
    return mValueText.CStr();
}

bool TMetricsGameStateHandler::QueryRestartMode()
{
    FlushElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryJumpToMenu()
{
    FlushElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryMuteGame()
{
    FlushElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryHostPause()
{
    FlushElapsedBlocks();
    return false;
}

void TMetricsGameStateHandler::Shutdown()
{
    for (const auto& [name, block] : mSessionBlocks)
        WriteBlock(block, mRecorder);
    TGameStateHandler::Shutdown();
}

void TMetricsGameStateHandler::FlushElapsedBlocks()
{
    while (mActive && !mElapsedBlocks.empty())
    {
        auto first = mElapsedBlocks.begin();
        // Blocks are ordered by minute, so this stops at the first one not yet due: with 125000 ms
        // in total (minute 2), block 2 is written and block 3 waits.
        if (static_cast<int64_t>(mRecorder.GetTotalTime() / 60000) < first->first) return;
        // The block still being filled waits for its end.
        if (mBlockState == kInElapsed && mCurrent == &first->second) return;
        WriteBlock(first->second, mRecorder);
        mElapsedBlocks.erase(first);
    }
}

str TMetricsGameStateHandler::ProcessBlock(const str& name, const str& value)
{
    switch (mBlockState)
    {
    case kIdle:
        return BeginBlock(name, value);
    case kSkipping:
        if (name.Find("end-", kFindAnchored) == 0)
        {
            mBlockState = kIdle;
            mCurrent = nullptr;
        }
        return str();
    default:
        ProcessInBlock(name, value);
        return str();
    }
}

str TMetricsGameStateHandler::BeginBlock(const str& name, const str& value)
{
    if (name == str("begin-status"))
    {
        mBlockState = kInStatus;
        mStatusBlock = std::make_unique<TStatusBlock>(value);
        mCurrent = mStatusBlock.get();
        return str();
    }
    if (name == str("begin-session"))
    {
        mBlockState = kInSession;
        // try_emplace returns the existing block for a repeated session name, so the new values
        // add to that block.
        mCurrent = &mSessionBlocks.try_emplace(value, value).first->second;
        return str();
    }
    if (name.Find("begin-elapsed", kFindAnchored) != 0) return name;

    // "begin-elapsed", one separator, then the minute.
    mBlockState = kInElapsed;
    mCurrent = nullptr;
    // "begin-elapsed-5" gives minute 5.
    const int minute = name.Mid(14).ToInt();
    if (minute == 0)
    {
        WriteError("Incorrect time value in: " + name);
        return str();
    }
    // Minutes already covered by the loaded play time are skipped: with 3 minutes loaded, minute 5
    // is kept and minute 2 is skipped.
    if (static_cast<int64_t>(mRecorder.GetLoadedTime() / 60000) < minute)
    {
        TStatusBlock& block = mElapsedBlocks[minute];
        block.SetName(value);
        mCurrent = &block;
    }
    else
    {
        mBlockState = kSkipping;
        mCurrent = &mSkipBlock;
    }
    return str();
}

void TMetricsGameStateHandler::ProcessInBlock(const str& name, const str& value)
{
    if (name.Find("end-", kFindAnchored) == 0)
    {
        // Only a status block is written at its end; session blocks wait for Shutdown and elapsed
        // blocks for FlushElapsedBlocks.
        if (mBlockState == kInStatus && mStatusBlock) WriteBlock(*mStatusBlock, mRecorder);
        mStatusBlock.reset();
        mCurrent = nullptr;
        mBlockState = kIdle;
        return;
    }
    // After a refused "begin-elapsed" there is no block to add to.
    if (!mCurrent) return;
    if (name == str("add-state"))
        mCurrent->AddValue(new TStatusValue(value));
    else if (name == str("add-timer"))
        mCurrent->AddValue(new TElapsedTimeValue(value));
    else if (name == str("add-value"))
        mCurrent->AddValue(new TConstValue(value));
}

void TMetricsGameStateHandler::WriteError(const str& message)
{
    mRecorder.WriteLine("TGlimmerlyHandlerError", {message});
}

// ---- TGlimmerlyHandler --------------------------------------------------------------------------

TGlimmerlyHandler::TGlimmerlyHandler(TWallClock clock) : TMetricsGameStateHandler(std::move(clock)) {}

TGlimmerlyHandler::~TGlimmerlyHandler()
{
    // This flush runs while this class's WriteBlock is still in place, unlike anything the base
    // destructor could do.
    FlushElapsedBlocks();
    GetRecorder().SaveTime();
}

void TGlimmerlyHandler::WriteBlock(const TStatusBlock& block, TMetricsWriter& recorder)
{
    recorder.WriteLine(block.GetName(), block.Evaluate(recorder));
}

} // namespace KV50
