/*
 * Deforms a base mesh's vertices by a skeleton's pose and keeps the result as the mesh's own
 * vertex copy. ApplySkeleton first makes the copy from the base vertices, then UpdateBoneMatrices
 * matches skin bone records to skeleton joints by name, caches that match per skeleton name, and
 * sets each record's skin and normal matrices. Each vertex is then rebuilt from its base vertex
 * and its weights record. Draw sends the copy once one exists, with the base mesh's indices and
 * primitive type. The bone records always end in a default record that out-of-range bone indices
 * fall onto.
 */
#include "model3d/skin_mesh.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/skin.pb.h"
#include "model3d/skeleton.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace KV50
{
namespace
{

constexpr uint32_t kNoBone = std::numeric_limits<uint32_t>::max();

// M p with p a column; inline, as it runs four times per vertex.
inline TVec3 TransformColumn(const TMat4& m, const TVec3& p)
{
    // Row i of m dotted with (p, 1): m.m[i][3] holds the translation, as bone matrices use column
    // vectors; the fourth row is never read.
    return TVec3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                 m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                 m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}

// The bone records end in one that never moves, which every index past them follows: an index is
// clamped rather than tested.
inline const TSkinBoneMatrices& BoneOf(const std::vector<TSkinBoneMatrices>& bones, uint16_t index)
{
    // Example: with 5 skin bones there are 6 records, so index 65535 (the bone of an unfilled
    // weights record) reads record 5, the sentinel. bones is never empty, as the constructor
    // always appends the sentinel.
    return bones[std::min<size_t>(index, bones.size() - 1)];
}

// How many pairs of the record are in use: those before the first weight of 0.
inline int PairsInUse(const TSkinWeights& weights)
{
    for (int k = 0; k < 4; ++k)
    {
        // Pairs after a zero weight are ignored even when they are not zero: weights {0.6, 0, 0.4,
        // 0} count as 1 pair.
        if (weights.weights[k] == 0.0f) return k;
    }
    return 4;
}

// A vertex from its first Pairs pairs. The count is fixed at compile time, so the loop unrolls and
// the sums stay in registers: this runs for every vertex of every skinned draw.
template <int Pairs>
inline void SkinNormalPairs(const TNormalVertex& base, TNormalVertex& out, const TSkinWeights& weights,
                            const std::vector<TSkinBoneMatrices>& bones)
{
    TVec3 position(0, 0, 0);
    TVec3 normal(0, 0, 0);
    for (int k = 0; k < Pairs; ++k)
    {
        const TSkinBoneMatrices& bone = BoneOf(bones, weights.bones[k]);
        const float w = weights.weights[k];
        // Positions are summed as weighted, not renormalised: weights 0.5 and 0.3 on bones whose
        // skin matrix is the identity give 0.8 of the base position.
        position += TransformColumn(bone.skin, base.position) * w;
        TVec3 n = TransformColumn(bone.normal, base.normal);
        // Each bone's normal is made unit length before weighting, so a scaling bone does not
        // outweigh the others; the sum is normalised again below.
        normal += n.Normalize() * w;
    }
    out.position = position;
    out.normal = normal.Normalize();
}

inline void SkinNormal(const TNormalVertex& base, TNormalVertex& out, const TSkinWeights& weights,
                       const std::vector<TSkinBoneMatrices>& bones)
{
    // Maps the runtime pair count onto one of five unrolled instantiations. With no pair in use
    // (first weight 0), the position sum stays at zero.
    switch (PairsInUse(weights))
    {
    case 0:
        return SkinNormalPairs<0>(base, out, weights, bones);
    case 1:
        return SkinNormalPairs<1>(base, out, weights, bones);
    case 2:
        return SkinNormalPairs<2>(base, out, weights, bones);
    case 3:
        return SkinNormalPairs<3>(base, out, weights, bones);
    default:
        return SkinNormalPairs<4>(base, out, weights, bones);
    }
}

inline void SkinColour(const TColorVertex& base, TColorVertex& out, const TSkinWeights& weights,
                       const std::vector<TSkinBoneMatrices>& bones)
{
    TVec3 position(0, 0, 0);
    // Colour vertices carry no normal, so only the position is blended; colours and texture
    // coordinates stay as copied.
    const int pairs = PairsInUse(weights);
    for (int k = 0; k < pairs; ++k)
        position += TransformColumn(BoneOf(bones, weights.bones[k]).skin, base.position) * weights.weights[k];
    out.position = position;
}

} // namespace

TSkinMesh::TSkinMesh(const str& name, std::shared_ptr<TMeshImpl> base,
                     const std::vector<TSkinWeights>& weights, const std::vector<TMat4>& inverseBinds,
                     const std::vector<str>& boneNames)
    : TMesh(name), mBase(std::move(base)), mWeights(weights), mBoneNames(boneNames)
{
    mBones.reserve(inverseBinds.size() + 1);
    for (const TMat4& inverseBind : inverseBinds)
    {
        TSkinBoneMatrices bone;
        bone.inverseBind = inverseBind;
        mBones.push_back(bone);
    }
    // The sentinel: its matrices are never written again, because UpdateBoneMatrices walks only
    // GetBoneMatrices, which leaves the last record out.
    mBones.push_back(TSkinBoneMatrices());
    SetLoadState(kAssetLoaded);
}

TSkinMesh::~TSkinMesh() = default;

std::shared_ptr<TMesh> TSkinMesh::CreateFromProto(const str& containerName, const KvProtoBuf::Skin& message)
{
    const str name(message.name().c_str());
    // One weights record per message entry; an entry with no bones keeps the default record (bone
    // 65535, weight 1), which follows the sentinel.
    std::vector<TSkinWeights> weights(size_t(message.vertex_skin_data_size()));
    for (size_t i = 0; i < weights.size(); ++i)
    {
        const KvProtoBuf::Skin_VertexSkinData& source = message.vertex_skin_data(int(i));
        const int pairs = std::min(source.bones_size(), 4);
        for (int k = 0; k < pairs; ++k)
        {
            weights[i].bones[k] = uint16_t(source.bones(k));
            weights[i].weights[k] = k < source.weights_size() ? source.weights(k) : 0.0f;
        }
    }

    auto base =
        std::static_pointer_cast<TMeshImpl>(TMeshImpl::CreateFromProto(containerName, message.mesh()));
    // A failed base mesh stops the build before names and matrices are read, so no skin is
    // published.
    if (!base) return nullptr;

    std::vector<str> boneNames;
    boneNames.reserve(size_t(message.bone_names_size()));
    for (const std::string& boneName : message.bone_names())
        boneNames.push_back(str(boneName.c_str()));
    std::vector<TMat4> inverseBinds(size_t(message.bone_matrices_size()));
    for (size_t i = 0; i < inverseBinds.size(); ++i)
        Mat4FromProto(message.bone_matrices(int(i)), &inverseBinds[i]);

    auto skin = std::make_shared<TSkinMesh>(name, std::move(base), weights, inverseBinds, boneNames);
    if (TAssetManager* manager = TAssetManager::Get())
        manager->AddAsset(containerName + "<" + name + ">", skin, false);
    return skin;
}

KV_DEFINE_KIND(TSkinMesh, TMesh)

const char* TSkinMesh::GetClassName() const
{
    return "TSkinMesh";
}

bool TSkinMesh::Load()
{
    return IsLoaded();
}

void TSkinMesh::Draw()
{
    if (!mBase) return;
    // Both copies stay empty until EnsureSkinnedVertices runs, which ApplySkeleton and the vertex
    // getters trigger.
    if (!mSkinnedNormals && !mSkinnedColors)
        mBase->Draw();
    else
        TMeshImpl::DrawIndexed(mBase->GetPrimitiveType(), mSkinnedNormals.get(), mSkinnedColors.get(),
                               mBase->GetVertexCount(), mBase->GetIndices(), mBase->GetIndexCount());
}

const uint16_t* TSkinMesh::GetIndices() const
{
    return mBase ? mBase->GetIndices() : nullptr;
}

uint32_t TSkinMesh::GetIndexCount() const
{
    return mBase ? mBase->GetIndexCount() : 0;
}

const TNormalVertex* TSkinMesh::GetNormalVertices() const
{
    // Although const, the getter fills the mutable copy on its first call; for a base mesh without
    // normal vertices it returns null.
    EnsureSkinnedVertices();
    return mSkinnedNormals.get();
}

const TColorVertex* TSkinMesh::GetColorVertices() const
{
    EnsureSkinnedVertices();
    return mSkinnedColors.get();
}

uint32_t TSkinMesh::GetVertexCount() const
{
    return mBase ? mBase->GetVertexCount() : 0;
}

void TSkinMesh::SaveToProto(KvProtoBuf::Skin& message) const
{
    message.set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    for (const TSkinWeights& record : mWeights)
    {
        KvProtoBuf::Skin_VertexSkinData* data = message.add_vertex_skin_data();
        // Stops at the first zero weight, as PairsInUse does, so an unfilled default record is
        // written as bone 65535 with weight 1.
        for (int k = 0; k < 4 && record.weights[k] != 0.0f; ++k)
        {
            data->add_bones(record.bones[k]);
            data->add_weights(record.weights[k]);
        }
    }
    if (mBase) mBase->SaveToProto(*message.mutable_mesh());
    for (const str& boneName : mBoneNames)
        message.add_bone_names(boneName.CStr(), size_t(boneName.ByteLength()));
    // GetBoneMatrices omits the sentinel, so exactly one matrix is written per inverse bind given
    // to the constructor.
    for (const TSkinBoneMatrices& bone : GetBoneMatrices())
        Mat4ToProto(bone.inverseBind, message.add_bone_matrices());
}

void TSkinMesh::ApplySkeleton(const std::shared_ptr<TSkeleton>& skeleton)
{
    if (!skeleton || !mBase) return;
    // The copy must exist before skinning writes into it, and the bone matrices are refreshed from
    // this pose before any vertex reads them.
    EnsureSkinnedVertices();
    UpdateBoneMatrices(*skeleton);
    // Vertices past the weights records keep the base position the copy was made with.
    const size_t count = std::min<size_t>(mBase->GetVertexCount(), mWeights.size());
    // Skinning always reads the base vertices, never the copy, so repeated calls do not pile up
    // deformation. Normal vertices take precedence, as they do in EnsureSkinnedVertices.
    if (mSkinnedNormals)
    {
        const TNormalVertex* base = mBase->GetNormalVertices();
        TNormalVertex* out = mSkinnedNormals.get();
        for (size_t v = 0; v < count; ++v)
            SkinNormal(base[v], out[v], mWeights[v], mBones);
    }
    else if (mSkinnedColors)
    {
        const TColorVertex* base = mBase->GetColorVertices();
        TColorVertex* out = mSkinnedColors.get();
        for (size_t v = 0; v < count; ++v)
            SkinColour(base[v], out[v], mWeights[v], mBones);
    }
}

void TSkinMesh::UpdateBoneMatrices(const TSkeleton& skeleton)
{
    auto cached = mBoneIndexCache.find(skeleton.GetName());
    if (cached == mBoneIndexCache.end())
    {
        std::vector<uint32_t> indices(GetBoneMatrices().size(), kNoBone);
        // Example: records named "hip" and "knee" plus a third with no name, against a skeleton
        // with only "hip": indices become [hip, kNoBone, kNoBone], missing is 2 and the log names
        // "knee".
        int32_t missing = 0;
        str firstMissing;
        for (size_t i = 0; i < indices.size(); ++i)
        {
            const int32_t found = i < mBoneNames.size() ? skeleton.FindJoint(mBoneNames[i]) : -1;
            if (found >= 0)
                indices[i] = uint32_t(found);
            else if (missing++ == 0)
                firstMissing = i < mBoneNames.size() ? "\"" + mBoneNames[i] + "\""
                                                     : FormatWithInt("bone %d, which has no name", int(i));
        }
        if (missing > 0)
            LogLine(FormatPattern("TSkinMesh : %d bones of skin %s are not in skeleton %s (the first: %s); "
                                  "they do not move its vertices",
                                  missing, GetName(), skeleton.GetName(), firstMissing));
        // Inserted even when bones are missing, so the log line appears only for the first
        // skeleton of each name.
        cached = mBoneIndexCache.emplace(skeleton.GetName(), std::move(indices)).first;
    }

    const std::vector<TBone>& bones = skeleton.GetBones();
    const std::vector<uint32_t>& indices = cached->second;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        TSkinBoneMatrices& bone = mBones[i];
        // A later skeleton of the same name may have fewer bones than the one the mapping was made for.
        const uint32_t b = indices[i];
        if (b >= bones.size())
        {
            bone.skin = TMat4();
            bone.normal = TMat4();
            continue;
        }
        bone.skin = bones[b].GetWorldMatrix() * bone.inverseBind;
        // The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale.
        // For an affine skin matrix its fourth column comes out zero, so TransformColumn adds no
        // translation to normals.
        bone.normal = bone.skin.Inverse().Transpose();
    }
}

