/*
 * Builds visual object trees from description documents and keeps what loading shares: the class
 * registries, prototype trees cached by path, masks held weakly by key and an atlas cache. Load
 * either clones a cached tree or runs LoadFile, which opens a document and hands its <obj> root to
 * CreateTree. CreateTree makes the object through the registry, passes the element to the object's
 * Load, attaches the object, and then recurses into <childs>, following "export" references back
 * through LoadFile. mOpenFiles, mBuildDepth, mBuiltObjects and mTreeDepth are shared by that
 * recursion: they catch circular exports, limit nesting and cap the objects built per outermost
 * load. Failures go to the error sink if one is set, and the build goes on without the failing
 * part.
 */
#include "game/visual/visual_factory.h"

#include "core/file_table.h"
#include "core/log.h"
#include "game/visual/animators.h"
#include "game/visual/description_file.h"
#include "game/visual/effect_list.h"
#include "game/visual/hit_tester.h"
#include "game/visual/image_list.h"
#include "game/visual/interpolator.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"

#include <algorithm>

using namespace KV50;

namespace
{

// How a report names an element: its tag, name and class when it has them.
str DescribeElement(const GIFileNode& node)
{
    // Example: <obj name="hero" class="GVTextObject"> is described as obj "hero" class
    // GVTextObject; an element with neither attribute is just its tag.
    str text = node.GetName();
    const str name = node.GetString("name", str());
    const str className = node.GetString("class", str());
    if (!name.IsEmpty())
    {
        text += str(" \"") + name + "\"";
    }
    if (!className.IsEmpty())
    {
        text += str(" class ") + className;
    }
    return text;
}

// Fills an empty list from a section: its "path" becomes the list's, and each item element whose
// texture loads is added. True when something was added.
template <class Load>
bool FillImageList(const GIFileNode& node, const char* sectionTag, const char* itemTag, GVImageList& list,
                   Load load)
{
    // A list that already has images is left alone, so a second fill cannot add duplicates.
    if (!list.IsEmpty())
    {
        return false;
    }
    std::unique_ptr<GIFileNode> section = node.FindChild(sectionTag);
    if (!section)
    {
        return false;
    }
    // The path is set even if no item loads afterwards, and it is handed to load with each item as
    // the default location.
    list.SetPath(section->GetString("path", str()));
    bool added = false;
    section->BeginChildren(itemTag);
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        if (std::unique_ptr<GITexture> texture = load(*item, list.GetPath()))
        {
            list.Add(std::move(texture));
            added = true;
        }
    }
    // False both without a section and when the section loaded nothing.
    return added;
}

// Appends a track of the property when the element has a non-empty attribute of that name.
bool AddTrack(const GIFileNode& node, const str& name, GVAnimTrackList& tracks,
              std::unique_ptr<GIBaseFloatProperty> property, bool relative)
{
    const str text = node.GetString(name, str());
    if (text.IsEmpty())
    {
        return false;
    }
    GVAnimTrack track;
    track.property = std::move(property);
    // Example: "0,1,0.5" gives three keys; the name kept is the attribute name, such as "alpha".
    ParseFloatList(track.keys, text);
    // "nan" and "inf" read as numbers: the keys stay finite, so every eased value does.
    for (float& key : track.keys)
    {
        key = FiniteAnimValue(key);
    }
    track.relative = relative;
    track.name = name;
    tracks.push_back(std::move(track));
    return true;
}

// Counts the nesting of the factory's building calls; the outermost starts a new object count.
class TBuildScope
{
public:
    // Post-increment: only the call that finds the depth at 0, the outermost LoadFile or
    // CreateTree, zeroes the count, so nested exports go on adding to the same count.
    TBuildScope(int& depth, int& built) : mDepth(depth)
    {
        if (mDepth++ == 0) built = 0;
    }
    // The destructor runs on every return, the early failures included, so the depth comes back to
    // where it was.
    ~TBuildScope() { --mDepth; }
    TBuildScope(const TBuildScope&) = delete;
    TBuildScope& operator=(const TBuildScope&) = delete;

private:
    int& mDepth;
};

template <class Creator>
bool RegisterFirst(std::map<str, Creator>& registry, const str& name, Creator creator)
{
    // An empty creator is refused; emplace leaves an existing entry in place and answers false, so
    // the first registration of a name wins.
    return creator && registry.emplace(name, std::move(creator)).second;
}

template <class Creator> auto CreateFrom(const std::map<str, Creator>& registry, const str& name)
{
    auto it = registry.find(name);
    // An unknown name gives null; a known one runs its creator once per call.
    return it != registry.end() ? it->second() : nullptr;
}

} // namespace

// The atlas cache is built with a reference to this factory.
GDefVFactory::GDefVFactory() : mRxmCache(*this) {}

GDefVFactory::~GDefVFactory() = default;

