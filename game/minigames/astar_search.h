#pragma once

// The best-first search behind the puzzles' hints. A puzzle instantiates it over a search state of
// its own, which supplies:
//   Goal, Move (the record of the move that made a node), PathEntry, kMoveCount;
//   std::string Key() const                the identity of the state (a std::string: keys may hold NULs);
//   int Heuristic(const Goal&) const;
//   bool ApplyMove(int index, Move& move)  applies the index-th move in the instance's order to this
//                                          copy; false when the move is not valid here;
//   bool IsGoal(int h, const Goal&) const; static PathEntry ToPathEntry(const Move&).
// The search opens the state of least g + h first (the earliest opened among equals), tests the
// goal only on newly made nodes (a start state that is already the goal is not recognised), and
// takes a shorter route to an open state over whole: parent, g, move and its place in the queue.
// It stops with no path when the open queue empties, the node cap is reached or, with an attempt
// limit, when a node is to be opened after that many moves were tried (every move counts, refused
// ones too). The nodes live
// from Start to the next Clear; a built path holds copies. Main thread only.
//
// The open queue is a row of first-in-first-out buckets by g + h, so the least g + h opened earliest
// comes first at no search cost; a node re-linked to a shorter route joins the back of its new
// bucket and its old entry is skipped. One index by key holds the open and the closed nodes alike.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Above the 181,440 boards of the sliding blocks, the largest space a puzzle searches in full.
inline constexpr size_t kHintSearchNodeCap = 200000;

