// Hostile scripts (tests/data/hostile/scripts/): precompiled chunks, callbacks and coroutines nested
// without end, runaway memory, names that lead out of the game's assets, error handlers that never
// return, and code that runs where no hook can stop it (the watchdog ends the program then, with a log
// line, going by the processor time the thread uses).

#include "ui/lua/script.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "support/script_fixture.h"
#include "support/test_data.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_watchdog.h"
#include "ui/lua/script_code.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace KV50
{
namespace
{

using Lines = std::vector<std::string>;

class ScriptLimitsTest : public Test::TScriptFixture
{
protected:
    // Copies a hostile script into the assets as "scripts/<name>".
    void UseHostile(const std::string& name)
    {
        WriteAsset("scripts/" + name, KV50::Test::ReadTestData("hostile/scripts/" + name));
    }

    bool LogHas(const std::string& part) const
    {
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// ---- Precompiled chunks -----------------------------------------------------------------------------

TEST_F(ScriptLimitsTest, PrecompiledChunksAreRefusedByEveryLoader)
{
    TAssetManager manager;
    UseHostile("crafted_bytecode.lua");
    UseHostile("dump_one_byte_changed.lua");
    TScript script;
    script.SetScriptPath("scripts/?.lua");

    EXPECT_FALSE(script.RunScript("scripts/crafted_bytecode.lua"));
    str error;
    EXPECT_EQ(TScriptCode::Compile("scripts/crafted_bytecode.lua", "", &error), nullptr);
    EXPECT_EQ(std::string(error.CStr()), "precompiled chunk refused: @scripts/crafted_bytecode.lua");
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"select(2, loadfile('scripts/crafted_bytecode.lua'))",
         "precompiled chunk refused: @scripts/crafted_bytecode.lua"},
        {"select(2, pcall(dofile, 'scripts/crafted_bytecode.lua'))",
         "precompiled chunk refused: @scripts/crafted_bytecode.lua"},
        {"select(2, pcall(require, 'crafted_bytecode')):match('precompiled chunk refused: [^\\n]*')",
         "precompiled chunk refused: @scripts/crafted_bytecode.lua"},
        // string.dump's output with a byte changed, through loadstring, load and a reader function.
        {"dofile('scripts/dump_one_byte_changed.lua')",
         "nil|nil|nil|precompiled chunk refused: (load)|precompiled chunk refused: changed|"
         "attempt to load chunk with wrong mode"},
        // Text still loads everywhere.
        {"loadstring('return 1')() + load('return 2')() + load((function() local text = 'return 0' "
         "return function() local piece = text text = nil return piece end end)())()",
         "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(script, c.expression), c.expected) << c.expression;
    EXPECT_TRUE(LogHas("Lua: precompiled chunk refused: @scripts/crafted_bytecode.lua"));
    EXPECT_TRUE(LogHas("Lua: precompiled chunk refused: changed"));
    // Its own compiled chunks still load.
    WriteAsset("scripts/fine.lua", "fine = 7");
    EXPECT_TRUE(script.RunScript("scripts/fine.lua"));
    EXPECT_TRUE(script.RunScript("scripts/fine.lua"));
    EXPECT_EQ(script.GetNumber("fine"), 7);
}

// ---- Native calls back into Lua ---------------------------------------------------------------------

TEST_F(ScriptLimitsTest, NativeCallbacksAndResumesNestOnlySoDeep)
{
    UseHostile("gsub_recursion.lua");
    UseHostile("wrap_nesting.lua");
    WriteAsset("scripts/again.lua", "return dofile('scripts/again.lua')");
    WriteAsset("scripts/circle.lua", "package.loaded.circle = nil\nreturn require('circle')");
    TScript script;
    script.SetScriptPath("scripts/?.lua");
    const char* endless[] = {
        "dofile('scripts/gsub_recursion.lua')",
        "dofile('scripts/wrap_nesting.lua')",
        "dofile('scripts/again.lua')",
        "require('circle')",
        "(function() local function f() local co = coroutine.create(f) return select(2, "
        "assert(coroutine.resume(co))) end return f() end)()",
        "(function() local t t = setmetatable({}, {__tostring = function() return string.format('%s', t) "
        "end}) "
        "return string.format('%s', t) end)()",
        "(function() local t t = setmetatable({}, {__tostring = function() print(t) end}) print(t) end)()",
        "(function() local function cmp(a, b) table.sort({3, 2, 1}, cmp) return a < b end "
        "table.sort({3, 2, 1}, cmp) end)()",
        // load turns its reader's error into nil and the message.
        "(function() local why local function f() local chunk, w = load(function() f() end) why = why or w "
        "return chunk end f() return why end)()",
    };
    for (const char* expression : endless)
    {
        const std::string result =
            Eval(script, std::string("select(2, pcall(function() return ") + expression + " end))");
        EXPECT_NE(result.find("calls nested too deep"), std::string::npos) << expression << ": " << result;
    }
    // Below the limit everything works, and the script goes on.
    EXPECT_EQ(Eval(script, "(function() local n = 0 local function f(s) n = n + 1 "
                           "if n < 150 then string.gsub(s, '.', f) end end f('x') return n end)()"),
              "150");
    EXPECT_EQ(Eval(script, "1 + 1"), "2");
}

// ---- Memory -------------------------------------------------------------------------------------------

TEST_F(ScriptLimitsTest, RunawayAllocationFailsWithALuaErrorAtTheMemoryLimit)
{
    UseHostile("rep_2gib.lua");
    UseHostile("table_1e8.lua");
    UseHostile("coroutines_3m.lua");
    UseHostile("string_doubled.lua");
    const size_t budget = GetLuaMemoryBudget();
    SetSetting("luamemorymax", "32");
    // The memory limit answers, never the watchdog, even at a short limit and without "nojit".
    SetSetting("nojit", "");
    const double watchdog = GetLuaWatchdogLimit();
    SetLuaWatchdogLimit(0.2);
    const char* files[] = {"scripts/rep_2gib.lua", "scripts/table_1e8.lua", "scripts/coroutines_3m.lua",
                           "scripts/string_doubled.lua"};
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        log.Clear();
        TScript script;
        EXPECT_FALSE(script.RunScript(file));
        const Lines lines = Log();
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        // A budget of 32 MiB: 24 for a script alone.
        EXPECT_EQ(
            lines[0].rfind(std::string("Lua: ") + file + " is refused memory past 24 MiB, the most ", 0), 0u)
            << lines[0];
        EXPECT_EQ(lines[1], std::string("Failed to run script ") + file + ": 4");
        EXPECT_LE(GetLuaMemoryUsed(script.GetRootState()), size_t(24) << 20);

        // The script goes on; a protected call sees the error as any other.
        EXPECT_EQ(Eval(script, "select(2, pcall(string.rep, 'x', 2^30))"), "not enough memory");
        EXPECT_EQ(Eval(script, "#string.rep('x', 1000)"), "1000");
    }
    // Outside runs the engine's own pushes are never refused.
    TScript script;
    lua_State* state = script.GetRootState();
    lua_pushlstring(state, std::string(size_t(40) << 20, 'x').data(), size_t(40) << 20);
    EXPECT_GT(GetLuaMemoryUsed(state), size_t(40) << 20);
    lua_pop(state, 1);
    SetSetting("luamemorymax", "");
    SetLuaMemoryBudget(budget);
    SetLuaWatchdogLimit(watchdog);
}

// A global of the state (no run, so nothing of it is refused).
bool GlobalIsTrue(TScript& script, const char* name)
{
    lua_getfield(script.GetRootState(), LUA_GLOBALSINDEX, name);
    const bool value = lua_toboolean(script.GetRootState(), -1) != 0;
    lua_pop(script.GetRootState(), 1);
    return value;
}

TEST_F(ScriptLimitsTest, EveryScriptTogetherStaysWithinOneBudgetWhoseLastQuarterIsKeptForTheProgramsOwn)
{
    const size_t mib = size_t(1) << 20;
    const size_t budget = GetLuaMemoryBudget();
    SetSetting("luamemorymax", "64");
    // Holds strings of 64 KiB in a global table, up to that many MiB, as long as it is given memory.
    const auto holding = [](int mebibytes)
    {
        return "held = held or {} ok = pcall(function() for i = 1, " + std::to_string(mebibytes * 16) +
               " do held[#held + 1] = string.rep('x', 65472) .. i end end)";
    };
    // Ten scripts, each asking for nine tenths of what one may hold (48 MiB of 64): the first gets it,
    // the others are refused, each with a line that names it.
    std::vector<std::unique_ptr<TScript>> scripts;
    for (int i = 1; i <= 10; ++i)
    {
        SCOPED_TRACE(i);
        const std::string file = "scripts/hold_" + std::to_string(i) + ".lua";
        WriteAsset(file, holding(43));
        scripts.push_back(std::make_unique<TScript>());
        log.Clear();
        const bool ran = scripts.back()->RunScript(file.c_str());
        EXPECT_EQ(GlobalIsTrue(*scripts.back(), "ok"), i == 1);
        Lines lines = Log();
        if (i == 1)
        {
            EXPECT_TRUE(ran);
            EXPECT_EQ(lines, Lines{});
            continue;
        }
        // Those that find no room at all cannot even begin their chunk.
        if (!ran)
        {
            ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
            EXPECT_EQ(lines[1], "Failed to run script " + file + ": 4");
            lines.pop_back();
        }
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind("Lua: " + file +
                                     " is refused memory past 48 MiB, the most the scripts may hold together "
                                     "when one without the reserve asks (",
                                 0),
                  0u)
            << lines[0];
    }
    // Beyond what the engine's own pushes add outside runs (the states made, say).
    EXPECT_LE(GetLuaMemoryTotal(), 49 * mib);

    // A script the program stands on takes the reserve, up to the whole budget.
    WriteAsset("scripts/own.lua", holding(8));
    TScript own;
    own.UseMemoryReserve();
    log.Clear();
    EXPECT_TRUE(own.RunScript("scripts/own.lua"));
    EXPECT_TRUE(GlobalIsTrue(own, "ok"));
    EXPECT_EQ(Log(), Lines{});
    EXPECT_GT(GetLuaMemoryTotal(), 48 * mib);
    WriteAsset("scripts/own_more.lua", holding(16));
    EXPECT_TRUE(own.RunScript("scripts/own_more.lua"));
    EXPECT_FALSE(GlobalIsTrue(own, "ok"));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].rfind(
                  "Lua: scripts/own_more.lua is refused memory past 64 MiB, the most the scripts may hold "
                  "together (",
                  0),
              0u)
        << Log()[0];
    EXPECT_LE(GetLuaMemoryTotal(), 64 * mib);

    // Once the others are gone, it is held to what one script may hold; what went leaves the total.
    scripts.clear();
    log.Clear();
    WriteAsset("scripts/own_most.lua", holding(60));
    EXPECT_TRUE(own.RunScript("scripts/own_most.lua"));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(
        Log()[0].rfind("Lua: scripts/own_most.lua is refused memory past 48 MiB, the most one script may "
                       "hold (",
                       0),
        0u)
        << Log()[0];
    EXPECT_LE(GetLuaMemoryUsed(own.GetRootState()), 48 * mib);
    own.DoLuaString("held = nil collectgarbage()");
    EXPECT_LT(GetLuaMemoryUsed(own.GetRootState()), mib);
    SetSetting("luamemorymax", "");
    SetLuaMemoryBudget(budget);
}

