#pragma once

#include "core/asset.h"
#include "core/matrix.h"
#include "core/qw_list.h"
#include "core/str.h"

#include <cstdint>
#include <memory>

namespace KvProtoBuf
{
class Model;
} // namespace KvProtoBuf

namespace KV50
{

class TAnimationLayer;
class TEffect;
class TMesh;
class TSkeleton;

// Meshes grouped under one name, each drawn with its own effect, with a model matrix and, for a
// skinned model, a skeleton of its own. Callers draw a model by handing it the entries to draw (as a
// rule its own list), the animation layers that pose it and a world matrix.
class TModel : public TAsset
{
public:
    // One mesh of a model.
    struct TModelMeshData
    {
        explicit TModelMeshData(std::shared_ptr<TMesh> entryMesh) : mesh(std::move(entryMesh)) {}

        std::shared_ptr<TMesh> mesh;
        // The node id of the skeleton bone the mesh hangs from; empty for none.
        str nodeId;
        // Empty: the mesh draws with whatever effect is current.
        std::shared_ptr<TEffect> effect;
        // Travels to and from the model files; nothing else reads it.
        bool flag = true;
    };
    using TMeshList = TQwLinkList<TModelMeshData>;
    using TLayerList = TQwList<std::shared_ptr<TAnimationLayer>>;

    explicit TModel(const str& name) : mName(name) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    // The class chain, else what the object the model stands for (GetTarget) answers.
    bool IsKindOf(const void* classToken) const override;
    // The class chain only.
    bool IsKindOfClass(const void* classToken) const override;

    // The object this model stands for; none in the engine's own classes.
    virtual TAssetPtr GetTarget() const;
    virtual const TMat4& GetTransform() = 0;
    // Draws the entries (in their order) under the world matrix and sets the renderer's world
    // matrix back after. The model matrix is not applied: callers fold it into the world matrix
    // when they want it.
    virtual void Draw(const TMeshList& entries, const TLayerList& layers, const TMat4& world) = 0;
    // The identity, whatever the two further arguments say.
    virtual void QueryMatrix(TMat4& matrix, const str& query, int32_t flags);
    virtual const TMeshList& GetMeshList() = 0;
    // The first entry whose mesh has exactly that name, or null.
    virtual const TModelMeshData* FindMeshData(const str& meshName) = 0;
    virtual void SaveToProto(KvProtoBuf::Model& message) = 0;

    // The entries of a model message, in order: each names a mesh published in the container
    // (entries naming none are left out), with the effect its description makes, if any, and the
    // stored flag (false when absent). The stored node id is not read.
    static TMeshList MeshListFromProto(const str& containerName, const KvProtoBuf::Model& message);

    const str& GetName() const { return mName; }

private:
    str mName;
};

// The mesh published in a container under "<container><<mesh name>>", or empty. A lookup only:
// nothing is loaded.
std::shared_ptr<TMesh> FindContainerMesh(const str& containerName, const str& meshName);

// The entries and the matrix of a model, drawn as they are. Complete and loaded when constructed.
class TModelImpl : public TModel
{
public:
    TModelImpl(const str& name, const TMeshList& entries, const TMat4& matrix);

    // Models without a skeleton are not built from model files: empty.
    static std::shared_ptr<TModel> CreateFromProto(const str& containerName,
                                                   const KvProtoBuf::Model& message);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    bool Load() override;

    const TMat4& GetTransform() override;
    // Each entry with its effect set first (an entry without one keeps the current effect).
    // The layers are not used.
    void Draw(const TMeshList& entries, const TLayerList& layers, const TMat4& world) override;
    const TMeshList& GetMeshList() override;
    const TModelMeshData* FindMeshData(const str& meshName) override;
    // Name, matrix and one element per entry: mesh name, flag, node id (also when empty) and the
    // effect's description when it has one.
    void SaveToProto(KvProtoBuf::Model& message) override;

protected:
    // Waits while the model is still pending (never, for models built complete).
    void WaitForLoad();

private:
    TMeshList mEntries;
    TMat4 mMatrix;
};

// A model posed by its own skeleton: each draw blends the layers into the skeleton's bones, hangs
// meshes on their nodes and skins the skinned meshes before drawing them.
class TSkinnedModel : public TModelImpl
{
public:
    // Keeps a copy of the skeleton (when there is one), so that every model animates its own bones.
    TSkinnedModel(const str& name, const std::shared_ptr<TSkeleton>& skeleton, const TMeshList& entries,
                  const TMat4& matrix);
    ~TSkinnedModel() override;

    // The model a message with a skeleton describes, published under "<container><<name>>"; empty
    // without a skeleton. An absent matrix reads as all zeros.
    static std::shared_ptr<TModel> CreateFromProto(const str& containerName,
                                                   const KvProtoBuf::Model& message);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // The skeleton blends the layers (none: the bind pose) and updates its world matrices; each
    // entry then draws through it. Without a skeleton, as a plain model.
    void Draw(const TMeshList& entries, const TLayerList& layers, const TMat4& world) override;
    void QueryMatrix(TMat4& matrix, const str& query, int32_t flags) override;
    // The skeleton first, then as a plain model.
    void SaveToProto(KvProtoBuf::Model& message) override;

    const std::shared_ptr<TSkeleton>& GetSkeleton() const { return mSkeleton; }

private:
    std::shared_ptr<TSkeleton> mSkeleton;
};

} // namespace KV50
