/*
 * Micro-benchmarks of the core math and list types: the 4x4 matrix product and inverse, the
 * per-vertex transform and colour pack of a 2D quad, and a walk over two list types at 16 and
 * 1,024 elements through their shared interface. Inputs are built once outside each timed loop and
 * passed through DoNotOptimize every iteration, so the compiler can neither fold the work into a
 * constant nor hoist it out of the loop.
 */
#include "core/color.h"
#include "core/matrix.h"
#include "core/qw_list.h"

#include <benchmark/benchmark.h>

namespace KV50
{
namespace
{

void BM_Mat4Multiply(benchmark::State& state)
{
    TMat4 a = TMat4::Translation(1, 2, 3);
    TMat4 b = TMat4::Scaling(2, 3, 4);
    for (auto _ : state)
    {
        // Passing both operands each iteration stops the compiler from computing the constant
        // product once, outside the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        TMat4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Mat4Multiply);

void BM_Mat4Inverse(benchmark::State& state)
{
    TMat4 m(1, 2, 0, 1, 0, 1, 3, 2, 4, 0, 1, 0, 2, 1, 0, 3);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        TMat4 inv = m.Inverse();
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_Mat4Inverse);

// The per-vertex work of a 2D quad: transform a corner and pack its colour.
void BM_QuadCorner(benchmark::State& state)
{
    TMat3 m;
    m.Rotate(0.3f);
    m.SetTranslation(100, 50);
    TColor tint(1, 0.5f, 0.25f, 1);
    TVec2 p(10, 20);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(p);
        TVec2 q = TMat3::TransformPoint2(p, m);
        uint32_t c = TColor32::PackColor(tint);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_QuadCorner);

// Walking a list through the interface: one heap iterator per walk, virtual calls per step.
template <typename L> void BM_ListWalk(benchmark::State& state)
{
    L owned;
    for (int i = 0; i < state.range(0); ++i)
        owned.PushBack(i);
    // Binding through the base reference makes Begin, End and each step go through TQwList instead
    // of the concrete type.
    const TQwList<int>& list = owned;
    for (auto _ : state)
    {
        long sum = 0;
        for (auto it = list.Begin(), end = list.End(); !(it == end); ++it)
            sum += *it;
        benchmark::DoNotOptimize(sum);
    }
    // Counting elements rather than walks makes the 16- and 1,024-element rates comparable per
    // item.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListWalk<TQwLinkList<int>>)->Arg(16)->Arg(1024);
BENCHMARK(BM_ListWalk<TQwVectorList<int>>)->Arg(16)->Arg(1024);

} // namespace
} // namespace KV50