TEST_F(ScriptLimitsTest, WhatAScriptHoldsLeavesTheTotalWithIt)
{
    const size_t before = GetLuaMemoryTotal();
    {
        TScript script;
        script.DoLuaString("held = string.rep('x', 100000) .. 'y'");
        EXPECT_GT(GetLuaMemoryTotal(), before + 100000);
        EXPECT_EQ(GetLuaMemoryTotal() - before, GetLuaMemoryUsed(script.GetRootState()));
    }
    EXPECT_EQ(GetLuaMemoryTotal(), before);
}

// ---- Where scripts come from --------------------------------------------------------------------------

TEST_F(ScriptLimitsTest, ScriptNamesResolveOnlyToTheGameAssets)
{
    UseHostile("script_paths.lua");
    tree.Write("user/x.lua", "return 'evil'");
    tree.Write("common/x.lua", "return 'evil'");
    // A link inside the assets that leads into the user folder is judged by where it leads.
    tree.MakeFolder("assets/scripts");
    ASSERT_EQ(symlink(tree.Path("user/x.lua").c_str(), tree.Path("assets/scripts/linked.lua").c_str()), 0);
    tree.WritePackage("assets/extra.qwp", {{"scripts/packed.lua", "return 'packed'"}});
    tree.WritePackage("user/extra.qwp", {{"scripts/userpacked.lua", "return 'evil'"}});
    MountAssetRoots();

    TScript script;
    script.SetString("USER_FOLDER", str(tree.Path("user").c_str()));
    const std::string refused = "nil cannot open ";
    const std::string expected =
        refused + "assets/user:x.lua (scripts come only from the game's assets)\nfalse\n" + refused +
        "assets\\user:x.lua (scripts come only from the game's assets)\nfalse\n" + refused +
        "assets/common:x.lua (scripts come only from the game's assets)\nfalse\n" + refused +
        "::" + tree.Path("user") + "/x.lua (scripts come only from the game's assets)\nfalse\n" + refused +
        "::/etc/passwd (scripts come only from the game's assets)\nfalse\nfalse";
    EXPECT_EQ(Eval(script, "dofile('scripts/script_paths.lua')"), expected);
    EXPECT_EQ(Eval(script, "select(2, loadfile('scripts/linked.lua'))"),
              "cannot open scripts/linked.lua (scripts come only from the game's assets)");
    EXPECT_EQ(Eval(script, "dofile('scripts/packed.lua')"), "packed");
    EXPECT_EQ(Eval(script, "select(2, loadfile('scripts/userpacked.lua'))"),
              "cannot open scripts/userpacked.lua");
    EXPECT_FALSE(script.RunScript("user:x.lua"));
    EXPECT_EQ(TScriptCode::Compile("::" + str(tree.Path("user/x.lua").c_str()), "", nullptr), nullptr);
    EXPECT_TRUE(LogHas("Lua: cannot open ::/etc/passwd (scripts come only from the game's assets)"));
}

