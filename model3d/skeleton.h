#pragma once

// Bones and skeletons. Bone matrices use column vectors: a point p becomes M p
// (TMat4::TransformPointColumn), the translation sitting in elements 3, 7 and 11. The renderer's
// world matrix uses row vectors, so a bone matrix is transposed before it joins one.

#include "core/matrix.h"
#include "core/qw_list.h"
#include "core/str.h"
#include "core/vector.h"
#include "model3d/quat.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace KvProtoBuf
{
class Skeleton;
class Skeleton_Bone;
} // namespace KvProtoBuf

namespace KV50
{

class TAnimationLayer;
class TMesh;
class T3dAnimation;
class TSkeletalAnimation;

class TBone : public std::enable_shared_from_this<TBone>
{
public:
    // Every component of an animated value that is not set.
    static constexpr float kUnset = std::numeric_limits<float>::lowest();

    // No animation; the world matrix is the identity until the first update.
    TBone(const str& name, const str& nodeId, int32_t parent, const TMat4& bind);
    TBone(const TBone& other) = default;
    TBone& operator=(const TBone& other) = default;
    virtual ~TBone() = default;

    // An absent rotation or position reads as zeros; the zero quaternion is the identity rotation.
    // A missing parent reads as 0.
    static TBone FromProto(const KvProtoBuf::Skeleton_Bone& message);
    // The parent is written only when it is not 0.
    static void ToProto(const TBone& bone, KvProtoBuf::Skeleton_Bone& message);

    // world = parent world x local, or local for a root. Local is the bind matrix while no
    // animation is set, else the animated rotation (its columns scaled by the animated scale, for a
    // bone with a parent only) with the animated translation.
    void UpdateWorldMatrix(const TBone* parent);
    // Unsets the three animated values together.
    void ClearAnimation();
    void SetAnimation(const TQuat& rotation, const TVec3& translation, const TVec3& scale);
    // Read from the translation's x alone: the three are always set or cleared together.
    bool IsAnimated() const { return mTranslation.x != kUnset; }

    const TMat4& GetWorldMatrix() const { return mWorld; }
    const TQuat& GetRotation() const { return mRotation; }
    const TVec3& GetTranslation() const { return mTranslation; }
    const TVec3& GetScale() const { return mScale; }
    const TMat4& GetBindMatrix() const { return mBind; }
    const str& GetName() const { return mName; }
    const str& GetNodeId() const { return mNodeId; }
    int32_t GetParent() const { return mParent; }

private:
    TMat4 mWorld;
    TQuat mRotation;
    TVec3 mTranslation;
    TVec3 mScale;
    TMat4 mBind;
    str mName;   // the joint name, which skins match
    str mNodeId; // which animation channels and mesh attachments match
    int32_t mParent;
};

// An ordered list of bones with their parents. The world update walks the bones in index order, so
// a parent stored after its child hands on the world matrix of the previous update. Every skinned
// model owns its copy and poses it on each draw.
class TSkeleton : public std::enable_shared_from_this<TSkeleton>
{
public:
    // Builds both name maps (a later bone with the same key wins) and the bind-pose world
    // matrices. A parent outside the bone list counts as none.
    TSkeleton(const str& name, std::vector<TBone> bones);
    // Name, bones and maps; the copy poses its own bones.
    TSkeleton(const TSkeleton& other);
    TSkeleton& operator=(const TSkeleton&) = delete;
    virtual ~TSkeleton();

    // Bones in message order. A parent that is not -1 and not a bone before its child becomes -1,
    // with one log line for the skeleton: such parents would be read outside the bones, or (a
    // first bone without parent reads 0) be the bone itself. Skeletons are not published.
    static std::shared_ptr<TSkeleton> CreateFromProto(const KvProtoBuf::Skeleton& message);
    void SaveToProto(KvProtoBuf::Skeleton& message) const;

    // Each bone's world matrix, in index order.
    void UpdateWorldMatrices();
    // Blends the layers' samples into the bones. Each layer with an animation and a weight other
    // than 0 advances once, and its time is read once. For each bone, each such layer whose
    // animation is (or stands for) a 3D animation is sampled at that time by the bone's node id;
    // the weighted rotations are summed as they come (no hemisphere flip) and normalised,
    // translations and scales averaged by the weights. A bone that no layer samples is unset and
    // returns to its bind pose.
    void Animate(const TQwList<std::shared_ptr<TAnimationLayer>>& layers);
    // Draws the mesh; with a node id of one of the bones, hung on that bone (the world matrix
    // becomes transpose(bone world) x world for the draw and is set back after). A skinned mesh
    // follows this skeleton's bones first. The skeleton must live in a shared handle.
    void DrawMesh(const std::shared_ptr<TMesh>& mesh, const str& nodeId);

    const str& GetName() const { return mName; }
    const std::vector<TBone>& GetBones() const { return mBones; }
    std::vector<TBone>& GetBones() { return mBones; }
    // The index of the bone of that joint name or node id, or -1.
    int32_t FindJoint(const str& jointName) const;
    int32_t FindNode(const str& nodeId) const;

private:
    // Where each bone's channel sits in one skeletal animation, found once by name: looking the
    // names up on every frame costs as much as the interpolation itself.
    struct TChannelMap
    {
        std::weak_ptr<const T3dAnimation> animation;
        const T3dAnimation* address = nullptr;
        std::vector<int32_t> channels; // per bone; -1 where the animation has no channel
    };

    // One layer's part in a blend.
    struct TBlendSource
    {
        std::shared_ptr<const T3dAnimation> animation;
        // A skeletal animation is sampled by channel position: the animation and its channel per bone.
        const TSkeletalAnimation* skeletal = nullptr;
        const int32_t* channels = nullptr;
        float time = 0.0f;
        float weight = 0.0f;
    };

    // The map for a skeletal animation, made on first use. Maps of animations that are gone are
    // dropped then, so an animation made later at the same address never takes a stale one.
    const TChannelMap& ChannelMap(const std::shared_ptr<const T3dAnimation>& animation);

    str mName;
    std::vector<TBone> mBones;
    std::map<str, int32_t> mJointNames;
    std::map<str, int32_t> mNodeIds;
    std::vector<TChannelMap> mChannelMaps;
    // Kept for their room: a blend runs on every draw.
    std::vector<TBlendSource> mBlendSources;
    std::vector<float> mBlendTotals; // per bone, the sum of the weights that sampled it
};

} // namespace KV50