// ---- Errors -----------------------------------------------------------------------------------

GVFactoryErrorSink GDefVFactory::SetErrorSink(GVFactoryErrorSink sink)
{
    // The previous sink is handed back so the caller can restore it later.
    std::swap(sink, mErrorSink);
    return sink;
}

void GDefVFactory::ReportError(const str& message, const str& subject, int code, const GIFileNode* where)
{
    // Without a sink, reports are dropped rather than logged.
    if (!mErrorSink)
    {
        return;
    }
    GVFactoryError error;
    error.message = message + subject;
    error.code = code;
    // The file and line come from the node's document when there is one; otherwise the innermost
    // open file is named, with no line.
    if (where != nullptr && where->GetDocument() != nullptr)
    {
        error.file = where->GetDocument()->GetFullPath();
        error.line = where->GetLine();
    }
    else if (!mOpenFiles.empty())
    {
        error.file = mOpenFiles.back();
    }
    mErrorSink(error);
}

// ---- Descriptions and the cache ---------------------------------------------------------------

std::unique_ptr<GIFileDocument> GDefVFactory::NewReportingDocument()
{
    std::unique_ptr<GIFileDocument> document = GetFileSystem().NewDocument();
    // The handler captures this, so documents made here report through this factory for as long as
    // they live.
    document->SetValueErrorHandler(
        [this](const GIFileNode& node, const str& attribute, const str& text)
        {
            ReportError("not a number: ", node.GetName() + " " + attribute + "=\"" + text + "\"",
                        kVisualErrorBadValue, &node);
        });
    return document;
}

std::unique_ptr<GIFileDocument> GDefVFactory::OpenDocument(const str& path)
{
    std::unique_ptr<GIFileDocument> document = NewReportingDocument();
    // The path serves as both full and relative path, and no base path is prepended, unlike Load.
    document->Open(path, path);
    return document;
}

std::unique_ptr<GVObject> GDefVFactory::Load(const str& path, bool useCache)
{
    if (useCache)
    {
        // The cache is keyed by the path as given, without mBasePath. A hit returns a fresh clone
        // with no parent, and the cached prototype stays in the cache.
        auto cached = mCache.find(path);
        if (cached != mCache.end())
        {
            return std::unique_ptr<GVObject>(cached->second->CloneTree(nullptr));
        }
    }
    // A miss is built anew and is not cached; only Preload fills the cache.
    return std::unique_ptr<GVObject>(LoadFile(mBasePath + path, path, nullptr, nullptr));
}

bool GDefVFactory::Preload(const str& path)
{
    // A path already cached is not loaded again, and the answer is false.
    if (mCache.count(path) != 0)
    {
        return false;
    }
    // CreateTree reads mPrototype for every object of this load, so the whole tree is marked as a
    // prototype; the cache is bypassed so that a fresh tree is built.
    mPrototype = true;
    std::unique_ptr<GVObject> tree = Load(path, false);
    mPrototype = false;
    if (!tree)
    {
        return false;
    }
    mCache.emplace(path, std::move(tree));
    return true;
}

bool GDefVFactory::Unload(const str& path)
{
    // True only when the path was cached; UnloadAll answers true in every case.
    return mCache.erase(path) != 0;
}

bool GDefVFactory::UnloadAll()
{
    mCache.clear();
    return true;
}

bool GDefVFactory::IsCached(const str& path) const
{
    return mCache.count(path) != 0;
}

bool GDefVFactory::PastObjectLimit(const GIFileNode* where)
{
    if (mBuiltObjects < kMaxObjectsPerLoad) return false;
    // Said once per load; the count goes on past the limit only to tell that it was said.
    if (mBuiltObjects++ == kMaxObjectsPerLoad)
    {
        // The report names the outermost open file, the one the load started from.
        const str file = mOpenFiles.empty() ? str("(no file)") : mOpenFiles.front();
        ReportError(str::Format("description expands to more than %d objects, the rest are left out: ",
                                kMaxObjectsPerLoad),
                    file, kVisualErrorObjectFailed, where);
        LogLine(str::Format("Visual description %s expands to more than %d objects; the rest are left out",
                            file.CStr(), kMaxObjectsPerLoad));
    }
    return true;
}