// ---- The watchdog -------------------------------------------------------------------------------------

TEST_F(ScriptLimitsTest, AnErrorHandlerThatNeverReturnsIsStoppedByTheBudget)
{
    const uint64_t budget = GetLuaInstructionBudget();
    SetLuaInstructionBudget(200000);
    // Hooks run inside an error handler, so the budget ends it. When the budget's own error reaches a
    // handler (from inside the hook that raised it, where no hook runs), the script's handler is
    // passed over. Either way the run fails with the budget's line, and the script goes on.
    const struct
    {
        const char* file;
        const char* code;
    } cases[] = {
        {"xpcall_handler_loop.lua", nullptr},
        {"xpcall_loop_and_handler_loop.lua", nullptr},
        {"alert_loop.lua", nullptr},
        {"coroutine.lua", "return function() coroutine.yield() xpcall(function() while true do end end, "
                          "function() while true do end end) end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        log.Clear();
        if (c.code)
            WriteAsset(std::string("scripts/") + c.file, c.code);
        else
            UseHostile(c.file);
        TScript script;
        const bool ran = script.RunScript((std::string("scripts/") + c.file).c_str());
        RunFrames(script, 2);
        EXPECT_EQ(ran, c.code != nullptr);
        EXPECT_FALSE(script.IsYielded());
        EXPECT_TRUE(LogHas("script ran too long")) << testing::PrintToString(Log());
        EXPECT_EQ(Eval(script, "1 + 1"), "2");
    }
    // A handler still runs for any other error, and what it answers is what xpcall answers.
    TScript script;
    EXPECT_EQ(Eval(script, "select(2, xpcall(error, function(e) return 'handled ' .. e end, 'x'))"),
              "handled x");
    EXPECT_NE(Eval(script, "select(2, pcall(xpcall, error))").find("bad argument #2"), std::string::npos);
    SetLuaInstructionBudget(budget);
}

// Pushes values outside every run until a collector step has run the finalizers.
void PushUntilCollected(lua_State* state)
{
    for (int i = 0; i < 1000000; ++i)
    {
        lua_pushfstring(state, "value %d", i);
        lua_pop(state, 1);
    }
}

TEST_F(ScriptLimitsTest, CodeWhereNoHookRunsIsEndedByTheWatchdog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string ended = " ran for [0-9.]+ s of processor time where it cannot be stopped .*; the "
                              "program ends with exit code 1";
    // In the first chunk of a script.
    for (const char* name : {"finalizer_loop.lua", "find_backtracking.lua"})
    {
        SCOPED_TRACE(name);
        UseHostile(name);
        const std::string file = std::string("scripts/") + name;
        EXPECT_EXIT(
            {
                SetLuaWatchdogLimit(0.2);
                TScript script;
                script.RunScript(file.c_str());
            },
            testing::ExitedWithCode(1), "Lua: " + file + ended);
    }
    // In a coroutine resumed on a later frame.
    WriteAsset("scripts/later.lua",
               "return function() coroutine.yield() dofile('scripts/finalizer_loop.lua') end");
    EXPECT_EXIT(
        {
            SetLuaWatchdogLimit(0.2);
            TScript script;
            script.RunScript("scripts/later.lua");
            RunFrames(script, 2);
        },
        testing::ExitedWithCode(1), "Lua: scripts/later.lua" + ended);
    // A finalizer left for the state's closing.
    UseHostile("finalizer_loop_at_close.lua");
    EXPECT_EXIT(
        {
            SetLuaWatchdogLimit(0.2);
            TScript script;
            script.RunScript("scripts/finalizer_loop_at_close.lua");
        },
        testing::ExitedWithCode(1), "Lua: the finalizers of scripts/finalizer_loop_at_close.lua" + ended);
    // A finalizer that a collector step runs while the engine pushes values, outside every run.
    EXPECT_EXIT(
        {
            SetLuaWatchdogLimit(0.2);
            TScript script;
            script.DoLuaString(
                "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end");
            PushUntilCollected(script.GetRootState());
        },
        testing::ExitedWithCode(1), ended);
}

// ---- What the watchdog measures ---------------------------------------------------------------------

enum TWatchClock
{
    kThreadClock,
    kStandingClock,
    kRunningClock,
};

std::atomic<bool> gEntered{false};
std::atomic<bool> gStopped{false};
int gStopPipe[2] = {-1, -1};

// Holds the thread where the signal found it, as a machine that stops it would; the sample signal
// waits too, so the thread answers no question about where it is.
void StopHere(int)
{
    gStopped = true;
    char byte;
    while (read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR)
    {
    }
}

// The calling thread spins in a finalizer of a script; another thread, once it spins (and is
// stopped, when asked), turns the watchdog on at a limit of a millisecond of processor time through
// the clock and drives it. Where the thread is not to be ended, that thread ends the program with
// exit code 0 once the limit has passed twenty times on the wall.
std::atomic<bool> gHoldSamples{false};

[[noreturn]] void SpinWatched(TWatchClock clock, bool stop, bool ended, bool holdSamples = false)
{
    SetLuaWatchdogLimit(0);
    if (clock == kStandingClock) SetLuaWatchdogClock([](pthread_t) { return int64_t(7); });
    if (clock == kRunningClock)
        SetLuaWatchdogClock([now = int64_t(0)](pthread_t) mutable { return now += 1000000; });
    if (stop)
    {
        if (pipe(gStopPipe) != 0) _exit(3);
        struct sigaction action = {};
        action.sa_handler = StopHere;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGURG);
        sigaction(SIGUSR1, &action, nullptr);
    }
    gHoldSamples = holdSamples;
    const pthread_t spinner = pthread_self();
    std::thread watcher(
        [=]
        {
            while (!gEntered)
            {
            }
            if (stop)
            {
                pthread_kill(spinner, SIGUSR1);
                while (!gStopped)
                {
                }
            }
            SetLuaWatchdogLimit(0.001);
            const auto start = std::chrono::steady_clock::now();
            while (ended || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20))
                WatchLuaThreadsOnce();
            // A look that asks the thread where it is waits for its answer a while: five more.
            for (int look = 0; look < 5; ++look)
                WatchLuaThreadsOnce();
            _exit(0);
        });
    watcher.detach();
    TScript script;
    lua_register(script.GetRootState(), "Entered",
                 [](lua_State*)
                 {
                     // Held back only now: the watch of a thread lets the sample signal in when it starts.
                     if (gHoldSamples)
                     {
                         sigset_t samples;
                         sigemptyset(&samples);
                         sigaddset(&samples, SIGURG);
                         pthread_sigmask(SIG_BLOCK, &samples, nullptr);
                     }
                     gEntered = true;
                     return 0;
                 });
    script.DoLuaString(
        "local p = newproxy(true) getmetatable(p).__gc = function() Entered() while true do end end "
        "p = nil collectgarbage()");
    _exit(2);
}

