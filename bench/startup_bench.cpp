// Start-up and idle running of the whole program, measured from outside: the built program runs as a
// child process without a display (SDL's offscreen driver), in folders of its own.
//
// StartupToFirstFrame: process start to the first presented frame and the whole shutdown
// (--frames=1), as wall time per run. Goal: under 150 ms.
// IdleFrameLoop: 300 idle frames; reports the child's peak resident memory (ru_maxrss) and the time
// per frame (the loop paces idle frames to about 16 ms).
//
// The program is taken from $KV_PROGRAM, else "kelvane" in the build folder above this benchmark. It
// runs in the folder that holds "assets/settings.xml" above that, so it reads the demo settings.

#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace
{

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string SelfFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return ".";
    buffer[length] = 0;
    return Folder(buffer);
}

std::string ProgramPath()
{
    if (const char* program = std::getenv("KV_PROGRAM")) return program;
    return Folder(SelfFolder()) + "/kelvane";
}

// The nearest folder above the program that holds the demo content.
std::string ContentFolder(const std::string& program)
{
    std::string folder = Folder(program);
    for (int depth = 0; depth < 4 && folder.size() > 1; ++depth)
    {
        if (Exists(folder + "/assets/settings.xml")) return folder;
        folder = Folder(folder);
    }
    return ".";
}

struct TRunResult
{
    bool ok = false;
    long maxRssKb = 0;
};

// Runs the program headless with its own data folders and waits for it.
TRunResult RunProgram(const std::string& program, const std::string& folder, const std::string& scratch,
                      const std::vector<std::string>& arguments)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            text.rfind("KV_", 0) == 0 || text.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
            text.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        environment.push_back(text);
    }
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("KV_USER_DIR=" + scratch + "/user");
    environment.push_back("KV_COMMON_DIR=" + scratch + "/common");
    environment.push_back("KV_DESKTOP_DIR=" + scratch + "/desktop");
    environment.push_back("KV_RUNTIME_DIR=" + scratch);

    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    TRunResult result;
    char previous[PATH_MAX];
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return result;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (chdir(previous) != 0) return result;
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return result;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.maxRssKb = usage.ru_maxrss;
    return result;
}

struct TSetup
{
    std::string program = ProgramPath();
    std::string folder = ContentFolder(program);
    KV50::Test::TTempFolder temp;
    std::string scratch = temp.Path();
};

void StartupToFirstFrame(benchmark::State& state)
{
    TSetup setup;
    if (!Exists(setup.program))
    {
        state.SkipWithError(("no program at " + setup.program).c_str());
        return;
    }
    long maxRss = 0;
    for (auto _ : state)
    {
        const TRunResult run = RunProgram(setup.program, setup.folder, setup.scratch, {"--frames=1"});
        if (!run.ok)
        {
            state.SkipWithError("the program did not end with exit code 0");
            return;
        }
        maxRss = run.maxRssKb;
    }
    state.counters["peak_rss_MiB"] = double(maxRss) / 1024.0;
}
BENCHMARK(StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void IdleFrameLoop(benchmark::State& state)
{
    TSetup setup;
    if (!Exists(setup.program))
    {
        state.SkipWithError(("no program at " + setup.program).c_str());
        return;
    }
    const int frames = int(state.range(0));
    long maxRss = 0;
    double milliseconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const TRunResult run =
            RunProgram(setup.program, setup.folder, setup.scratch, {"--frames=" + std::to_string(frames)});
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!run.ok)
        {
            state.SkipWithError("the program did not end with exit code 0");
            return;
        }
        maxRss = std::max(maxRss, run.maxRssKb);
    }
    state.counters["peak_rss_MiB"] = double(maxRss) / 1024.0;
    // Start-up and shutdown included, so slightly above the pace.
    state.counters["ms_per_frame"] = milliseconds / (double(frames) * double(state.iterations()));
}
BENCHMARK(IdleFrameLoop)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