GVObject* GDefVFactory::LoadFile(const str& fullPath, const str& relativePath, GVObject* parent,
                                 const GIFileNode* instanceNode)
{
    // The scope comes first, so a top-level LoadFile zeroes the object count before the limit is
    // checked.
    TBuildScope scope(mBuildDepth, mBuiltObjects);
    if (PastObjectLimit(instanceNode)) return nullptr;
    // Exports are read anew for every reference: a file met again inside itself would never end.
    const str key = LowerFileKey(fullPath);
    // Paths are compared through LowerFileKey, so two spellings that it maps to one key count as
    // the same file.
    for (const str& open : mOpenFiles)
    {
        if (LowerFileKey(open) == key)
        {
            ReportError("export runs in a circle: ", fullPath, kVisualErrorObjectFailed, instanceNode);
            return nullptr;
        }
    }
    // The check comes before the push, so up to kMaxExportDepth + 1 files can be open at once, and
    // one more export is refused.
    if (static_cast<int>(mOpenFiles.size()) > kMaxExportDepth)
    {
        ReportError("exports nested too deep: ", fullPath, kVisualErrorObjectFailed, instanceNode);
        return nullptr;
    }
    // The file is pushed before it is opened, so reports raised while reading and building it name
    // this file; every path from here reaches the pop below.
    mOpenFiles.push_back(fullPath);
    std::unique_ptr<GIFileDocument> document = NewReportingDocument();
    document->Open(fullPath, relativePath);
    std::unique_ptr<GIFileNode> root = document->Root();
    GVObject* tree = nullptr;
    if (!root || root->GetName() != "obj")
    {
        // Named at the element that referred to the file, or the file itself at the top.
        ReportError("не тот формат файла?! ожидался тег <obj>", str(" ") + fullPath, kVisualErrorFormat,
                    instanceNode);
    }
    else
    {
        // The referring element, or null at the top, is passed on to the root object's Load.
        tree = CreateTree(*root, parent, instanceNode);
    }
    mOpenFiles.pop_back();
    return tree;
}

GVObject* GDefVFactory::CreateTree(const GIFileNode& node, GVObject* parent, const GIFileNode* instanceNode)
{
    TBuildScope scope(mBuildDepth, mBuiltObjects);
    if (PastObjectLimit(&node)) return nullptr;
    // The object is counted before it is created, so objects that fail also use up the limit.
    ++mBuiltObjects;
    // An element without "class" builds a plain GVObject.
    const str className = node.GetString("class", "GVObject");
    std::unique_ptr<GVObject> object = CreateObject(className);
    if (!object)
    {
        ReportError("unknown node type: ", DescribeElement(node), kVisualErrorUnknownClass, &node);
        return nullptr;
    }
    // The flag is set before Load, so it is already in place while the object loads.
    object->SetPrototype(this, mPrototype);
    // Load receives the parent's image list, or null for a root, and the referring element when
    // the object comes from an export.
    if (!object->Load(*this, &node, parent != nullptr ? &parent->GetImages() : nullptr, instanceNode))
    {
        ReportError("could not create visual object: ", DescribeElement(node), kVisualErrorObjectFailed,
                    &node);
        return nullptr;
    }
    // From here the parent owns the object (a root belongs to the caller).
    GVObject* built = object.release();
    if (!built->AttachTo(parent))
    {
        // On failure the object is taken back from the parent, or wrapped again when it is a root,
        // and destroyed when failed goes out of scope; its children have not been built yet.
        std::unique_ptr<GVObject> failed =
            parent != nullptr ? GVObject::RemoveChild(parent, built) : std::unique_ptr<GVObject>(built);
        ReportError("could not init visual object: ", DescribeElement(node), kVisualErrorObjectFailed, &node);
        return nullptr;
    }
    std::unique_ptr<GIFileNode> childs = node.FindChild("childs");
    // mTreeDepth also counts across exports, since LoadFile leads back into CreateTree. At the
    // limit the children are skipped, but this object is still returned.
    if (childs && mTreeDepth >= kMaxTreeDepth)
    {
        ReportError("objects nested too deep: ", DescribeElement(*childs), kVisualErrorObjectFailed,
                    childs.get());
        childs.reset();
    }
    if (childs)
    {
        ++mTreeDepth;
        childs->BeginChildren("obj");
        while (std::unique_ptr<GIFileNode> child = childs->NextChild())
        {
            // An element with "export" is replaced by the tree in that file, loaded from under
            // mBasePath and attached under built, with the element itself as the instance node.
            const str exported = child->GetString("export", str());
            if (!exported.IsEmpty())
            {
                // Null results are not checked: each failure has already been reported, and the
                // remaining children still load.
                LoadFile(mBasePath + exported, exported, built, child.get());
            }
            else
            {
                CreateTree(*child, built, nullptr);
            }
        }
        --mTreeDepth;
    }
    return built;
}

bool GDefVFactory::SaveFile(const GVObject& object, const str& fullPath)
{
    std::unique_ptr<GIFileDocument> document = GetFileSystem().NewDocument();
    std::unique_ptr<GIFileNode> root = document->CreateRoot("obj");
    // The document is written only when the object has saved itself, which it does at a zero
    // offset.
    return object.Save(root.get(), TVec2()) && document->Save(fullPath);
}

// ---- Registries -------------------------------------------------------------------------------

bool GDefVFactory::RegisterObjectClass(const str& name, GVObjectCreator creator)
{
    // All five Register calls go through RegisterFirst, so a repeated name keeps its first
    // creator.
    return RegisterFirst(mObjectClasses, name, std::move(creator));
}

