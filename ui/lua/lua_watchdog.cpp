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
#include <ctime>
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
// moves the epoch on, and the watchdog measures the processor time the thread uses while an epoch stays.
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
    // Where the thread was when it last took the sample signal (written by the handler on the thread).
    std::atomic<int> sample{0};
    // The watchdog's own: whether it watches the thread, the epoch it last saw, the thread's processor
    // time then, and answers from outside the library in a row.
    bool watching = false;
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
constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::atomic<int64_t> gLimitNanoseconds{int64_t(kDefaultLimitSeconds * kNanosecondsPerSecond)};

// The records live to the end of the program: the watchdog's thread is never joined. The mutex also
// keeps the clock, and keeps a record's thread alive while the watchdog reads its clock.
struct TWatchList
{
    std::mutex mutex;
    std::vector<TWatchRecord*> records;
    TLuaWatchClock clock;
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
// Without known ranges every sample counts as Lua (the watchdog then goes by processor time alone).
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
    kNoAnswer = 0,
    kInLua = 1,
    kElsewhere = 2,
};

// The calling thread's record, made (and the watchdog started) on first use; it leaves the list when
// the thread ends. The plain pointer makes the every-run path a bare thread-local read.
thread_local TWatchRecord* tRecord = nullptr;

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

// Async-signal-safe: reads the interrupted address and stores one answer in the thread's record.
void SampleHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    if (TWatchRecord* record = tRecord)
    {
        bool inLua = !gLuaCodeKnown;
        const uintptr_t address = InstructionAddress(context);
        for (int i = 0; i < gLuaCodeRanges && !inLua; ++i)
            inLua = address >= gLuaCode[i].begin && address < gLuaCode[i].end;
        record->sample.store(inLua ? kInLua : kElsewhere, std::memory_order_release);
    }
    errno = savedErrno;
}

// Where the thread is. A thread that does not answer soon is not running (stopped, or waiting for its
// turn): no answer, and no verdict; it uses no processor time either while it does not run.
TSample Sample(TWatchRecord& record)
{
    record.sample.store(kNoAnswer, std::memory_order_relaxed);
    if (pthread_kill(record.thread, kSampleSignal) != 0) return kNoAnswer;
    for (int wait = 0; wait < 50; ++wait)
    {
        const int answer = record.sample.load(std::memory_order_acquire);
        if (answer != kNoAnswer) return TSample(answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kNoAnswer;
}

[[noreturn]] void EndProgram(TWatchRecord& record, int64_t used)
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
        "Lua: %s ran for %.1f s of processor time where it cannot be stopped (in a library function or a "
        "finalizer; last seen at %s); the program ends with exit code %d",
        context && *context ? context : "a script", double(used) / double(kNanosecondsPerSecond),
        lastSeen.CStr(), kExitCode);
    LogLine(line);
    std::fprintf(stderr, "%s\n", line.CStr());
    std::fflush(stderr);
    _exit(kExitCode);
}

int64_t ReadClock(const TWatchList& list, const TWatchRecord& record)
{
    return list.clock ? list.clock(record.thread) : LuaThreadProcessorTime(record.thread);
}

// One pass over the records. Two answers in a row from outside the library mean the thread is doing
// the engine's own work: inside a run that is progress, outside one the watch ends.
void WatchOnce(int64_t limit)
{
    TWatchList& list = WatchList();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (TWatchRecord* watched : list.records)
    {
        TWatchRecord& record = *watched;
        const uint64_t epoch = record.epoch.load(std::memory_order_acquire);
        const bool inRun = record.depth.load(std::memory_order_acquire) > 0;
        if (!inRun && !record.outside.load(std::memory_order_acquire))
        {
            record.watching = false;
            continue;
        }
        const int64_t now = ReadClock(list, record);
        if (now < 0) continue;
        if (!record.watching || epoch != record.seenEpoch)
        {
            record.watching = true;
            record.seenEpoch = epoch;
            record.since = now;
            record.elsewhere = 0;
            continue;
        }
        const int64_t used = now - record.since;
        if (used <= limit / 2) continue;
        const TSample where = Sample(record);
        // A thread that does not run answers nothing, and uses no processor time either. One that uses
        // it past twice the limit and still does not answer runs where the sample waits (a sanitizer
        // holds signals back until the thread calls into the C library, which a spinning interpreter
        // never does): it cannot be stopped either.
        if (where == kNoAnswer)
        {
            if (used > 2 * limit) EndProgram(record, used);
            continue;
        }
        if (where == kInLua)
        {
            record.elsewhere = 0;
            if (used > limit) EndProgram(record, used);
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
        const int64_t limit = gLimitNanoseconds.load(std::memory_order_relaxed);
        const int64_t interval = std::clamp<int64_t>(limit / 10 / 1000000, 10, 100);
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

struct TRecordOwner
{
    bool owns = false;
    ~TRecordOwner()
    {
        if (!owns || !tRecord) return;
        TWatchList& list = WatchList();
        std::lock_guard<std::mutex> lock(list.mutex);
        TWatchRecord* record = tRecord;
        // Before the record goes: a sample signal still on its way finds none.
        tRecord = nullptr;
        list.records.erase(std::find(list.records.begin(), list.records.end(), record));
        delete record;
    }
};

thread_local TRecordOwner tRecordOwner;

TWatchRecord& ThisThreadRecord()
{
    if (tRecord) return *tRecord;
    StartWatchdog();
    auto* record = new TWatchRecord;
    record->thread = pthread_self();
    // A thread that keeps the sample signal out could never be asked where it is.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, kSampleSignal);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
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
    gLimitNanoseconds.store(seconds > 0 ? int64_t(seconds * double(kNanosecondsPerSecond) + 0.5) : 0,
                            std::memory_order_relaxed);
}

double GetLuaWatchdogLimit()
{
    return double(gLimitNanoseconds.load(std::memory_order_relaxed)) / double(kNanosecondsPerSecond);
}

void SetLuaWatchdogClock(TLuaWatchClock clock)
{
    TWatchList& list = WatchList();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.clock = std::move(clock);
}

int64_t LuaThreadProcessorTime(pthread_t thread)
{
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1;
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

void WatchLuaThreadsOnce()
{
    const int64_t limit = gLimitNanoseconds.load(std::memory_order_relaxed);
    if (limit > 0) WatchOnce(limit);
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
    // The last place seen belongs to this run from now on, not to one before it.
    if (record.lastSourceSeen)
    {
        record.lastSourceSeen = nullptr;
        std::lock_guard<std::mutex> lock(record.sourceMutex);
        record.lastSource[0] = 0;
    }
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
