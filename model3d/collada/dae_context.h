#pragma once

// The import of one Collada document. The context's constructor runs the whole import: the asset
// unit, then the geometries, then the visual scenes with everything they pull in (controllers;
// images, effects and materials; node hierarchies), then the animations. Every reader answers
// whether it succeeded; the answers are ANDed into one flag, and reading goes on after a failure,
// so a failed import still holds everything it built.
//
// The readers are split over the sources beside this header by the part of the document they
// read: dae_geometries.cpp, dae_animations.cpp, dae_materials.cpp (and dae_context.cpp for the
// entry, sources and shared helpers).

#include "core/color.h"
#include "core/matrix.h"
#include "core/qw_list.h"
#include "core/str.h"
#include "model3d/collada/dae_sources.h"
#include "model3d/skeletal_animation.h"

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
class TSkeleton;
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
    std::map<str, TMeshEntryList> mGeometryEntries;
    std::map<str, TDaeSampler> mSamplers;
};

} // namespace KV50