bool GDefVFactory::RegisterAnimatorClass(const str& name, GVAnimatorCreator creator)
{
    return RegisterFirst(mAnimatorClasses, name, std::move(creator));
}

bool GDefVFactory::RegisterHitTesterClass(const str& name, GVHitTesterCreator creator)
{
    return RegisterFirst(mHitTesterClasses, name, std::move(creator));
}

bool GDefVFactory::RegisterEffectClass(const str& name, GVEffectCreator creator)
{
    return RegisterFirst(mEffectClasses, name, std::move(creator));
}

bool GDefVFactory::RegisterDrawImplClass(const str& name, GVDrawImplCreator creator)
{
    return RegisterFirst(mDrawImplClasses, name, std::move(creator));
}

std::unique_ptr<GVObject> GDefVFactory::CreateObject(const str& className)
{
    return CreateFrom(mObjectClasses, className);
}

std::unique_ptr<GVInterpolator> GDefVFactory::CreateAnimator(const str& className)
{
    return CreateFrom(mAnimatorClasses, className);
}

std::unique_ptr<GIDrawImpl> GDefVFactory::CreateDrawImpl(const str& name, GVObject* object)
{
    std::unique_ptr<GIDrawImpl> impl = CreateFrom(mDrawImplClasses, name);
    if (impl)
    {
        // The new implementation is bound to the object it is to draw; an unknown name gives null
        // and binds nothing.
        impl->SetObject(object);
    }
    return impl;
}

// ---- Images and frames ------------------------------------------------------------------------

std::unique_ptr<GITexture> GDefVFactory::LoadImage(const GIFileNode& node)
{
    const str name = node.GetString("name", str());
    if (name.IsEmpty())
    {
        ReportError("image without name: ", DescribeElement(node), kVisualErrorFormat, &node);
        return nullptr;
    }
    // The texture is fetched by the element's name and then reads its own attributes from the
    // element; the result of that read does not change what is returned.
    std::unique_ptr<GITexture> texture = CreateTexture(name);
    if (texture)
    {
        texture->Load(node);
    }
    return texture;
}

bool GDefVFactory::LoadImages(GVObject&, const GIFileNode& node, GVImageList& images)
{
    return FillImageList(node, "images", "img", images,
                         [this](const GIFileNode& item, const str&) { return LoadImage(item); });
}

GVFrame GDefVFactory::LoadFrame(const GIFileNode& node)
{
    GVFrame frame;
    frame.name = node.GetString("name", str());
    frame.left = node.GetInt("x", 0);
    frame.top = node.GetInt("y", 0);
    // Right and bottom are the far edges: x 10 and w 20 give right 30. Attributes that are absent
    // read as 0.
    frame.right = SaturatingSum(frame.left, node.GetInt("w", 0));
    frame.bottom = SaturatingSum(frame.top, node.GetInt("h", 0));
    frame.cx = node.GetInt("cx", 0);
    frame.cy = node.GetInt("cy", 0);
    frame.img = node.GetInt("img", 0);
    frame.regx = node.GetInt("regx", 0);
    frame.regy = node.GetInt("regy", 0);
    frame.flip = ParseFlipName(node.GetString("flip", str()));
    return frame;
}

bool GDefVFactory::LoadFrames(GVObject&, const GIFileNode& node, GVFrameList& frames)
{
    // Only an empty list is filled; a section that is present answers true even with no frames in
    // it.
    if (!frames.IsEmpty())
    {
        return false;
    }
    std::unique_ptr<GIFileNode> section = node.FindChild("frames");
    if (!section)
    {
        return false;
    }
    section->BeginChildren("frame");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        frames.Add(LoadFrame(*item));
    }
    return true;
}

