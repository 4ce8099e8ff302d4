// The scene manager's tick with 50 waiting scenes: each scene's script runs a coroutine that issues
// "cmWait(0, 0)" and yields, so every tick finishes each scene's wait, calls its "Resume", which resumes
// the coroutine, which issues the next wait. Against the same 50 coroutines in 50 Lua states resumed by
// a bare loop (lua_getfield + lua_pcall of the same "Resume"), whose coroutines call an empty C function
// in place of the command. Goal: at most 1.5x the time per tick. Both run with "nojit", as the game does.
// The scenes are made afresh for each repetition: a scene keeps every command it issued.

#include "core/settings.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/scenes/scene_starter.h"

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

constexpr const char* kScene = R"(
local co
function Create(name)
  co = coroutine.create(function() while true do cmWait(0, 0) coroutine.yield() end end)
end
function Resume()
  local ok, message = coroutine.resume(co)
  if not ok then return false, message end
  return true, -1
end
)";

// The bare side's script: the same coroutine and "Resume", the command an empty C function.
constexpr const char* kBare = R"(
local co = coroutine.create(function() while true do cmWait(0, 0) coroutine.yield() end end)
function Resume()
  local ok, message = coroutine.resume(co)
  if not ok then return false, message end
  return true, -1
end
)";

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
        luaL_dostring(lua, kBare);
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

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Scene manager tick, 50 waiting scenes / bare coroutine loop", "BM_SceneManagerTick",
                     "BM_BareCoroutineLoop", 1.5);
    return 0;
}
