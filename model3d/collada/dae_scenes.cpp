// Visual scenes: the meshes a scene's nodes instantiate, with their bound materials, become one
// skinned model per "scene" element, posed by the skeleton below the scene's skeleton root (the
// deepest node holding every skeleton its controller instances name).

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"
#include "model3d/model.h"
#include "render/effect_3d.h"

namespace KV50
{

// Two passes. The first gathers each visual scene's mesh entries. The second makes one model for
// each scene element that instantiates a visual scene with entries.
bool TDaeContext::ReadScenes()
{
    bool result = true;
    for (const TiXmlElement* library = DaeChild(mRoot, "library_visual_scenes"); library != nullptr;
         library = DaeNext(library, "library_visual_scenes"))
    {
        result &= DaeReadChildren(library, "visual_scene",
                                  [&](const TiXmlElement* scene) { return ReadVisualScene(scene); });
    }

    for (const TiXmlElement* scene = DaeChild(mRoot, "scene"); scene != nullptr;
         scene = DaeNext(scene, "scene"))
    {
        const TiXmlElement* instance = DaeChild(scene, "instance_visual_scene");
        if (instance == nullptr) continue;
        const str url = DaeReference(DaeAttribute(instance, "url"));
        const auto found = mSceneEntries.find(url);
        // A scene that names no visual scene read here, or one without entries, makes no model.
        if (found == mSceneEntries.end() || found->second.empty()) continue;

        TModel::TMeshList entries;
        str skeletonName;
        // The first entry naming a skeleton fixes the model's skeleton. Entries without a skeleton
        // are always kept, and entries with null meshes are skipped.
        for (const TDaeMeshEntry& entry : found->second)
        {
            // One model follows one skeleton: meshes bound to another are left out.
            if (!entry.mesh) continue;
            if (!skeletonName.IsEmpty() && !entry.skeleton.IsEmpty() && entry.skeleton != skeletonName)
                continue;
            if (!entry.skeleton.IsEmpty()) skeletonName = entry.skeleton;
            TModel::TModelMeshData data(entry.mesh);
            // The first FindEffect call reads images, effects and materials.
            data.effect = FindEffect(entry.material);
            data.nodeId = entry.nodeId;
            entries.PushBack(data);
        }
        std::shared_ptr<TSkeleton> skeleton;
        if (!skeletonName.IsEmpty()) result &= GetSkeleton(skeleton, skeletonName);
        // The model takes the visual scene's id as its name. Its skeleton is null when no kept
        // entry names one.
        mModels.PushBack(std::make_shared<TSkinnedModel>(url, skeleton, entries, TMat4()));
    }
    return result;
}

bool TDaeContext::ReadVisualScene(const TiXmlElement* visualScene)
{
    // The skeleton root is gathered from every top-level node before any node is read, so every
    // node in the scene uses the same root.
    str skeletonRoot;
    for (const TiXmlElement* node = DaeChild(visualScene, "node"); node != nullptr;
         node = DaeNext(node, "node"))
        FindSkeletonRoot(node, skeletonRoot, visualScene);
    const str id(DaeAttribute(visualScene, "id"));
    return DaeReadChildren(visualScene, "node",
                           [&](const TiXmlElement* node) { return ReadNode(node, id, skeletonRoot); });
}

// The first skeleton named becomes the root. Each later one moves the root up to the deepest node
// holding both. Where no node holds both, the root stays unchanged.
void TDaeContext::FindSkeletonRoot(const TiXmlElement* node, str& root, const TiXmlElement* visualScene) const
{
    for (const TiXmlElement* instance = DaeChild(node, "instance_controller"); instance != nullptr;
         instance = DaeNext(instance, "instance_controller"))
    {
        for (const TiXmlElement* skeleton = DaeChild(instance, "skeleton"); skeleton != nullptr;
             skeleton = DaeNext(skeleton, "skeleton"))
        {
            const str named = DaeReference(DaeText(skeleton));
            if (root.IsEmpty())
                root = named;
            else if (str ancestor = FindCommonAncestor(visualScene, named, root); !ancestor.IsEmpty())
                root = ancestor;
        }
    }
    for (const TiXmlElement* child = DaeChild(node, "node"); child != nullptr; child = DaeNext(child, "node"))
        FindSkeletonRoot(child, root, visualScene);
}

// Searches top-level nodes in order and stops at the first tree holding both ids. For example,
// with "hand" below "hip", the answer is "hip". Empty when no tree holds both.
str TDaeContext::FindCommonAncestor(const TiXmlElement* visualScene, const str& a, const str& b) const
{
    if (a == b) return a;
    str ancestor;
    for (const TiXmlElement* node = DaeChild(visualScene, "node"); node != nullptr;
         node = DaeNext(node, "node"))
    {
        bool foundA = false;
        bool foundB = false;
        MarkAncestor(node, a, foundA, b, foundB, ancestor);
        if (foundA && foundB) break;
    }
    return ancestor;
}

// Children are searched before the node's own check, so the deepest node holding both ids sets
// ancestor first, and later callers leave it untouched. Child searches stop once both ids are
// found.
void TDaeContext::MarkAncestor(const TiXmlElement* node, const str& a, bool& foundA, const str& b,
                               bool& foundB, str& ancestor) const
{
    const str id(DaeAttribute(node, "id"));
    foundA = foundA || id == a;
    foundB = foundB || id == b;
    for (const TiXmlElement* child = DaeChild(node, "node"); child != nullptr && !(foundA && foundB);
         child = DaeNext(child, "node"))
    {
        bool childA = false;
        bool childB = false;
        MarkAncestor(child, a, childA, b, childB, ancestor);
        foundA = foundA || childA;
        foundB = foundB || childB;
    }
    // The deepest node holding both answers first.
    if (foundA && foundB && ancestor.IsEmpty()) ancestor = id;
}

bool TDaeContext::ReadNode(const TiXmlElement* node, const str& sceneId, const str& skeletonRoot)
{
    // Entries gather per visual-scene id across every node of the scene, its children included.
    TMeshEntryList& entries = mSceneEntries[sceneId];
    const str nodeId(DaeAttribute(node, "id"));
    bool result = true;
    // Controller instances use the scene's skeleton root, while geometry instances get an empty
    // one and so go straight to their geometry.
    for (const TiXmlElement* instance = DaeChild(node, "instance_controller"); instance != nullptr;
         instance = DaeNext(instance, "instance_controller"))
        result &= ReadInstance(nodeId, instance, skeletonRoot, entries);
    for (const TiXmlElement* instance = DaeChild(node, "instance_geometry"); instance != nullptr;
         instance = DaeNext(instance, "instance_geometry"))
        result &= ReadInstance(nodeId, instance, str(), entries);
    // Children are read first, so a failed instance here does not stop the children from being
    // read.
    return DaeReadChildren(node, "node",
                           [&](const TiXmlElement* child)
                           { return ReadNode(child, sceneId, skeletonRoot); }) &&
           result;
}

bool TDaeContext::ReadInstance(const str& nodeId, const TiXmlElement* instance, const str& skeletonRoot,
                               TMeshEntryList& entries)
{
    const str url = DaeReference(DaeAttribute(instance, "url"));
    // Only the entries added by this instance get the node id and the material binding.
    const size_t before = entries.size();
    // A url naming nothing adds nothing and is no failure; a damaged skin is.
    bool result = true;
    // Without a skeleton root, a controller url is looked up as a geometry id.
    if (!skeletonRoot.IsEmpty())
        result = FindController(entries, url, skeletonRoot);
    else
        InstantiateGeometry(entries, url);

    const TiXmlElement* technique = DaeChild(DaeChild(instance, "bind_material"), "technique_common");
    for (size_t i = before; i < entries.size(); ++i)
    {
        TDaeMeshEntry& entry = entries[i];
        entry.nodeId = nodeId;
        for (const TiXmlElement* bound = DaeChild(technique, "instance_material"); bound != nullptr;
             bound = DaeNext(bound, "instance_material"))
        {
            // The first instance_material whose symbol matches replaces the symbol with the target
            // material id. An entry with no match keeps its symbol.
            if (str(DaeAttribute(bound, "symbol")) == entry.material)
            {
                entry.material = DaeReference(DaeAttribute(bound, "target"));
                break;
            }
        }
    }
    return result;
}

std::shared_ptr<T3dEffect> TDaeContext::FindEffect(const str& materialId)
{
    // Any failure while reading these libraries is folded into the import's result rather than
    // into this answer.
    if (!mMaterialsRead)
    {
        mSucceeded &= ReadImageLibraries(mRoot);
        mSucceeded &= ReadEffectLibraries(mRoot);
        mSucceeded &= ReadMaterialLibraries(mRoot);
        mMaterialsRead = true;
    }
    const auto found = mEffects.find(materialId);
    return found != mEffects.end() ? found->second : nullptr;
}

} // namespace KV50
