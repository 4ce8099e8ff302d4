#include "ui/lua/script.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/thread_tag.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/lua_library_guards.h"
#include "ui/lua/lua_watchdog.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script_code.h"

#include <lua.hpp>
#include <luajit.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace KV50
{

// What the scripts of one Lua universe (a main state and its coroutines) share: the depth of the
// runs under way, the outermost run's instruction count, the memory the states hold and the name of
// the script last run (for log lines).
struct TLuaUniverse
{
    lua_State* main = nullptr;
    int depth = 0;
    uint64_t used = 0;
    uint64_t limit = 0;
    uint64_t interval = 0;
    bool exhausted = false;
    // The budget's error of the last outermost run it stopped, kept until the next one begins: a
    // handler that dropped the error object (or a script's own code) leaves it the only reason.
    str budgetStop;
    size_t memoryUsed = 0;
    // Whether the universe may take the budget's reserve (TScript::UseMemoryReserve).
    bool memoryReserve = false;
    bool memoryRefusalLogged = false;
    // LuaJIT's own allocator, which the universe's allocator counts and forwards to.
    lua_Alloc allocate = nullptr;
    void* allocatorData = nullptr;
    str label;
    // The error the message handler last saw.
    str lastError;
    // The registry slot of the message handler every protected call runs with (AlertOnError).
    int handler = LUA_NOREF;
};

namespace
{

// Registry keys: the root script and the universe record of a main state. Scripts cannot reach the
// registry, so unlike the "_SCRIPT" global these cannot be overwritten from Lua.
char kScriptKey;
char kUniverseKey;

constexpr uint64_t kDefaultInstructionBudget = 500000000;
constexpr uint64_t kHookInterval = 10000;
constexpr int kCoroutineStackSize = 50000;
constexpr size_t kDefaultMemoryBudget = size_t(256) << 20;

std::atomic<uint64_t> gInstructionBudget{kDefaultInstructionBudget};
std::atomic<size_t> gMemoryBudget{kDefaultMemoryBudget};
// What every universe's states hold: scripts may run on more than one thread (a test's, say).
std::atomic<size_t> gMemoryTotal{0};

const char kDumpTableChunk[] = R"(
function _Internal_DumpEntry(key, value, indent)
    local text = string.rep(" ", indent) .. tostring(key) .. " -> "
    if type(value) == "table" then
        return text .. "{\n" .. _Internal_DumpTable(value, indent + 2) .. string.rep(" ", indent) .. "}\n"
    end
    return text .. tostring(value) .. "\n"
end
function _Internal_DumpTable(t, indent)
    if indent > 10 then
        return string.rep(" ", indent) .. "...\n"
    end
    local text = ""
    for key, value in pairs(t) do
        text = text .. _Internal_DumpEntry(key, value, indent)
    end
    return text
end
function Dumptable(t)
    DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2))
    _accumulated_table_data = ""
end
DumpTable = Dumptable
)";

// The argument count is kept beside the arguments, so that nil arguments survive the packaging.
const char kGetClosureChunk[] = R"(
function GetClosure(f, ...)
    local count = select("#", ...)
    local args = { ... }
    return function()
        return f(unpack(args, 1, count))
    end
end
)";

