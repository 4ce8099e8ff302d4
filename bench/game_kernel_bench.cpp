// The game kernel's paths taken many times a frame:
// - a global Lua function called by name through the game's call helper (CallLuaFunction) against
//   the bare lua_getfield + lua_pcall on the same state (goal: at most 1.2x the time per call);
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

// A hook as the level scripts write them: a little work on a global.
const char kHook[] = "count = 0 function OnTick() count = count + 1 end";

void BM_CallByNameHelper(benchmark::State& state)
{
    SetSetting("nojit", "1");
    TScript script;
    script.DoLuaString(kHook);
    for (auto _ : state)
        for (int i = 0; i < kCallsPerRun; ++i)
            CallLuaFunction(&script, "OnTick");
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_CallByNameHelper)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_CallByNameBare(benchmark::State& state)
{
    SetSetting("nojit", "1");
    TScript script;
    script.DoLuaString(kHook);
    lua_State* lua = script.GetState();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerRun; ++i)
        {
            lua_getfield(lua, LUA_GLOBALSINDEX, "OnTick");
            if (lua_pcall(lua, 0, 0, 0) != 0) lua_pop(lua, 1);
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_CallByNameBare)->Repetitions(5)->ReportAggregatesOnly(false);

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
    std::vector<str> names;
    for (const std::string& name : fixture.names)
        names.push_back(name.c_str());
    GNameIdRegistry& registry = GNameIdRegistry::Instance();
    for (const str& name : names)
        registry.GetId(name);
    int64_t sum = 0;
    for (auto _ : state)
        for (int index : fixture.order)
            sum += registry.GetId(names[size_t(index)]).GetId();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLookupsPerRun);
}
BENCHMARK(BM_NameIdRegistry)->Repetitions(5)->ReportAggregatesOnly(false);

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
BENCHMARK(BM_NameIdUnorderedMap)->Repetitions(5)->ReportAggregatesOnly(false);

void PrintGoal(const bench::TMedianReporter& reporter, const char* label, const char* ours,
               const char* theirs, double goal)
{
    const double wall = reporter.Median(ours) / reporter.Median(theirs);
    const double cpu = reporter.MedianCpu(ours) / reporter.MedianCpu(theirs);
    std::printf("%s: %.2fx (processor time %.2fx; goal <= %.1fx): %s\n", label, wall, cpu, goal,
                cpu <= goal ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    if (reporter.Median("BM_CallByNameHelper") > 0 && reporter.Median("BM_CallByNameBare") > 0)
        PrintGoal(reporter, "Lua call by name, helper / lua_getfield + lua_pcall", "BM_CallByNameHelper",
                  "BM_CallByNameBare", 1.2);
    if (reporter.Median("BM_NameIdRegistry") > 0 && reporter.Median("BM_NameIdUnorderedMap") > 0)
        PrintGoal(reporter, "Name to ID, registry / std::unordered_map", "BM_NameIdRegistry",
                  "BM_NameIdUnorderedMap", 1.5);
    return 0;
}
