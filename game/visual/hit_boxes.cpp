/*
 * Fills the hit-box table: Begin empties the entries and the watch list, and Add watches each
 * non-null object before it records a box, a pass-all entry or nothing.
 */
#include "game/visual/hit_boxes.h"

#include "game/visual/visual_object.h"

#include <limits>

using namespace KV50;

const std::vector<GVHitBoxes::TEntry>& GVHitBoxes::Entries(const std::vector<GVObject*>& objects)
{
    return Entries(objects, [](GVObject* object) { return object; });
}

void GVHitBoxes::Begin()
{
    mWatch.Clear();
    mEntries.clear();
}

void GVHitBoxes::Add(GVObject* object, uint32_t index)
{
    if (object == nullptr)
    {
        return;
    }
    mWatch.Watch(object);
    constexpr float kEverywhere = std::numeric_limits<float>::infinity();
    TVec2 min;
    TVec2 max;
    const GIHitTester* tester = object->GetHitTester();
    if (tester == nullptr || !tester->GetHitBox(*object, min, max))
    {
        // Infinite bounds and depth make Admits true for any finite point and best, so the caller
        // asks the object itself.
        mEntries.push_back(TEntry{-kEverywhere, -kEverywhere, kEverywhere, kEverywhere, kEverywhere, index});
        return;
    }
    // A box that holds no point.
    if (!(min.x <= max.x && min.y <= max.y))
    {
        return;
    }
    mEntries.push_back(TEntry{min.x, min.y, max.x, max.y, object->GetWorld().delta_z, index});
}
