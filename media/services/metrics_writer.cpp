/*
 * Implements the metrics writer. State values and named timers live in maps. Rows are built as
 * comma-separated text and appended to the metrics file, which is opened once per row. Play time
 * is this run's engine time plus the milliseconds loaded from the time file. Every path stays
 * empty until the data folder is set, so no row, time file or specs row is written before then.
 * The destructor writes the two computer-specification rows.
 */
#include "media/services/metrics_writer.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "core/xml_document.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace KV50
{

namespace
{

// An empty value has no leading digit, so it is written as two quotes; 12 stays bare, a,b becomes
// "a,b" and 1"x becomes "1""x".
std::string CsvField(const str& value)
{
    const char* text = value.CStr();
    const bool bare = text[0] >= '0' && text[0] <= '9' && !std::strpbrk(text, ",\"\r\n");
    if (bare) return text;
    std::string quoted = "\"";
    for (const char* c = text; *c; ++c)
    {
        if (*c == '"') quoted += '"';
        quoted += *c;
    }
    return quoted + "\"";
}

// Whether a file name inside the data folder could lead out of it.
bool LeavesFolder(const str& name)
{
    const std::string text = name.CStr();
    size_t begin = 0;
    // The bound includes the size, so the empty segment after a trailing slash is checked too;
    // segments are compared whole, so a/../b is refused while a/...b passes.
    while (begin <= text.size())
    {
        size_t end = text.find('/', begin);
        if (end == std::string::npos) end = text.size();
        if (text.compare(begin, end - begin, "..") == 0) return true;
        begin = end + 1;
    }
    return false;
}

} // namespace

// The start time is taken here, so this run's play time counts from the writer's construction.
TMetricsWriter::TMetricsWriter(TWallClock clock)
    : mStartTime(GetEngineTimer()), mOutputName("/metrics.txt"), mClock(std::move(clock))
{
}

TMetricsWriter::~TMetricsWriter()
{
    WriteComputerSpecs();
}

uint32_t TMetricsWriter::GetTotalTime() const
{
    // The arithmetic is unsigned, so a wrapped engine timer still gives the elapsed difference.
    return GetEngineTimer() - mStartTime + mLoadedTime;
}

str TMetricsWriter::Timestamp() const
{
    std::tm now{};
    if (mClock)
        now = mClock();
    else
    {
        const std::time_t seconds = std::time(nullptr);
        localtime_r(&seconds, &now);
    }
    // tm counts months from 0 and years from 1900; the last field is whole play seconds, so 90500
    // ms gives 90.
    return str::Format("%02d.%02d.%04d,%02d:%02d:%02d,%d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900,
                       now.tm_hour, now.tm_min, now.tm_sec, static_cast<int>(GetTotalTime() / 1000));
}

void TMetricsWriter::WriteLine(const str& rowName, const std::vector<str>& values)
{
    // Without a data folder the path would name the root of the file system.
    if (mOutputPath.IsEmpty()) return;
    std::string row = rowName.CStr();
    row += ",";
    row += Timestamp().CStr();
    for (const str& value : values)
    {
        row += ',';
        row += CsvField(value);
    }
    row += "\r\n";
    // Binary append keeps the \r\n as built and adds each row after the earlier ones, including
    // rows from earlier runs.
    std::FILE* file = std::fopen(mOutputPath.CStr(), "ab");
    if (!file) return;
    std::fwrite(row.data(), 1, row.size(), file);
    std::fclose(file);
}

int32_t TMetricsWriter::Current(const TTimer& timer)
{
    if (!timer.running) return timer.total;
    // A running timer adds the time since its start; the sum is taken unsigned and cast back.
    return static_cast<int32_t>(static_cast<uint32_t>(timer.total) + (GetEngineTimer() - timer.start));
}

void TMetricsWriter::RecordTimer(const str& name, const str& value)
{
    if (name.Find("elapsed-time", kFindAnchored) == 0)
    {
        // Skips "elapsed-time" and the space after it, so "elapsed-time level1" gives the timer
        // "level1" a stopped total of the value's number.
        TTimer& timer = mTimers[name.Mid(13)];
        timer.running = false;
        timer.total = value.ToInt();
        return;
    }
    TTimer& timer = mTimers[name];
    // Stopping folds the running time into the total; stopping a timer that is already stopped
    // keeps its total.
    if (value == str("0"))
    {
        timer.total = Current(timer);
        timer.running = false;
    }
    else if (value.Find("restart", kFindAnchored) == 0)
    {
        // A running timer is left alone, so a repeated restart does not move its start.
        if (timer.running) return;
        timer.running = true;
        timer.start = GetEngineTimer();
    }
    else
    {
        // Any other value, such as "1", starts the timer again from zero.
        timer.total = 0;
        timer.running = true;
        timer.start = GetEngineTimer();
    }
}

int32_t TMetricsWriter::GetTimerValue(const str& name)
{
    // operator[] enters a missing timer as a stopped zero, so reading a timer creates it.
    return Current(mTimers[name]);
}

str TMetricsWriter::GetValue(const str& name) const
{
    // find rather than operator[], so reading a value never adds an entry.
    auto it = mValues.find(name);
    return it == mValues.end() ? str() : it->second;
}

void TMetricsWriter::SetDataFolder(const str& folder)
{
    mDataFolder = folder;
    // An empty folder clears both paths, which turns off both the rows and the time file.
    mOutputPath = folder.IsEmpty() ? str() : folder + mOutputName;
    mTimePath = folder.IsEmpty() ? str() : folder + "/time.dat";
    SetSetting("collectspecs", folder);
}

void TMetricsWriter::SetOutputFile(const str& name)
{
    if (LeavesFolder(name))
    {
        // A refused name keeps the previous output name.
        LogLine(str::Format("Metrics: output file %s refused, it leads out of the data folder", name.CStr()));
        return;
    }
    // A name without a leading slash gets one, so run.csv becomes /run.csv inside the folder.
    mOutputName = name.Find("/", kFindAnchored) == 0 ? name : "/" + name;
    mOutputPath = mDataFolder.IsEmpty() ? str() : mDataFolder + mOutputName;
}

void TMetricsWriter::LoadTime()
{
    if (mTimePath.IsEmpty()) return;
    // A write the last run was killed in left its temporary file beside the time.
    RemoveInterruptedRealWrites(mTimePath.CStr());
    std::FILE* file = std::fopen(mTimePath.CStr(), "rb");
    if (!file) return;
    // The four bytes are read least significant first; a failed or short read leaves the loaded
    // time as it was.
    unsigned char bytes[4];
    // A short file is no time at all.
    if (std::fread(bytes, 1, 4, file) == 4)
        mLoadedTime = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                      uint32_t(bytes[3]) << 24;
    std::fclose(file);
}

void TMetricsWriter::SaveTime()
{
    if (mTimePath.IsEmpty()) return;
    const uint32_t total = GetTotalTime();
    const unsigned char bytes[4] = {static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                                    static_cast<unsigned char>(total >> 16),
                                    static_cast<unsigned char>(total >> 24)};
    // Written beside and renamed over, so a crash never leaves a short file.
    WriteRealFileAtomically(mTimePath.CStr(), bytes, sizeof bytes);
}

void TMetricsWriter::WriteComputerSpecs()
{
    // The "getspecs" request comes first and the "specs" setting is read after it; nothing is
    // written when that setting is empty or has no root element.
    SetSetting("getspecs", mDataFolder);
    const str specs = GetSetting("specs", str());
    if (specs.IsEmpty()) return;
    TiXmlDocument document;
    ParseXmlText(document, std::string_view(specs.CStr(), size_t(specs.ByteLength())), "setting specs");
    const TiXmlElement* root = document.RootElement();
    if (!root) return;
    std::vector<str> names;
    std::vector<str> values;
    // Each child of the root gives one column: its tag in the names row, and its text (or "" when
    // it has none) in the values row, so both rows keep the same order. Tags that do not begin
    // with a digit are written quoted.
    for (const TiXmlElement* field = root->FirstChildElement(); field; field = field->NextSiblingElement())
    {
        names.push_back(str(field->Value()));
        values.push_back(str(field->GetText() ? field->GetText() : ""));
    }
    WriteLine("ComputerSpecFields", names);
    WriteLine("ComputerSpecs", values);
}

} // namespace KV50
