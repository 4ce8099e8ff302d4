/*
 * Builds a visual object's draw request on first use and links a text object's engine data to its
 * refresh task through a shared target. The task and the data each hold a reference to that
 * target, so either can be destroyed first. The data clears the target's object pointer before
 * dropping its own reference, and from then on the task sees null, reports itself detached and
 * fails its next run.
 */
#include "game/visual/engine_data.h"

#include "game/visual/text_object.h"

using namespace KV50;

TDrawSpec& GQWPObjectData::EnsureRequest()
{
    if (!mRequest)
    {
        mRequest = std::make_unique<TDrawSpec>(TVec2(), 1.0f, TVec2(1.0f, 1.0f));
    }
    return *mRequest;
}

bool GRefreshTask::Execute()
{
    GIVTextRefreshTexture* object = GetTarget();
    if (object == nullptr)
    {
        return false;
    }
    object->RefreshTexture();
    return true;
}

GQWTextPObjectData::~GQWTextPObjectData()
{
    DetachRefreshTask();
}

bool GQWTextPObjectData::HasRefreshTask() const
{
    // The data holds one reference; the task, while it exists, the other.
    return mRefresh && mRefresh->object != nullptr && mRefresh.use_count() > 1;
}

std::unique_ptr<GRefreshTask> GQWTextPObjectData::MakeRefreshTask(GIVTextRefreshTexture* object)
{
    // Detaching first stops a task made earlier from still reaching the object once the new target
    // replaces it.
    DetachRefreshTask();
    mRefresh = std::make_shared<GVRefreshTarget>();
    mRefresh->object = object;
    return std::make_unique<GRefreshTask>(mRefresh);
}

void GQWTextPObjectData::DetachRefreshTask()
{
    if (mRefresh)
    {
        // The pointer is cleared before the reset because the task keeps its own reference to this
        // same target and would otherwise go on seeing the object.
        mRefresh->object = nullptr;
        mRefresh.reset();
    }
}
