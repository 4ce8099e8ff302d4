#pragma once

// The import of one Collada document. The context's constructor runs the whole import: the asset
// unit, then the geometries, then the visual scenes with everything they pull in (controllers;
// images, effects and materials; node hierarchies), then the animations. Every reader answers
// whether it succeeded; the answers are ANDed into one flag, and reading goes on after a failure,
// so a failed import still holds everything it built.
//
// The readers are split over the sources beside this header by the part of the document they
// read: dae_geometries.cpp, dae_controllers.cpp, dae_scenes.cpp, dae_nodes.cpp, dae_animations.cpp,
// dae_materials.cpp (and dae_context.cpp for the entry, sources and shared helpers).

#include "core/color.h"
#include "core/matrix.h"
#include "core/qw_list.h"
#include "core/str.h"
#include "model3d/collada/dae_sources.h"
#include "model3d/skeletal_animation.h"
#include "model3d/skeleton.h"

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KV50
{

class T3dEffect;
class TAnimation;
class TCamera;
class TMesh;
class TModel;
class TTexture;

// One mesh as a geometry, a controller or a scene instance offers it. Copies share the mesh.
struct TDaeMeshEntry
{
    std::shared_ptr<TMesh> mesh;
    // The primitive's material symbol; a scene instance may bind it to a material id.
    str material;
    // The skeleton root node id of the instance that brought the mesh into a scene.
    str skeleton;
    // The id of the node whose instance brought the mesh into a scene.
    str nodeId;
};

// A sampler parameter of an effect.
struct TDaeSampler
{
    std::shared_ptr<TTexture> texture;
    int32_t filter = 0; // 0 nearest, 1 linear
    int32_t wrapS = 0;  // 0 clamp, 1 wrap, 2 mirror
    int32_t wrapT = 0;
};

// A float accessor and the offset of its input in a primitive's index tuples.
struct TDaeInput
{
    // Whether the primitive has the input at all; its source may still be unknown (no accessor).
    bool present = false;
    const TDaeFloatAccessor* accessor = nullptr;
    int32_t offset = 0;
};

// What a primitive element ("triangles", "tristrips" ...) gives to build one mesh from.
struct TDaePrimitive
{
    str material;
    const TDaeFloatAccessor* positions = nullptr;
    int32_t vertexOffset = 0;
    TDaeInput normals;
    TDaeInput colours;
    // By set number; the lowest set with an accessor is used.
    std::map<int32_t, TDaeInput> texCoords;
    // Values per index tuple: the largest input offset + 1.
    int32_t tupleSize = 0;
    std::vector<int32_t> indices;
    int32_t primitiveType = 0;
};

class TDaeContext
{
public:
    using TMeshEntryList = std::vector<TDaeMeshEntry>;
    // Position index -> the mesh vertices made from that position.
    using TVertexOrigins = std::map<int32_t, std::vector<int32_t>>;

    // Imports the document below the root. An empty texture folder means "textures" beside the
    // document (the base name's folder).
    TDaeContext(const str& baseName, const TiXmlElement* root, const str& textureFolder);
    ~TDaeContext();
    TDaeContext(const TDaeContext&) = delete;
    TDaeContext& operator=(const TDaeContext&) = delete;

    // --- Sources ---------------------------------------------------------------------------------
    // The source's first float, int, Name and IDREF arrays (floats unscaled), then its accessor.
    bool ReadSource(const TiXmlElement* source);
    // The accessor named by the element's "source" attribute ("#id").
    const TDaeFloatAccessor* FindFloatSourceOf(const TiXmlElement* element) const;
    const TDaeNameAccessor* FindNameSourceOf(const TiXmlElement* element) const;

    // --- Geometries ------------------------------------------------------------------------------
    // The first "library_geometries" only.
    bool ReadGeometries();
    bool ReadGeometry(const TiXmlElement* geometry);
    bool ReadMesh(const str& geometryId, const TiXmlElement* mesh);
    // The accessor of the last POSITION input of the mesh's "vertices", or null.
    const TDaeFloatAccessor* FindPositions(const TiXmlElement* mesh) const;
    // One mesh from one primitive element of a primitive type (kPrimTriangleList ...). False, with
    // a log line, for a primitive that cannot be read: no VERTEX input or POSITION source, a
    // negative offset or count, a count its "p" text cannot hold, or no index at all.
    bool ReadPrimitive(const str& geometryId, const TDaeFloatAccessor* positions,
                       const TiXmlElement* primitive, int32_t primitiveType);
    // Builds, registers and records the mesh. False, with a log line, when an index lies outside
    // its source (the mesh is built with zeros there) or the primitive makes more than 65,535
    // vertices (no mesh).
    bool BuildMesh(const str& geometryId, const TDaePrimitive& primitive);
    // Appends copies of the geometry's entries; false when the geometry is unknown.
    bool InstantiateGeometry(TMeshEntryList& entries, const str& geometryId) const;

    // --- Controllers (skins) ---------------------------------------------------------------------
    // Appends the controller's skinned meshes, each entry naming the skeleton root. A controller is
    // read when first asked for, and again while it has yielded nothing. False when its skin could
    // not be read; true when no controller has the id or it is no skin (nothing to read).
    bool FindController(TMeshEntryList& entries, const str& controllerId, const str& skeletonRoot);
    bool ReadController(const TiXmlElement* controller);
    // One skinned mesh over the geometry entry's mesh. False, with a log line, when the skin lacks
    // what it needs (vertex_weights, joints, their JOINT, WEIGHT or INV_BIND_MATRIX inputs), has an
    // input with a negative offset, a count its text cannot hold, influences running past "v" or
    // indices outside their sources; only the first cases build nothing.
    bool ReadSkin(const str& controllerId, const TiXmlElement* skin, const TDaeMeshEntry& entry);

    // --- Visual scenes ---------------------------------------------------------------------------
    // Every visual scene's entries, then one model per "scene" whose visual scene has entries.
    bool ReadScenes();
    bool ReadVisualScene(const TiXmlElement* visualScene);
    // The deepest node holding every node the scene's controller instances name as skeleton.
    void FindSkeletonRoot(const TiXmlElement* node, str& root, const TiXmlElement* visualScene) const;
    // The lowest common ancestor of the two nodes (a node holds itself); empty when no top-level
    // node of the scene holds both.
    str FindCommonAncestor(const TiXmlElement* visualScene, const str& a, const str& b) const;
    void MarkAncestor(const TiXmlElement* node, const str& a, bool& foundA, const str& b, bool& foundB,
                      str& ancestor) const;
    bool ReadNode(const TiXmlElement* node, const str& sceneId, const str& skeletonRoot);
    // The instance's meshes (a controller's when the scene has a skeleton root, else a geometry's)
    // with the node id and the materials it binds; an unknown url adds nothing. False for a
    // controller whose skin could not be read.
    bool ReadInstance(const str& nodeId, const TiXmlElement* instance, const str& skeletonRoot,
                      TMeshEntryList& entries);
    // The effect of a material id, or empty. The first call reads the image, effect and material
    // libraries.
    std::shared_ptr<T3dEffect> FindEffect(const str& materialId);

    // --- Node hierarchy --------------------------------------------------------------------------
    // The skeleton of the node with that id, built once per id; empty (and true) when no node of a
    // visual scene has it.
    bool GetSkeleton(std::shared_ptr<TSkeleton>& skeleton, const str& rootId);
    bool FindSkeletonNode(std::shared_ptr<TSkeleton>& skeleton, const str& rootId,
                          const TiXmlElement* element);
    bool BuildSkeleton(std::shared_ptr<TSkeleton>& skeleton, const TiXmlElement* node, const str& rootId);
    // The node and its descendants in pre-order; a node without id adds nothing, nor do its
    // descendants.
    bool ReadBoneNode(std::vector<TBone>& bones, const TiXmlElement* node, int32_t parent);

    // --- Animations ------------------------------------------------------------------------------
    bool ReadAnimations();
    // One "animation" of the channels of the library's animations, when there are any.
    bool ReadAnimationLibrary(const TiXmlElement* library);
    bool ReadAnimation(const TiXmlElement* animation, std::vector<TAnimationChannel>& channels,
                       float& duration);

    // --- Images, effects and materials -----------------------------------------------------------
    bool ReadImageLibraries(const TiXmlElement* root);
    bool ReadImageList(const TiXmlElement* element);
    bool ReadImage(const TiXmlElement* image);
    bool ReadEffectLibraries(const TiXmlElement* root);
    bool ReadEffectList(const TiXmlElement* library);
    bool ReadEffect(const TiXmlElement* effect);
    bool ReadSurfaces(const TiXmlElement* profile);
    bool ReadSamplers(const TiXmlElement* profile);
    bool ReadTechnique(const TiXmlElement* profile, const str& effectId);
    bool ReadShading(const TiXmlElement* shading, T3dEffect& effect);
    bool ReadMaterialLibraries(const TiXmlElement* root);
    bool ReadMaterialList(const TiXmlElement* library);
    bool ReadMaterial(const TiXmlElement* material);
    // Sampler names to the effect's words; 1 for a name the tables do not hold.
    static int32_t FilterFromName(const str& name);
    static int32_t WrapFromName(const str& name);
    // The four numbers of the element's "color" child; (0, 0, 0, 0) where missing.
    static TColor ReadColor(const TiXmlElement* element);
    // The number of the element's "float" child; 0 when missing.
    static float ReadFloat(const TiXmlElement* element);

    // --- What the import made --------------------------------------------------------------------
    bool Succeeded() const { return mSucceeded; }
    const TQwLinkList<std::shared_ptr<TCamera>>& GetCameras() const { return mCameras; }
    const TQwLinkList<std::shared_ptr<TMesh>>& GetMeshes() const { return mMeshes; }
    const TQwLinkList<std::shared_ptr<TAnimation>>& GetAnimations() const { return mAnimations; }
    const TQwLinkList<std::shared_ptr<TModel>>& GetModels() const { return mModels; }
    const TDaeSources& GetSources() const { return mSources; }
    const str& GetTextureFolder() const { return mTextureFolder; }
    float GetUnitScale() const { return mUnitScale; }
    // The name log lines give the document: its file name, else the base name.
    const str& GetDocumentName() const { return mDocumentName; }
    const std::map<str, std::shared_ptr<TTexture>>& GetImages() const { return mImages; }
    const std::map<str, std::shared_ptr<T3dEffect>>& GetEffects() const { return mEffects; }
    const std::map<str, TDaeSampler>& GetSamplers() const { return mSamplers; }
    const std::map<str, TMeshEntryList>& GetGeometryEntries() const { return mGeometryEntries; }
    const std::map<str, TMeshEntryList>& GetControllerEntries() const { return mControllerEntries; }
    const std::map<str, TMeshEntryList>& GetSceneEntries() const { return mSceneEntries; }
    const std::map<str, std::shared_ptr<TSkeleton>>& GetSkeletons() const { return mSkeletons; }
    bool MaterialsRead() const { return mMaterialsRead; }
    // The position-to-vertices map of a mesh the import built; null for another.
    const TVertexOrigins* FindVertexOrigins(const std::shared_ptr<TMesh>& mesh) const;

private:
    // Logs "ERROR: Collada File <document>: <message>".
    void LogProblem(const str& message) const;
    // Registers the mesh with the asset manager under the name, with "_" appended while the name is
    // taken.
    static void RegisterMesh(const str& name, const std::shared_ptr<TMesh>& mesh);

    str mDocumentName;
    TQwLinkList<std::shared_ptr<TCamera>> mCameras;
    TQwLinkList<std::shared_ptr<TMesh>> mMeshes;
    TQwLinkList<std::shared_ptr<TAnimation>> mAnimations;
    TQwLinkList<std::shared_ptr<TModel>> mModels;
    bool mSucceeded = true;
    TDaeSources mSources;
    str mBaseName;
    str mTextureFolder;
    float mUnitScale = 1.0f;
    const TiXmlElement* mRoot;
    std::map<str, std::shared_ptr<TTexture>> mImages;
    std::map<str, std::shared_ptr<T3dEffect>> mEffects;
    std::map<std::shared_ptr<TMesh>, TVertexOrigins, std::owner_less<>> mVertexOrigins;
    std::map<str, std::shared_ptr<TSkeleton>> mSkeletons;
    std::map<str, TMeshEntryList> mSceneEntries;
    std::map<str, TMeshEntryList> mGeometryEntries;
    std::map<str, TMeshEntryList> mControllerEntries;
    std::map<str, TDaeSampler> mSamplers;
    bool mMaterialsRead = false;
};

} // namespace KV50