void TSkinMesh::EnsureSkinnedVertices() const
{
    // The copy is made only once; later calls return at once. The memcpy takes texture coordinates
    // and colours too, which skinning never rewrites.
    if (mSkinnedNormals || mSkinnedColors || !mBase) return;
    const uint32_t count = mBase->GetVertexCount();
    if (const TNormalVertex* normals = mBase->GetNormalVertices())
    {
        mSkinnedNormals = std::make_unique<TNormalVertex[]>(count);
        std::memcpy(mSkinnedNormals.get(), normals, size_t(count) * sizeof(TNormalVertex));
    }
    else if (const TColorVertex* colours = mBase->GetColorVertices())
    {
        mSkinnedColors = std::make_unique<TColorVertex[]>(count);
        std::memcpy(mSkinnedColors.get(), colours, size_t(count) * sizeof(TColorVertex));
    }
}

void TSkinMesh::SkinNormalVertex(uint32_t vertex)
{
    // Skips a vertex past either the base vertices or the weights records, and a mesh whose copy
    // is of the other vertex kind.
    if (!mSkinnedNormals || vertex >= GetVertexCount() || vertex >= mWeights.size()) return;
    SkinNormal(mBase->GetNormalVertices()[vertex], mSkinnedNormals[vertex], mWeights[vertex], mBones);
}

void TSkinMesh::SkinColorVertex(uint32_t vertex)
{
    if (!mSkinnedColors || vertex >= GetVertexCount() || vertex >= mWeights.size()) return;
    SkinColour(mBase->GetColorVertices()[vertex], mSkinnedColors[vertex], mWeights[vertex], mBones);
}

} // namespace KV50