void GDefVFactory::LoadCutImages(int32_t& columns, int32_t& rows, const GIFileNode& node, GVImageList& images,
                                 GVFrameList& frames, int32_t& explicitCount, bool& recalc)
{
    // The outputs are reset first, so every early return leaves zero columns and rows, no explicit
    // frames and recalc on.
    explicitCount = 0;
    recalc = true;
    columns = 0;
    rows = 0;
    std::unique_ptr<GIFileNode> section = node.FindChild("images");
    if (!images.IsEmpty() || !frames.IsEmpty() || !section)
    {
        return;
    }
    // The <images> element itself names the one image that is cut.
    std::unique_ptr<GITexture> texture = LoadImage(*section);
    if (!texture)
    {
        return;
    }
    columns = section->GetInt("cut_x", 0);
    rows = section->GetInt("cut_y", 0);
    images.Add(std::move(texture));
    recalc = section->GetInt("recalc_center_frames", 1) != 0;
    // The product is taken in 64 bits so that two large int32 counts cannot overflow; a negative
    // count gives no cells and so no frames.
    const int64_t cells = int64_t(columns) * rows;
    if (cells > kMaxCutCells)
    {
        // The image stays added, but no frames are made.
        ReportError("cut grid too large: ", DescribeElement(*section), kVisualErrorBadValue, section.get());
        return;
    }
    // With recalc off the given frames are ignored, and every cell gets a filler.
    std::unique_ptr<GIFileNode> given = recalc ? node.FindChild("frames") : nullptr;
    if (given)
    {
        given->BeginChildren("frame");
    }
    // Example: a 4 by 3 grid with five <frame> elements loads those five, sets explicitCount to 5,
    // then adds fillers "frame#5" to "frame#11", twelve frames in all; <frame> elements past the
    // cell count are not read.
    while (given && frames.Count() < cells)
    {
        std::unique_ptr<GIFileNode> item = given->NextChild();
        if (!item)
        {
            break;
        }
        frames.Add(LoadFrame(*item));
        ++explicitCount;
    }
    while (frames.Count() < cells)
    {
        GVFrame filler;
        filler.name = str::Format("frame#%d", frames.Count());
        frames.Add(filler);
    }
}

// ---- Atlas references -------------------------------------------------------------------------

std::unique_ptr<GITexture> GDefVFactory::CreateRxmTexture(const GVRxmAtlas& atlas, const GVRxmSheet& sheet)
{
    if (sheet.file.IsEmpty())
    {
        return nullptr;
    }
    // Fetched by the sheet's file value alone: the reference's path is not prepended.
    std::unique_ptr<GITexture> texture = CreateTexture(sheet.file);
    if (texture)
    {
        // The atlas's load_manual flag is carried onto each sheet texture.
        texture->SetLoadManual(atlas.loadManual);
    }
    return texture;
}

std::unique_ptr<GITexture> GDefVFactory::CreateRxmMaskTexture(const GVRxmSheet& sheet)
{
    if (sheet.file.IsEmpty())
    {
        return nullptr;
    }
    // "sheet.png" has its mask in "sheet.msk".
    const str name = sheet.file.Mid(0, std::max(0, sheet.file.Length() - 3)) + "msk";
    std::shared_ptr<const GVMaskData> mask = AcquireOrLoadMask(name, nullptr);
    return mask ? CreateMaskTexture(name, mask) : nullptr;
}

bool GDefVFactory::LoadRxms(GVObject*, const GIFileNode& node, GVImageList& images, GVFrameList& frames,
                            std::vector<GVRxmRecord>& records, bool maskMode)
{
    if (!images.IsEmpty())
    {
        return false;
    }
    // Atlases by their position among the references; a failed one keeps its place as null.
    std::vector<GVRxmAtlas*> atlases;
    if (std::unique_ptr<GIFileNode> section = node.FindChild("rxms"))
    {
        section->BeginChildren("rxm");
        while (std::unique_ptr<GIFileNode> item = section->NextChild())
        {
            GVRxmRecord record;
            record.name = item->GetString("name", str());
            record.path = item->GetString("path", str());
            // Mask mode never loads manually, whatever the element says.
            record.loadManual = !maskMode && item->GetInt("load_manual", 0) != 0;
            // A record is kept for each reference, even one whose atlas fails, so the records line
            // up with the atlases.
            records.push_back(record);
            GVRxmAtlas* atlas = mRxmCache.GetAtlas(record, item.get());
            if (atlas != nullptr)
            {
                // The flag is written on the atlas the cache returns, so if two references share
                // one atlas, the later value stands.
                atlas->loadManual = record.loadManual;
            }
            atlases.push_back(atlas);
        }
    }
    const bool framesWereEmpty = frames.IsEmpty();
    std::unique_ptr<GIFileNode> section = node.FindChild("frames");
    // A filled frame list or a missing section answers false, though the records were still
    // appended above.
    if (!framesWereEmpty || !section)
    {
        return false;
    }
    // Within one object each sheet file becomes one texture; -1 marks a sheet that failed.
    std::map<str, int> sheetImages;
    section->BeginChildren("frame");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        GVFrame frame;
        frame.name = item->GetString("name", str());
        frame.rxm = item->GetInt("rxm", 0);
        frame.flip = ParseFlipName(item->GetString("flip", str()));
        // rxm counts the references in the order they are listed, from 0.
        if (frame.rxm < 0 || frame.rxm >= static_cast<int>(atlases.size()))
        {
            ReportError("frame names no atlas reference: ", DescribeElement(*item), kVisualErrorFormat,
                        item.get());
            continue;
        }
        const GVRxmAtlas* atlas = atlases[size_t(frame.rxm)];
        if (atlas == nullptr)
        {
            // The atlas itself was reported.
            continue;
        }
        const GVRxmImage* image = atlas->FindImage(frame.name);
        const GVRxmSheet* sheet = image != nullptr ? atlas->FindSheet(image->texture) : nullptr;
        if (sheet == nullptr)
        {
            ReportError(image == nullptr ? "atlas has no image: " : "atlas image names no sheet: ",
                        DescribeElement(*item), kVisualErrorFormat, item.get());
            continue;
        }
        auto known = sheetImages.find(sheet->file);
        if (known == sheetImages.end())
        {
            std::unique_ptr<GITexture> texture =
                maskMode ? CreateRxmMaskTexture(*sheet) : CreateRxmTexture(*atlas, *sheet);
            // Example: with sheets A, B and C met in that order and B failing, A gets index 0, B
            // is marked -1 though its null is still passed to Add, and C takes the list's count at
            // its turn. Later frames on B are skipped without another report.
            const int index = texture ? images.Count() : -1;
            images.Add(std::move(texture));
            known = sheetImages.emplace(sheet->file, index).first;
        }
        if (known->second < 0)
        {
            continue;
        }
        frame.left = image->left;
        frame.top = image->top;
        frame.right = image->right;
        frame.bottom = image->bottom;
        // The atlas image's px, py go to the frame's cx, cy, and sx, sy go to regx, regy.
        frame.cx = image->px;
        frame.cy = image->py;
        frame.regx = image->sx;
        frame.regy = image->sy;
        frame.img = known->second;
        frames.Add(frame);
    }
    // True once the frames section was read, even when every frame was skipped.
    return true;
}

