#include "ui/lua/lua_watchdog.h"

#include "core/log.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace KV50
{

// One thread that runs Lua. The owner thread writes the marks without a clock: every sign of progress
// moves the epoch on, and the watchdog times an epoch that stays.
struct TWatchRecord
{
    pthread_t thread{};
    std::atomic<uint64_t> epoch{0};
    std::atomic<int> depth{0};
    // Lua memory was asked for outside every run, and the thread has not been seen back in the engine.
    std::atomic<bool> outside{false};
    // What the log line names: the outermost scope's label, which lives while the thread is inside the
    // code watched (the only time the watchdog reads it), and a copy of the last chunk a hook saw, made
    // only when the chunk changes (chunks may go while the thread goes on elsewhere).
    std::atomic<const char*> context{nullptr};
    const char* lastSourceSeen = nullptr;
    std::mutex sourceMutex;
    char lastSource[160] = {};
    std::atomic<int> lastLine{0};
    // The watchdog's own: the epoch it last saw, since when, and answers from outside the library in a row.
    uint64_t seenEpoch = 0;
    int64_t since = 0;
    int elsewhere = 0;

    // Owner thread only.
    void Bump() { epoch.store(epoch.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

namespace
{

constexpr double kDefaultLimitSeconds = 5.0;
// The signal that asks a watched thread where it is; its default action is to do nothing.
constexpr int kSampleSignal = SIGURG;
constexpr int kExitCode = 1;

std::atomic<int64_t> gLimitMilliseconds{int64_t(kDefaultLimitSeconds * 1000)};

int64_t NowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The records live to the end of the program: the watchdog's thread is never joined.
struct TWatchList
{
    std::mutex mutex;
    std::vector<TWatchRecord*> records;
};

TWatchList& WatchList()
{
    static TWatchList* list = new TWatchList;
    return *list;
}

// The executable ranges of the Lua library, found once: a sampled address inside them is Lua at work.
struct TCodeRange
{
    uintptr_t begin = 0;
    uintptr_t end = 0;
};
constexpr int kMaxRanges = 8;
TCodeRange gLuaCode[kMaxRanges];
int gLuaCodeRanges = 0;
// Without known ranges every sample counts as Lua (the watchdog then goes by time alone).
bool gLuaCodeKnown = false;

int AddLibraryRanges(dl_phdr_info* info, size_t, void* data)
{
    const auto* base = static_cast<const void*>(data);
    if (reinterpret_cast<const void*>(info->dlpi_addr) != base) return 0;
    for (int i = 0; i < info->dlpi_phnum && gLuaCodeRanges < kMaxRanges; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X)) continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        gLuaCode[gLuaCodeRanges++] = {begin, begin + header.p_memsz};
    }
    return 1;
}

void FindLuaCode()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&lua_pcall), &info) || !info.dli_fbase) return;
    // Linked into the program itself, the ranges would hold the engine's code too.
    if (!info.dli_fname || !std::strstr(info.dli_fname, ".so")) return;
    dl_iterate_phdr(AddLibraryRanges, info.dli_fbase);
    gLuaCodeKnown = gLuaCodeRanges > 0;
}

enum TSample : int
{
    kNoSample = 0,
    kInLua = 1,
    kElsewhere = 2,
};
std::atomic<int> gSampleAnswer{kNoSample};

uintptr_t InstructionAddress(const void* context)
{
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(machine->uc_mcontext.pc);
#else
    (void)machine;
    return 0;
#endif
}

// Async-signal-safe: reads the interrupted address and stores one answer.
void SampleHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    bool inLua = !gLuaCodeKnown;
    const uintptr_t address = InstructionAddress(context);
    for (int i = 0; i < gLuaCodeRanges && !inLua; ++i)
        inLua = address >= gLuaCode[i].begin && address < gLuaCode[i].end;
    gSampleAnswer.store(inLua ? kInLua : kElsewhere, std::memory_order_release);
    errno = savedErrno;
}

