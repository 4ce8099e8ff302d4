// The sliding-block hint: boards from 1,000 seeded shuffles of 50 gap steps (as the puzzle's start
// makes them) are each searched to the solved board by the puzzles' hint search (GAStarSearch over
// GBlocksSearchState, as the hint runs it: start, run, path) against a plain A* written here with
// std::priority_queue and std::unordered_set over the same state, key, moves and heuristic, testing
// the goal on new states too. Goal: within 1.5x in processor time. After the runs, every board's hint
// is timed once alone: the slowest must stay under one 16 ms frame (min / median / max printed). The
// two sides alternate.

#include "core/random.h"
#include "game/minigames/blocks_search.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <queue>
#include <unordered_set>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kBoards = 1000;

const std::vector<GBlockBoard>& Boards()
{
    static const std::vector<GBlockBoard> boards = []
    {
        std::vector<GBlockBoard> list;
        TRandom random;
        for (int i = 0; i < kBoards; ++i)
        {
            random.Seed(uint32_t(400211 + i));
            GBlockBoard board;
            board.Fill();
            board.Shuffle(
                50, [&](int32_t low, int32_t high) { return RandomRange(random, low, high); }, nullptr);
            list.push_back(board);
        }
        return list;
    }();
    return boards;
}

const GBlocksGoal& Goal()
{
    static const GBlocksGoal goal = []
    {
        GBlockBoard board;
        board.Fill();
        return GBlocksGoal(board);
    }();
    return goal;
}

size_t TemplateHint(GBlocksSearch& search, const GBlockBoard& board, std::vector<GBlockCell>& path)
{
    GBlocksSearchState start;
    start.board = board;
    search.Start(Goal(), start);
    search.Run();
    path.clear();
    search.BuildPath(path);
    search.Clear();
    return path.size();
}

// The textbook A*: a binary heap of open entries (least f, then the earliest pushed), a closed set of
// keys, stale heap entries skipped when popped.
size_t PlainHint(const GBlockBoard& board, std::vector<GBlockCell>& path)
{
    struct TNode
    {
        GBlocksSearchState state;
        int32_t parent;
        GBlockCell move;
        int g;
    };
    struct TEntry
    {
        int f;
        uint32_t order;
        int32_t node;
        bool operator<(const TEntry& other) const { return f != other.f ? f > other.f : order > other.order; }
    };
    std::vector<TNode> nodes;
    std::priority_queue<TEntry> open;
    std::unordered_set<std::string> closed;
    uint32_t order = 0;
    nodes.push_back(TNode{GBlocksSearchState{board}, -1, {}, 0});
    open.push(TEntry{nodes[0].state.Heuristic(Goal()), order++, 0});
    int32_t found = -1;
    while (!open.empty() && found < 0)
    {
        const int32_t current = open.top().node;
        open.pop();
        if (!closed.insert(nodes[size_t(current)].state.Key()).second) continue;
        for (int index = 0; index < GBlocksSearchState::kMoveCount && found < 0; ++index)
        {
            GBlocksSearchState next = nodes[size_t(current)].state;
            GBlockCell move;
            if (!next.ApplyMove(index, move) || closed.count(next.Key())) continue;
            const int g = nodes[size_t(current)].g + 1;
            const int h = next.Heuristic(Goal());
            nodes.push_back(TNode{next, current, move, g});
            const int32_t made = int32_t(nodes.size() - 1);
            if (h == 0)
                found = made;
            else
                open.push(TEntry{g + h, order++, made});
        }
    }
    path.clear();
    for (int32_t node = found; node > 0; node = nodes[size_t(node)].parent)
        path.insert(path.begin(), nodes[size_t(node)].move);
    return path.size();
}

void BM_TemplateHints(benchmark::State& state)
{
    GBlocksSearch search;
    std::vector<GBlockCell> path;
    size_t moves = 0;
    for (auto _ : state)
        for (const GBlockBoard& board : Boards())
            moves += TemplateHint(search, board, path);
    benchmark::DoNotOptimize(moves);
    state.SetItemsProcessed(state.iterations() * kBoards);
}
BENCHMARK(BM_TemplateHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_PlainHints(benchmark::State& state)
{
    std::vector<GBlockCell> path;
    size_t moves = 0;
    for (auto _ : state)
        for (const GBlockBoard& board : Boards())
            moves += PlainHint(board, path);
    benchmark::DoNotOptimize(moves);
    state.SetItemsProcessed(state.iterations() * kBoards);
}
BENCHMARK(BM_PlainHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

// Each board's hint once, alone, in processor time of this thread.
void PrintHintTimes()
{
    GBlocksSearch search;
    std::vector<GBlockCell> path;
    std::vector<double> times;
    size_t longest = 0;
    for (const GBlockBoard& board : Boards())
    {
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const size_t moves = TemplateHint(search, board, path);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        longest = std::max(longest, moves);
        times.push_back(double(after.tv_sec - before.tv_sec) * 1e3 +
                        double(after.tv_nsec - before.tv_nsec) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("One hint alone, processor time over %d boards (paths up to %zu moves): min %.3f ms, median "
                "%.3f ms, max %.3f ms (goal: max < 16 ms): %s\n",
                kBoards, longest, times.front(), times[times.size() / 2], times.back(),
                times.back() < 16.0 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Sliding-block hints, hint search / plain A*", "BM_TemplateHints",
                     "BM_PlainHints", 1.5);
    PrintHintTimes();
    return 0;
}
