#pragma once

// What the benchmarks that alternate their own rounds share: the wall and processor time of one run of
// a piece of work, and the minimum, median and maximum of the ratios the rounds give.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace KV50::bench
{

inline double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct TSample
{
    double wall = 0;
    double cpu = 0;
};

template <typename Work> TSample Time(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    work();
    return TSample{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   ProcessSeconds() - cpuStart};
}

struct TRatios
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

inline void PrintRatios(const char* what, const char* goal, TRatios& ratios)
{
    for (std::vector<double>* list : {&ratios.wall, &ratios.cpu})
        std::sort(list->begin(), list->end());
    auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf(
        "%s (%s)\n  wall time: min %.3f, median %.3f, max %.3f\n  processor time of all threads: min %.3f, "
        "median %.3f, max %.3f\n",
        what, goal, ratios.wall.front(), median(ratios.wall), ratios.wall.back(), ratios.cpu.front(),
        median(ratios.cpu), ratios.cpu.back());
}

} // namespace KV50::bench
