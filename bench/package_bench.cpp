// Reading every entry of a 50 MB package through TFile against reading the same bytes from loose
// files with fopen/fread. An entry costs one table lookup and a check of the package file at open,
// then one read from the already open package file: the goal is to be at least as fast.

#include "core/file.h"
#include "core/file_table.h"
#include "core/package.h"

#include "bench_support.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

// 50 << 20 = 52,428,800 bytes.
constexpr size_t kTotalBytes = 50u << 20;

struct BenchData
{
    // temp is declared before folder so that it is built first and folder can take its path.
    KV50::Test::TTempFolder temp;
    std::string folder = temp.Path();
    std::vector<std::string> names;      // virtual names of the entries
    std::vector<std::string> loosePaths; // the same files on disk
    // largest sizes the read buffers; total is the byte count of one full pass.
    size_t largest = 0;
    size_t total = 0;
};

// Sizes between 1 KiB and 256 KiB from a fixed sequence, as images, sounds and scripts mix.
bool gDataMade = false;

const BenchData& Data()
{
    static const std::unique_ptr<BenchData> data = []
    {
        // Lets main delete the folder only when the data was made, rather than calling Data() and
        // building 50 MB just to remove it.
        gDataMade = true;
        auto d = std::make_unique<BenchData>();
        std::filesystem::create_directories(d->folder + "/loose");
        std::vector<TPackageSource> sources;
        uint32_t seed = 12345;
        // Entries are added until total reaches kTotalBytes. The min below trims the last entry so
        // the sum is exactly 50 MiB.
        for (int i = 0; d->total < kTotalBytes; ++i)
        {
            // A fixed seed gives the same sizes on every run.
            seed = seed * 1103515245u + 12345u;
            // 1024 + (seed >> 8) % 261,120 ranges from 1,024 to 262,143 bytes.
            const size_t size = std::min<size_t>(1024 + (seed >> 8) % (255 * 1024), kTotalBytes - d->total);
            std::string bytes(size, static_cast<char>('a' + i % 26));
            // Entries spread over 16 virtual folders; entry 17 becomes "folder1/file17.bin".
            const std::string name = "folder" + std::to_string(i % 16) + "/file" + std::to_string(i) + ".bin";
            const std::string loose = d->folder + "/loose/file" + std::to_string(i) + ".bin";
            std::ofstream(loose, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
            d->names.push_back(name);
            d->loosePaths.push_back(loose);
            d->largest = std::max(d->largest, size);
            d->total += size;
            // bytes is moved only after the loose copy has been written from it.
            sources.push_back({name, std::move(bytes)});
        }
        const std::string package = d->folder + "/data.qwp";
        // Every benchmark needs the package, so failing to write or open it aborts.
        if (!WritePackageFile(package, sources) || !OpenPackage(str(("::" + package).c_str()))) std::abort();
        return d;
    }();
    return *data;
}

void BM_PackageEntries(benchmark::State& state)
{
    const BenchData& data = Data();
    // Sized to the largest entry, so any entry is read with one call.
    std::vector<char> buffer(data.largest);
    for (auto _ : state)
    {
        for (const std::string& name : data.names)
        {
            TFile file;
            if (!file.Open(name.c_str(), kFileRead))
            {
                state.SkipWithError("entry does not open");
                break;
            }
            // The whole entry in one read, after the open's lookup.
            benchmark::DoNotOptimize(file.Read(buffer.data(), file.GetSize()));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.total));
}
// Five repetitions give TMedianReporter a median for main to compare.
BENCHMARK(BM_PackageEntries)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_LooseFilesFread(benchmark::State& state)
{
    const BenchData& data = Data();
    std::vector<char> buffer(data.largest);
    for (auto _ : state)
    {
        for (const std::string& path : data.loosePaths)
        {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (!file)
            {
                state.SkipWithError("loose file does not open");
                break;
            }
            // The size comes from seeking to the end, then back to the start for the read.
            std::fseek(file, 0, SEEK_END);
            const long size = std::ftell(file);
            std::fseek(file, 0, SEEK_SET);
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, static_cast<size_t>(size), file));
            std::fclose(file);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.total));
}
BENCHMARK(BM_LooseFilesFread)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;

    const double package = reporter.Median("BM_PackageEntries");
    const double loose = reporter.Median("BM_LooseFilesFread");
    // Both medians must be positive; otherwise no ratio is printed.
    if (package > 0 && loose > 0)
    {
        // For example, 40 ms against 50 ms gives 0.80x, printed as met.
        const double ratio = package / loose;
        std::printf("package entries / loose fread time for %zu files: %.2fx (goal <= 1.00x): %s\n",
                    Data().names.size(), ratio, ratio <= 1.0 ? "met" : "missed");
    }
    // The file table is cleared before its package file is deleted with the folder.
    ClearFileTable();
    if (gDataMade) std::filesystem::remove_all(Data().folder);
    return 0;
}
