/*
 * Holds a skeleton's bones, blends animation layers into per-bone poses, and turns those poses
 * into world matrices for drawing meshes attached to or skinned by it. CreateFromProto delivers
 * bones in parent-first order. Animate samples every layer for every bone and stores the
 * normalised blend on each bone, then UpdateWorldMatrices composes each bone's local matrix with
 * its parent's. Skeletal animations are sampled through a cache that holds one channel index per
 * bone for each animation. The cache holds animations weakly, and the entry of a dropped animation
 * is erased the next time a map is built. DrawMesh hands the skeleton to a skin mesh or places a
 * mesh on a bone.
 */
#include "model3d/skeleton.h"

#include "core/log.h"
#include "core/str_format.h"
#include "model3d/animation_layer.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/skeleton.pb.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skin_mesh.h"
#include "render/renderer.h"

#include <algorithm>

namespace KV50
{
namespace
{

// Marks an unset pose: ClearAnimation fills a bone's rotation, translation and scale with these
// values.
const TVec3 kUnsetVec3(TBone::kUnset, TBone::kUnset, TBone::kUnset);
const TQuat kUnsetQuat(TBone::kUnset, TBone::kUnset, TBone::kUnset, TBone::kUnset);

// The animation itself when it is a 3D one, else the one it stands for, and so on.
std::shared_ptr<const T3dAnimation> AsT3dAnimation(std::shared_ptr<TAnimation> animation)
{
    // Follows GetTarget until it reaches an animation whose own kind is 3D; null when the chain
    // ends without one.
    while (animation)
    {
        if (animation->IsOwnKindOf(T3dAnimation::ClassId()))
            return std::static_pointer_cast<const T3dAnimation>(animation);
        animation = animation->GetTarget();
    }
    return nullptr;
}

} // namespace

// ---- TBone ------------------------------------------------------------------------------------

TBone::TBone(const str& name, const str& nodeId, int32_t parent, const TMat4& bind)
    : mBind(bind), mName(name), mNodeId(nodeId), mParent(parent)
{
    ClearAnimation();
}

TBone TBone::FromProto(const KvProtoBuf::Skeleton_Bone& message)
{
    TQuat rotation;
    TVec3 position;
    Vec4FromProto(message.rotation().value(), &rotation);
    Vec3FromProto(message.position(), &position);
    // The bind matrix keeps the rotation in its upper 3×3 and the position in its last column,
    // which ToProto reads back from m[0..2][3].
    TMat4 bind = TQuat::ToMatrix(rotation);
    bind.m[0][3] = position.x;
    bind.m[1][3] = position.y;
    bind.m[2][3] = position.z;
    return TBone(str(message.name().c_str()), str(message.node_id().c_str()), message.parent(), bind);
}

void TBone::ToProto(const TBone& bone, KvProtoBuf::Skeleton_Bone& message)
{
    message.set_name(bone.mName.CStr(), size_t(bone.mName.ByteLength()));
    message.set_node_id(bone.mNodeId.CStr(), size_t(bone.mNodeId.ByteLength()));
    if (bone.mParent != 0) message.set_parent(bone.mParent);
    // Only a rotation and the last column are written, so the bind matrix is saved as a rotation
    // and a position.
    Vec4ToProto(TQuat::FromMatrix(bone.mBind), message.mutable_rotation()->mutable_value());
    Vec3ToProto(TVec3(bone.mBind.m[0][3], bone.mBind.m[1][3], bone.mBind.m[2][3]),
                message.mutable_position());
}

void TBone::UpdateWorldMatrix(const TBone* parent)
{
    TMat4 local;
    if (!IsAnimated())
        local = mBind;
    else
    {
        // The local matrix is rotation times scale, with each column scaled by its own axis; the
        // translation then goes into the last column.
        local = TQuat::ToMatrix(mRotation);
        // A root keeps its size: only bones below it scale.
        if (parent != nullptr)
        {
            for (int r = 0; r < 3; ++r)
            {
                local.m[r][0] *= mScale.x;
                local.m[r][1] *= mScale.y;
                local.m[r][2] *= mScale.z;
            }
        }
        local.m[0][3] = mTranslation.x;
        local.m[1][3] = mTranslation.y;
        local.m[2][3] = mTranslation.z;
    }
    // The parent's world matrix is used as it stands, so the parent must already be updated in
    // this pass.
    mWorld = parent != nullptr ? parent->mWorld * local : local;
}

void TBone::ClearAnimation()
{
    mRotation = kUnsetQuat;
    mTranslation = kUnsetVec3;
    mScale = kUnsetVec3;
}

void TBone::SetAnimation(const TQuat& rotation, const TVec3& translation, const TVec3& scale)
{
    mRotation = rotation;
    mTranslation = translation;
    mScale = scale;
}

// ---- TSkeleton --------------------------------------------------------------------------------

TSkeleton::TSkeleton(const str& name, std::vector<TBone> bones) : mName(name), mBones(std::move(bones))
{
    // A later bone overwrites an earlier one of the same name or node id, so FindJoint and
    // FindNode answer with the last such bone.
    for (size_t i = 0; i < mBones.size(); ++i)
    {
        mJointNames[mBones[i].GetName()] = int32_t(i);
        mNodeIds[mBones[i].GetNodeId()] = int32_t(i);
    }
    UpdateWorldMatrices();
}

// Copies the bones and both name maps but starts with empty channel-map and blend caches, and with
// its own shared-ownership state rather than the original's.
TSkeleton::TSkeleton(const TSkeleton& other)
    : std::enable_shared_from_this<TSkeleton>(), mName(other.mName), mBones(other.mBones),
      mJointNames(other.mJointNames), mNodeIds(other.mNodeIds)
{
}

TSkeleton::~TSkeleton() = default;

std::shared_ptr<TSkeleton> TSkeleton::CreateFromProto(const KvProtoBuf::Skeleton& message)
{
    const str name(message.name().c_str());
    std::vector<TBone> bones;
    bones.reserve(size_t(message.bones_size()));
    int32_t moved = 0;
    for (const KvProtoBuf::Skeleton_Bone& source : message.bones())
    {
        TBone bone = TBone::FromProto(source);
        const int32_t parent = bone.GetParent();
        // A parent must be an earlier bone or -1. For the third bone (index 2) only 0, 1 and -1
        // are kept, while a parent of 2, 5 or -3 makes it a root. This is what lets
        // UpdateWorldMatrices work in list order.
        if (parent != -1 && (parent < 0 || parent >= int32_t(bones.size())))
        {
            bone = TBone(bone.GetName(), bone.GetNodeId(), -1, bone.GetBindMatrix());
            ++moved;
        }
        bones.push_back(std::move(bone));
    }
    if (moved > 0)
        LogLine(
            FormatPattern("TSkeleton : %d bones of skeleton %s name no parent before them; they become roots",
                          moved, name));
    return std::make_shared<TSkeleton>(name, std::move(bones));
}

void TSkeleton::SaveToProto(KvProtoBuf::Skeleton& message) const
{
    message.set_name(mName.CStr(), size_t(mName.ByteLength()));
    for (const TBone& bone : mBones)
        TBone::ToProto(bone, *message.add_bones());
}

void TSkeleton::UpdateWorldMatrices()
{
    const int32_t count = int32_t(mBones.size());
    for (TBone& bone : mBones)
    {
        const int32_t parent = bone.GetParent();
        // Bones are updated in list order, each from its parent's fresh world matrix when parents
        // precede children; a parent index outside the list makes the bone a root.
        bone.UpdateWorldMatrix(parent >= 0 && parent < count ? &mBones[size_t(parent)] : nullptr);
    }
}

const TSkeleton::TChannelMap& TSkeleton::ChannelMap(const std::shared_ptr<const T3dAnimation>& animation)
{
    for (const TChannelMap& map : mChannelMaps)
    {
        // Maps are matched by address only while their animation is alive, so a new animation at a
        // freed address is never given a stale map.
        if (map.address == animation.get() && !map.animation.expired()) return map;
    }
    // Maps of expired animations are dropped before adding, so the cache holds only live
    // animations.
    std::erase_if(mChannelMaps, [](const TChannelMap& map) { return map.animation.expired(); });
    TChannelMap map;
    map.animation = animation;
    map.address = animation.get();
    // The caller must pass a skeletal animation; Animate checks the kind first.
    const auto& skeletal = static_cast<const TSkeletalAnimation&>(*animation);
    map.channels.reserve(mBones.size());
    for (const TBone& bone : mBones)
        map.channels.push_back(skeletal.FindChannelIndex(bone.GetNodeId()));
    mChannelMaps.push_back(std::move(map));
    // The reference lasts only until the next insertion, but Animate keeps just channels.data().
    // Moving a map on reallocation or erasure moves its vector without moving the buffer, and a
    // map whose animation a source holds never expires.
    return mChannelMaps.back();
}

// Only the bones' poses change here: world matrices follow when UpdateWorldMatrices runs.
void TSkeleton::Animate(const TQwList<std::shared_ptr<TAnimationLayer>>& layers)
{
    // What each layer contributes, found once for all bones. A layer's time is read once per blend:
    // no layer changes its time but when it advances.
    std::vector<TBlendSource>& sources = mBlendSources;
    sources.clear();
    for (const std::shared_ptr<TAnimationLayer>& layer : layers)
    {
        // Layers without an animation or with weight 0 are skipped without advancing.
        if (!layer || !layer->GetAnimation() || layer->weight == 0.0f) continue;
        // Advancing comes before the kind check, so a layer whose animation has no 3D form still
        // advances.
        layer->Advance();
        TBlendSource source;
        source.animation = AsT3dAnimation(layer->GetAnimation());
        if (!source.animation) continue;
        if (source.animation->IsOwnKindOf(TSkeletalAnimation::ClassId()))
        {
            source.skeletal = static_cast<const TSkeletalAnimation*>(source.animation.get());
            // Skeletal sources sample by cached channel index; other 3D animations are looked up
            // by node id for each bone.
            source.channels = ChannelMap(source.animation).channels.data();
        }
        source.time = layer->GetTime();
        source.weight = layer->weight;
        sources.push_back(std::move(source));
    }

    // The sums first, then the divisions: bones apart do not wait for each other's square roots.
    mBlendTotals.resize(mBones.size());
    for (size_t b = 0; b < mBones.size(); ++b)
    {
        TBone& bone = mBones[b];
        TQuat rotationSum(0, 0, 0, 0);
        TVec3 translationSum(0, 0, 0);
        TVec3 scaleSum(0, 0, 0);
        float total = 0.0f;
        for (const TBlendSource& source : sources)
        {
            TQuat rotation(0, 0, 0, 0);
            TVec3 translation(0, 0, 0);
            TVec3 scale(0, 0, 0);
            const bool sampled =
                source.skeletal != nullptr
                    ? source.channels[b] >= 0 &&
                          source.skeletal->SampleChannel(size_t(source.channels[b]), source.time, rotation,
                                                         translation, scale)
                    : source.animation->Sample(bone.GetNodeId(), source.time, rotation, translation, scale);
            // A bone without a channel in a source contributes neither a sample nor weight.
            if (!sampled) continue;
            const float w = source.weight;
            // Example: weights 0.25 and 0.75 with translations (4, 0, 0) and (0, 0, 0) sum to (1,
            // 0, 0) over a total of 1, giving (1, 0, 0).
            total += w;
            rotationSum += QuatScaled(w, rotation);
            translationSum += translation * w;
            scaleSum += scale * w;
        }
        mBlendTotals[b] = total;
        // An exact total of 0 clears the bone's pose, including weights that cancel such as 0.5
        // and -0.5.
        if (total == 0.0f)
            bone.ClearAnimation();
        else
            bone.SetAnimation(rotationSum, translationSum, scaleSum);
    }
    for (size_t b = 0; b < mBones.size(); ++b)
    {
        const float total = mBlendTotals[b];
        if (total == 0.0f) continue;
        TBone& bone = mBones[b];
        TQuat rotation = bone.GetRotation();
        const float length = rotation.Length();
        // Normalising by length also cancels the total weight from the rotation; a zero-length sum
        // is left as it is.
        if (length != 0.0f) rotation = QuatScaled(1.0f / length, rotation);
        const float inverseTotal = 1.0f / total;
        bone.SetAnimation(rotation, bone.GetTranslation() * inverseTotal, bone.GetScale() * inverseTotal);
    }
    // The animations are not kept past the blend.
    sources.clear();
}

void TSkeleton::DrawMesh(const std::shared_ptr<TMesh>& mesh, const str& nodeId)
{
    if (!mesh) return;
    TRenderer* renderer = TRenderer::Instance();
    TMat4 saved;
    bool attached = false;
    // An empty or unknown node id draws the mesh with the current world matrix.
    if (!nodeId.IsEmpty())
    {
        const int32_t bone = FindNode(nodeId);
        if (bone >= 0)
        {
            renderer->GetWorldMatrix(saved);
            // The bone's world matrix, transposed, is applied in front of the current one, which
            // is restored after drawing.
            renderer->SetWorldMatrix(mBones[size_t(bone)].GetWorldMatrix().Transpose() * saved);
            attached = true;
        }
    }
    // The class chain alone: only an object that is itself a skin may be treated as one.
    if (mesh->IsKindOfClass(TSkinMesh::ClassId()))
        static_cast<TSkinMesh&>(*mesh).ApplySkeleton(shared_from_this());
    // A skin mesh has the skeleton applied before it draws, which requires the skeleton to be
    // owned by a std::shared_ptr.
    mesh->Draw();
    if (attached) renderer->SetWorldMatrix(saved);
}

int32_t TSkeleton::FindJoint(const str& jointName) const
{
    auto found = mJointNames.find(jointName);
    // -1 when no bone has that name.
    return found != mJointNames.end() ? found->second : -1;
}

int32_t TSkeleton::FindNode(const str& nodeId) const
{
    auto found = mNodeIds.find(nodeId);
    return found != mNodeIds.end() ? found->second : -1;
}

} // namespace KV50
