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
    // Never 0, which marks a record as not watched.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

// One thread that runs Lua. The owner thread writes the marks; the watchdog reads them.
struct TWatchRecord
{
    pthread_t thread{};
    // When the unanswered stretch began (0: nothing watched); refreshed by every sign of progress.
    std::atomic<int64_t> since{0};
    std::atomic<int> depth{0};
    // What the log line names: the outermost scope's label, which lives while the thread is inside the
    // code watched (the only time the watchdog reads it), and a copy of the last chunk a hook saw, made
    // only when the chunk changes (chunks may go while the thread goes on elsewhere).
    std::atomic<const char*> context{nullptr};
    const char* lastSourceSeen = nullptr;
    std::mutex sourceMutex;
    char lastSource[160] = {};
    std::atomic<int> lastLine{0};
};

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
        "Lua: %s ran for %.1f s where it cannot be stopped (in a library function, an error handler or a "
        "finalizer; last seen at %s); the program ends",
        context && *context ? context : "a script", double(stalled) / 1000.0, lastSeen.CStr());
    LogLine(line);
    std::fprintf(stderr, "%s\n", line.CStr());
    std::fflush(stderr);
    _exit(kExitCode);
}

// One pass over the records. Two answers in a row from outside the library mean the thread is doing
// the engine's own work: inside a run that is progress, outside one the watch ends.
void WatchOnce(int64_t limit, std::vector<int>& elsewhere)
{
    TWatchList& list = WatchList();
    std::lock_guard<std::mutex> lock(list.mutex);
    elsewhere.resize(list.records.size(), 0);
    for (size_t i = 0; i < list.records.size(); ++i)
    {
        TWatchRecord& record = *list.records[i];
        const int64_t since = record.since.load(std::memory_order_acquire);
        const int64_t stalled = since == 0 ? 0 : NowMilliseconds() - since;
        if (stalled <= limit / 2)
        {
            elsewhere[i] = 0;
            continue;
        }
        if (Sample(record) == kInLua)
        {
            elsewhere[i] = 0;
            if (stalled > limit) EndProgram(record, stalled);
            continue;
        }
        if (++elsewhere[i] < 2) continue;
        elsewhere[i] = 0;
        int64_t expected = since;
        const int64_t next = record.depth.load(std::memory_order_acquire) > 0 ? NowMilliseconds() : 0;
        record.since.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
    }
}

void WatchdogLoop()
{
    std::vector<int> elsewhere;
    for (;;)
    {
        const int64_t limit = gLimitMilliseconds.load(std::memory_order_relaxed);
        const int64_t interval = std::clamp<int64_t>(limit / 10, 10, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(limit > 0 ? interval : 100));
        if (limit > 0) WatchOnce(limit, elsewhere);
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
// the thread ends.
struct TThreadRecord
{
    TWatchRecord* record = nullptr;

    TWatchRecord& Get()
    {
        if (record) return *record;
        StartWatchdog();
        record = new TWatchRecord;
        record->thread = pthread_self();
        TWatchList& list = WatchList();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.records.push_back(record);
        return *record;
    }

    ~TThreadRecord()
    {
        if (!record) return;
        TWatchList& list = WatchList();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.records.erase(std::find(list.records.begin(), list.records.end(), record));
        delete record;
    }
};

thread_local TThreadRecord tRecord;

} // namespace

void SetLuaWatchdogLimit(double seconds)
{
    gLimitMilliseconds.store(seconds > 0 ? int64_t(seconds * 1000.0 + 0.5) : 0, std::memory_order_relaxed);
}

double GetLuaWatchdogLimit()
{
    return double(gLimitMilliseconds.load(std::memory_order_relaxed)) / 1000.0;
}

TLuaWatchScope::TLuaWatchScope(const char* label)
{
    // Only the outermost scope starts the watch: a loop that keeps calling back into Lua where no hook
    // runs (a finalizer calling string.gsub) must not look like progress.
    TWatchRecord& record = tRecord.Get();
    if (record.depth.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    record.context.store(label, std::memory_order_release);
    record.since.store(NowMilliseconds(), std::memory_order_release);
}

TLuaWatchScope::~TLuaWatchScope()
{
    TWatchRecord& record = tRecord.Get();
    if (record.depth.fetch_sub(1, std::memory_order_acq_rel) == 1) record.since.store(0, std::memory_order_release);
}

void NoteLuaProgress(const char* source, int line)
{
    TWatchRecord& record = tRecord.Get();
    if (source != record.lastSourceSeen)
    {
        record.lastSourceSeen = source;
        std::lock_guard<std::mutex> lock(record.sourceMutex);
        std::snprintf(record.lastSource, sizeof record.lastSource, "%s", source ? source : "");
    }
    record.lastLine.store(line, std::memory_order_relaxed);
    if (record.since.load(std::memory_order_relaxed) != 0)
        record.since.store(NowMilliseconds(), std::memory_order_release);
}

void NoteLuaWorkOutsideRuns()
{
    TWatchRecord& record = tRecord.Get();
    if (record.since.load(std::memory_order_relaxed) == 0)
        record.since.store(NowMilliseconds(), std::memory_order_release);
}

} // namespace KV50
