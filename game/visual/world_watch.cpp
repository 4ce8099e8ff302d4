/*
 * Keeps the two-way link between a watch and its objects: each object points back to the watch
 * holding it. Every change to the list sets the changed mark, so the holder rebuilds its figures.
 */
#include "game/visual/world_watch.h"

#include "game/visual/visual_object.h"

#include <algorithm>

GVWorldWatch::~GVWorldWatch()
{
    Clear();
}

void GVWorldWatch::Watch(GVObject* object)
{
    if (object == nullptr || object->GetWorldWatch() == this)
    {
        return;
    }
    if (GVWorldWatch* other = object->GetWorldWatch())
    {
        other->Forget(object);
    }
    object->SetWorldWatch(this);
    mObjects.push_back(object);
    mChanged = true;
}

void GVWorldWatch::Clear()
{
    for (GVObject* object : mObjects)
    {
        object->SetWorldWatch(nullptr);
    }
    mObjects.clear();
    mChanged = true;
}

void GVWorldWatch::Forget(GVObject* object)
{
    const auto it = std::find(mObjects.begin(), mObjects.end(), object);
    if (it != mObjects.end())
    {
        *it = mObjects.back();
        mObjects.pop_back();
    }
    object->SetWorldWatch(nullptr);
    mChanged = true;
}
