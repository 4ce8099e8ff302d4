// Log lines per second against the cheapest way to get the same line onto disk: fprintf and
// fflush on an open file. The log adds its lock, its wrap test and a once-a-second check that
// the file was not deleted; the goal is to stay within 1.2x.

#include "core/log.h"

#include "bench_support.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

const char kMessage[] = "Loaded texture textures/ui/button_ok.png (256x64), 3 mip levels";

const std::string& BenchFolder()
{
    static const KV50::Test::TTempFolder folder;
    return folder.Path();
}

void BM_LogLine(benchmark::State& state)
{
    SetLogPath(BenchFolder().c_str());
    const str message(kMessage);
    for (auto _ : state)
        LogLine(message);
    state.SetItemsProcessed(state.iterations());
    SetLogPath(nullptr);
}
BENCHMARK(BM_LogLine)->Repetitions(5)->ReportAggregatesOnly(false);

// The same line (time prefix included), flushed after each, wrapping at the same offsets.
void BM_FprintfFflush(benchmark::State& state)
{
    const std::string path = BenchFolder() + "/logfile.txt";
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
    {
        state.SkipWithError("cannot open the file");
        return;
    }
    long position = 0;
    for (auto _ : state)
    {
        char timeText[64];
        time_t now = time(nullptr);
        if (!ctime_r(&now, timeText)) timeText[0] = 0;
        timeText[24] = 0;
        if (position > 102400)
        {
            fseek(file, 51200, SEEK_SET);
            position = 51200;
        }
        position += fprintf(file, "%s: %s\n", timeText, kMessage);
        fflush(file);
    }
    fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush)->Repetitions(5)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;

    const double log = reporter.Median("BM_LogLine");
    const double plain = reporter.Median("BM_FprintfFflush");
    if (log > 0 && plain > 0)
    {
        const double ratio = log / plain;
        std::printf("LogLine / fprintf+fflush time per line: %.2fx (goal <= 1.20x): %s\n", ratio,
                    ratio <= 1.2 ? "met" : "missed");
    }
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