TEST_F(ScriptLimitsTest, TheWatchdogGoesByTheProcessorTimeTheThreadUses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* what;
        TWatchClock clock;
        bool stop;
        bool ended;
        bool holdSamples = false;
    } cases[] = {
        {"a clock that stands still: the machine stopped the thread or gives it no turn", kStandingClock,
         false, false},
        {"the thread's own clock, the thread stopped inside Lua", kThreadClock, true, false},
        {"a clock that runs", kRunningClock, false, true},
        {"the thread's own clock, the thread spinning", kThreadClock, false, true},
        {"the thread's own clock, the thread spinning where no sample reaches it (as under a sanitizer "
         "that holds signals back)",
         kThreadClock, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(SpinWatched(c.clock, c.stop, c.ended, c.holdSamples),
                    testing::ExitedWithCode(c.ended ? 1 : 0),
                    c.ended ? "Lua: .* ran for [0-9.]+ s of processor time where it cannot be stopped" : "");
    }
}

// Runs work on a thread of its own while the test drives the watchdog, with a clock by which every
// look finds a tenth of a second of processor time used.
void WatchWhileWorking(
    const std::function<void(std::atomic<bool>& busy, const std::atomic<bool>& done)>& work)
{
    const double limit = GetLuaWatchdogLimit();
    SetLuaWatchdogLimit(1);
    SetLuaWatchdogClock([now = int64_t(0)](pthread_t) mutable { return now += 100000000; });
    std::atomic<bool> busy{false};
    std::atomic<bool> done{false};
    std::thread worker([&] { work(busy, done); });
    while (!busy)
    {
    }
    // Five times the limit.
    for (int look = 0; look < 50; ++look)
        WatchLuaThreadsOnce();
    done = true;
    worker.join();
    SetLuaWatchdogClock({});
    SetLuaWatchdogLimit(limit);
}

