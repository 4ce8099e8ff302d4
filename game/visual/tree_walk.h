#pragma once

// Pre-order walks over a visual object's subtree: a small functor is applied to the object, then
// to each child's subtree in child-list order, down to a depth (0 the object alone, n levels
// below it, negative the whole subtree). A functor may set the stop flag, which ends the walk at
// once. Each walk keeps its own flag, so walks may nest.

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/visual_object.h"

#include <map>

class GIVManager;

namespace visual_walk
{

template <class Functor> auto Step(GVObject* object, Functor& functor, int depth, bool& stop)
{
    stop = false;
    auto result = functor.Apply(object, &stop);
    if (stop || depth == 0)
    {
        return result;
    }
    const int childDepth = depth > 0 ? depth - 1 : depth;
    // By index: a functor may set states whose animators change the child list.
    for (int i = 0; i < object->GetChildCount(); ++i)
    {
        GVObject* child = GVObject::GetChild(object, i);
        if (child == nullptr)
        {
            continue;
        }
        stop = false;
        result = Step(child, functor, childDepth, stop);
        if (stop)
        {
            return result;
        }
    }
    return result;
}

} // namespace visual_walk

// The value the functor returned at the last object visited.
template <class Functor> auto WalkTree(GVObject* object, Functor& functor, int depth)
{
    bool stop = false;
    return visual_walk::Step(object, functor, depth, stop);
}

// Recomputes the masked parts of each world record.
struct GObjVDataUpdate
{
    uint32_t mask;
    int Apply(GVObject* object, bool*)
    {
        object->UpdateVData(mask);
        return 0;
    }
};

// Sets a state on every object that has it.
struct GStateSetter
{
    KV50::str name;
    bool found = false;
    int Apply(GVObject* object, bool*)
    {
        if (object->GetStates().SetState(name))
        {
            found = true;
        }
        return 0;
    }
};

// Sets mapped states (or the default) on every object but the first.
struct GSpecialStateSetter
{
    KV50::str name;
    const std::map<KV50::str, KV50::str>& states;
    bool found = false;
    bool skipStart = true;
    bool skipUnmapped;
    int visits = 0;

    GSpecialStateSetter(const KV50::str& defaultName, const std::map<KV50::str, KV50::str>& map)
        : name(defaultName), states(map), skipUnmapped(defaultName.IsEmpty())
    {
    }

    int Apply(GVObject* object, bool*)
    {
        if (++visits == 1 && skipStart)
        {
            return 0;
        }
        auto mapped = states.find(object->GetName());
        if (mapped == states.end() && skipUnmapped)
        {
            return 0;
        }
        object->GetStates().SetState(mapped != states.end() ? mapped->second : name);
        found = true;
        return 0;
    }
};

// The first object of a name.
struct GObjectFinder
{
    KV50::str name;
    GVObject* result = nullptr;
    int matches = 0;
    GVObject* Apply(GVObject* object, bool* stop)
    {
        if (object->GetName() == name)
        {
            if (result == nullptr)
            {
                result = object;
            }
            *stop = true;
            ++matches;
        }
        return nullptr;
    }
};

// The last object whose tester accepts the point.
struct GObjHitTester
{
    KV50::TVec2 point;
    GVObject* result = nullptr;
    float threshold = kHitTestDepthThreshold;
    GVObject* Apply(GVObject* object, bool*)
    {
        GIHitTester* tester = object->GetHitTester();
        if (object->GetWorld().delta_z >= threshold && tester != nullptr && tester->IsHit(point))
        {
            result = object;
        }
        return result;
    }
};

// Adds objects to a manager, or removes them from all of theirs.
struct GVManagerUpdate
{
    enum EOperation
    {
        kAdd = 0,
        kRemoveAll = 3,
    };

    EOperation operation;
    GIVManager* manager;
    bool update;
    int Apply(GVObject* object, bool*);
};

// Loads or releases the load-manual textures.
struct GLoadTexturesManual
{
    bool load;
    int Apply(GVObject* object, bool*)
    {
        object->LoadTexturesManual(load);
        return 0;
    }
};
