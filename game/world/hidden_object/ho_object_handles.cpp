/*
 * Hands out and resolves the ids Lua uses for visual objects, keeping two maps in step so that
 * each lookup is one hash find.
 */
#include "game/world/hidden_object/ho_object_handles.h"

namespace
{

uint32_t NextId()
{
    static uint32_t next = 0;
    // Skips 0 when the counter wraps, since 0 means no object.
    if (++next == 0) ++next;
    return next;
}

} // namespace

uint32_t GHOObjectHandles::IdOf(GVObject* object)
{
    if (!object) return 0;
    if (auto found = mIds.find(object); found != mIds.end()) return found->second;
    uint32_t id = NextId();
    // After a wrap, ids this registry still holds are skipped.
    while (mObjects.count(id))
        id = NextId();
    mIds.emplace(object, id);
    mObjects.emplace(id, object);
    return id;
}

GVObject* GHOObjectHandles::Find(uint32_t id) const
{
    auto found = mObjects.find(id);
    return found == mObjects.end() ? nullptr : found->second;
}

void GHOObjectHandles::Clear()
{
    mObjects.clear();
    mIds.clear();
}