// Spins in the engine's own code until done.
void WorkUntilDone(std::atomic<bool>& busy, const std::atomic<bool>& done)
{
    busy = true;
    while (!done)
    {
    }
}

// Runs the work on a thread of its own: nothing on its stack would catch a Lua error that got away
// (on the test's thread the test framework would), so such an error reaches the state's panic handler.
void OnAThreadOfItsOwn(const std::function<void()>& work)
{
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void* data) -> void*
        {
            (*static_cast<const std::function<void()>*>(data))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_join(thread, nullptr);
}

TEST_F(ScriptLimitsTest, AFinalizerErrorIsLoggedWhereverTheCollectorRunsIt)
{
    const struct
    {
        const char* code;
        const char* logged;
    } cases[] = {
        {"local p = newproxy(true) getmetatable(p).__gc = function() error('in finalizer 1', 0) end",
         "Lua error in a finalizer: in finalizer 1"},
        // A second store finds the key there already: it is guarded all the same.
        {"local p = newproxy(true) local m = getmetatable(p) m.__gc = function() end "
         "m.__gc = function() error('in finalizer 2', 0) end",
         "Lua error in a finalizer: in finalizer 2"},
        {"local p = newproxy(true) rawset(getmetatable(p), '__gc', function() error('in finalizer 3', 0) "
         "end)",
         "Lua error in a finalizer: in finalizer 3"},
        {"kept = newproxy(true) getmetatable(kept).__gc = function(p) "
         "if p ~= kept then error('in finalizer 4', 0) end end local shared = newproxy(kept)",
         "Lua error in a finalizer: in finalizer 4"},
        {"local p = newproxy(true) getmetatable(p).__gc = 4",
         "Lua error in a finalizer: attempt to call a number value"},
    };
    TScript script;
    for (const auto& c : cases)
        script.DoLuaString(c.code);
    // Collector steps of the engine's own pushes, outside every run.
    OnAThreadOfItsOwn([&] { PushUntilCollected(script.GetRootState()); });
    for (const auto& c : cases)
        EXPECT_TRUE(LogHas(c.logged)) << c.logged << "\n" << testing::PrintToString(Log());
    // Inside a run the error no longer ends the run that happened to collect.
    EXPECT_EQ(Eval(script, "(function() local p = newproxy(true) getmetatable(p).__gc = function() "
                           "error('in finalizer 5', 0) end p = nil collectgarbage() return 'ran on' end)()"),
              "ran on");
    EXPECT_TRUE(LogHas("Lua error in a finalizer: in finalizer 5"));
    // At the closing too.
    {
        TScript closing;
        closing.DoLuaString(
            "kept = newproxy(true) getmetatable(kept).__gc = function() error('at close', 0) end");
    }
    EXPECT_TRUE(LogHas("Lua error in a finalizer: at close"));
}

