// The screen's hit test of one click: a screen of 500 objects at mixed depths (ten depths, so many
// ties), each with a rectangle of its own, is asked which object a press reaches (GGameScreen::
// HitTestObject, as every press and move of the game asks it), against a bare loop over the same
// rectangles and depths in the same order with the same rules (the deepest wins, ties keep the
// earlier). Goal: at most 2x the time per click. The two sides alternate.

#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"

#include "bare_hit_test.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace KV50;
using KV50::bench::TRect4;

namespace
{

constexpr int kObjects = 500;
constexpr int kClicks = 1000;

// The level written once: the screen's description, its script, and the clicks.
struct TWorld
{
    TWorld()
    {
        std::mt19937 random(11);
        std::string children;
        std::string items;
        for (int i = 0; i < kObjects; ++i)
        {
            const std::string name = "o" + std::to_string(i);
            const int x = int(random() % 960);
            const int y = int(random() % 700);
            const int w = 20 + int(random() % 120);
            const int h = 20 + int(random() % 120);
            const int z = int(random() % 10);
            children += "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" +
                        std::to_string(y) + "\" delta_z=\"" + std::to_string(z) +
                        "\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) +
                        "\" dy2=\"" + std::to_string(h) + "\"/></obj>";
            items += name + " = { action_type = 1, action = function() end },\n";
            rects[name] = TRect4{float(x), float(y), float(x + w), float(y + h), float(z)};
        }
        assets.Write("xml/level_1/bench_scr.xml",
                     "<obj name=\"bench_scr\"><childs>" + children + "</childs></obj>");
        assets.Write("scripts/levels/level_1.lua", "screens = { bench_scr = { items = {\n" + items + "} } }");
        assets.Mount();
        SetSetting("nojit", "1");
        RegisterGameClasses();
        GQWVFactory::Instance().SetBasePath("xml/");
        level.Load(1, "scripts/levels/level_1.lua");
        screen = level.Screen("bench_scr");
        if (!screen || screen->GetObjects().size() != size_t(kObjects))
        {
            std::fprintf(stderr, "world_hit_test_bench: the screen did not load\n");
            std::exit(1);
        }
        GVObject::SetVisible(screen->GetRootVisual(), true);
        for (GGameObject* object : screen->GetObjects())
            ordered.push_back(rects[object->GetName().CStr()]);
        for (int i = 0; i < kClicks; ++i)
            clicks.push_back(TPoint{int(random() % 1024), int(random() % 768)});
    }

    bench::TScratchAssets assets;
    std::map<std::string, TRect4> rects;
    GLevel level;
    GGameScreen* screen = nullptr;
    // The rectangles in the screen's own order of objects.
    std::vector<TRect4> ordered;
    std::vector<TPoint> clicks;
};

TWorld& World()
{
    static TWorld world;
    return world;
}

void BM_ScreenHitTest(benchmark::State& state)
{
    TWorld& world = World();
    int64_t hits = 0;
    for (auto _ : state)
        for (const TPoint& click : world.clicks)
            hits += world.screen->HitTestObject(click, true) != nullptr;
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_ScreenHitTest)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_BareHitTest(benchmark::State& state)
{
    TWorld& world = World();
    int64_t hits = 0;
    for (auto _ : state)
        hits += bench::BareHits(world.ordered, world.clicks);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_BareHitTest)->Repetitions(9)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Click over 500 objects, screen hit test / bare loop", "BM_ScreenHitTest",
                     "BM_BareHitTest", 2.0);
    return 0;
}
