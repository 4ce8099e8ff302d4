#pragma once

#include "core/matrix.h"
#include "core/str.h"
#include "model3d/mesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace KvProtoBuf
{
class Skin;
} // namespace KvProtoBuf

namespace KV50
{

class TSkeleton;

// The bones one vertex follows: up to four (bone, weight) pairs, those in use ending at the first
// weight of 0. A record nobody filled names bone 65535 with weight 1, which follows no bone.
struct TSkinWeights
{
    uint16_t bones[4] = {65535, 65535, 65535, 65535};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// One bone of a skin: its inverse bind matrix and what the last skeleton made of it. Column vectors.
struct TSkinBoneMatrices
{
    TMat4 inverseBind;
    TMat4 skin;   // bone world x inverse bind
    TMat4 normal; // transpose of the skin matrix's inverse
};

// A mesh that follows the bones of a skeleton. It keeps a skinned copy of its base mesh's vertices,
// recomputed each time a skeleton draws it; only positions and normals change, texture coordinates
// and colours stay as copied. Weights are used as given, not rescaled to sum to 1. Complete from
// construction on; skinning runs on the main thread inside a frame.
class TSkinMesh : public TMesh
{
public:
    // One bone record per inverse bind matrix; names[i] is the joint name of record i. The weights
    // go with the base's vertices in order.
    TSkinMesh(const str& name, std::shared_ptr<TMeshImpl> base, const std::vector<TSkinWeights>& weights,
              const std::vector<TMat4>& inverseBinds, const std::vector<str>& boneNames);
    ~TSkinMesh() override;

    // Builds the skin a message describes, its base mesh first (which publishes itself), then
    // publishes the skin under "<container><<name>>". Of more than four pairs the first four count;
    // a bone without a weight gets weight 0, which ends the vertex's pairs. Empty when the base mesh
    // builds nothing (the base mesh's builder says why).
    static std::shared_ptr<TMesh> CreateFromProto(const str& containerName, const KvProtoBuf::Skin& message);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    bool Load() override;

    // The skinned copy as the last skeleton left it; the base mesh before any skeleton did.
    void Draw() override;
    const uint16_t* GetIndices() const override;
    uint32_t GetIndexCount() const override;
    // The skinned copy, made from the base vertices when there is none yet.
    const TNormalVertex* GetNormalVertices() const override;
    const TColorVertex* GetColorVertices() const override;
    uint32_t GetVertexCount() const override;
    // A skin is no plain mesh: nothing is written.
    using TMesh::SaveToProto;
    // Name, the pairs in use of each vertex, the base mesh, the joint names and inverse bind matrices.
    void SaveToProto(KvProtoBuf::Skin& message) const;

    // Recomputes the skinned vertices from the skeleton's bones.
    void ApplySkeleton(const std::shared_ptr<TSkeleton>& skeleton);
    // Each bone record's skin and normal matrix. Skin bones are matched to skeleton bones by joint
    // name once per skeleton name (every skinned model poses its own copy of one skeleton). Records
    // whose joint the skeleton lacks, or that have no joint name, follow no bone (identity
    // matrices); one log line says so for each skeleton name.
    void UpdateBoneMatrices(const TSkeleton& skeleton);
    void EnsureSkinnedVertices() const;
    // One vertex from the current bone matrices. A bone index past the bone records follows no
    // bone; a vertex without a weights record keeps its base position and normal.
    void SkinNormalVertex(uint32_t vertex);
    void SkinColorVertex(uint32_t vertex);

    const std::shared_ptr<TMeshImpl>& GetBaseMesh() const { return mBase; }
    const std::vector<TSkinWeights>& GetWeights() const { return mWeights; }
    // One record per skin bone.
    std::span<const TSkinBoneMatrices> GetBoneMatrices() const { return {mBones.data(), mBones.size() - 1}; }
    const std::vector<str>& GetBoneNames() const { return mBoneNames; }

private:
    std::shared_ptr<TMeshImpl> mBase;
    std::vector<TSkinWeights> mWeights;
    mutable std::unique_ptr<TNormalVertex[]> mSkinnedNormals;
    mutable std::unique_ptr<TColorVertex[]> mSkinnedColors;
    // One record per skin bone, then one that never moves.
    std::vector<TSkinBoneMatrices> mBones;
    // Per skeleton name, the skeleton bone of each bone record (kNoBone where there is none).
    std::map<str, std::vector<uint32_t>> mBoneIndexCache;
    std::vector<str> mBoneNames;
};

} // namespace KV50
