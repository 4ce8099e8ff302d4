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

std::unique_ptr<GVAnimTrack> GVAnimTrack::CloneFor(GVObject& object) const
{
    auto clone = std::make_unique<GVAnimTrack>();
    clone->property = property ? property->CloneFor(object) : nullptr;
    clone->keys = keys;
    clone->relative = relative;
    clone->name = name;
    return clone;
}