TEST_F(ScriptLimitsTest, ProxiesKeepTheirMetatablesWhileFinalizersAreGuarded)
{
    TScript script;
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"(function() local p = newproxy(true) local m = getmetatable(p) m.__index = { a = 1 } "
         "m.__tostring = function() return 'proxy' end m.__len = function() return 3 end "
         "m.__call = function(_, x) return x * 2 end return p.a .. tostring(p) .. #p .. p(4) end)()",
         "1proxy38"},
        {"(function() local p, f = newproxy(true), function() end local m = getmetatable(p) m.__gc = f "
         "return m.__gc == f and rawget(m, '__gc') == f end)()",
         "true"},
        {"(function() local p = newproxy(true) rawset(getmetatable(p), '__index', { b = 2 }) return p.b "
         "end)()",
         "2"},
        {"(function() local p = newproxy(true) return getmetatable(newproxy(p)) == getmetatable(p) end)()",
         "true"},
        {"getmetatable(newproxy()) == nil and type(newproxy(false))", "userdata"},
        {"select(2, pcall(newproxy, {})):match('boolean or proxy expected')", "boolean or proxy expected"},
        {"pcall(newproxy, newproxy())", "false"},
        {"(function() local p = newproxy(true) getmetatable(p).__metatable = 'locked' return getmetatable(p) "
         "end)()",
         "locked"},
        // What scripts see cannot be swapped for a table of their own.
        {"pcall(setmetatable, getmetatable(newproxy(true)), {})", "false"},
        {"getmetatable(getmetatable(newproxy(true)))", "false"},
        {"(function() local t = {} rawset(t, 'a', 1) return rawget(t, 'a') end)()", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(script, c.expression), c.expected) << c.expression;
}

