#pragma once

// What the benchmark programs share: a console reporter that also keeps every run's time, so a
// program can print how two benchmarks compare once all have run; and a scratch asset folder.

#include "core/file_table.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace KV50::bench
{

class TMedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            mTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            mCpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            if (!run.run_name.args.empty())
            {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                mTimes[name].push_back(run.GetAdjustedRealTime());
                mCpuTimes[name].push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time of the runs of a benchmark, by function name or "name/args"; 0 when none ran.
    // The median, because the machine is often busy with other work.
    double Median(const std::string& name) const { return MedianOf(mTimes, name); }
    // The same for the processor time of the benchmark's thread: what work costs a core, whatever
    // else the machine runs meanwhile.
    double MedianCpu(const std::string& name) const { return MedianOf(mCpuTimes, name); }

private:
    static double MedianOf(const std::map<std::string, std::vector<double>>& times, const std::string& name)
    {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return 0;
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    std::map<std::string, std::vector<double>> mTimes;
    std::map<std::string, std::vector<double>> mCpuTimes;
};

// Runs the benchmarks the command line selects, reporting to the reporter; false when the command
// line holds arguments the library does not know.
inline bool RunBenchmarks(int* argc, char** argv, TMedianReporter& reporter)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// RunBenchmarks with the runs of all benchmarks interleaved at random, so that the two sides of a
// ratio meet the same load of a shared machine.
inline bool RunInterleavedBenchmarks(int argc, char** argv, TMedianReporter& reporter)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    return RunBenchmarks(&count, arguments.data(), reporter);
}

// One line of a goal: "ours" over "theirs" in median time and in median processor time, and whether
// the processor-time ratio meets the goal. Nothing when either did not run.
inline void PrintGoal(const TMedianReporter& reporter, const char* label, const char* ours,
                      const char* theirs, double goal)
{
    if (reporter.Median(ours) <= 0 || reporter.Median(theirs) <= 0) return;
    const double wall = reporter.Median(ours) / reporter.Median(theirs);
    const double cpu = reporter.MedianCpu(ours) / reporter.MedianCpu(theirs);
    std::printf("%s: %.2fx (processor time %.2fx; goal <= %gx): %s\n", label, wall, cpu, goal,
                cpu <= goal ? "met" : "missed");
}

// One line of a comparison: the median time of "ours" over that of "theirs".
struct TRatio
{
    const char* label;
    const char* ours;
    const char* theirs;
};

// Prints the title and one line per ratio whose two benchmarks both ran.
inline void PrintRatios(const TMedianReporter& reporter, const char* title,
                        std::initializer_list<TRatio> ratios)
{
    std::printf("\n%s\n", title);
    for (const TRatio& ratio : ratios)
    {
        const double ours = reporter.Median(ratio.ours);
        const double theirs = reporter.Median(ratio.theirs);
        if (ours > 0 && theirs > 0) std::printf("  %-48s %8.3fx\n", ratio.label, ours / theirs);
    }
}

// Times one manager update (16 ms) per iteration; between them, untimed, the objects' changed
// bits are cleared, as drawing does.
template <class Manager, class Objects>
void TimeManagerUpdates(benchmark::State& state, Manager& manager, const Objects& objects)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto* object : objects)
        {
            object->ClearWorldChanged();
        }
        state.ResumeTiming();
        manager.Update(16);
    }
}

// A temporary asset folder for the file layer: files are written below "assets/", then Mount()
// scans them in. Everything goes when it does.
class TScratchAssets
{
public:
    TScratchAssets()
    {
        std::filesystem::create_directories(mFolder.Path("assets"));
        std::ofstream(mFolder.Path("final.txt"));
    }
    ~TScratchAssets() { ClearFileTable(); }
    TScratchAssets(const TScratchAssets&) = delete;
    TScratchAssets& operator=(const TScratchAssets&) = delete;

    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = mFolder.Path("assets/" + relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Mount()
    {
        SetAssetScanRoot(mFolder.Path().c_str());
        SetFileFolders("", "", "");
        MountAssetRoots();
    }

private:
    KV50::Test::TTempFolder mFolder;
};

} // namespace KV50::bench
