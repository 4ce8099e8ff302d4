#pragma once

// What a visual object keeps for the engine: the draw request its draw implementation builds, and
// for a text object the task that renders it again after a device reset.

#include "core/task.h"
#include "render/vertex_array.h"

#include <memory>

class GIVTextRefreshTexture;

class GIPDData
{
public:
    virtual ~GIPDData() = default;
    // A new, empty record of the same kind (what a clone gets).
    virtual std::unique_ptr<GIPDData> NewEmpty() const = 0;
};

class GQWPObjectData : public GIPDData
{
public:
    std::unique_ptr<GIPDData> NewEmpty() const override { return std::make_unique<GQWPObjectData>(); }

    // Null until the draw implementation first builds it.
    KV50::TDrawSpec* GetRequest() const { return mRequest.get(); }
    KV50::TDrawSpec& EnsureRequest();

private:
    std::unique_ptr<KV50::TDrawSpec> mRequest;
};

// What a refresh task and the engine data of its text object share: the object to render again,
// cleared when the object no longer wants it. Either side may go first.
struct GVRefreshTarget
{
    GIVTextRefreshTexture* object = nullptr;
};

// Renders its text object again whenever the platform runs its refresh list (after every device
// reset). Once its object is gone it reports itself detached and leaves the list at the next run.
class GRefreshTask final : public KV50::TTask
{
public:
    explicit GRefreshTask(std::shared_ptr<GVRefreshTarget> target) : mTarget(std::move(target)) {}

    bool IsReady(int) override { return true; }
    // False (the list deletes the task) without an object.
    bool Execute() override;
    bool IsDetached() const override { return GetTarget() == nullptr; }
    GIVTextRefreshTexture* GetTarget() const { return mTarget ? mTarget->object : nullptr; }

private:
    std::shared_ptr<GVRefreshTarget> mTarget;
};

class GQWTextPObjectData final : public GQWPObjectData
{
public:
    GQWTextPObjectData() = default;
    // The refresh task no longer reaches the object.
    ~GQWTextPObjectData() override;
    GQWTextPObjectData(const GQWTextPObjectData&) = delete;
    GQWTextPObjectData& operator=(const GQWTextPObjectData&) = delete;

    std::unique_ptr<GIPDData> NewEmpty() const override { return std::make_unique<GQWTextPObjectData>(); }

    // True while a task made by MakeRefreshTask still exists and aims at an object.
    bool HasRefreshTask() const;
    // A task aimed at the object, replacing any earlier aim; the caller hands it to the refresh list.
    std::unique_ptr<GRefreshTask> MakeRefreshTask(GIVTextRefreshTexture* object);
    // The task stops reaching the object and is forgotten.
    void DetachRefreshTask();

private:
    std::shared_ptr<GVRefreshTarget> mRefresh;
};