TEST_F(ScriptLimitsTest, AnUnprotectedErrorEndsTheProgramWithALineThatSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteAsset("scripts/named.lua", "x = 1");
    // An engine fault: a Lua error raised outside every protected call.
    EXPECT_EXIT(
        {
            TScript script;
            script.RunScript("scripts/named.lua");
            OnAThreadOfItsOwn(
                [&]
                {
                    lua_pushstring(script.GetRootState(), "outside");
                    lua_error(script.GetRootState());
                });
        },
        testing::ExitedWithCode(1),
        "Lua: unprotected error in scripts/named.lua \\(outside\\); the program ends with exit code 1");
}

TEST_F(ScriptLimitsTest, TheEngineAtWorkIsNoStuckScript)
{
    // A native that works long, called from a run: the thread is found outside the Lua library.
    WatchWhileWorking(
        [](std::atomic<bool>& busy, const std::atomic<bool>& done)
        {
            TScript script;
            lua_State* state = script.GetRootState();
            static std::atomic<bool>* sBusy;
            static const std::atomic<bool>* sDone;
            sBusy = &busy;
            sDone = &done;
            lua_register(state, "Work",
                         [](lua_State*)
                         {
                             WorkUntilDone(*sBusy, *sDone);
                             return 0;
                         });
            script.DoLuaString("Work()");
        });
    // Lua memory asked for outside runs, then the engine busy elsewhere.
    WatchWhileWorking(
        [](std::atomic<bool>& busy, const std::atomic<bool>& done)
        {
            TScript script;
            for (int i = 0; i < 1000; ++i)
            {
                lua_pushfstring(script.GetRootState(), "value %d", i);
                lua_pop(script.GetRootState(), 1);
            }
            WorkUntilDone(busy, done);
        });
}

} // namespace
} // namespace KV50
