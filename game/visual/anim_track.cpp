/*
 * Supplies TargetOf for both property kinds, so CloneFor rebinds the same accessors to another
 * object; a cloned track keeps its keys, flag and name but not its cursor.
 */
#include "game/visual/anim_track.h"

#include "game/visual/visual_object.h"

template <> GVStates* GVBoundFloatProperty<GVStates>::TargetOf(GVObject& object)
{
    return &object.GetStates();
}

template <> GVObject* GVBoundFloatProperty<GVObject>::TargetOf(GVObject& object)
{
    return &object;
}

GVAnimTrack GVAnimTrack::CloneFor(GVObject& object) const
{
    GVAnimTrack clone;
    clone.property = property ? property->CloneFor(object) : nullptr;
    clone.keys = keys;
    clone.relative = relative;
    clone.name = name;
    return clone;
}
