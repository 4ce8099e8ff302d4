#pragma once

// The visual factory: the one place that knows the structure of visual descriptions. It opens a
// description, builds each "obj" element's object by its "class" from a registry, lets the object
// read its own attributes, and loads the shared sections (images, frames, atlas references, masks,
// states, animators, hit testers, effects). It keeps the description cache (trees built once by
// Preload and cloned per Load), the mask and atlas caches and five class registries, in which the
// first creator registered under a name stays.
//
// GIVFactory is the interface, GDefVFactory the generic implementation and GQWVFactory (its own
// header) the one bound to the engine. Broken descriptions never fail a whole tree: a failing
// element is skipped and reported through ReportError, which sends nothing anywhere unless an
// error sink is installed.

#include "core/str.h"
#include "game/visual/anim_track.h"
#include "game/visual/frame_list.h"
#include "game/visual/rxm_atlas.h"
#include "game/visual/visual_texture.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class GIDrawImpl;
class GIFileDocument;
class GIFileNode;
class GIFileSystem;
class GIHitTester;
class GIPDData;
class GIVEffect;
class GIVTextRefreshTexture;
class GVImageList;
class GVImageTextObject;
class GVInterpolator;
class GVObject;
class GVStateData;
class GVStates;
class GVTextObject;

enum GVFactoryErrorCode : int
{
    // An unregistered class, or a mask that cannot be read.
    kVisualErrorUnknownClass = 0,
    // An object, animator or export that could not be built.
    kVisualErrorObjectFailed = 1,
    // A file that is missing or no description of the expected kind.
    kVisualErrorFormat = 2,
    // An attribute whose text is no number.
    kVisualErrorBadValue = 3,
};

// One report: the message followed by its subject, the file and line it concerns (line 0 when
// unknown) and the code.
struct GVFactoryError
{
    KV50::str message;
    KV50::str file;
    int line = 0;
    int code = 0;
};

// A cut-texture grid of more cells than this is refused.
inline constexpr int64_t kMaxCutCells = 65536;

using GVFactoryErrorSink = std::function<void(const GVFactoryError& error)>;

using GVObjectCreator = std::function<std::unique_ptr<GVObject>()>;
using GVAnimatorCreator = std::function<std::unique_ptr<GVInterpolator>()>;
using GVHitTesterCreator = std::function<std::unique_ptr<GIHitTester>()>;
using GVEffectCreator = std::function<std::unique_ptr<GIVEffect>()>;
using GVDrawImplCreator = std::function<std::unique_ptr<GIDrawImpl>()>;

class GIVFactory
{
public:
    virtual ~GIVFactory() = default;

    // ---- Descriptions and the cache ------------------------------------------------------------

    // Prepended to every description path and every "export" value.
    virtual void SetBasePath(const KV50::str& path) = 0;
    virtual const KV50::str& GetBasePath() const = 0;
    // With the cache flag and a preloaded path: a new deep clone of the cached tree. Otherwise the
    // file (base path + path) is read; the result is not cached. Null when nothing was built.
    virtual std::unique_ptr<GVObject> Load(const KV50::str& path, bool useCache) = 0;
    // Builds and caches the tree of a path (its objects are prototypes); false when the path is
    // cached already or nothing was built.
    virtual bool Preload(const KV50::str& path) = 0;
    virtual bool Unload(const KV50::str& path) = 0;
    virtual bool UnloadAll() = 0;
    virtual bool IsCached(const KV50::str& path) const = 0;
    // Reads a file into a tree attached to the parent (which then owns it; without parent the
    // caller does). The instance node is the element that referred to an exported file.
    virtual GVObject* LoadFile(const KV50::str& fullPath, const KV50::str& relativePath, GVObject* parent,
                               const GIFileNode* instanceNode) = 0;
    // Builds one "obj" element and its subtree; ownership as LoadFile.
    virtual GVObject* CreateTree(const GIFileNode& node, GVObject* parent,
                                 const GIFileNode* instanceNode) = 0;
    // A new document opened on the path (test its Root()).
    virtual std::unique_ptr<GIFileDocument> OpenDocument(const KV50::str& path) = 0;
    virtual GIFileSystem& GetFileSystem() = 0;
    // Writes the object's tree as a description file; true when it was written.
    virtual bool SaveFile(const GVObject& object, const KV50::str& fullPath) = 0;

    // ---- Registries ----------------------------------------------------------------------------

