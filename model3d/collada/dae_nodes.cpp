// Node hierarchies: the node a scene names as skeleton root, and every node below it, become the
// bones of one skeleton, parents before their children. Skeletons are built once per root id.

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"

namespace KV50
{

// Answers from the cache when this root id has been asked before, a null skeleton included.
// Otherwise the visual scenes are searched depth-first until the first node with that id has been
// built. The answer is false only when building it failed.
bool TDaeContext::GetSkeleton(std::shared_ptr<TSkeleton>& skeleton, const str& rootId)
{
    if (const auto found = mSkeletons.find(rootId); found != mSkeletons.end())
    {
        skeleton = found->second;
        return skeleton != nullptr;
    }
    bool result = true;
    for (const TiXmlElement* library = DaeChild(mRoot, "library_visual_scenes");
         library != nullptr && !skeleton; library = DaeNext(library, "library_visual_scenes"))
    {
        for (const TiXmlElement* scene = DaeChild(library, "visual_scene"); scene != nullptr && !skeleton;
             scene = DaeNext(scene, "visual_scene"))
        {
            // Scenes without nodes are skipped.
            if (DaeChild(scene, "node") != nullptr) result &= FindSkeletonNode(skeleton, rootId, scene);
        }
    }
    return result;
}

bool TDaeContext::FindSkeletonNode(std::shared_ptr<TSkeleton>& skeleton, const str& rootId,
                                   const TiXmlElement* element)
{
    // The first node with the id, in depth-first document order, becomes the skeleton root.
    if (str(DaeAttribute(element, "id")) == rootId) return BuildSkeleton(skeleton, element, rootId);
    bool result = true;
    for (const TiXmlElement* node = DaeChild(element, "node"); node != nullptr && !skeleton;
         node = DaeNext(node, "node"))
        result &= FindSkeletonNode(skeleton, rootId, node);
    return result;
}

bool TDaeContext::BuildSkeleton(std::shared_ptr<TSkeleton>& skeleton, const TiXmlElement* node,
                                const str& rootId)
{
    std::vector<TBone> bones;
    // The root bone takes parent -1.
    const bool result = ReadBoneNode(bones, node, -1);
    // A root without id adds no bone: no skeleton then, cached like any other answer.
    if (!bones.empty())
    {
        const str name = bones.front().GetName();
        skeleton = std::make_shared<TSkeleton>(name, std::move(bones));
    }
    // The answer is cached even when it is null.
    mSkeletons[rootId] = skeleton;
    return result;
}

bool TDaeContext::ReadBoneNode(std::vector<TBone>& bones, const TiXmlElement* node, int32_t parent)
{
    const str nodeId(DaeAttribute(node, "id"));
    // A node without an id is skipped together with all its children.
    if (nodeId.IsEmpty()) return true;
    bool result = true;
    TMat4 local;
    if (const TiXmlElement* matrix = DaeChild(node, "matrix"))
    {
        // Matrix translations are scaled by the unit scale. A node without a matrix keeps a
        // default-constructed local matrix.
        if (!ParseMatrixText(local, DaeText(matrix), mUnitScale))
        {
            LogProblem(str::Format("the matrix of node \"%s\" is incomplete", nodeId.CStr()));
            result = false;
        }
    }
    str jointName(DaeAttribute(node, "sid"));
    if (jointName.IsEmpty()) jointName = "NOT_A_BONE";

    // The index is taken before the bone is added so that the children name it as their parent;
    // every parent thus precedes its children.
    const int32_t index = int32_t(bones.size());
    bones.emplace_back(jointName, nodeId, parent, local);
    for (const TiXmlElement* child = DaeChild(node, "node"); child != nullptr; child = DaeNext(child, "node"))
        result &= ReadBoneNode(bones, child, index);
    return result;
}

} // namespace KV50
