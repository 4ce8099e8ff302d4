// Formatting three arguments: the pattern formatter and str::Format against snprintf into a stack
// buffer. The goal is the pattern formatter at no more than 1.5 times the time of snprintf.
#include "core/str_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace KV50;

namespace
{

// Three arguments of the kinds the engine formats most: an integer, a string and a larger integer.
const char* const kPattern = "lev%d_%s item %d";
const char* const kFloatPattern = "pos %.2f,%.2f of %d";

void BM_Snprintf(benchmark::State& state)
{
    const char* key = "key";
    int level = 3;
    for (auto _ : state)
    {
        char buffer[256];
        // The buffer is on the stack, so this timing has no allocation, whereas both str
        // formatters below return a new string.
        int n = std::snprintf(buffer, sizeof(buffer), kPattern, level, key, 1234567);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(n);
        // The level changes every round so the output is never the same twice; the mask keeps it
        // within 0 to 63, e.g. 63 becomes 64 & 63 = 0, so it has one or two digits.
        level = (level + 1) & 63;
    }
}
BENCHMARK(BM_Snprintf);

void BM_StrFormat(benchmark::State& state)
{
    const char* key = "key";
    int level = 3;
    for (auto _ : state)
    {
        str s = str::Format(kPattern, level, key, 1234567);
        benchmark::DoNotOptimize(s);
        level = (level + 1) & 63;
    }
}
BENCHMARK(BM_StrFormat);

void BM_PatternFormatter(benchmark::State& state)
{
    const str key("key");
    int level = 3;
    for (auto _ : state)
    {
        // The key is passed as a str here, not as a C string as in the two benchmarks above.
        str s = FormatPattern(kPattern, level, key, 1234567);
        benchmark::DoNotOptimize(s);
        level = (level + 1) & 63;
    }
}
BENCHMARK(BM_PatternFormatter);

void BM_SnprintfFloats(benchmark::State& state)
{
    float x = 1.5f;
    for (auto _ : state)
    {
        char buffer[256];
        // The explicit cast to double matches the promotion a float gets when passed through
        // snprintf's variable arguments.
        int n = std::snprintf(buffer, sizeof(buffer), kFloatPattern, static_cast<double>(x), -2.25, 7);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(n);
        x += 0.25f;
    }
}
BENCHMARK(BM_SnprintfFloats);

void BM_PatternFormatterFloats(benchmark::State& state)
{
    float x = 1.5f;
    for (auto _ : state)
    {
        // The floats go in as float, with no cast, unlike the snprintf version.
        str s = FormatPattern(kFloatPattern, x, -2.25f, 7);
        benchmark::DoNotOptimize(s);
        x += 0.25f;
    }
}
BENCHMARK(BM_PatternFormatterFloats);

// Prints the usual table, then each formatter's time as a multiple of snprintf's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median counts; otherwise the single run.
        for (const Run& run : runs)
        {
            const std::string& name = run.run_name.function_name;
            // A median aggregate replaces any single-run time already stored. A plain iteration
            // run is only stored when the name has no time yet, so with repetitions the first one
            // holds the place until the median arrives.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                mTimes[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !mTimes.count(name))
                mTimes[name] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const
    {
        PrintRatio("BM_StrFormat", "BM_Snprintf");
        PrintRatio("BM_PatternFormatter", "BM_Snprintf");
        PrintRatio("BM_PatternFormatterFloats", "BM_SnprintfFloats");
    }

private:
    void PrintRatio(const std::string& name, const std::string& base) const
    {
        auto a = mTimes.find(name);
        auto b = mTimes.find(base);
        // A missing time or a zero base time prints nothing, which also rules out dividing by
        // zero.
        if (a == mTimes.end() || b == mTimes.end() || b->second <= 0) return;
        // The ratio is this formatter's time over the base's time, e.g. 150 ns against 100 ns
        // prints 1.50x.
        std::printf("%-28s %.2fx %s (goal: at most 1.5x)\n", name.c_str(), a->second / b->second,
                    base.c_str());
    }

    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Ratios are printed only after every benchmark has run, so that mTimes holds all the times.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