// Where the thread is; a thread that does not answer soon counts as stuck in Lua.
TSample Sample(const TWatchRecord& record)
{
    gSampleAnswer.store(kNoSample, std::memory_order_relaxed);
    if (pthread_kill(record.thread, kSampleSignal) != 0) return kElsewhere;
    for (int wait = 0; wait < 50; ++wait)
    {
        const int answer = gSampleAnswer.load(std::memory_order_acquire);
        if (answer != kNoSample) return TSample(answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kInLua;
}

[[noreturn]] void EndProgram(TWatchRecord& record, int64_t stalled)
{
    const char* context = record.context.load(std::memory_order_acquire);
    str lastSeen("no line");
    {
        std::lock_guard<std::mutex> lock(record.sourceMutex);
        // Chunk names of files begin with "@".
        const char* source = record.lastSource[0] == '@' ? record.lastSource + 1 : record.lastSource;
        if (*source) lastSeen = str::Format("%s:%d", source, record.lastLine.load(std::memory_order_relaxed));
    }
    const str line = str::Format(
        "Lua: %s ran for %.1f s where it cannot be stopped (in a library function or a finalizer; last seen "
        "at %s); the program ends",
        context && *context ? context : "a script", double(stalled) / 1000.0, lastSeen.CStr());
    LogLine(line);
    std::fprintf(stderr, "%s\n", line.CStr());
    std::fflush(stderr);
    _exit(kExitCode);
}

// One pass over the records. Two answers in a row from outside the library mean the thread is doing
// the engine's own work: inside a run that is progress, outside one the watch ends.
void WatchOnce(int64_t limit)
{
    TWatchList& list = WatchList();
    std::lock_guard<std::mutex> lock(list.mutex);
    const int64_t now = NowMilliseconds();
    for (TWatchRecord* watched : list.records)
    {
        TWatchRecord& record = *watched;
        const uint64_t epoch = record.epoch.load(std::memory_order_acquire);
        const bool inRun = record.depth.load(std::memory_order_acquire) > 0;
        if ((!inRun && !record.outside.load(std::memory_order_acquire)) || epoch != record.seenEpoch)
        {
            record.seenEpoch = epoch;
            record.since = now;
            record.elsewhere = 0;
            continue;
        }
        const int64_t stalled = now - record.since;
        if (stalled <= limit / 2) continue;
        if (Sample(record) == kInLua)
        {
            record.elsewhere = 0;
            if (stalled > limit) EndProgram(record, stalled);
            continue;
        }
        if (++record.elsewhere < 2) continue;
        record.elsewhere = 0;
        record.since = now;
        if (!inRun) record.outside.store(false, std::memory_order_release);
    }
}

void WatchdogLoop()
{
    for (;;)
    {
        const int64_t limit = gLimitMilliseconds.load(std::memory_order_relaxed);
        const int64_t interval = std::clamp<int64_t>(limit / 10, 10, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(limit > 0 ? interval : 100));
        if (limit > 0) WatchOnce(limit);
    }
}

void StartWatchdog()
{
    static std::once_flag started;
    std::call_once(started,
                   []
                   {
                       FindLuaCode();
                       struct sigaction action = {};
                       action.sa_sigaction = SampleHandler;
                       action.sa_flags = SA_SIGINFO | SA_RESTART;
                       sigemptyset(&action.sa_mask);
                       sigaction(kSampleSignal, &action, nullptr);
                       std::thread(WatchdogLoop).detach();
                   });
}

// The calling thread's record, made (and the watchdog started) on first use; it leaves the list when
// the thread ends. The plain pointer makes the every-run path a bare thread-local read.
thread_local TWatchRecord* tRecord = nullptr;

struct TRecordOwner
{
    bool owns = false;
    ~TRecordOwner()
    {
        if (!owns || !tRecord) return;
        TWatchList& list = WatchList();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.records.erase(std::find(list.records.begin(), list.records.end(), tRecord));
        delete tRecord;
        tRecord = nullptr;
    }
};

thread_local TRecordOwner tRecordOwner;

TWatchRecord& ThisThreadRecord()
{
    if (tRecord) return *tRecord;
    StartWatchdog();
    auto* record = new TWatchRecord;
    record->thread = pthread_self();
    {
        TWatchList& list = WatchList();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.records.push_back(record);
    }
    tRecord = record;
    // Touched once, so that the owner's destructor runs when the thread ends.
    tRecordOwner.owns = true;
    return *record;
}

} // namespace

void SetLuaWatchdogLimit(double seconds)
{
    gLimitMilliseconds.store(seconds > 0 ? int64_t(seconds * 1000.0 + 0.5) : 0, std::memory_order_relaxed);
}

double GetLuaWatchdogLimit()
{
    return double(gLimitMilliseconds.load(std::memory_order_relaxed)) / 1000.0;
}

TLuaWatchScope::TLuaWatchScope(const char* label) : mRecord(&ThisThreadRecord())
{
    // Only the outermost scope starts the watch: a loop that keeps calling back into Lua where no hook
    // runs (a finalizer calling string.gsub) must not look like progress.
    TWatchRecord& record = *mRecord;
    const int depth = record.depth.load(std::memory_order_relaxed);
    record.depth.store(depth + 1, std::memory_order_release);
    if (depth != 0) return;
    record.context.store(label, std::memory_order_release);
    record.Bump();
}

TLuaWatchScope::~TLuaWatchScope()
{
    TWatchRecord& record = *mRecord;
    const int depth = record.depth.load(std::memory_order_relaxed) - 1;
    record.depth.store(depth, std::memory_order_release);
    if (depth == 0) record.Bump();
}

void NoteLuaProgress(const char* source, int line)
{
    TWatchRecord& record = ThisThreadRecord();
    if (source != record.lastSourceSeen)
    {
        record.lastSourceSeen = source;
        std::lock_guard<std::mutex> lock(record.sourceMutex);
        std::snprintf(record.lastSource, sizeof record.lastSource, "%s", source ? source : "");
    }
    record.lastLine.store(line, std::memory_order_relaxed);
    record.Bump();
}

void NoteLuaWorkOutsideRuns()
{
    TWatchRecord& record = ThisThreadRecord();
    if (record.outside.load(std::memory_order_relaxed)) return;
    record.outside.store(true, std::memory_order_release);
    record.Bump();
}

} // namespace KV50
