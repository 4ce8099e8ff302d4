#pragma once

// What the damaged-file test and the fuzz target do with a loaded container: every mesh drawn and
// saved, every model drawn posed by each animation at times in and outside its duration (NaN and
// infinity included), every camera and animation saved. Header-only: the fuzz target links no test
// library. The renderer must be inside a 3D block with an effect current.

#include "model3d/animation_layer.h"
#include "model3d/camera.h"
#include "model3d/container_file.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/schema/camera.pb.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/skin_mesh.h"

#include <limits>
#include <memory>
#include <vector>

namespace KV50::Test
{

// False when a mesh has an index past its vertices or no vertices to draw, or saves another
// number of vertices than it has.
inline bool ExerciseContainer(TContainerFile& container)
{
    for (const std::shared_ptr<TMesh>& mesh : container.GetMeshes().Items())
    {
        const uint32_t count = mesh->GetVertexCount();
        for (uint32_t i = 0; i < mesh->GetIndexCount(); ++i)
        {
            if (mesh->GetIndices()[i] >= count) return false;
        }
        if (!mesh->GetNormalVertices() && !mesh->GetColorVertices()) return false;
        mesh->Draw();
        if (mesh->IsKindOfClass(TSkinMesh::ClassId()))
        {
            KvProtoBuf::Skin saved;
            std::static_pointer_cast<TSkinMesh>(mesh)->SaveToProto(saved);
        }
        else
        {
            KvProtoBuf::Mesh saved;
            mesh->SaveToProto(saved);
            if (saved.vertices_size() != int(count)) return false;
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<TQwLinkList<std::shared_ptr<TAnimationLayer>>> poses(1);
    for (const std::shared_ptr<TAnimation>& animation : container.GetAnimations().Items())
    {
        const float duration = animation->GetDuration();
        for (float time : {0.0f, duration * 0.37f, duration, duration * 2.0f, -1.0f, nan, infinity, 1e30f})
        {
            poses.emplace_back();
            poses.back().PushBack(std::make_shared<TFixedTimeLayer>(animation, time));
        }
        KvProtoBuf::SkeletalAnimation saved;
        animation->ToProto(saved);
    }
    for (const std::shared_ptr<TModel>& model : container.GetModels().Items())
    {
        for (const auto& layers : poses)
            model->Draw(model->GetMeshList(), layers, TMat4());
        KvProtoBuf::Model saved;
        model->SaveToProto(saved);
    }
    for (const std::shared_ptr<TCamera>& camera : container.GetCameras().Items())
    {
        KvProtoBuf::Camera saved;
        camera->SaveToProto(saved);
    }
    return true;
}

} // namespace KV50::Test
