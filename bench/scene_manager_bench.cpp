// The scene manager's tick with 50 waiting scenes: each scene's script runs a coroutine that issues
// "cmWait(0, 0)" and yields, so every tick finishes each scene's wait, calls its "Resume", which resumes
// the coroutine, which issues the next wait. Against the same 50 coroutines in 50 Lua states resumed by
// a bare loop (lua_getfield + lua_pcall of the same "Resume"), whose coroutines call an empty C function
// in place of the command. Goal: at most 1.5x the time per tick. A third line runs the bare loop over
// the engine's own script states, to tell the engine's Lua costs from the manager's. All run with
// "nojit", as the game does.
// The scenes are made afresh for each repetition: a scene keeps every command it issued.

#include "core/settings.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/scenes/scene_starter.h"
#include "ui/lua/script.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kScenes = 50;
constexpr int kTicks = 2000;

// A coroutine issuing a wait and yielding, for ever, and the "Resume" that resumes it.
constexpr const char* kCoroutine = R"(
local co
function Start()
  co = coroutine.create(function() while true do cmWait(0, 0) coroutine.yield() end end)
end
function Resume()
  local ok, message = coroutine.resume(co)
  if not ok then return false, message end
  return true, -1
end
)";

// The scene starts its coroutine in "Create"; the bare side's script is the same, started at once
// and with an empty C function for the command.
const std::string kScene = std::string(kCoroutine) + "function Create(name) Start() end\n";
const std::string kBare = std::string(kCoroutine) + "Start()\n";

int EmptyCommand(lua_State*)
{
    return 0;
}

// The scene script in a scratch asset folder, mounted once.
struct TSceneAssets
{
    TSceneAssets()
    {
        SetSetting("nojit", "1");
        assets.Write("scripts/scenes/level_1/waiting.lua", kScene);
        assets.Mount();
    }
    bench::TScratchAssets assets;
};

void Assets()
{
    static TSceneAssets assets;
}

void BM_SceneManagerTick(benchmark::State& state)
{
    Assets();
    GSceneManager& manager = GSceneManager::Instance();
    const GSceneScriptId script = GSceneScriptRegistry::Instance().Resolve("waiting", 1);
    for (int i = 0; i < kScenes; ++i)
    {
        GScene* scene = manager.CreateScene(script);
        GSceneStarter<> starter;
        if (scene) manager.StartScene(scene, starter);
    }
    if (manager.GetScenes().size() != kScenes) state.SkipWithError("the scenes did not start");
    for (auto _ : state)
        manager.OnTimer();
    manager.Clear();
}
BENCHMARK(BM_SceneManagerTick)->Iterations(kTicks)->Repetitions(8)->ReportAggregatesOnly(false);

void BM_BareCoroutineLoop(benchmark::State& state)
{
    std::vector<lua_State*> states;
    for (int i = 0; i < kScenes; ++i)
    {
        lua_State* lua = luaL_newstate();
        luaL_openlibs(lua);
        luaJIT_setmode(lua, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_register(lua, "cmWait", &EmptyCommand);
        luaL_dostring(lua, kBare.c_str());
        states.push_back(lua);
    }
    for (auto _ : state)
        for (lua_State* lua : states)
        {
            lua_getfield(lua, LUA_GLOBALSINDEX, "Resume");
            if (lua_pcall(lua, 0, 2, 0) != 0 || !lua_toboolean(lua, -2)) state.SkipWithError("Resume failed");
            benchmark::DoNotOptimize(lua_tonumber(lua, -1));
            lua_pop(lua, 2);
        }
    for (lua_State* lua : states)
        lua_close(lua);
}
BENCHMARK(BM_BareCoroutineLoop)->Iterations(kTicks)->Repetitions(8)->ReportAggregatesOnly(false);

// The same loop over 50 of the engine's script states (its libraries with their guards, the protected
// call with the "_ALERT" handler), as every scene has: what the manager, its commands and their
// history add on top.
void BM_EngineCoroutineLoop(benchmark::State& state)
{
    Assets();
    std::vector<std::unique_ptr<TScript>> scripts;
    for (int i = 0; i < kScenes; ++i)
    {
        scripts.push_back(std::make_unique<TScript>());
        lua_State* lua = scripts.back()->GetState();
        lua_register(lua, "cmWait", &EmptyCommand);
        scripts.back()->DoLuaString(kBare.c_str());
    }
    for (auto _ : state)
        for (auto& script : scripts)
        {
            lua_State* lua = script->GetState();
            lua_getfield(lua, LUA_GLOBALSINDEX, "Resume");
            if (script->RunFunction(0, 2) != 0 || !lua_toboolean(lua, -2))
                state.SkipWithError("Resume failed");
            benchmark::DoNotOptimize(lua_tonumber(lua, -1));
            lua_pop(lua, 2);
        }
}
BENCHMARK(BM_EngineCoroutineLoop)->Iterations(kTicks)->Repetitions(8)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Scene manager tick, 50 waiting scenes / bare coroutine loop",
                     "BM_SceneManagerTick", "BM_BareCoroutineLoop", 1.5);
    bench::PrintRatios(
        reporter, "Where the time goes",
        {{"engine script states / bare coroutine loop", "BM_EngineCoroutineLoop", "BM_BareCoroutineLoop"},
         {"scene manager tick / engine script states", "BM_SceneManagerTick", "BM_EngineCoroutineLoop"}});
    return 0;
}
