/*
 * Reports the process's resident memory and its running peak. GetMemoryInUse asks the installed
 * reader, or else /proc/self/statm, and every answer feeds one shared maximum. GetPeakMemory also
 * raises that maximum from getrusage's high-water mark while no reader is installed.
 * SetResidentReader swaps the source and resets the maximum to 0.
 */
#include "core/process_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace KV50
{

namespace
{

std::atomic<int64_t> gLargestSeen{0};
std::atomic<TResidentReader> gReader{nullptr};

void Remember(int64_t bytes)
{
    int64_t largest = gLargestSeen.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads largest, so the loop ends once the stored peak is
    // at least bytes, whichever thread raised it.
    while (bytes > largest && !gLargestSeen.compare_exchange_weak(largest, bytes, std::memory_order_relaxed))
    {
    }
}

int64_t ReadResidentSet()
{
    // The second number is the resident set, in pages.
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    long long size = 0;
    long long resident = 0;
    const bool read = std::fscanf(file, "%lld %lld", &size, &resident) == 2;
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    // Every failure gives 0, which can never raise the peak, since the peak starts at 0.
    if (!read || resident <= 0 || page <= 0) return 0;
    return int64_t(resident) * int64_t(page);
}

} // namespace

int64_t GetMemoryInUse()
{
    const TResidentReader reader = gReader.load(std::memory_order_acquire);
    const int64_t bytes = reader ? reader() : ReadResidentSet();
    Remember(bytes);
    return bytes;
}

int64_t GetPeakMemory()
{
    rusage usage{};
    // The high-water mark comes in kilobytes.
    if (!gReader.load(std::memory_order_acquire) && getrusage(RUSAGE_SELF, &usage) == 0)
        Remember(int64_t(usage.ru_maxrss) * 1024);
    return gLargestSeen.load(std::memory_order_relaxed);
}

void SetResidentReader(TResidentReader reader)
{
    gReader.store(reader, std::memory_order_release);
    gLargestSeen.store(0, std::memory_order_relaxed);
}

} // namespace KV50
