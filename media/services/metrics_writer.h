#pragma once

// The metrics recorder's writer: the last value of every state message, named play timers, the total
// play time kept across runs in a four-byte file, and rows of comma-separated values appended to the
// metrics file in the user data folder. Main thread only.

#include "core/str.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace KV50
{

// The local date and time for the rows' time stamps; tests inject a fixed one.
using TWallClock = std::function<std::tm()>;

class TMetricsWriter
{
public:
    // An empty clock reads the local time.
    explicit TMetricsWriter(TWallClock clock = {});
    // Writes the computer-specification rows.
    virtual ~TMetricsWriter();
    TMetricsWriter(const TMetricsWriter&) = delete;
    TMetricsWriter& operator=(const TMetricsWriter&) = delete;

    // Appends "name,date,time,play seconds,value,...\r\n". A value is written bare only when it begins
    // with a digit and holds no comma, quote or line break; otherwise it is quoted with its quotes
    // doubled. Nothing is written before a data folder is known or when the file cannot be opened.
    void WriteLine(const str& rowName, const std::vector<str>& values);
    // "dd.mm.yyyy,hh:mm:ss,<total play seconds>".
    str Timestamp() const;

    // Drives the named timer by a state message: "elapsed-time <name>" sets a stopped total in ms, "0"
    // stops, "restart..." runs on from the total, anything else restarts from 0.
    void RecordTimer(const str& name, const str& value);
    // The timer's total in milliseconds (a running one up to now); a missing timer is entered as 0.
    int32_t GetTimerValue(const str& name);

    void SetValue(const str& name, const str& value) { mValues[name] = value; }
    // The last value of a state message, "" when there was none.
    str GetValue(const str& name) const;

    // The folder of the metrics and time files; also asks the platform to gather the computer's
    // specifications ("collectspecs").
    void SetDataFolder(const str& folder);
    // The metrics file name inside the data folder ("/metrics.txt" at first). Names leading out of the
    // folder ("..") are refused.
    void SetOutputFile(const str& name);
    // The total play time of earlier runs from the time file (4 bytes, little-endian milliseconds).
    void LoadTime();
    // Writes the current total play time to the time file, replacing it whole.
    void SaveTime();
    // Rows "ComputerSpecFields" and "ComputerSpecs" from the platform's "specs" document.
    void WriteComputerSpecs();

    // Play time in milliseconds: this run's plus the loaded time.
    uint32_t GetTotalTime() const;
    uint32_t GetLoadedTime() const { return mLoadedTime; }
    const str& GetOutputPath() const { return mOutputPath; }
    const str& GetTimePath() const { return mTimePath; }

private:
    struct TTimer
    {
        bool running = false;
        int32_t total = 0;
        uint32_t start = 0;
    };
    static int32_t Current(const TTimer& timer);

    std::map<str, str> mValues;
    std::map<str, TTimer> mTimers;
    uint32_t mStartTime;
    uint32_t mLoadedTime = 0;
    str mDataFolder;
    str mOutputName;
    str mOutputPath;
    str mTimePath;
    TWallClock mClock;
};

} // namespace KV50
