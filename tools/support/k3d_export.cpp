/*
 * Builds the model-file message in passes that share one map from mesh pointer to unique name. The
 * first pass names every mesh, and the second writes plain meshes and skins under those names.
 * Models then rename each of their mesh entries through the same map, and animations are appended
 * as they save themselves.
 */
#include "tools/support/k3d_export.h"

#include "model3d/container_file.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "model3d/skin_mesh.h"
#include "render/animation.h"

#include <map>
#include <set>
#include <string>

namespace KV50
{

KvProtoBuf::K3dFile ContainerToK3dFile(TContainerFile& container)
{
    KvProtoBuf::K3dFile file;
    std::map<const TMesh*, std::string> names;
    std::set<std::string> taken;
    for (const std::shared_ptr<TMesh>& mesh : container.GetMeshes().Items())
    {
        std::string name = mesh->GetName().CStr();
        // Appends "_" until the name is new, so three meshes named "arm" become "arm", "arm_" and
        // "arm__" in list order.
        while (!taken.insert(name).second)
            name += "_";
        names[mesh.get()] = name;
    }
    const auto nameOf = [&](const TMesh* mesh)
    {
        const auto found = names.find(mesh);
        // A mesh missing from the map keeps its own name, and a null mesh gets an empty one.
        return found != names.end() ? found->second
                                    : std::string(mesh != nullptr ? mesh->GetName().CStr() : "");
    };

    for (const std::shared_ptr<TMesh>& mesh : container.GetMeshes().Items())
    {
        if (mesh->IsKindOfClass(TSkinMesh::ClassId()))
        {
            const auto& skin = static_cast<const TSkinMesh&>(*mesh);
            KvProtoBuf::Skin* message = file.add_skins();
            skin.SaveToProto(*message);
            message->set_name(nameOf(&skin));
            // The skin's embedded mesh message is renamed to the base mesh's unique name, so it
            // matches the plain mesh written under that name.
            if (skin.GetBaseMesh()) message->mutable_mesh()->set_name(nameOf(skin.GetBaseMesh().get()));
        }
        else
        {
            KvProtoBuf::Mesh* message = file.add_meshes();
            mesh->SaveToProto(*message);
            message->set_name(nameOf(mesh.get()));
        }
    }
    for (const std::shared_ptr<TModel>& model : container.GetModels().Items())
    {
        KvProtoBuf::Model* message = file.add_models();
        model->SaveToProto(*message);
        // Relies on SaveToProto having written one mesh entry per mesh-list item in the same
        // order, so the i-th message entry is the i-th item.
        int i = 0;
        for (const TModel::TModelMeshData& entry : model->GetMeshList().Items())
            message->mutable_meshes(i++)->set_mesh_name(nameOf(entry.mesh.get()));
    }
    for (const std::shared_ptr<TAnimation>& animation : container.GetAnimations().Items())
        animation->ToProto(*file.add_animations());
    return file;
}

} // namespace KV50
