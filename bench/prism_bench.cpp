// The prism puzzle's retrace after a move: the demo's prism close-up (level 2's puzzle room, loaded from
// the demo's content) with all eight prisms on the board in an accepted arrangement, so that the beam
// runs its longest way, traced afresh from the emitter by GMinigamePrizma::Retrace (the beam's segments
// handed to the laser-ray effect, the prisms it turns lit, the ball's state), against a bare loop over
// the same cells: the same reflection table stepping through a copy of the board's codes, the segment
// ends pushed into a kept vector and the turning cells marked. Goal: at most 2x the time per move. The
// two sides alternate.

#include "core/file_table.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/level.h"
#include "game/minigames/prism.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kMoves = 1000;
constexpr int32_t kRows = GMinigamePrizma::kRows;
constexpr int32_t kColumns = GMinigamePrizma::kColumns;

struct TPrismWorld
{
    TPrismWorld()
    {
        SetAssetScanRoot(KV_SOURCE_DIR);
        SetFileFolders("", "", "");
        MountAssetRoots();
        SetSetting("nojit", "1");
        RegisterGameClasses();
        GQWVFactory::Instance().SetBasePath("xml/");
        GQWVFactory::Instance().SetStripExtensions(true);
        level.Load(2, "scripts/levels/level_2.lua");
        prism = dynamic_cast<GMinigamePrizma*>(level.Screen("minigame_prism_scr"));
        if (!prism)
        {
            std::fprintf(stderr, "prism_bench: the prism close-up did not load\n");
            std::exit(1);
        }
        prism->OnMessage(1000);
        prism->Skip();
        for (int32_t cell = 0; cell < GMinigamePrizma::kCells; ++cell)
            codes[size_t(cell)] = prism->GetCode(cell);
        for (const PrizmaCell& cell : prism->GetCells())
            centres.push_back(TVec2(cell.visual->GetWorld().delta_x, cell.visual->GetWorld().delta_y));
        int lit = 0;
        for (const GPrizma* each : prism->GetPrisms())
            lit += each->placement == GPrizma::kLit;
        if (lit != GMinigamePrizma::kPrisms)
        {
            std::fprintf(stderr, "prism_bench: the arrangement lights %d prisms\n", lit);
            std::exit(1);
        }
    }

    GLevel level;
    GMinigamePrizma* prism = nullptr;
    std::array<int32_t, GMinigamePrizma::kCells> codes{};
    std::vector<TVec2> centres;
};

TPrismWorld& World()
{
    static TPrismWorld world;
    return world;
}

// The beam through the codes as a plain loop: the segment ends and the cells that turn it.
struct TBareTrace
{
    std::vector<TVec2> ends;
    std::array<bool, GMinigamePrizma::kCells> lit{};

    void Run(const std::array<int32_t, GMinigamePrizma::kCells>& codes, const std::vector<TVec2>& centres)
    {
        ends.clear();
        lit.fill(false);
        int32_t row = GMinigamePrizma::kBeamRow;
        int32_t column = 0;
        PrizmaDirection direction = PrizmaDirection::kRight;
        for (int32_t steps = 0; steps <= GMinigamePrizma::kCells * 4; ++steps)
        {
            const int32_t cell = row * kColumns + column;
            PrizmaDirection out = direction;
            const bool reflects = PrizmaReflect(codes[size_t(cell)], direction, out);
            if (codes[size_t(cell)] != kPrizmaEmpty)
            {
                ends.push_back(centres[size_t(cell)]);
                if (!reflects) return;
                lit[size_t(cell)] = true;
                direction = out;
            }
            int32_t nextRow = row;
            int32_t nextColumn = column;
            switch (direction)
            {
            case PrizmaDirection::kRight:
                ++nextColumn;
                break;
            case PrizmaDirection::kLeft:
                --nextColumn;
                break;
            case PrizmaDirection::kDown:
                ++nextRow;
                break;
            case PrizmaDirection::kUp:
                --nextRow;
                break;
            }
            if (nextRow < 0 || nextRow >= kRows || nextColumn < 0 || nextColumn >= kColumns)
            {
                ends.push_back(centres[size_t(cell)]);
                return;
            }
            row = nextRow;
            column = nextColumn;
        }
    }
};

void BM_PuzzleRetrace(benchmark::State& state)
{
    TPrismWorld& world = World();
    for (auto _ : state)
        for (int move = 0; move < kMoves; ++move)
            world.prism->Retrace();
    benchmark::DoNotOptimize(world.prism->GetRays());
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_PuzzleRetrace)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_BareTrace(benchmark::State& state)
{
    TPrismWorld& world = World();
    TBareTrace trace;
    for (auto _ : state)
        for (int move = 0; move < kMoves; ++move)
        {
            trace.Run(world.codes, world.centres);
            benchmark::DoNotOptimize(trace.ends.data());
        }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_BareTrace)->Repetitions(9)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Prism retrace per move, puzzle / bare loop", "BM_PuzzleRetrace",
                     "BM_BareTrace", 2.0);
    return 0;
}