// ---- Masks ------------------------------------------------------------------------------------

std::shared_ptr<const GVMaskData> GDefVFactory::AcquireMask(const str& key)
{
    auto it = mMasks.find(key);
    if (it == mMasks.end())
    {
        return nullptr;
    }
    // mMasks holds weak references, so a mask lives only while something else holds it; an expired
    // entry is removed when it is looked up.
    std::shared_ptr<const GVMaskData> mask = it->second.lock();
    if (!mask)
    {
        mMasks.erase(it);
    }
    return mask;
}

std::shared_ptr<const GVMaskData> GDefVFactory::AcquireOrLoadMask(const str& key, const GIFileNode* where)
{
    std::shared_ptr<const GVMaskData> mask = AcquireMask(key);
    if (mask)
    {
        return mask;
    }
    mask = LoadMaskFile(key);
    if (!mask)
    {
        ReportError("не считана маска из файла!", str(" ") + key, kVisualErrorUnknownClass, where);
        return nullptr;
    }
    // The mask is stored weakly, so the map does not keep it alive; it is found again only while
    // the returned pointer or its copies live.
    mMasks[key] = mask;
    return mask;
}

std::unique_ptr<GITexture> GDefVFactory::LoadMaskImage(const GIFileNode& node, const str& defaultPath)
{
    const str name = node.GetString("name", str());
    if (name.IsEmpty())
    {
        ReportError("mask without name: ", DescribeElement(node), kVisualErrorFormat, &node);
        return nullptr;
    }
    std::shared_ptr<const GVMaskData> mask =
        AcquireOrLoadMask(node.GetString("path", defaultPath) + name, &node);
    if (!mask)
    {
        return nullptr;
    }
    std::unique_ptr<GITexture> texture = CreateMaskTexture(name, std::move(mask));
    if (texture)
    {
        texture->Load(node);
    }
    return texture;
}

bool GDefVFactory::LoadMasks(GVObject*, const GIFileNode& node, GVImageList& masks)
{
    return FillImageList(node, "masks", "mask", masks,
                         [this](const GIFileNode& item, const str& path)
                         { return LoadMaskImage(item, path); });
}

// ---- States and animators ---------------------------------------------------------------------

std::unique_ptr<GVStateData> GDefVFactory::LoadState(const GIFileNode& node, GVStates& states)
{
    auto state = std::make_unique<GVStateData>();
    // Every failure of Read is reported as a missing name.
    if (!GVStateData::Read(node, *state, *this, states))
    {
        ReportError("state without name: ", DescribeElement(node), kVisualErrorFormat, &node);
        return nullptr;
    }
    return state;
}

bool GDefVFactory::LoadStates(GVObject&, const GIFileNode& node, GVStates& states)
{
    std::unique_ptr<GIFileNode> section = node.FindChild("states");
    if (!section)
    {
        return false;
    }
    section->BeginChildren("state");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        std::unique_ptr<GVStateData> state = LoadState(*item, states);
        // A state whose name is already taken is reported and not added; a state that failed to
        // read was reported in LoadState.
        if (state && !states.AddState(std::move(state)))
        {
            ReportError("state named twice: ", DescribeElement(*item), kVisualErrorFormat, item.get());
        }
    }
    return true;
}

void GDefVFactory::LoadStateAnimators(GVStateData& state, const GIFileNode& node, GVStates& states)
{
    LoadAnimators(state, node, states, nullptr);
}

