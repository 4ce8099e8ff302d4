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
// It stops with no path when the open queue empties or the node cap is reached. The nodes live
// from Start to the next Clear; a built path holds copies. Main thread only.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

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
        typename std::multimap<int, Node*>::iterator queued;
    };

    explicit GAStarSearch(size_t nodeCap = kHintSearchNodeCap) : mNodeCap(nodeCap) {}
    GAStarSearch(const GAStarSearch&) = delete;
    GAStarSearch& operator=(const GAStarSearch&) = delete;

    void Clear()
    {
        mQueue.clear();
        mOpen.clear();
        mClosed.clear();
        mNodes.clear();
        mCurrent = nullptr;
        mFound = nullptr;
    }

    // The root is the start state (g 0); the goal is kept for the heuristic and the goal test.
    void Start(const Goal& goal, const State& start)
    {
        Clear();
        mGoal = goal;
        Node& root = mNodes.emplace_back();
        root.state = start;
        root.h = root.state.Heuristic(mGoal);
        AddOpen(root, root.state.Key());
    }

    // True when a goal node was found; it is then GetFound().
    bool Run()
    {
        mFound = nullptr;
        while (!mQueue.empty() && mNodes.size() < mNodeCap)
        {
            Node* best = mQueue.begin()->second;
            CloseNode(*best);
            for (int index = 0; index < State::kMoveCount; ++index)
                if (Node* found = Expand(index))
                {
                    mFound = found;
                    return true;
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

private:
    void AddOpen(Node& node, std::string key)
    {
        node.open = true;
        node.queued = mQueue.emplace(node.g + node.h, &node);
        mOpen.emplace(std::move(key), &node);
    }

    void CloseNode(Node& node)
    {
        mCurrent = &node;
        mQueue.erase(node.queued);
        node.open = false;
        std::string key = node.state.Key();
        mOpen.erase(key);
        mClosed.emplace(std::move(key), &node);
    }

    Node* Expand(int index)
    {
        State next = mCurrent->state;
        Move move{};
        if (!next.ApplyMove(index, move)) return nullptr;
        std::string key = next.Key();
        if (mClosed.count(key)) return nullptr;
        const int g = mCurrent->g + 1;
        if (auto open = mOpen.find(key); open != mOpen.end())
        {
            Node& known = *open->second;
            if (g < known.g)
            {
                // Re-linked whole, so the node's move still leads from its parent to it.
                known.parent = mCurrent;
                known.g = g;
                known.move = move;
                mQueue.erase(known.queued);
                known.queued = mQueue.emplace(known.g + known.h, &known);
            }
            return nullptr;
        }
        Node& node = mNodes.emplace_back();
        node.parent = mCurrent;
        node.state = std::move(next);
        node.move = move;
        node.g = g;
        node.h = node.state.Heuristic(mGoal);
        AddOpen(node, std::move(key));
        return node.state.IsGoal(node.h, mGoal) ? &node : nullptr;
    }

    size_t mNodeCap;
    Goal mGoal{};
    // Nodes never move in a deque that only grows at the back, so the pointers below stay valid.
    std::deque<Node> mNodes;
    std::multimap<int, Node*> mQueue;
    std::unordered_map<std::string, Node*> mOpen;
    std::unordered_map<std::string, Node*> mClosed;
    Node* mCurrent = nullptr;
    Node* mFound = nullptr;
};
