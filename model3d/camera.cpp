/*
 * Implements the camera asset, a name and a matrix, built either from a name alone or from a
 * protobuf message, and written back to the same message form. Both classes report their own names
 * and kinds through the engine's kind macros.
 */
#include "model3d/camera.h"

#include "core/class_kind.h"
#include "model3d/schema/camera.pb.h"
#include "model3d/schema/converters.h"

namespace KV50
{

TCamera::TCamera(const str& name) : mName(name)
{
    // Nothing is read later, so a camera counts as loaded from construction on.
    SetLoadState(kAssetLoaded);
}

KV_DEFINE_KIND(TCamera, TAsset)

const char* TCamera::GetClassName() const
{
    return "TCamera";
}

TCameraImpl::TCameraImpl(const str& name) : TCamera(name) {}

std::shared_ptr<TCamera> TCameraImpl::CreateFromProto(const str&, const KvProtoBuf::Camera& message)
{
    // The container name is not used.
    auto camera = std::make_shared<TCameraImpl>(str(message.name().c_str()));
    TMat4 matrix;
    Mat4FromProto(message.matrix(), &matrix);
    camera->SetMatrix(matrix);
    return camera;
}

KV_DEFINE_KIND(TCameraImpl, TCamera)

const char* TCameraImpl::GetClassName() const
{
    return "TCameraImpl";
}

bool TCameraImpl::Load()
{
    // There is nothing to load: the answer is the state the constructor set.
    return IsLoaded();
}

void TCameraImpl::SaveToProto(KvProtoBuf::Camera& message) const
{
    // The byte length is passed, so the name is copied in full rather than up to a terminator.
    message.set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    Mat4ToProto(mMatrix, message.mutable_matrix());
}

} // namespace KV50