    // True when the name was free; a name registered before keeps its first creator.
    virtual bool RegisterObjectClass(const KV50::str& name, GVObjectCreator creator) = 0;
    virtual bool RegisterAnimatorClass(const KV50::str& name, GVAnimatorCreator creator) = 0;
    virtual bool RegisterHitTesterClass(const KV50::str& name, GVHitTesterCreator creator) = 0;
    virtual bool RegisterEffectClass(const KV50::str& name, GVEffectCreator creator) = 0;
    virtual bool RegisterDrawImplClass(const KV50::str& name, GVDrawImplCreator creator) = 0;
    // Null for an unregistered name.
    virtual std::unique_ptr<GVObject> CreateObject(const KV50::str& className) = 0;
    virtual std::unique_ptr<GVInterpolator> CreateAnimator(const KV50::str& className) = 0;
    // A new draw implementation given the object, or null.
    virtual std::unique_ptr<GIDrawImpl> CreateDrawImpl(const KV50::str& name, GVObject* object) = 0;

    // ---- Section loaders -----------------------------------------------------------------------

    // "images": true when at least one texture was added; only an empty list is filled.
    virtual bool LoadImages(GVObject& object, const GIFileNode& node, GVImageList& images) = 0;
    // "frames": false when the list was not empty or there is no section.
    virtual bool LoadFrames(GVObject& object, const GIFileNode& node, GVFrameList& frames) = 0;
    // "rxms" and "frames" of an atlas-based object (or mask tester in mask mode): true when both
    // lists were empty and a "frames" section exists.
    virtual bool LoadRxms(GVObject* object, const GIFileNode& node, GVImageList& images, GVFrameList& frames,
                          std::vector<GVRxmRecord>& records, bool maskMode) = 0;
    // "masks" of a mask tester: true when at least one mask texture was added.
    virtual bool LoadMasks(GVObject* object, const GIFileNode& node, GVImageList& masks) = 0;
    // The one "images" element of a cut-texture object (the element itself is the image): its
    // texture, "cut_x" and "cut_y", "recalc_center_frames", and one frame per cell: with the flag,
    // those given under "frames" first (counted in explicitCount), then empty ones named
    // "frame#<index>". Only empty lists are filled; without a texture columns and rows are 0.
    virtual void LoadCutImages(int32_t& columns, int32_t& rows, const GIFileNode& node, GVImageList& images,
                               GVFrameList& frames, int32_t& explicitCount, bool& recalc) = 0;
    // "states": false without the section.
    virtual bool LoadStates(GVObject& object, const GIFileNode& node, GVStates& states) = 0;
    // The "anim" children of a state element (top level, each with one level of children).
    virtual void LoadStateAnimators(GVStateData& state, const GIFileNode& node, GVStates& states) = 0;
    virtual void LoadAnimators(GVStateData& state, const GIFileNode& node, GVStates& states,
                               GVInterpolator* parent) = 0;
    // One track per property attribute present on an animator's element.
    virtual void LoadAnimProperties(GVAnimTrackList& tracks, const GIFileNode& node, GVStates& states) = 0;
    // The track of one state offset; true when the attribute was there and non-empty.
    virtual bool AddStateProperty(const GIFileNode& node, const KV50::str& name, GVAnimTrackList& tracks,
                                  GVStates& states, GVStateProperty::TGetter getter,
                                  GVStateProperty::TSetter setter, bool relative) = 0;
    // The track of one of the object's own values; true when bound.
    virtual bool AddObjectProperty(const GIFileNode& node, const KV50::str& name, GVAnimTrackList& tracks,
                                   GVObject* object, GVObjectDataProperty::TGetter getter,
                                   GVObjectDataProperty::TSetter setter, bool relative) = 0;
    // "hit_test": the registered tester, initialised, or null.
    virtual std::unique_ptr<GIHitTester> LoadHitTester(GVObject& object, const GIFileNode& node) = 0;
    // "effects": each initialised effect enters the object's list under its "name".
    virtual void LoadEffects(GVObject& object, const GIFileNode& node) = 0;

    // ---- Textures and masks --------------------------------------------------------------------

    // Strips the last four characters (".ext") of texture names of 5 or more characters.
    virtual void SetStripExtensions(bool strip) = 0;
    virtual std::unique_ptr<GITexture> CreateTexture(const KV50::str& name) = 0;
    virtual std::unique_ptr<GITexture> CreateEmptyTexture() = 0;
    // A load-manual texture, loaded at once.
    virtual std::unique_ptr<GITexture> CreateManualTexture(const KV50::str& name) = 0;
    virtual std::unique_ptr<GITexture> CreateMaskTexture(const KV50::str& name,
                                                         std::shared_ptr<const GVMaskData> mask) = 0;
    // A cached mask (path followed by name), or null.
    virtual std::shared_ptr<const GVMaskData> AcquireMask(const KV50::str& key) = 0;
    // Reads a mask file; null when it cannot be opened.
    virtual std::shared_ptr<GVMaskData> LoadMaskFile(const KV50::str& path) = 0;
    virtual GVRxmCache& GetRxmCache() = 0;