TLuaUniverse* UniverseOf(lua_State* state)
{
    lua_pushlightuserdata(state, &kUniverseKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* universe = static_cast<TLuaUniverse*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return universe;
}

// "_ALERT": the error handler of every protected call. It logs and answers nothing, so the error value
// a failed call leaves is nil.
int Alert(lua_State* state)
{
    LogLine("Lua error: " + LuaErrorText(state, lua_gettop(state)));
    return 0;
}

// The message handler of every protected call: it hands the error to "_ALERT" (a script may put its own
// there), whose first result is the error value the failed call leaves. A C function kept in a registry
// slot costs a call nothing; "_ALERT" is looked up only when there is an error.
int AlertOnError(lua_State* state)
{
    if (TLuaUniverse* universe = UniverseOf(state))
        universe->lastError = LuaErrorText(state, lua_gettop(state));
    // The budget's error reaches the handler from inside the hook that raised it, where no hook runs:
    // a script's own "_ALERT" would run there unchecked, so the error is only logged.
    if (IsLuaBudgetSpent(state)) return Alert(state);
    LuaPushRawGlobal(state, "_ALERT");
    if (!lua_isfunction(state, -1))
    {
        lua_pop(state, 1);
        return Alert(state);
    }
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

// "toparams" (t): t[1] ... t[#t] as separate results.
int ToParams(lua_State* state)
{
    if (!lua_istable(state, 1)) return 0;
    const int count = static_cast<int>(lua_objlen(state, 1));
    if (count <= 0) return 0;
    luaL_checkstack(state, count, "too many values in toparams");
    for (int i = 1; i <= count; ++i)
        lua_rawgeti(state, 1, i);
    return count;
}

void DebugOut(str) {}

// Compiles a built-in chunk and runs it protected without a handler; errors are dropped.
void RunBuiltinChunk(lua_State* state, const char* text, size_t size, const char* name)
{
    const int top = lua_gettop(state);
    if (LuaLoadText(state, text, size, name) == 0) lua_pcall(state, 0, LUA_MULTRET, 0);
    lua_settop(state, top);
}

// What every script together may hold when the universe's code asks: the whole budget with the
// reserve, else three quarters of it (the most one script alone may hold, either way).
size_t MemoryReach(const TLuaUniverse& universe, size_t budget)
{
    return universe.memoryReserve ? budget : budget / 4 * 3;
}

const char* MemoryLabel(const TLuaUniverse& universe)
{
    return universe.label.IsEmpty() ? "a script" : universe.label.CStr();
}

// Takes `more` bytes into the total of every script; false, with the run's one log line, when that
// would pass what the universe may reach.
bool TakeLuaMemory(TLuaUniverse& universe, size_t more)
{
    const size_t budget = gMemoryBudget.load(std::memory_order_relaxed);
    if (universe.depth == 0 || budget == 0)
    {
        gMemoryTotal.fetch_add(more, std::memory_order_relaxed);
        return true;
    }
    const size_t reach = MemoryReach(universe, budget);
    const size_t alone = budget / 4 * 3;
    size_t total = gMemoryTotal.load(std::memory_order_relaxed);
    while (universe.memoryUsed + more <= alone && total + more <= reach)
        if (gMemoryTotal.compare_exchange_weak(total, total + more, std::memory_order_relaxed)) return true;
    if (universe.memoryRefusalLogged) return false;
    universe.memoryRefusalLogged = true;
    if (universe.memoryUsed + more > alone)
        LogLine(str::Format("Lua: %s is refused memory past %zu MiB, the most one script may hold (%zu bytes "
                            "held, %zu more asked); the allocation fails",
                            MemoryLabel(universe), alone >> 20, universe.memoryUsed, more));
    else
        LogLine(
            str::Format("Lua: %s is refused memory past %zu MiB, the most the scripts may hold together%s "
                        "(%zu bytes held, %zu of them by it, %zu more asked); the allocation fails",
                        MemoryLabel(universe), reach >> 20,
                        universe.memoryReserve ? "" : " when one without the reserve asks", total,
                        universe.memoryUsed, more));
    return false;
}

// The allocator of every script's states, in front of LuaJIT's own (which is faster than the C
// library's for Lua's many small blocks): it keeps the universe's count and the total of every
// script, and refuses to grow past the budget while the universe's code runs (Lua raises "not enough
// memory" where it asked).
void* AllocateLuaMemory(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* universe = static_cast<TLuaUniverse*>(data);
    const size_t held = block ? oldSize : 0;
    if (newSize == 0)
    {
        universe->allocate(universe->allocatorData, block, oldSize, 0);
        universe->memoryUsed -= held;
        gMemoryTotal.fetch_sub(held, std::memory_order_relaxed);
        return nullptr;
    }
    if (newSize > held)
    {
        if (universe->depth == 0) NoteLuaWorkOutsideRuns();
        if (!TakeLuaMemory(*universe, newSize - held)) return nullptr;
        void* moved = universe->allocate(universe->allocatorData, block, oldSize, newSize);
        if (!moved)
        {
            gMemoryTotal.fetch_sub(newSize - held, std::memory_order_relaxed);
            return nullptr;
        }
        universe->memoryUsed += newSize - held;
        return moved;
    }
    void* moved = universe->allocate(universe->allocatorData, block, oldSize, newSize);
    if (!moved) return nullptr;
    universe->memoryUsed -= held - newSize;
    gMemoryTotal.fetch_sub(held - newSize, std::memory_order_relaxed);
    return moved;
}

// Puts the counting allocator in front of the state's own; the count starts from what the state holds.
void CountLuaMemory(lua_State* state, TLuaUniverse& universe)
{
    universe.allocate = lua_getallocf(state, &universe.allocatorData);
    universe.memoryUsed =
        size_t(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(state, LUA_GCCOUNTB, 0));
    gMemoryTotal.fetch_add(universe.memoryUsed, std::memory_order_relaxed);
    lua_setallocf(state, AllocateLuaMemory, &universe);
}

// An error raised where no protected call catches it (an engine fault: a Lua call outside every
// protected run) would end the program without a word: it is logged first, naming the script, and the
// program ends at once rather than run its shutdown over a state in the middle of a call. Nothing here
// asks Lua for memory.
int Panic(lua_State* state)
{
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1)
                                                             : lua_typename(state, lua_type(state, -1));
    const TLuaUniverse* universe = UniverseOf(state);
    const str line = str::Format("Lua: unprotected error in %s (%s); the program ends with exit code 1",
                                 universe && !universe->label.IsEmpty() ? universe->label.CStr() : "a script",
                                 message ? message : "?");
    LogLine(line);
    std::fprintf(stderr, "%s\n", line.CStr());
    _exit(1);
}

// Stops a run that used up its instruction budget, naming the script and line; once used up, every
// further instruction raises again, so no pcall inside the script can keep it going. Each call is
// also a sign of progress for the watchdog.
void BudgetHook(lua_State* state, lua_Debug* debug)
{
    TLuaUniverse* universe = UniverseOf(state);
    if (!universe || universe->depth == 0) return;
    lua_getinfo(state, "Sl", debug);
    NoteLuaProgress(debug->source, debug->currentline);
    if (universe->limit == 0) return;
    if (!universe->exhausted)
    {
        universe->used += universe->interval;
        if (universe->used <= universe->limit) return;
        universe->exhausted = true;
        lua_sethook(state, BudgetHook, LUA_MASKCOUNT, 1);
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%" PRIu64, universe->limit);
    lua_pushfstring(
        state, "%s:%d: script ran too long (more than %s Lua instructions without returning or yielding)",
        debug->short_src, debug->currentline, limit);
    if (universe->budgetStop.IsEmpty()) universe->budgetStop = lua_tostring(state, -1);
    lua_error(state);
}

// The hook also runs without a budget: its calls are the watchdog's signs of progress, which a watchdog
// turned on later needs as well.
void InstallBudget(TLuaUniverse& universe)
{
    universe.limit = GetLuaInstructionBudget();
    universe.interval = universe.limit == 0 ? kHookInterval : std::min(kHookInterval, universe.limit);
    lua_sethook(universe.main, BudgetHook, LUA_MASKCOUNT, static_cast<int>(universe.interval));
}

// The limits' settings, read when a script is made.
void ApplyLimitSettings()
{
    const str memory = GetSetting("luamemorymax");
    if (!memory.IsEmpty()) SetLuaMemoryBudget(size_t(std::max(0, memory.ToInt())) << 20);
    const str watchdog = GetSetting("luawatchdog");
    if (!watchdog.IsEmpty()) SetLuaWatchdogLimit(std::atof(watchdog.CStr()));
}

// The last collection before a state closes, protected: a finalizer's error stays inside.
int CollectAll(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

} // namespace

const str& GetDefaultScriptPath()
{
    static const str path("?.lua;scripts/?.lua;../?.lua;../../?.lua");
    return path;
}

void DisableLuaJit(lua_State* state)
{
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
}

void SetLuaInstructionBudget(uint64_t instructions)
{
    gInstructionBudget.store(instructions, std::memory_order_relaxed);
}

uint64_t GetLuaInstructionBudget()
{
    return gInstructionBudget.load(std::memory_order_relaxed);
}

void SetLuaMemoryBudget(size_t bytes)
{
    gMemoryBudget.store(bytes, std::memory_order_relaxed);
}

size_t GetLuaMemoryBudget()
{
    return gMemoryBudget.load(std::memory_order_relaxed);
}

size_t GetLuaMemoryTotal()
{
    return gMemoryTotal.load(std::memory_order_relaxed);
}

bool IsLuaBudgetSpent(lua_State* state)
{
    const TLuaUniverse* universe = state ? UniverseOf(state) : nullptr;
    return universe && universe->exhausted;
}

str GetLuaBudgetStop(lua_State* state)
{
    const TLuaUniverse* universe = state ? UniverseOf(state) : nullptr;
    return universe ? universe->budgetStop : str();
}

str GetLuaLastError(lua_State* state)
{
    const TLuaUniverse* universe = state ? UniverseOf(state) : nullptr;
    return universe ? universe->lastError : str();
}

str LuaFailureText(lua_State* state)
{
    const int type = lua_type(state, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        if (const str text = LuaArgStr(state, -1); !text.IsEmpty()) return text;
    const str logged = GetLuaLastError(state);
    return logged.IsEmpty() ? LuaErrorText(state, -1) : logged;
}

str GetLuaScriptLabel(lua_State* state)
{
    const TLuaUniverse* universe = state ? UniverseOf(state) : nullptr;
    return universe ? universe->label : str();
}

size_t GetLuaMemoryUsed(lua_State* state)
{
    const TLuaUniverse* universe = state ? UniverseOf(state) : nullptr;
    return universe ? universe->memoryUsed : 0;
}

// ---- Run scopes ---------------------------------------------------------------------------------

TLuaRunScope::TLuaRunScope(lua_State* state) : TLuaRunScope(state ? UniverseOf(state) : nullptr) {}

TLuaRunScope::TLuaRunScope(TLuaUniverse* universe) : mUniverse(universe)
{
    if (!mUniverse) return;
    mWatch.emplace(mUniverse->label.CStr());
    if (mUniverse->depth != 0)
    {
        ++mUniverse->depth;
        return;
    }
    // Garbage counts against the budget too, and the collector only moves on as memory is asked for: with
    // the scripts past three quarters of what they may take together (after a refusal, say), a universe
    // that holds a good part of it first gives the run its room back with a whole collection. It runs
    // before the run begins, where nothing is refused.
    const size_t budget = gMemoryBudget.load(std::memory_order_relaxed);
    if (budget > 0 && mUniverse->memoryUsed > budget / 16 &&
        gMemoryTotal.load(std::memory_order_relaxed) > budget / 16 * 9 &&
        lua_cpcall(mUniverse->main, CollectAll, nullptr) != 0)
    {
        LogLine("Lua error: " + LuaErrorText(mUniverse->main, -1));
        lua_pop(mUniverse->main, 1);
    }
    mUniverse->depth = 1;
    mUniverse->used = 0;
    mUniverse->budgetStop = str();
    mUniverse->memoryRefusalLogged = false;
}

TLuaRunScope::~TLuaRunScope()
{
    if (!mUniverse || --mUniverse->depth != 0 || !mUniverse->exhausted) return;
    mUniverse->exhausted = false;
    lua_sethook(mUniverse->main, BudgetHook, LUA_MASKCOUNT, static_cast<int>(mUniverse->interval));
}

TLuaUniverse* TLuaNestedCall::Checked(lua_State* state)
{
    TLuaUniverse* universe = UniverseOf(state);
    if (universe && universe->depth >= kMaxNestedLuaRuns)
        luaL_error(state, "calls nested too deep (more than %d native calls back into Lua)",
                   kMaxNestedLuaRuns);
    return universe;
}

TLuaNestedCall::TLuaNestedCall(lua_State* state) : mScope(Checked(state)) {}

// ---- Construction -------------------------------------------------------------------------------

TScript::TScript(lua_State* state)
    : mCreatorThread(CurrentThreadTag()), mAlive(std::make_shared<bool>(true)),
      mOwnUniverse(std::make_unique<TLuaUniverse>())
{
    Restart();
    mRoot = this;
    mUniverse = mOwnUniverse.get();
    const bool newState = state == nullptr;
    mState = newState ? luaL_newstate() : state;
    if (!mState)
    {
        LogLine("TScript: no Lua state could be created");
        return;
    }
    if (newState)
    {
        ApplyLimitSettings();
        CountLuaMemory(mState, *mUniverse);
        lua_atpanic(mState, Panic);
    }
    mUniverse->main = mState;
    lua_pushcfunction(mState, AlertOnError);
    mUniverse->handler = luaL_ref(mState, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(mState, &kScriptKey);
    lua_pushlightuserdata(mState, this);
    lua_rawset(mState, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(mState, &kUniverseKey);
    lua_pushlightuserdata(mState, mUniverse);
    lua_rawset(mState, LUA_REGISTRYINDEX);
    InstallBudget(*mUniverse);
    if (newState)
    {
        lua_pushlightuserdata(mState, this);
        LuaSetRawGlobal(mState, "_SCRIPT");
    }
    SetupState();
    SetScriptPath(GetDefaultScriptPath());
}

TScript::TScript(lua_State* coroutine, TScript* parent)
    : mState(coroutine), mCreatorThread(CurrentThreadTag()), mAlive(std::make_shared<bool>(true)),
      mRoot(parent->mRoot), mUniverse(parent->mUniverse)
{
    Restart();
    SetupState();
    SetScriptPath(parent->GetScriptPath());
}

TScript::~TScript()
{
    *mAlive = false;
    mChild.reset();
    ReleaseWrappers();
    if (mState)
    {
        // Finalizers run here, where no hook does: the watchdog keeps an eye on them.
        const str closing =
            "the finalizers of " + (mUniverse->label.IsEmpty() ? str("a script") : mUniverse->label);
        TLuaWatchScope watch(closing.CStr());
        if (lua_cpcall(mState, CollectAll, nullptr) != 0) LogLine("Lua error: " + LuaErrorText(mState, -1));
        // LuaJIT releases its own allocator's memory at the close only when that allocator is in place;
        // what the state holds leaves the total with it.
        if (mUniverse->allocate)
        {
            lua_setallocf(mState, mUniverse->allocate, mUniverse->allocatorData);
            gMemoryTotal.fetch_sub(mUniverse->memoryUsed, std::memory_order_relaxed);
            mUniverse->memoryUsed = 0;
        }
        lua_close(mState);
        mState = nullptr;
    }
}

// The standard libraries scripts get: base (with coroutine), package, table, string and math. Never
// "io", "os", "debug", "ffi" or "jit": files, processes, the VM's insides and raw memory stay out of
// reach, and the JIT compiler is off, since compiled code runs where neither the instruction budget nor
// the watchdog sees it.
void TScript::OpenLibraries()
{
    const struct
    {
        const char* name;
        lua_CFunction open;
    } libraries[] = {
        {"", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
    };
    // A coroutine opens them again into the globals scripts already use, and the libraries write some
    // names through the globals' metatable: a script's own (a strict mode) is set aside meanwhile.
    const bool guarded = lua_getmetatable(mState, LUA_GLOBALSINDEX) != 0;
    if (guarded)
    {
        lua_pushnil(mState);
        lua_setmetatable(mState, LUA_GLOBALSINDEX);
    }
    for (const auto& library : libraries)
    {
        lua_pushcfunction(mState, library.open);
        lua_pushstring(mState, library.name);
        lua_call(mState, 1, 0);
    }
    if (guarded) lua_setmetatable(mState, LUA_GLOBALSINDEX);
    LuaPushRawGlobal(mState, "coroutine");
    if (lua_istable(mState, -1))
    {
        lua_pushboolean(mState, 1);
        lua_setfield(mState, -2, "coco");
    }
    lua_pop(mState, 1);
    // LuaJIT's extra modules, which the libraries leave for "require" ("string.buffer", "table.new",
    // "table.clear"), are no standard Lua, and the buffers hand out raw pointers: none is offered.
    LuaPushRawGlobal(mState, LUA_LOADLIBNAME);
    if (lua_istable(mState, -1))
    {
        lua_newtable(mState);
        lua_setfield(mState, -2, "preload");
    }
    lua_pop(mState, 1);
    InstallLuaFileLoaders(mState);
    InstallLuaLibraryGuards(mState);
    DisableLuaJit(mState);
}

void TScript::SetupState()
{
    OpenLibraries();
    lua_pushcfunction(mState, Alert);
    LuaSetRawGlobal(mState, "_ALERT");
    BindLuaFunction(mState, "DebugOut", &DebugOut);
    lua_pushcfunction(mState, ToParams);
    LuaSetRawGlobal(mState, "toparams");
    RunBuiltinChunk(mState, kDumpTableChunk, sizeof kDumpTableChunk - 1, "DumpTable");
    RunBuiltinChunk(mState, kGetClosureChunk, sizeof kGetClosureChunk - 1, "GetClosure");
}

void TScript::SetScriptPath(const str& path)
{
    if (mState && path != mScriptPath)
    {
        mScriptPath = path;
        const str code = "package.path=" + LuaStringLiteral(path) + " ;";
        RunBuiltinChunk(mState, code.CStr(), size_t(code.ByteLength()), code.CStr());
    }
    if (mChild) mChild->SetScriptPath(path);
    mPathApplied = true;
}

TScript* TScript::FromState(lua_State* state)
{
    if (!state) return nullptr;
    lua_pushlightuserdata(state, &kScriptKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* script = static_cast<TScript*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return script;
}

// ---- State --------------------------------------------------------------------------------------

lua_State* TScript::GetState() const
{
    const TScript* script = this;
    while (script->mChild)
        script = script->mChild.get();
    return script->mState;
}

lua_State* TScript::GetRootState() const
{
    return mRoot->mState;
}

bool TScript::IsYielded() const
{
    lua_State* state = GetState();
    return state && lua_status(state) == LUA_YIELD;
}

bool TScript::IsResuming() const
{
    return mResuming || (mChild && mChild->IsResuming());
}

void TScript::DeleteChild()
{
    // A coroutine running further up the C stack stays until it yields or ends.
    if (mChild && !mChild->IsResuming()) mChild.reset();
}

void TScript::UseMemoryReserve()
{
    if (mUniverse) mUniverse->memoryReserve = true;
}

void TScript::ReleaseWrappers()
{
    // Natives of a run under way may still use their table arguments.
    if (mRoot->mAttached.empty() || (mUniverse && mUniverse->depth > 0)) return;
    std::vector<TLuaObjectWrapper*> attached;
    attached.swap(mRoot->mAttached);
    for (TLuaObjectWrapper* wrapper : attached)
        delete wrapper;
}

void TScript::Attach(TLuaObjectWrapper* wrapper)
{
    if (wrapper) mRoot->mAttached.push_back(wrapper);
}

// ---- Runs ---------------------------------------------------------------------------------------

int TScript::CallProtected(lua_State* state, int nargs, int nresults)
{
    const int base = lua_gettop(state) - nargs;
    lua_rawgeti(state, LUA_REGISTRYINDEX, mUniverse->handler);
    lua_insert(state, base);
    int status;
    if (mUniverse->depth >= kMaxNestedLuaRuns)
    {
        // Engine code calling a script calling the engine, round and round.
        lua_settop(state, base);
        lua_pushfstring(state, "calls nested too deep (more than %d runs inside each other)",
                        kMaxNestedLuaRuns);
        LogLine("Lua error: " + LuaErrorText(state, -1));
        status = LUA_ERRRUN;
    }
    else
    {
        TLuaRunScope scope(mUniverse);
        status = lua_pcall(state, nargs, nresults, base);
    }
    lua_remove(state, base);
    return status;
}

int TScript::RunFunction(int nargs, int nresults)
{
    ReleaseWrappers();
    lua_State* caller = GetState();
    if (!caller) return LUA_ERRRUN;
    lua_State* state = caller;
    bool packaged = false;
    if (lua_status(caller) == LUA_YIELD && nresults <= 1)
    {
        // Nothing may run on a suspended coroutine: the call is packaged and offered on the main state.
        state = GetRootState();
        lua_xmove(caller, state, nargs + 1);
        LuaPushRawGlobal(state, "GetClosure");
        lua_insert(state, lua_gettop(state) - nargs - 1);
        int status = CallProtected(state, nargs + 1, 1);
        if (status != 0)
        {
            lua_xmove(state, caller, 1);
            return status;
        }
        auto holder = std::make_unique<TLuaFunction>(state);
        holder->Push(state);
        if (DeferCall())
        {
            for (int i = 0; i < nresults; ++i)
                lua_pushnil(caller);
            return 0;
        }
        holder->Push(state);
        nargs = 0;
        packaged = true;
    }

    const int base = lua_gettop(state) - nargs - 1;
    const int status = CallProtected(state, nargs, nresults);
    if (packaged)
    {
        lua_xmove(state, caller, lua_gettop(state) - base);
        return status;
    }
    if (status != 0)
    {
        if (nresults > 1)
            LogLine(
                str::Format("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                            nresults, status));
        return status;
    }
    if (nresults == 1 && lua_isfunction(state, -1) && !IsYielded()) StartCoroutine(state);
    return 0;
}

void TScript::StartCoroutine(lua_State* state)
{
    if (GetDueTime() == kNotScheduled) SetDelay(0, kDelayFromNow);
    DeleteChild();
    if (mChild || IsThread()) return;
    mChild.reset(StartThread(IsEnabled("nojit") ? -1 : kCoroutineStackSize));
    if (!mChild) return;
    lua_xmove(state, mChild->mState, 1);
    Resume(0);
}

void TScript::DoLuaString(const str& code, int length, int nresults)
{
    lua_State* state = GetState();
    if (!state) return;
    const int top = lua_gettop(state);
    const int byteLength = length < 0 ? code.ByteLength() : std::min(length, code.ByteLength());
    const char* phase = "parsing";
    int status = LuaLoadText(state, code.CStr(), static_cast<size_t>(byteLength), code.CStr());
    if (status == 0)
    {
        status = RunFunction(0, nresults == 0 ? 1 : nresults);
        if (status == 0)
        {
            // Also right when a started coroutine took the one result.
            if (nresults == 0) lua_settop(state, top);
            return;
        }
        phase = "running";
    }
    if (lua_isstring(state, -1))
    {
        const str message = str::Format("Lua Error: %s\n\twhen %s", LuaArgStr(state, -1).CStr(), phase);
        LogLine(str::Format("DoLuaString %s %s", message.CStr(), code.CStr()));
        lua_State* root = GetRootState();
        LuaPushRawGlobal(root, "LuaErrorMessage");
        if (lua_isnil(root, -1))
            lua_pop(root, 1);
        else
        {
            // Protected: a failing hook must not take the program down.
            LuaPushStr(root, message);
            CallProtected(root, 1, 0);
        }
    }
    if (nresults == 0) lua_settop(state, top);
}

bool TScript::RunScript(const str& fileName)
{
    mLoadError = str();
    if (fileName.IsEmpty() || !FileExists(fileName))
    {
        mLoadError = "cannot open " + fileName;
        LogLine(str::Format("Failed to run script %s: %d", fileName.CStr(), LUA_ERRFILE));
        return false;
    }
    lua_State* state = GetState();
    if (!state) return false;
    const int top = lua_gettop(state);
    str error;
    int status = LUA_ERRFILE;
    // Named by the outermost script only: a run under way holds its label.
    if (mUniverse->depth == 0) mUniverse->label = fileName;
    TScriptCodePtr code = TScriptCode::Compile(fileName, mScriptPath, &error, &status);
    if (code)
    {
        status = code->PushChunk(state, ("@" + fileName).CStr());
        if (status != 0) error = LuaErrorText(state, -1);
    }
    if (!code || status != 0)
    {
        lua_settop(state, top);
        lua_State* root = GetRootState();
        LuaPushRawGlobal(root, "_ALERT");
        LuaPushStr(root, error);
        TLuaRunScope scope(mUniverse);
        if (lua_pcall(root, 1, 0, 0) != 0) lua_pop(root, 1);
        mLoadError = error.IsEmpty() ? str::Format("cannot load %s", fileName.CStr()) : error;
        LogLine(str::Format("Failed to run script %s: %d", fileName.CStr(), status));
        return false;
    }
    status = RunFunction(0, 1);
    if (status != 0) mLoadError = LuaFailureText(state);
    // A started coroutine took the function away already.
    lua_settop(state, top);
    if (status == 0) return true;
    LogLine(str::Format("Failed to run script %s: %d", fileName.CStr(), status));
    return false;
}

bool TScript::Step()
{
    const int status = Resume(0);
    if (status != LUA_YIELD)
    {
        Restart();
        DeleteChild();
    }
    if (IsYielded()) return true;
    Restart();
    DeleteChild();
    return true;
}

int TScript::Resume(int nargs)
{
    ReleaseWrappers();
    if (!mChild)
    {
        // The main state is no coroutine: there is nothing to resume.
        if (mState && nargs > 0) lua_pop(mState, nargs);
        return 0;
    }
    const int status = mChild->Resume(nargs);
    if (status == LUA_YIELD) return status;
    DeleteChild();
    return status;
}

int TScript::ResumeOwnState(int nargs)
{
    if (mResuming)
    {
        // Already running further up the C stack; it yields or ends there.
        lua_pop(mState, nargs);
        return LUA_YIELD;
    }
    if (lua_status(mState) == LUA_YIELD)
    {
        // The values of the last yield are no arguments of this resume.
        const int stale = lua_gettop(mState) - nargs;
        for (int i = 0; i < stale; ++i)
            lua_remove(mState, 1);
    }
    if (mUniverse->depth >= kMaxNestedLuaRuns)
    {
        lua_pop(mState, nargs);
        LogLine(str::Format("Lua error: calls nested too deep (more than %d runs inside each other)",
                            kMaxNestedLuaRuns));
        return LUA_ERRRUN;
    }
    mResuming = true;
    int status;
    {
        TLuaRunScope scope(mUniverse);
        status = lua_resume(mState, nargs);
    }
    mResuming = false;
    if (status != 0 && status != LUA_YIELD)
    {
        LogLine("Lua error: " + LuaErrorText(mState, -1));
        lua_pop(mState, 1);
    }
    return status;
}

bool TScript::DeferCall()
{
    lua_pop(GetRootState(), 1);
    return false;
}

TLuaThread* TScript::StartThread(int nativeStackSize)
{
    if (!mState) return nullptr;
    lua_State* coroutine = lua_newthread(mState);
    return new TLuaThread(this, coroutine, nativeStackSize);
}

// ---- Globals ------------------------------------------------------------------------------------

TLuaTable* TScript::GetTable(const str& name)
{
    lua_State* state = GetRootState();
    if (!state) return nullptr;
    LuaPushRawGlobal(state, name.CStr());
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return nullptr;
    }
    return new TLuaTable(state);
}

double TScript::GetNumber(const str& name)
{
    lua_State* state = GetRootState();
    if (!state) return 0;
    LuaPushRawGlobal(state, name.CStr());
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

void TScript::SetNumber(const str& name, double value)
{
    lua_State* state = GetRootState();
    if (!state) return;
    lua_pushnumber(state, value);
    LuaSetRawGlobal(state, name.CStr());
}

void TScript::SetString(const str& name, const str& value)
{
    lua_State* state = GetRootState();
    if (!state) return;
    LuaPushStr(state, value);
    LuaSetRawGlobal(state, name.CStr());
}

double TScript::PopNumber()
{
    lua_State* state = GetState();
    if (!state) return 0;
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

str TScript::PopString()
{
    lua_State* state = GetState();
    if (!state) return str();
    str value = LuaArgStr(state, -1);
    lua_pop(state, 1);
    return value;
}

bool TScript::PopBool()
{
    lua_State* state = GetState();
    return state && LuaPopBool(state);
}

// ---- Coroutines ---------------------------------------------------------------------------------

TLuaThread::TLuaThread(TScript* parent, lua_State* coroutine, int nativeStackSize)
    : TScript(coroutine, parent), mHolder(std::make_unique<TLuaObjectWrapper>(parent->GetOwnState()))
{
    if (nativeStackSize < 0) luaJIT_setmode(coroutine, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
}

TLuaThread::~TLuaThread()
{
    ReleaseWrappers();
    mHolder.reset();
    ForgetState();
}

int TLuaThread::Resume(int nargs)
{
    ReleaseWrappers();
    return ResumeOwnState(nargs);
}

} // namespace KV50
