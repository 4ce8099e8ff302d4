#pragma once

// What the benchmark programs share: a console reporter that also keeps every run's time, so a
// program can print how two benchmarks compare once all have run.

#include <benchmark/benchmark.h>

#include <algorithm>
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

} // namespace KV50::bench