template <class State> class GAStarSearch
{
public:
    using Goal = typename State::Goal;
    using Move = typename State::Move;
    using PathEntry = typename State::PathEntry;

    struct Node
    {
        Node* parent = nullptr;
        State state;
        Move move{};
        int g = 0;
        int h = 0;
        bool open = false;
        // Counts the node's entries in the queue; only the latest is live.
        uint32_t queued = 0;
    };

    explicit GAStarSearch(size_t nodeCap = kHintSearchNodeCap, size_t attemptLimit = 0)
        : mNodeCap(nodeCap), mAttemptLimit(attemptLimit)
    {
    }
    GAStarSearch(const GAStarSearch&) = delete;
    GAStarSearch& operator=(const GAStarSearch&) = delete;

    void Clear()
    {
        for (TBucket& bucket : mBuckets)
        {
            bucket.entries.clear();
            bucket.head = 0;
        }
        mLowest = 0;
        mOpenCount = 0;
        // A large index is dropped whole: clearing walks every bucket of it, searched or not.
        if (mIndex.bucket_count() > kKeptIndexBuckets)
            std::unordered_map<std::string, Node*>().swap(mIndex);
        else
            mIndex.clear();
        mNodes.clear();
        mCurrent = nullptr;
        mFound = nullptr;
        mAttempts = 0;
    }

    // The root is the start state (g 0); the goal is kept for the heuristic and the goal test.
    void Start(const Goal& goal, const State& start)
    {
        Clear();
        mGoal = goal;
        Node& root = mNodes.emplace_back();
        root.state = start;
        root.h = root.state.Heuristic(mGoal);
        mIndex.emplace(root.state.Key(), &root);
        Enqueue(root);
    }

    // True when a goal node was found; it is then GetFound().
    bool Run()
    {
        mFound = nullptr;
        while (mOpenCount > 0 && mNodes.size() < mNodeCap &&
               (mAttemptLimit == 0 || mAttempts < mAttemptLimit))
        {
            mCurrent = PopBest();
            for (int index = 0; index < State::kMoveCount; ++index)
            {
                ++mAttempts;
                if (Node* found = Expand(index))
                {
                    mFound = found;
                    return true;
                }
            }
        }
        return false;
    }

    // Prepends the path entries from the found node back to the root (which adds none); nothing
    // without a found node. The caller empties the list first.
    template <class List> void BuildPath(List& path) const
    {
        for (const Node* node = mFound; node && node->parent; node = node->parent)
            path.insert(path.begin(), State::ToPathEntry(node->move));
    }

    const Node* GetFound() const { return mFound; }
    // Nodes made since Start (open and closed).
    size_t GetNodeCount() const { return mNodes.size(); }
    size_t GetNodeCap() const { return mNodeCap; }
    // Moves tried since Start.
    size_t GetAttempts() const { return mAttempts; }

private:
    static constexpr size_t kKeptIndexBuckets = 4096;

    struct TEntry
    {
        Node* node;
        uint32_t queued;
    };
    struct TBucket
    {
        std::vector<TEntry> entries;
        size_t head = 0;
    };

    void Enqueue(Node& node)
    {
        if (!node.open) ++mOpenCount;
        node.open = true;
        ++node.queued;
        const size_t bucket = size_t(std::max(0, node.g + node.h));
        if (bucket >= mBuckets.size()) mBuckets.resize(bucket + 1);
        mBuckets[bucket].entries.push_back(TEntry{&node, node.queued});
        mLowest = std::min(mLowest, bucket);
    }

    // The open node of least g + h opened first; it is closed.
    Node* PopBest()
    {
        for (;; ++mLowest)
        {
            TBucket& bucket = mBuckets[mLowest];
            while (bucket.head < bucket.entries.size())
            {
                const TEntry entry = bucket.entries[bucket.head++];
                if (entry.node->open && entry.node->queued == entry.queued)
                {
                    entry.node->open = false;
                    --mOpenCount;
                    return entry.node;
                }
            }
            bucket.entries.clear();
            bucket.head = 0;
        }
    }

    Node* Expand(int index)
    {
        State next = mCurrent->state;
        Move move{};
        if (!next.ApplyMove(index, move)) return nullptr;
        std::string key = next.Key();
        const int g = mCurrent->g + 1;
        if (auto known = mIndex.find(key); known != mIndex.end())
        {
            Node& node = *known->second;
            if (node.open && g < node.g)
            {
                // Re-linked whole, so the node's move still leads from its parent to it.
                node.parent = mCurrent;
                node.g = g;
                node.move = move;
                Enqueue(node);
            }
            return nullptr;
        }
        Node& node = mNodes.emplace_back();
        node.parent = mCurrent;
        node.state = std::move(next);
        node.move = move;
        node.g = g;
        node.h = node.state.Heuristic(mGoal);
        mIndex.emplace(std::move(key), &node);
        Enqueue(node);
        return node.state.IsGoal(node.h, mGoal) ? &node : nullptr;
    }

    size_t mNodeCap;
    // 0: no limit.
    size_t mAttemptLimit;
    size_t mAttempts = 0;
    Goal mGoal{};
    // Nodes never move in a deque that only grows at the back, so the pointers below stay valid.
    std::deque<Node> mNodes;
    std::vector<TBucket> mBuckets;
    size_t mLowest = 0;
    size_t mOpenCount = 0;
    std::unordered_map<std::string, Node*> mIndex;
    Node* mCurrent = nullptr;
    Node* mFound = nullptr;
};

// A puzzle's cached hint path: the moves of its last search, the next one to play and whether the
// path still holds (the puzzle drops it when the player changes the arrangement). The path holds
// copies, so it outlives the search's nodes.
template <class State> class GHintPath
{
public:
    using Entry = typename State::PathEntry;

    // A path played to its end holds no more.
    void DropUsedUp()
    {
        if (mValid && mCursor >= mEntries.size()) mValid = false;
    }
    // Unless a path holds, searches from the start to the goal and keeps the path from its first move
    // (none when the search found no way).
    void Ensure(GAStarSearch<State>& search, const typename State::Goal& goal, const State& start)
    {
        if (mValid) return;
        search.Start(goal, start);
        search.Run();
        mEntries.clear();
        search.BuildPath(mEntries);
        search.Clear();
        mCursor = 0;
        mValid = true;
    }
    bool AtEnd() const { return mCursor >= mEntries.size(); }
    // The move to play next, and on to the one after it.
    const Entry& Take() { return mEntries[mCursor++]; }
    const Entry& Peek() const { return mEntries[mCursor]; }
    void Advance() { ++mCursor; }
    void Invalidate() { mValid = false; }
    bool IsValid() const { return mValid; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }

private:
    std::vector<Entry> mEntries;
    size_t mCursor = 0;
    bool mValid = false;
};
