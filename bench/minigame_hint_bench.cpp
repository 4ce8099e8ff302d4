// The puzzles' hints: for the sliding blocks, boards from 1,000 seeded shuffles of 50 gap steps, and
// for the elevator lock, layouts from 1,000 seeded shuffles of 50 ball exchanges (each as the puzzle's
// start makes them), are searched to their goal by the puzzles' hint search (GAStarSearch over the
// puzzle's search state, as the hint runs it: start, run, path) against a plain A* written here with
// std::priority_queue and std::unordered_set over the same state, key, moves and heuristic, testing
// the goal on new states too. Goal: within 1.5x in processor time. After the runs, every start's hint
// is timed once alone: the slowest must stay under one 16 ms frame (min / median / max printed). The
// two sides alternate.

#include "core/random.h"
#include "game/minigames/blocks_search.h"
#include "game/minigames/lock_search.h"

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

constexpr int kStarts = 1000;
constexpr int kShuffleSteps = 50;

// The starts drawn by the shuffle each seed 400211 + i gives.
template <class State, class Shuffle> std::vector<State> SeededStarts(const Shuffle& shuffle)
{
    std::vector<State> list;
    TRandom random;
    for (int i = 0; i < kStarts; ++i)
    {
        random.Seed(uint32_t(400211 + i));
        list.push_back(shuffle([&](int32_t low, int32_t high) { return RandomRange(random, low, high); }));
    }
    return list;
}

const std::vector<GBlocksSearchState>& Boards()
{
    static const std::vector<GBlocksSearchState> boards = SeededStarts<GBlocksSearchState>(
        [](const auto& draw)
        {
            GBlocksSearchState state;
            state.board.Fill();
            state.board.Shuffle(kShuffleSteps, draw, nullptr);
            return state;
        });
    return boards;
}

const GBlocksGoal& BlocksGoal()
{
    static const GBlocksGoal goal = []
    {
        GBlockBoard board;
        board.Fill();
        return GBlocksGoal(board);
    }();
    return goal;
}

const GPieceSystem& LockGoal()
{
    static const GPieceSystem goal = []
    {
        GPieceSystem system;
        for (int32_t id = 0; id < 16; ++id)
            system.containers[size_t(id / 4)].push_back(GPieceEntry{id, id / 4 + 1});
        return system;
    }();
    return goal;
}

const std::vector<GLockSearchState>& Layouts()
{
    static const std::vector<GLockSearchState> layouts = SeededStarts<GLockSearchState>(
        [](const auto& draw)
        {
            GLockSearchState state;
            state.system = LockGoal();
            state.system.Shuffle(kShuffleSteps, draw, nullptr);
            return state;
        });
    return layouts;
}

template <class State>
size_t TemplateHint(GAStarSearch<State>& search, const typename State::Goal& goal, const State& start,
                    std::vector<typename State::PathEntry>& path)
{
    search.Start(goal, start);
    search.Run();
    path.clear();
    search.BuildPath(path);
    search.Clear();
    return path.size();
}

// The textbook A*: a binary heap of open entries (least f, then the earliest pushed), a closed set of
// keys, stale heap entries skipped when popped.
template <class State>
size_t PlainHint(const typename State::Goal& goal, const State& start,
                 std::vector<typename State::PathEntry>& path)
{
    struct TNode
    {
        State state;
        int32_t parent;
        typename State::Move move;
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
    nodes.push_back(TNode{start, -1, {}, 0});
    open.push(TEntry{nodes[0].state.Heuristic(goal), order++, 0});
    int32_t found = -1;
    while (!open.empty() && found < 0)
    {
        const int32_t current = open.top().node;
        open.pop();
        if (!closed.insert(nodes[size_t(current)].state.Key()).second) continue;
        for (int index = 0; index < State::kMoveCount && found < 0; ++index)
        {
            State next = nodes[size_t(current)].state;
            typename State::Move move{};
            if (!next.ApplyMove(index, move) || closed.count(next.Key())) continue;
            const int g = nodes[size_t(current)].g + 1;
            const int h = next.Heuristic(goal);
            nodes.push_back(TNode{std::move(next), current, move, g});
            const int32_t made = int32_t(nodes.size() - 1);
            if (h == 0)
                found = made;
            else
                open.push(TEntry{g + h, order++, made});
        }
    }
    path.clear();
    for (int32_t node = found; node > 0; node = nodes[size_t(node)].parent)
        path.insert(path.begin(), State::ToPathEntry(nodes[size_t(node)].move));
    return path.size();
}

template <class State>
void TemplateHints(benchmark::State& state, const typename State::Goal& goal,
                   const std::vector<State>& starts)
{
    GAStarSearch<State> search;
    std::vector<typename State::PathEntry> path;
    size_t moves = 0;
    for (auto _ : state)
        for (const State& start : starts)
            moves += TemplateHint(search, goal, start, path);
    benchmark::DoNotOptimize(moves);
    state.SetItemsProcessed(state.iterations() * kStarts);
}

template <class State>
void PlainHints(benchmark::State& state, const typename State::Goal& goal, const std::vector<State>& starts)
{
    std::vector<typename State::PathEntry> path;
    size_t moves = 0;
    for (auto _ : state)
        for (const State& start : starts)
            moves += PlainHint(goal, start, path);
    benchmark::DoNotOptimize(moves);
    state.SetItemsProcessed(state.iterations() * kStarts);
}

void BM_TemplateHints(benchmark::State& state)
{
    TemplateHints(state, BlocksGoal(), Boards());
}
BENCHMARK(BM_TemplateHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_PlainHints(benchmark::State& state)
{
    PlainHints(state, BlocksGoal(), Boards());
}
BENCHMARK(BM_PlainHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_LockTemplateHints(benchmark::State& state)
{
    TemplateHints(state, LockGoal(), Layouts());
}
BENCHMARK(BM_LockTemplateHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_LockPlainHints(benchmark::State& state)
{
    PlainHints(state, LockGoal(), Layouts());
}
BENCHMARK(BM_LockPlainHints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

// Each start's hint once, alone, in processor time of this thread.
template <class State>
void PrintHintTimes(const char* what, const typename State::Goal& goal, const std::vector<State>& starts)
{
    GAStarSearch<State> search;
    std::vector<typename State::PathEntry> path;
    std::vector<double> times;
    size_t longest = 0;
    for (const State& start : starts)
    {
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const size_t moves = TemplateHint(search, goal, start, path);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        longest = std::max(longest, moves);
        times.push_back(double(after.tv_sec - before.tv_sec) * 1e3 +
                        double(after.tv_nsec - before.tv_nsec) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "One %s hint alone, processor time over %d starts (paths up to %zu moves): min %.3f ms, median "
        "%.3f ms, max %.3f ms (goal: max < 16 ms): %s\n",
        what, kStarts, longest, times.front(), times[times.size() / 2], times.back(),
        times.back() < 16.0 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Sliding-block hints, hint search / plain A*", "BM_TemplateHints",
                     "BM_PlainHints", 1.5);
    bench::PrintGoal(reporter, "Elevator-lock hints, hint search / plain A*", "BM_LockTemplateHints",
                     "BM_LockPlainHints", 1.5);
    PrintHintTimes("sliding-block", BlocksGoal(), Boards());
    PrintHintTimes("elevator-lock", LockGoal(), Layouts());
    return 0;
}
