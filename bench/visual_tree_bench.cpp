// A tree of 10,000 visual objects (a root, 100 groups, 99 objects in each) against the same tree
// of plain engine sprites:
// - building: the description read through the file layer, built and composed by the factory, and
//   the cached tree cloned, against creating and linking the sprites and composing their requests;
// - one update pass: all 10,000 objects are stepped by a visual manager, and the 9,900 items run
//   a state whose animator (a linear track) moves them a little each tick (their world records and boxes
//   follow); against moving the same 9,900 sprites and composing every sprite's request with its parent's,
//   the sprites' own per-frame work. Between passes the changed bits are cleared, as drawing does.
// The ratios are printed at the end; the goal is an update pass within 2x of the sprites'.

#include "bench_support.h"
#include "core/log.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "render/sprite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;
constexpr int kObjects = 1 + kGroups * (1 + kPerGroup);

// Moves the object a little on every tick, for ever.
constexpr const char* kDrift = "<anim delta_x=\"10\" time=\"1000\" transition=\"Linear\" repeat=\"0\"/>";

// An object with one image frame and the state "drift", which moves it when asked to.
std::string ObjectText(const std::string& name, int x, int y, int z, bool drifts)
{
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\" delta_z=\"" + std::to_string(z) +
           "\"><images><img name=\"tile.png\"/></images>"
           "<frames><frame w=\"32\" h=\"32\" cx=\"16\" cy=\"16\"/></frames>"
           "<states><state name=\"drift\">" +
           std::string(drifts ? kDrift : "") + "</state></states>";
}

// The description file, the factory with the tree cached, and the file layer on a scratch folder.
struct TWorld
{
    KV50::bench::TScratchAssets assets;
    GQWVFactory factory;

    TWorld()
    {
        std::string text = ObjectText("root", 0, 0, 0, false) + "<childs>";
        for (int g = 0; g < kGroups; ++g)
        {
            text += ObjectText("group" + std::to_string(g), g * 10, g, g % 7, false) + "<childs>";
            for (int i = 0; i < kPerGroup; ++i)
            {
                text += ObjectText("item" + std::to_string(i), i, i * 2, i % 5, true) + "</obj>";
            }
            text += "</childs></obj>";
        }
        text += "</childs></obj>";
        assets.Write("xml/tree.xml", text);
        assets.Mount();
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        factory.SetStripExtensions(true);
        factory.Preload("tree.xml");
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

// Argument 0: read, parse, build and compose the file; 1: clone the cached tree.
void BM_VisualBuild(benchmark::State& state)
{
    TWorld& world = World();
    const bool fromCache = state.range(0) != 0;
    for (auto _ : state)
    {
        std::unique_ptr<GVObject> tree = world.factory.Load("tree.xml", fromCache);
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VisualBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same shape of sprites, with one world request per sprite in walk order.
struct TSpriteTree
{
    TSpritePtr root;
    std::vector<TSprite*> order;
    std::vector<TSprite*> items;
    std::vector<int> parentOf;
    std::vector<TDrawSpec> world;

    TSpriteTree()
    {
        root = TSprite::Create(0);
        order.push_back(root.get());
        parentOf.push_back(-1);
        for (int g = 0; g < kGroups; ++g)
        {
            TSpritePtr group = TSprite::Create(g % 7);
            group->drawSpec.transform.SetTranslation(float(g * 10), float(g));
            root->AddChild(group, true);
            const int groupIndex = int(order.size());
            order.push_back(group.get());
            parentOf.push_back(0);
            for (int i = 0; i < kPerGroup; ++i)
            {
                TSpritePtr item = TSprite::Create(i % 5);
                item->drawSpec.transform.SetTranslation(float(i), float(i * 2));
                group->AddChild(item, true);
                order.push_back(item.get());
                items.push_back(item.get());
                parentOf.push_back(groupIndex);
            }
        }
        world.resize(order.size());
        Compose();
    }

    void Compose()
    {
        for (size_t i = 0; i < order.size(); ++i)
        {
            world[i] = order[i]->ComposeWith(parentOf[i] < 0 ? nullptr : &world[size_t(parentOf[i])]);
        }
    }
};

void BM_SpriteBuildAndCompose(benchmark::State& state)
{
    for (auto _ : state)
    {
        TSpriteTree sprites;
        benchmark::DoNotOptimize(sprites.world.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SpriteBuildAndCompose)->Unit(benchmark::kMillisecond);

void BM_VisualUpdatePass(benchmark::State& state)
{
    std::unique_ptr<GVObject> tree = World().factory.Load("tree.xml", true);
    GVManager manager;
    GVObject::AttachToManager(tree.get(), &manager);
    GVObject::SetState(tree.get(), "drift", -1);
    const std::vector<GVObject*> objects = manager.GetUpdateList();
    for (GVObject* object : objects)
    {
        object->GetFrames().SelectFrame(0);
    }
    bench::TimeManagerUpdates(state, manager, objects);
    benchmark::DoNotOptimize(tree->GetWorld().delta_x);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VisualUpdatePass)->Unit(benchmark::kMicrosecond)->Repetitions(7);

void BM_SpriteUpdatePass(benchmark::State& state)
{
    TSpriteTree sprites;
    for (auto _ : state)
    {
        for (TSprite* item : sprites.items)
        {
            item->drawSpec.transform.m[2][0] += 0.01f;
        }
        sprites.Compose();
        benchmark::DoNotOptimize(sprites.world.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SpriteUpdatePass)->Unit(benchmark::kMicrosecond)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    KV50::bench::PrintRatios(
        reporter, "10,000 visual objects / 10,000 sprites:",
        {
            {"load, build and compose vs build and compose", "BM_VisualBuild/0", "BM_SpriteBuildAndCompose"},
            {"clone the cached tree vs build and compose", "BM_VisualBuild/1", "BM_SpriteBuildAndCompose"},
            {"update pass vs sprites' update (goal: below 2)", "BM_VisualUpdatePass", "BM_SpriteUpdatePass"},
        });
    return 0;
}