void GDefVFactory::LoadAnimators(GVStateData& state, const GIFileNode& node, GVStates& states,
                                 GVInterpolator* parent)
{
    node.BeginChildren("anim");
    while (std::unique_ptr<GIFileNode> item = node.NextChild())
    {
        // Default class: an element with a non-empty "frame" attribute becomes GVAnimFrame, and
        // any other element GVAnimFunc.
        const bool framed = !item->GetString("frame", str()).IsEmpty();
        const str className = item->GetString("class", framed ? "GVAnimFrame" : "GVAnimFunc");
        std::unique_ptr<GVInterpolator> animator = CreateAnimator(className);
        if (!animator)
        {
            ReportError("unknown animator class: ", DescribeElement(*item), kVisualErrorUnknownClass,
                        item.get());
            continue;
        }
        if (!animator->Load(*this, *item, states))
        {
            ReportError("could not load animator: ", DescribeElement(*item), kVisualErrorObjectFailed,
                        item.get());
            continue;
        }
        // Nested animators go to their parent as they are; only top-level ones receive SetStates
        // and join the state.
        if (parent != nullptr)
        {
            parent->AddChild(std::move(animator));
            continue;
        }
        // One level of nesting: the children's own "anim" elements are not read.
        LoadAnimators(state, *item, states, animator.get());
        // The children are loaded into the animator before it receives its states and is handed to
        // the state.
        animator->SetStates(&states);
        state.AddAnimator(std::move(animator));
    }
}

bool GDefVFactory::AddStateProperty(const GIFileNode& node, const str& name, GVAnimTrackList& tracks,
                                    GVStates& states, GVStateProperty::TGetter getter,
                                    GVStateProperty::TSetter setter, bool relative)
{
    return AddTrack(node, name, tracks, std::make_unique<GVStateProperty>(&states, getter, setter), relative);
}

bool GDefVFactory::AddObjectProperty(const GIFileNode& node, const str& name, GVAnimTrackList& tracks,
                                     GVObject* object, GVObjectDataProperty::TGetter getter,
                                     GVObjectDataProperty::TSetter setter, bool relative)
{
    // Without an object, no track is made and the attribute is not read.
    return object != nullptr &&
           AddTrack(node, name, tracks, std::make_unique<GVObjectDataProperty>(object, getter, setter),
                    relative);
}

namespace
{

// The values animators drive: a state set's offsets and an object's own transform.
template <class Target> struct TAccess
{
    // Lambdas that capture nothing convert to function pointers, which lets each pair be
    // constexpr.
    typename GVBoundFloatProperty<Target>::TGetter get;
    typename GVBoundFloatProperty<Target>::TSetter set;
};
using S = GVStates;
using O = GVObject;
constexpr TAccess<S> kStateScaleX{[](const S& s) { return s.GetScaleX(); },
                                  [](S& s, float v) { s.SetScaleX(v); }};
constexpr TAccess<S> kStateScaleY{[](const S& s) { return s.GetScaleY(); },
                                  [](S& s, float v) { s.SetScaleY(v); }};
constexpr TAccess<S> kStateX{[](const S& s) { return s.GetDeltaX(); }, [](S& s, float v) { s.SetDeltaX(v); }};
constexpr TAccess<S> kStateY{[](const S& s) { return s.GetDeltaY(); }, [](S& s, float v) { s.SetDeltaY(v); }};
constexpr TAccess<S> kStateZ{[](const S& s) { return s.GetDepth(); }, [](S& s, float v) { s.SetDepth(v); }};
constexpr TAccess<S> kStateAlpha{[](const S& s) { return s.GetAlpha(); },
                                 [](S& s, float v) { s.SetAlpha(v); }};
constexpr TAccess<S> kStateRotate{[](const S& s) { return s.GetRotateDegrees(); },
                                  [](S& s, float v) { s.SetRotateDegrees(v); }};
constexpr TAccess<O> kLocalScaleX{[](const O& o) { return o.GetLocal().scale_x; },
                                  [](O& o, float v) { O::SetScaleX(&o, v); }};
constexpr TAccess<O> kLocalScaleY{[](const O& o) { return o.GetLocal().scale_y; },
                                  [](O& o, float v) { O::SetScaleY(&o, v); }};
// Setting x or y alone passes the other coordinate through unchanged.
constexpr TAccess<O> kLocalX{[](const O& o) { return o.GetLocal().delta_x; },
                             [](O& o, float v) { O::SetPositionXY(&o, v, o.GetLocal().delta_y); }};
constexpr TAccess<O> kLocalY{[](const O& o) { return o.GetLocal().delta_y; },
                             [](O& o, float v) { O::SetPositionXY(&o, o.GetLocal().delta_x, v); }};
// The depth re-sorts the managers, so it is set only when it changes.
constexpr TAccess<O> kLocalZ{[](const O& o) { return o.GetLocal().delta_z; },
                             [](O& o, float v) { O::SetDepth(&o, v); }};
constexpr TAccess<O> kLocalAlpha{[](const O& o) { return o.GetLocal().alpha; },
                                 [](O& o, float v) { O::SetAlpha(&o, v); }};
// The object's stored rotation is turned into degrees for the track, and the setter is given
// degrees back.
constexpr TAccess<O> kLocalRotate{[](const O& o) { return RadiansToDegrees(o.GetLocal().rotate); },
                                  [](O& o, float v) { O::SetRotation(&o, v, false); }};

template <class Target> struct TTrackKind
{
    const char* name;
    TAccess<Target> access;
    bool relative;
};

// In the order the tracks are made, whatever the element's attribute order.
const TTrackKind<S> kStateTracks[] = {
    {"scale_x", kStateScaleX, false},
    {"scale_y", kStateScaleY, false},
    {"delta_x", kStateX, true},
    {"delta_y", kStateY, true},
    {"delta_z", kStateZ, true},
    {"alpha", kStateAlpha, false},
    {"rotate", kStateRotate, false},
    {"x", kStateX, false},
    {"y", kStateY, false},
    {"z", kStateZ, false},
};
// These are the same ten kinds, applied to the owner object; as in the state table, a delta name
// and a plain name drive one value, the first relative and the second absolute.
const TTrackKind<O> kObjectTracks[] = {
    {"obj_scale_x", kLocalScaleX, false},
    {"obj_scale_y", kLocalScaleY, false},
    {"obj_delta_x", kLocalX, true},
    {"obj_delta_y", kLocalY, true},
    {"obj_delta_z", kLocalZ, true},
    {"obj_alpha", kLocalAlpha, false},
    {"obj_rotate", kLocalRotate, false},
    {"obj_x", kLocalX, false},
    {"obj_y", kLocalY, false},
    {"obj_z", kLocalZ, false},
};

} // namespace

