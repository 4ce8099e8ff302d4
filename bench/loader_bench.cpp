// Reading many small files through the loader thread (queue, load, hand back, pump on the main
// thread) against reading the same files in a plain loop on one thread. The ratio counter is the
// plain loop's time over the loader's: 1 means the loader machinery costs nothing.

#include "core/asset.h"
#include "core/asset_manager.h"
#include "core/file.h"
#include "core/loader.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kFileCount = 500;
constexpr int kFileSize = 4096;

// The files, written once into a temporary folder that goes at exit.
class FileSet
{
public:
    FileSet()
    {
        std::string bytes(kFileSize, '\0');
        for (int i = 0; i < kFileCount; ++i)
        {
            for (int j = 0; j < kFileSize; ++j)
                bytes[j] = static_cast<char>((i * 31 + j * 7) & 0xFF);
            std::string real = mFolder.Path("image" + std::to_string(i) + ".png");
            if (FILE* file = std::fopen(real.c_str(), "wb"))
            {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
            mPaths.push_back(str(("::" + real).c_str()));
        }
    }

    const std::vector<str>& Paths() const { return mPaths; }

private:
    KV50::Test::TTempFolder mFolder;
    std::vector<str> mPaths;
};

const FileSet& Files()
{
    static FileSet files;
    return files;
}

int ReadWhole(const str& path)
{
    TFile file;
    if (!file.Open(path, kFileRead)) return 0;
    std::vector<char> bytes(static_cast<size_t>(file.GetSize()));
    return file.Read(bytes.data(), static_cast<int>(bytes.size()));
}

class Countdown
{
public:
    explicit Countdown(int target) : mTarget(target) {}
    // Wakes the waiter only once, at the target: the measurement must not pay a thread switch
    // per file.
    void Add()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (++mCount == mTarget) mChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mCount >= mTarget; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
    int mTarget;
};

class FileAsset : public TAsset
{
public:
    FileAsset(const str& path, Countdown& done) : mPath(path), mDone(done) {}
    bool Load() override
    {
        mBytes = ReadWhole(mPath);
        mDone.Add();
        return mBytes > 0;
    }

private:
    str mPath;
    Countdown& mDone;
    int mBytes = 0;
};

TAssetManager& Manager()
{
    static TAssetManager manager;
    return manager;
}

double PlainLoopSeconds()
{
    auto start = std::chrono::steady_clock::now();
    int64_t total = 0;
    for (const str& path : Files().Paths())
        total += ReadWhole(path);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double LoaderSeconds()
{
    TAssetManager& manager = Manager();
    manager.PumpLoader();
    auto start = std::chrono::steady_clock::now();
    Countdown done(static_cast<int>(Files().Paths().size()));
    std::vector<TAssetPtr> assets;
    assets.reserve(Files().Paths().size());
    for (const str& path : Files().Paths())
    {
        assets.push_back(std::make_shared<FileAsset>(path, done));
        manager.QueueLoad(assets.back(), false);
    }
    done.Wait();
    // The last asset reaches the done list just after its load: hand everything back.
    while (manager.GetLoader()->GetCurrentAsset())
        std::this_thread::yield();
    manager.PumpLoader();
    assets.clear();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainLoop(benchmark::State& state)
{
    Files();
    for (auto _ : state)
        state.SetIterationTime(PlainLoopSeconds());
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_PlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoaderThread(benchmark::State& state)
{
    Files();
    for (auto _ : state)
        state.SetIterationTime(LoaderSeconds());
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_LoaderThread)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both ways in turn, so the ratio compares runs under the same conditions (goal: at least 0.9).
// Medians, since a busy machine now and then stalls one run for many times its length.
void BM_LoaderAgainstPlainLoop(benchmark::State& state)
{
    Files();
    std::vector<double> loop;
    std::vector<double> loader;
    for (auto _ : state)
    {
        loop.push_back(PlainLoopSeconds());
        loader.push_back(LoaderSeconds());
        state.SetIterationTime(loader.back());
    }
    double loaderMedian = Median(loader);
    double ratio = loaderMedian > 0.0 ? Median(loop) / loaderMedian : 0.0;
    state.counters["ratio"] = ratio;
    std::printf("loader against plain loop, %d files of %d bytes: ratio %.3f\n", kFileCount, kFileSize,
                ratio);
}
BENCHMARK(BM_LoaderAgainstPlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

} // namespace
