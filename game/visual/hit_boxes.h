#pragma once

// The hit boxes of a list of objects in the list's order, kept in one array, so that a click can pass
// over every object whose box misses it or whose depth cannot beat the best hit so far without
// touching the object; the caller asks the few that remain as it would ask every one. An object
// whose hit tester can tell its box (GIHitTester::GetHitBox) gets that box and its world depth;
// any other gets an entry that always passes. Null objects and objects that hit nothing get none.
// The table watches its objects and is built again on the next query after one of them moved,
// changed depth, visibility or tester, or after the caller said that the list changed.

#include "core/vector.h"
#include "game/visual/world_watch.h"

#include <cstdint>
#include <vector>

class GVObject;

class GVHitBoxes
{
public:
    struct TEntry
    {
        float left;
        float top;
        float right;
        float bottom;
        float depth;
        // The object's place in the list.
        uint32_t index;

        // False when the object cannot be hit at the point, or cannot be hit deeper than best.
        bool Admits(KV50::TVec2 point, float best) const
        {
            return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom && depth > best;
        }
    };

    // The list (its members or their order) changed.
    void Invalidate() { mWatch.Touch(); }
    // The entries of the list, built again first when something changed since the last call; the
    // list must be the one the table was last built for unless Invalidate was called.
    const std::vector<TEntry>& Entries(const std::vector<GVObject*>& objects);
    // The same for a list of any kind, each member's object given by objectOf.
    template <class TList, class TObjectOf>
    const std::vector<TEntry>& Entries(const TList& list, TObjectOf objectOf)
    {
        if (mWatch.IsChanged())
        {
            Begin();
            uint32_t index = 0;
            for (const auto& member : list)
            {
                Add(objectOf(member), index++);
            }
            mWatch.ResetChanged();
        }
        return mEntries;
    }

private:
    void Begin();
    void Add(GVObject* object, uint32_t index);

    std::vector<TEntry> mEntries;
    GVWorldWatch mWatch;
};
