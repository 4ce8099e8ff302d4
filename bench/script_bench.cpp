// The Lua bridge on the paths scripts take every frame:
// - a C++ member bound with the variadic adapters against a raw lua_CFunction doing the same work
//   (goal: at most 1.3x the time per call);
// - a frame that resumes 1,000 waiting coroutines, one script task each (goal: under 1 ms).
// Both run as the game does, with "nojit" set.

#include "core/settings.h"
#include "core/task.h"
#include "core/time_source.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kCallsPerRun = 1000;
constexpr int kWaitingScripts = 1000;

struct TAccumulator
{
    double Add(double value, int weight)
    {
        total += value * weight;
        return total;
    }
    double total = 0;
};

// The same work by hand: the object from a light-userdata upvalue, the arguments read directly.
int RawAdd(lua_State* state)
{
    auto* accumulator = static_cast<TAccumulator*>(lua_touserdata(state, lua_upvalueindex(1)));
    const double value = lua_tonumber(state, 1);
    const int weight = static_cast<int>(lua_tonumber(state, 2));
    lua_pushnumber(state, accumulator->Add(value, weight));
    return 1;
}

// Calls the global `name` kCallsPerRun times from a Lua loop, once per benchmark iteration.
void RunCalls(benchmark::State& state, bool bound)
{
    SetSetting("nojit", "1");
    TScript script;
    TAccumulator accumulator;
    lua_State* lua = script.GetRootState();
    if (bound)
        BindLuaMember(lua, "Add", &accumulator, &TAccumulator::Add);
    else
    {
        lua_pushlightuserdata(lua, &accumulator);
        lua_pushcclosure(lua, RawAdd, 1);
        lua_setfield(lua, LUA_GLOBALSINDEX, "Add");
    }
    script.DoLuaString("function Run() local add = Add for i = 1, 1000 do add(i, 2) end end");
    for (auto _ : state)
    {
        lua_getfield(lua, LUA_GLOBALSINDEX, "Run");
        script.RunFunction(0, 0);
    }
    benchmark::DoNotOptimize(accumulator.total);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_BoundMemberCall(benchmark::State& state)
{
    RunCalls(state, true);
}
BENCHMARK(BM_BoundMemberCall)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_RawFunctionCall(benchmark::State& state)
{
    RunCalls(state, false);
}
BENCHMARK(BM_RawFunctionCall)->Repetitions(5)->ReportAggregatesOnly(false);

// One frame of the task list that holds 1,000 scripts whose coroutines wait in a loop.
void BM_ResumeWaitingCoroutines(benchmark::State& state)
{
    SetSetting("nojit", "1");
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    TTaskList tasks;
    std::vector<TScript*> scripts;
    for (int i = 0; i < kWaitingScripts; ++i)
    {
        auto* script = new TScript();
        script->DoLuaString(
            "frames = 0 return function() while true do frames = frames + 1 coroutine.yield() end end", -1,
            1);
        tasks.Add(script);
        scripts.push_back(script);
    }
    for (auto _ : state)
    {
        clock.Advance(16);
        tasks.Run(0);
    }
    for (TScript* script : scripts)
        if (!script->IsYielded()) state.SkipWithError("a coroutine ended");
    state.SetItemsProcessed(state.iterations() * kWaitingScripts);
}
BENCHMARK(BM_ResumeWaitingCoroutines)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KV50::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bound = reporter.Median("BM_BoundMemberCall");
    const double raw = reporter.Median("BM_RawFunctionCall");
    if (bound > 0 && raw > 0)
    {
        const double ratio = bound / raw;
        std::printf("Bound member / raw function time per call: %.2fx (goal <= 1.30x): %s\n", ratio,
                    ratio <= 1.3 ? "met" : "missed");
    }
    const double frame = reporter.Median("BM_ResumeWaitingCoroutines");
    if (frame > 0)
        std::printf("Frame resuming %d waiting coroutines: %.3f ms (goal < 1 ms): %s\n", kWaitingScripts,
                    frame / 1000.0, frame < 1000.0 ? "met" : "missed");
    return 0;
}
