// Animators and mask hit tests at the scale of a busy screen:
// - one update of 10,000 objects that each run an animator, stepped by a visual manager: eased
//   tracks (x, y and alpha, Quad in-out), a spline path, frame stepping (goal: under 2 ms);
// - one hit test through 10,000 objects with turned and scaled mask testers, below a root whose
//   empty tester lets the walk reach them all.
// Objects are built from descriptions by the factory and cloned from the cached tree.

#include "bench_support.h"
#include "core/log.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kObjects = 10000;

// The animators, by benchmark argument; each loops for ever.
const char* const kAnimators[] = {
    R"(<anim x="300" y="200" alpha="0.2" time="1000" transition="Quad" direction="in-out" repeat="0"/>)",
    R"(<anim class="GVAnimSpline" path="0,0;100,0;100,100;0,100" is_rotate="1" time="1000" repeat="0"/>)",
    R"(<anim frame="0~3" time="48" repeat="0"/>)",
};

// A root whose objects each run the state "run" and carry a 32 x 32 mask (its left half solid).
std::string Tree(const char* animator)
{
    std::string text = R"(<obj name="root"><hit_test class="GHTEmpty" depth="-1"/><childs>)";
    for (int i = 0; i < kObjects; ++i)
    {
        text += "<obj delta_x=\"" + std::to_string(i % 100 * 10) + "\" delta_y=\"" +
                std::to_string(i / 100 * 10) +
                R"(" rotate="30" scale="1.5"><images><img name="tile.png"/></images>
            <frames><frame w="32" h="32" cx="16" cy="16"/><frame x="32" w="32" h="32"/>
                    <frame x="64" w="32" h="32"/><frame x="96" w="32" h="32"/></frames>
            <hit_test class="GHTAlpha"><masks path="masks/"><mask name="half.msk"/></masks>
              <frames><frame w="32" h="32" cx="16" cy="16"/></frames>
              <states><state name="run" frame="0"/></states></hit_test>
            <states><state name="run">)" +
                animator + "</state></states></obj>";
    }
    return text + "</childs></obj>";
}

struct TWorld
{
    bench::TScratchAssets assets;
    GQWVFactory factory;

    TWorld()
    {
        std::string mask = {4, 0, 4, 0};
        for (int n = 0; n < 32 * 32 / 8; ++n)
        {
            // Row by row, 4 bytes a row: the first two bytes of each row are the left half.
            mask += char(n % 4 < 2 ? 0xFF : 0x00);
        }
        assets.Write("masks/half.msk", mask);
        for (size_t i = 0; i < std::size(kAnimators); ++i)
        {
            assets.Write("xml/tree" + std::to_string(i) + ".xml", Tree(kAnimators[i]));
        }
        assets.Mount();
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        factory.SetStripExtensions(true);
    }

    // A fresh tree of the animator (built once, then cloned), every object in its state "run".
    std::unique_ptr<GVObject> Load(int animator)
    {
        const str path = ("tree" + std::to_string(animator) + ".xml").c_str();
        factory.Preload(path);
        std::unique_ptr<GVObject> tree = factory.Load(path, true);
        GVObject::SetState(tree.get(), "run", -1);
        return tree;
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

// Argument: 0 eased tracks, 1 spline path, 2 frame stepping.
void BM_AnimatorUpdate(benchmark::State& state)
{
    std::unique_ptr<GVObject> tree = World().Load(int(state.range(0)));
    GVManager manager;
    GVObject::AttachToManager(tree.get(), &manager);
    const std::vector<GVObject*> objects = manager.GetUpdateList();
    bench::TimeManagerUpdates(state, manager, objects);
    benchmark::DoNotOptimize(GVObject::GetChild(tree.get(), 0)->GetWorld().delta_x);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AnimatorUpdate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One hit test that visits every object; the point moves so that some hit and most miss.
void BM_MaskHitTest(benchmark::State& state)
{
    std::unique_ptr<GVObject> tree = World().Load(0);
    int hits = 0;
    int step = 0;
    for (auto _ : state)
    {
        const TVec2 point(float(step * 37 % 1000), float(step * 53 % 1000));
        hits += tree->HitTest(point) != nullptr;
        ++step;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit share"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MaskHitTest)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    SetLogPath(nullptr);
    bench::TMedianReporter reporter;
    if (!bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    std::printf("\nMedian of one update of 10,000 running animators (goal: under 2 ms):\n");
    const char* const names[] = {"eased tracks", "spline paths", "frame stepping"};
    for (int i = 0; i < 3; ++i)
    {
        const double median = reporter.Median("BM_AnimatorUpdate/" + std::to_string(i));
        if (median > 0) std::printf("  %-16s %8.3f ms\n", names[i], median / 1000.0);
    }
    const double hit = reporter.Median("BM_MaskHitTest");
    if (hit > 0) std::printf("One hit test through 10,000 masked objects: %.3f ms\n", hit / 1000.0);
    return 0;
}
