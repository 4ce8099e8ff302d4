/*
 * Reads a whole model file into memory, parses it as one message and turns its animations,
 * cameras, meshes, skins and models into objects in the container's lists. Models look their
 * meshes up by published name, so the order of the loops matters.
 */
#include "model3d/k3d_file.h"

#include "core/class_kind.h"
#include "core/file.h"
#include "core/log.h"
#include "core/str_format.h"
#include "model3d/camera.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skin_mesh.h"

#include <vector>

namespace KV50
{

KV_DEFINE_KIND(TK3dFile, TContainerFileImpl)

const char* TK3dFile::GetClassName() const
{
    return "TK3dFile";
}

bool TK3dFile::Load()
{
    if (!IsPending()) return IsLoaded();
    ClearLists();
    // A container with no file name fails at once, with no log line.
    if (mFileName.IsEmpty()) return false;

    std::vector<uint8_t> bytes;
    {
        TFile file;
        if (!file.Open(mFileName, kFileRead))
        {
            LogLine(FormatWithStr("K3D file %s cannot be opened", mFileName));
            return false;
        }
        const int size = file.GetSize();
        // A negative size gives an empty buffer and then the read failure below. For example, a
        // size of -1 never reaches resize as a huge unsigned count.
        bytes.resize(size_t(size > 0 ? size : 0));
        if (size < 0 || file.Read(bytes.data(), size) != size)
        {
            LogLine(FormatWithStr("K3D file %s cannot be read", mFileName));
            return false;
        }
    }
    KvProtoBuf::K3dFile message;
    if (!ParseK3dFile(mFileName, bytes.data(), bytes.size(), message)) return false;
    // Swapping in a fresh vector frees the file bytes before the objects are built; clear() would
    // keep the capacity.
    bytes = std::vector<uint8_t>();

    const str base = GetBaseName();
    for (const KvProtoBuf::SkeletalAnimation& animation : message.animations())
    {
        if (std::shared_ptr<TAnimation> built = TSkeletalAnimation::CreateFromProto(base, animation))
            mAnimations.PushBack(built);
    }
    for (const KvProtoBuf::Camera& camera : message.cameras())
    {
        if (std::shared_ptr<TCamera> built = TCameraImpl::CreateFromProto(base, camera))
            mCameras.PushBack(built);
    }
    for (const KvProtoBuf::Mesh& mesh : message.meshes())
    {
        if (std::shared_ptr<TMesh> built = TMeshImpl::CreateFromProto(base, mesh)) mMeshes.PushBack(built);
    }
    for (const KvProtoBuf::Skin& skin : message.skins())
    {
        if (std::shared_ptr<TMesh> built = TSkinMesh::CreateFromProto(base, skin)) mMeshes.PushBack(built);
    }
    for (const KvProtoBuf::Model& model : message.models())
    {
        // A model without a skeleton goes to TModelImpl::CreateFromProto, which answers empty, so
        // it is left out.
        std::shared_ptr<TModel> built = model.has_skeleton() ? TSkinnedModel::CreateFromProto(base, model)
                                                             : TModelImpl::CreateFromProto(base, model);
        if (built) mModels.PushBack(built);
    }
    // True even when every builder refused: a parsed file with no usable objects loads as an empty
    // container.
    return true;
}

} // namespace KV50