    // ---- Text objects --------------------------------------------------------------------------

    // Render the object's text into its texture (engine fonts, bitmap fonts); true when rendered.
    virtual bool RenderText(GVTextObject& object) = 0;
    virtual bool RenderImageText(GVImageTextObject& object) = 0;
    // Give a prototype without image its texture of the object's size, nothing drawn.
    virtual void CreatePrototypeTextTexture(GVTextObject& object) = 0;
    virtual void CreatePrototypeImageTextTexture(GVImageTextObject& object) = 0;
    // The text of a key: after a leading "#" the rest as it is, else the string table's text.
    virtual bool GetText(const KV50::str& key, KV50::str& text) = 0;
    // With the flag: aims a new refresh task of the engine data at the object, unless it has one
    // (false). Without it: detaches the data's task (false when it had none).
    virtual bool RegisterRefreshTask(GIPDData* data, GIVTextRefreshTexture* object, bool registerTask) = 0;

    // ---- Engine data and errors ----------------------------------------------------------------

    virtual std::unique_ptr<GIPDData> CreateObjectData(GVObject& object, const GIFileNode* node) = 0;
    virtual std::unique_ptr<GIPDData> CreateTextObjectData(GVObject& object) = 0;
    // Reports the message followed by the subject; the node, when given, names file and line.
    virtual void ReportError(const KV50::str& message, const KV50::str& subject, int code,
                             const GIFileNode* where = nullptr) = 0;
};

class GDefVFactory : public GIVFactory
{
public:
    GDefVFactory();
    ~GDefVFactory() override;

    void SetBasePath(const KV50::str& path) override { mBasePath = path; }
    const KV50::str& GetBasePath() const override { return mBasePath; }
    // The other spelling of the same operations.
    void SetPath(const KV50::str& path) { SetBasePath(path); }
    const KV50::str& GetPath() const { return GetBasePath(); }
    bool Cache(const KV50::str& path) { return Preload(path); }
    bool Uncache(const KV50::str& path) { return Unload(path); }
    bool UncacheAll() { return UnloadAll(); }

    std::unique_ptr<GVObject> Load(const KV50::str& path, bool useCache) override;
    bool Preload(const KV50::str& path) override;
    bool Unload(const KV50::str& path) override;
    bool UnloadAll() override;
    bool IsCached(const KV50::str& path) const override;
    GVObject* LoadFile(const KV50::str& fullPath, const KV50::str& relativePath, GVObject* parent,
                       const GIFileNode* instanceNode) override;
    GVObject* CreateTree(const GIFileNode& node, GVObject* parent, const GIFileNode* instanceNode) override;
    std::unique_ptr<GIFileDocument> OpenDocument(const KV50::str& path) override;
    bool SaveFile(const GVObject& object, const KV50::str& fullPath) override;

    bool RegisterObjectClass(const KV50::str& name, GVObjectCreator creator) override;
    bool RegisterAnimatorClass(const KV50::str& name, GVAnimatorCreator creator) override;
    bool RegisterInterpolatorClass(const KV50::str& name, GVAnimatorCreator creator)
    {
        return RegisterAnimatorClass(name, std::move(creator));
    }
    bool RegisterHitTesterClass(const KV50::str& name, GVHitTesterCreator creator) override;
    bool RegisterEffectClass(const KV50::str& name, GVEffectCreator creator) override;
    bool RegisterDrawImplClass(const KV50::str& name, GVDrawImplCreator creator) override;
    std::unique_ptr<GVObject> CreateObject(const KV50::str& className) override;
    std::unique_ptr<GVInterpolator> CreateAnimator(const KV50::str& className) override;
    std::unique_ptr<GIDrawImpl> CreateDrawImpl(const KV50::str& name, GVObject* object) override;

