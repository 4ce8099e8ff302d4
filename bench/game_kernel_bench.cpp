// The game kernel's paths taken many times a frame:
// - a global Lua function called by name through the game's call helper (CallLuaFunction) against
//   the bare lua_getfield + lua_pcall on the same state (goal: at most 1.2x the time per call), for a
//   function that only counts (/0: the helper's whole cost shows) and for a hook that does a level
//   script's usual bit of table work (/1); and against lua_getfield + TScript::RunFunction, the
//   engine's protected call with the "_ALERT" error handler that the helper runs on;
// - names turned into name IDs (GNameIdRegistry::GetId) against a std::unordered_map<std::string, int>
//   of the same names (goal: at most 1.5x the time per lookup).
// Both run as the game does, with "nojit" set.

#include "core/settings.h"
#include "game/flow/lua_calls.h"
#include "game/flow/name_registry.h"
#include "ui/lua/script.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kCallsPerRun = 1000;
constexpr int kNames = 2000;
constexpr int kLookupsPerRun = 10000;

const char* const kHooks[] = {
    "count = 0 function OnTick() count = count + 1 end",
    R"(level = { ticks = 0, goals = { "find_key", "open_door", "light_lamp" }, current = 1, flags = {} }
       function OnTick()
           local l = level
           l.ticks = l.ticks + 1
           local goal = l.goals[l.current]
           if goal and not l.flags[goal] and l.ticks % 50 == 0 then
               l.flags[goal] = true
               l.current = l.current % #l.goals + 1
           end
       end)",
};

// Times kCallsPerRun calls of the hook `state.range(0)`, made by `call` (script, state).
template <class Call> void TimeCalls(benchmark::State& state, Call call)
{
    SetSetting("nojit", "1");
    TScript script;
    script.DoLuaString(kHooks[state.range(0)]);
    lua_State* lua = script.GetState();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerRun; ++i)
            call(script, lua);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_CallByNameHelper(benchmark::State& state)
{
    TimeCalls(state, [](TScript& script, lua_State*) { CallLuaFunction(&script, "OnTick"); });
}
BENCHMARK(BM_CallByNameHelper)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_CallByNameBare(benchmark::State& state)
{
    TimeCalls(state,
              [](TScript&, lua_State* lua)
              {
                  lua_getfield(lua, LUA_GLOBALSINDEX, "OnTick");
                  if (lua_pcall(lua, 0, 0, 0) != 0) lua_pop(lua, 1);
              });
}
BENCHMARK(BM_CallByNameBare)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(false);

// The engine's protected call of a script as every caller makes it (TScript::RunFunction, with the
// script's "_ALERT" as error handler), which the helper runs on.
void BM_CallByNameRunFunction(benchmark::State& state)
{
    TimeCalls(state,
              [](TScript& script, lua_State* lua)
              {
                  lua_getfield(lua, LUA_GLOBALSINDEX, "OnTick");
                  script.RunFunction(0, 0);
              });
}
BENCHMARK(BM_CallByNameRunFunction)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(false);

// Names as levels give them, and the order in which they are looked up (every name known already).
struct TNames
{
    TNames()
    {
        std::mt19937 random(7);
        for (int i = 0; i < kNames; ++i)
            names.push_back("level_object_" + std::to_string(i) + (i % 3 ? "_scr" : ""));
        for (int i = 0; i < kLookupsPerRun; ++i)
            order.push_back(static_cast<int>(random() % kNames));
    }
    std::vector<std::string> names;
    std::vector<int> order;
};

void BM_NameIdRegistry(benchmark::State& state)
{
    static const TNames fixture;
    // The registry keeps texts of its own, as the map does; the lookups bring theirs.
    GNameIdRegistry& registry = GNameIdRegistry::Instance();
    for (const std::string& name : fixture.names)
        registry.GetId(str(name.c_str()));
    std::vector<str> names;
    for (const std::string& name : fixture.names)
        names.push_back(name.c_str());
    int64_t sum = 0;
    for (auto _ : state)
        for (int index : fixture.order)
            sum += registry.GetId(names[size_t(index)]).GetId();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLookupsPerRun);
}
BENCHMARK(BM_NameIdRegistry)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_NameIdUnorderedMap(benchmark::State& state)
{
    static const TNames fixture;
    std::unordered_map<std::string, int> map;
    for (const std::string& name : fixture.names)
        map.emplace(name, int(map.size()) + 1);
    int64_t sum = 0;
    for (auto _ : state)
        for (int index : fixture.order)
            sum += map.find(fixture.names[size_t(index)])->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLookupsPerRun);
}
BENCHMARK(BM_NameIdUnorderedMap)->Repetitions(9)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Lua call by name, helper / lua_getfield + lua_pcall, counting function",
                     "BM_CallByNameHelper/0", "BM_CallByNameBare/0", 1.2);
    bench::PrintGoal(reporter, "Lua call by name, helper / lua_getfield + lua_pcall, level hook",
                     "BM_CallByNameHelper/1", "BM_CallByNameBare/1", 1.2);
    bench::PrintGoal(reporter,
                     "Lua call by name, helper / lua_getfield + TScript::RunFunction, counting function",
                     "BM_CallByNameHelper/0", "BM_CallByNameRunFunction/0", 1.2);
    bench::PrintGoal(reporter, "Name to ID, registry / std::unordered_map", "BM_NameIdRegistry",
                     "BM_NameIdUnorderedMap", 1.5);
    return 0;
}