void GDefVFactory::LoadAnimProperties(GVAnimTrackList& tracks, const GIFileNode& node, GVStates& states)
{
    for (const TTrackKind<GVStates>& kind : kStateTracks)
    {
        // State tracks come before object tracks, each in table order, so the order of the track
        // list does not depend on the element.
        AddStateProperty(node, kind.name, tracks, states, kind.access.get, kind.access.set, kind.relative);
    }
    for (const TTrackKind<GVObject>& kind : kObjectTracks)
    {
        // The object tracks are bound to the states' owner; with no owner, AddObjectProperty makes
        // none.
        AddObjectProperty(node, kind.name, tracks, states.GetOwner(), kind.access.get, kind.access.set,
                          kind.relative);
    }
}

// ---- Hit testers and effects ------------------------------------------------------------------

std::unique_ptr<GIHitTester> GDefVFactory::LoadHitTester(GVObject& object, const GIFileNode& node)
{
    std::unique_ptr<GIFileNode> section = node.FindChild("hit_test");
    if (!section)
    {
        // Without a hit_test section there is no tester and no report.
        return nullptr;
    }
    const str className = section->GetString("class", str());
    std::unique_ptr<GIHitTester> tester =
        className.IsEmpty() ? nullptr : CreateFrom(mHitTesterClasses, className);
    if (!tester)
    {
        ReportError("unknown hit tester class: ", DescribeElement(*section), kVisualErrorUnknownClass,
                    section.get());
        return nullptr;
    }
    if (!tester->Init(*this, object, *section))
    {
        ReportError("could not init hit tester: ", DescribeElement(*section), kVisualErrorObjectFailed,
                    section.get());
        return nullptr;
    }
    return tester;
}

void GDefVFactory::LoadEffects(GVObject& object, const GIFileNode& node)
{
    std::unique_ptr<GIFileNode> section = node.FindChild("effects");
    if (!section)
    {
        return;
    }
    section->BeginChildren("effect");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        const str className = item->GetString("class", str());
        if (className.IsEmpty())
        {
            // Effects without a class are skipped without a report.
            continue;
        }
        std::unique_ptr<GIVEffect> effect = CreateFrom(mEffectClasses, className);
        if (!effect)
        {
            ReportError("unknown effect class: ", DescribeElement(*item), kVisualErrorUnknownClass,
                        item.get());
            continue;
        }
        // Init runs before the effect is added, so it can already act on the object even when the
        // add then fails.
        if (!effect->Init(*this, object, *item))
        {
            ReportError("could not init effect: ", DescribeElement(*item), kVisualErrorObjectFailed,
                        item.get());
            continue;
        }
        // The name comes from the element's "name" attribute; an add that the effect list refuses
        // is reported as a repeated name.
        if (!object.GetEffects().Add(item->GetString("name", str()), std::move(effect)))
        {
            ReportError("effect named twice: ", DescribeElement(*item), kVisualErrorFormat, item.get());
        }
    }
}
