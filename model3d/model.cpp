/*
 * Models hold entries, each a mesh found by its published container name plus an optional effect.
 * MeshListFromProto resolves those names, so meshes must be published before a model is built.
 * Drawing saves the renderer's world matrix, sets the caller's, draws each entry and restores it;
 * a skinned model first poses its own skeleton copy from the layers. Every reader waits through
 * WaitForLoad.
 */
#include "model3d/model.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "model3d/mesh.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/effect.pb.h"
#include "model3d/schema/model.pb.h"
#include "model3d/skeleton.h"
#include "render/effect.h"
#include "render/renderer.h"

namespace KV50
{
namespace
{

// Each entry with a mesh under the world matrix, its effect set first (an entry without one draws
// with the current effect), and the world matrix set back after.
template <typename DrawMesh>
void DrawEntries(const TModel::TMeshList& entries, const TMat4& world, DrawMesh drawMesh)
{
    TRenderer* renderer = TRenderer::Instance();
    TMat4 saved;
    renderer->GetWorldMatrix(saved);
    renderer->SetWorldMatrix(world);
    for (const TModel::TModelMeshData& entry : entries.Items())
    {
        if (!entry.mesh) continue;
        // The effect is not set back: after the draw the last entry's effect stays current, and an
        // entry without one inherits the previous entry's.
        if (entry.effect) renderer->SetEffect(entry.effect);
        drawMesh(entry);
    }
    // Restored even when no entry drew anything, so the caller's world matrix survives the draw.
    renderer->SetWorldMatrix(saved);
}

} // namespace

// ---- TModel -----------------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(TModel)

const char* TModel::GetClassName() const
{
    return "TModel";
}

bool TModel::IsKindOf(const void* classToken) const
{
    if (IsKindOrBase<TModel, TAsset>(*this, classToken)) return true;
    TAssetPtr target = GetTarget();
    // The comparison with this stops a model that names itself as its target from recursing.
    return target && target.get() != this && target->IsKindOf(classToken);
}

bool TModel::IsKindOfClass(const void* classToken) const
{
    return IsKindOrBase<TModel, TAsset>(*this, classToken);
}

TAssetPtr TModel::GetTarget() const
{
    return nullptr;
}

void TModel::QueryMatrix(TMat4& matrix, const str&, int32_t)
{
    matrix = TMat4();
}

TModel::TMeshList TModel::MeshListFromProto(const str& containerName, const KvProtoBuf::Model& message)
{
    TMeshList entries;
    for (const KvProtoBuf::Model_MeshData& element : message.meshes())
    {
        // For container models/robot and mesh name arm this looks up models/robot<arm>, the key
        // TMeshImpl::CreateFromProto publishes under.
        std::shared_ptr<TMesh> mesh = FindContainerMesh(containerName, str(element.mesh_name().c_str()));
        if (!mesh) continue;
        TModelMeshData entry(std::move(mesh));
        if (element.has_effect()) entry.effect = TEffect::CreateFromProto(containerName, element.effect());
        entry.flag = element.flag();
        entries.PushBack(entry);
    }
    return entries;
}

std::shared_ptr<TMesh> FindContainerMesh(const str& containerName, const str& meshName)
{
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr) return nullptr;
    return TAsset::AsKind<TMesh>(manager->GetAsset(containerName + "<" + meshName + ">"));
}

// ---- TModelImpl -------------------------------------------------------------------------------

TModelImpl::TModelImpl(const str& name, const TMeshList& entries, const TMat4& matrix)
    : TModel(name), mEntries(entries), mMatrix(matrix)
{
    SetLoadState(kAssetLoaded);
}

std::shared_ptr<TModel> TModelImpl::CreateFromProto(const str&, const KvProtoBuf::Model&)
{
    return nullptr;
}

KV_DEFINE_KIND(TModelImpl, TModel)

const char* TModelImpl::GetClassName() const
{
    return "TModelImpl";
}

bool TModelImpl::Load()
{
    return IsLoaded();
}

void TModelImpl::WaitForLoad()
{
    // Only a pending model waits; one no longer pending answers at once.
    if (IsPending()) WaitUntilLoaded();
}

const TMat4& TModelImpl::GetTransform()
{
    WaitForLoad();
    return mMatrix;
}

