#pragma once

#include "core/asset.h"
#include "core/matrix.h"
#include "core/str.h"

#include <memory>

namespace KvProtoBuf
{
class Camera;
} // namespace KvProtoBuf

namespace KV50
{

// A named camera of a container file: one matrix, loaded from construction on.
class TCamera : public TAsset
{
public:
    explicit TCamera(const str& name);

    static const void* ClassId();

    const char* GetClassName() const override;
    // The class chain only; a camera stands for no other object.
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    virtual const TMat4* GetMatrix() const = 0;
    virtual void SetMatrix(const TMat4& matrix) = 0;
    virtual void SaveToProto(KvProtoBuf::Camera& message) const = 0;

    const str& GetName() const { return mName; }

private:
    str mName;
};

class TCameraImpl : public TCamera
{
public:
    // The identity matrix.
    explicit TCameraImpl(const str& name);

    // A camera of the message's name and matrix (an absent matrix reads as all zeros). Not
    // published: the container is the way to its cameras.
    static std::shared_ptr<TCamera> CreateFromProto(const str& containerName,
                                                    const KvProtoBuf::Camera& message);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    bool Load() override;

    const TMat4* GetMatrix() const override { return &mMatrix; }
    void SetMatrix(const TMat4& matrix) override { mMatrix = matrix; }
    void SaveToProto(KvProtoBuf::Camera& message) const override;

private:
    TMat4 mMatrix;
};

} // namespace KV50