    bool LoadImages(GVObject& object, const GIFileNode& node, GVImageList& images) override;
    bool LoadFrames(GVObject& object, const GIFileNode& node, GVFrameList& frames) override;
    bool LoadRxms(GVObject* object, const GIFileNode& node, GVImageList& images, GVFrameList& frames,
                  std::vector<GVRxmRecord>& records, bool maskMode) override;
    bool LoadMasks(GVObject* object, const GIFileNode& node, GVImageList& masks) override;
    void LoadCutImages(int32_t& columns, int32_t& rows, const GIFileNode& node, GVImageList& images,
                       GVFrameList& frames, int32_t& explicitCount, bool& recalc) override;
    bool LoadStates(GVObject& object, const GIFileNode& node, GVStates& states) override;
    void LoadStateAnimators(GVStateData& state, const GIFileNode& node, GVStates& states) override;
    void LoadAnimators(GVStateData& state, const GIFileNode& node, GVStates& states,
                       GVInterpolator* parent) override;
    void LoadAnimProperties(GVAnimTrackList& tracks, const GIFileNode& node, GVStates& states) override;
    bool AddStateProperty(const GIFileNode& node, const KV50::str& name, GVAnimTrackList& tracks,
                          GVStates& states, GVStateProperty::TGetter getter, GVStateProperty::TSetter setter,
                          bool relative) override;
    bool AddObjectProperty(const GIFileNode& node, const KV50::str& name, GVAnimTrackList& tracks,
                           GVObject* object, GVObjectDataProperty::TGetter getter,
                           GVObjectDataProperty::TSetter setter, bool relative) override;
    std::unique_ptr<GIHitTester> LoadHitTester(GVObject& object, const GIFileNode& node) override;
    void LoadEffects(GVObject& object, const GIFileNode& node) override;

    void SetStripExtensions(bool strip) override { mStripExtensions = strip; }
    bool IsStrippingExtensions() const { return mStripExtensions; }
    std::shared_ptr<const GVMaskData> AcquireMask(const KV50::str& key) override;
    GVRxmCache& GetRxmCache() override { return mRxmCache; }

    void ReportError(const KV50::str& message, const KV50::str& subject, int code,
                     const GIFileNode* where = nullptr) override;
    // Where reports go; none (the default) discards them. Answers the sink installed before.
    GVFactoryErrorSink SetErrorSink(GVFactoryErrorSink sink);

    // Files may export each other this deep at most.
    static constexpr int kMaxExportDepth = 32;
    // Objects below this many ancestors are not built (every walk over a tree recurses).
    static constexpr int kMaxTreeDepth = 256;
    // One load builds at most this many objects, exports included: a few files exporting each other
    // many times over would otherwise expand into billions. Past it objects are left out, reported and
    // logged with the file being loaded.
    static constexpr int kMaxObjectsPerLoad = 32768;

protected:
    // One "img" element: its texture, or null without "name".
    std::unique_ptr<GITexture> LoadImage(const GIFileNode& node);
    // One "mask" element: its mask texture (the mask cached), or null.
    std::unique_ptr<GITexture> LoadMaskImage(const GIFileNode& node, const KV50::str& defaultPath);
    GVFrame LoadFrame(const GIFileNode& node);
    std::unique_ptr<GVStateData> LoadState(const GIFileNode& node, GVStates& states);
    // A sheet's texture (by its "file" value), or its mask texture (".msk" beside it).
    std::unique_ptr<GITexture> CreateRxmTexture(const GVRxmAtlas& atlas, const GVRxmSheet& sheet);
    std::unique_ptr<GITexture> CreateRxmMaskTexture(const GVRxmSheet& sheet);
    // A new document whose unparsable numbers are reported.
    std::unique_ptr<GIFileDocument> NewReportingDocument();
    // The cached mask of the key, or the file read and cached; null (reported) when unreadable.
    std::shared_ptr<const GVMaskData> AcquireOrLoadMask(const KV50::str& key, const GIFileNode* where);
    // Whether the load under way has built kMaxObjectsPerLoad objects; reported and logged once.
    bool PastObjectLimit(const GIFileNode* where);

private:
    KV50::str mBasePath;
    std::map<KV50::str, GVObjectCreator> mObjectClasses;
    std::map<KV50::str, GVAnimatorCreator> mAnimatorClasses;
    std::map<KV50::str, GVHitTesterCreator> mHitTesterClasses;
    std::map<KV50::str, GVEffectCreator> mEffectClasses;
    std::map<KV50::str, GVDrawImplCreator> mDrawImplClasses;
    std::map<KV50::str, std::weak_ptr<const GVMaskData>> mMasks;
    GVRxmCache mRxmCache;
    std::map<KV50::str, std::unique_ptr<GVObject>> mCache;
    bool mPrototype = false;
    bool mStripExtensions = false;
    GVFactoryErrorSink mErrorSink;
    // The files being read, outermost first: the file of a report, and how exports are found to
    // run in a circle.
    std::vector<KV50::str> mOpenFiles;
    // Ancestors of the objects being built now.
    int mTreeDepth = 0;
    // Nesting of LoadFile and CreateTree calls, and the objects the outermost one has built.
    int mBuildDepth = 0;
    int mBuiltObjects = 0;
};