void TModelImpl::Draw(const TMeshList& entries, const TLayerList&, const TMat4& world)
{
    WaitForLoad();
    // The lambda draws each mesh as it is, with no skeleton; DrawEntries has already skipped
    // entries without a mesh, so entry.mesh is never null here.
    DrawEntries(entries, world, [](const TModelMeshData& entry) { entry.mesh->Draw(); });
}

const TModel::TMeshList& TModelImpl::GetMeshList()
{
    WaitForLoad();
    return mEntries;
}

const TModel::TModelMeshData* TModelImpl::FindMeshData(const str& meshName)
{
    WaitForLoad();
    for (const TModelMeshData& entry : mEntries.Items())
    {
        if (entry.mesh && entry.mesh->GetName() == meshName) return &entry;
    }
    return nullptr;
}

void TModelImpl::SaveToProto(KvProtoBuf::Model& message)
{
    message.set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    // GetTransform rather than mMatrix, so the save waits like every other reader.
    Mat4ToProto(GetTransform(), message.mutable_matrix());
    for (const TModelMeshData& entry : mEntries.Items())
    {
        KvProtoBuf::Model_MeshData* element = message.add_meshes();
        // An entry without a mesh is saved with an empty mesh name.
        const str& meshName = entry.mesh ? entry.mesh->GetName() : str();
        element->set_mesh_name(meshName.CStr(), size_t(meshName.ByteLength()));
        element->set_flag(entry.flag);
        element->set_node_id(entry.nodeId.CStr(), size_t(entry.nodeId.ByteLength()));
        if (entry.effect) entry.effect->ToProto(*element->mutable_effect());
    }
}

// ---- TSkinnedModel ----------------------------------------------------------------------------

TSkinnedModel::TSkinnedModel(const str& name, const std::shared_ptr<TSkeleton>& skeleton,
                             const TMeshList& entries, const TMat4& matrix)
    : TModelImpl(name, entries, matrix),
      mSkeleton(skeleton ? std::make_shared<TSkeleton>(*skeleton) : nullptr)
{
}

TSkinnedModel::~TSkinnedModel() = default;

std::shared_ptr<TModel> TSkinnedModel::CreateFromProto(const str& containerName,
                                                       const KvProtoBuf::Model& message)
{
    if (!message.has_skeleton()) return nullptr;
    // The constructor copies the skeleton built here, so the model animates its copy, not this
    // one.
    std::shared_ptr<TSkeleton> skeleton = TSkeleton::CreateFromProto(message.skeleton());
    const TMeshList entries = MeshListFromProto(containerName, message);
    TMat4 matrix;
    Mat4FromProto(message.matrix(), &matrix);
    const str name(message.name().c_str());
    auto model = std::make_shared<TSkinnedModel>(name, skeleton, entries, matrix);
    // Published under the same key scheme as meshes, e.g. models/robot<walker>; false adds no
    // aliases.
    if (TAssetManager* manager = TAssetManager::Get())
        manager->AddAsset(containerName + "<" + name + ">", model, false);
    return model;
}

KV_DEFINE_KIND(TSkinnedModel, TModelImpl)

const char* TSkinnedModel::GetClassName() const
{
    return "TSkinnedModel";
}

void TSkinnedModel::Draw(const TMeshList& entries, const TLayerList& layers, const TMat4& world)
{
    WaitForLoad();
    // No skeleton: drawn as a plain model, layers ignored.
    if (!mSkeleton)
    {
        TModelImpl::Draw(entries, layers, world);
        return;
    }
    mSkeleton->Animate(layers);
    // The world matrices are updated after the layers are blended and before any entry is drawn,
    // so every mesh hangs on this draw's pose.
    mSkeleton->UpdateWorldMatrices();
    DrawEntries(entries, world,
                [this](const TModelMeshData& entry) { mSkeleton->DrawMesh(entry.mesh, entry.nodeId); });
}

void TSkinnedModel::QueryMatrix(TMat4& matrix, const str& query, int32_t flags)
{
    WaitForLoad();
    // The wait comes first; the answer is still TModel's identity.
    TModelImpl::QueryMatrix(matrix, query, flags);
}

void TSkinnedModel::SaveToProto(KvProtoBuf::Model& message)
{
    // Without a skeleton the message gets none, only the plain model fields.
    if (mSkeleton) mSkeleton->SaveToProto(*message.mutable_skeleton());
    TModelImpl::SaveToProto(message);
}

} // namespace KV50
