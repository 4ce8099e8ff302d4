#include "game/visual/visual_factory.h"

#include "core/file_table.h"
#include "game/visual/description_file.h"
#include "game/visual/effect_list.h"
#include "game/visual/hit_tester.h"
#include "game/visual/image_list.h"
#include "game/visual/interpolator.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"

#include <algorithm>
#include <climits>

using namespace KV50;

namespace
{

// How a report names an element: its tag, name and class when it has them.
str DescribeElement(const GIFileNode& node)
{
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

template <class Creator> bool RegisterFirst(std::map<str, Creator>& registry, const str& name, Creator creator)
{
    return creator && registry.emplace(name, std::move(creator)).second;
}

template <class Creator> auto CreateFrom(const std::map<str, Creator>& registry, const str& name)
{
    auto it = registry.find(name);
    return it != registry.end() ? it->second() : nullptr;
}

} // namespace

GDefVFactory::GDefVFactory() : mRxmCache(*this)
{
}

GDefVFactory::~GDefVFactory()
{
    mCache.clear();
}

// ---- Errors -----------------------------------------------------------------------------------

GVFactoryErrorSink GDefVFactory::SetErrorSink(GVFactoryErrorSink sink)
{
    std::swap(sink, mErrorSink);
    return sink;
}

void GDefVFactory::ReportError(const str& message, const str& subject, int code, const GIFileNode* where)
{
    if (!mErrorSink)
    {
        return;
    }
    GVFactoryError error;
    error.message = message + subject;
    error.code = code;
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
    document->SetValueErrorHandler([this](const GIFileNode& node, const str& attribute, const str& text) {
        ReportError("not a number: ", node.GetName() + " " + attribute + "=\"" + text + "\"", kVisualErrorBadValue,
                    &node);
    });
    return document;
}

std::unique_ptr<GIFileDocument> GDefVFactory::OpenDocument(const str& path)
{
    std::unique_ptr<GIFileDocument> document = NewReportingDocument();
    document->Open(path, path);
    return document;
}

std::unique_ptr<GVObject> GDefVFactory::Load(const str& path, bool useCache)
{
    if (useCache)
    {
        auto cached = mCache.find(path);
        if (cached != mCache.end())
        {
            return std::unique_ptr<GVObject>(cached->second->CloneTree(nullptr));
        }
    }
    return std::unique_ptr<GVObject>(LoadFile(mBasePath + path, path, nullptr, nullptr));
}

bool GDefVFactory::Preload(const str& path)
{
    if (mCache.count(path) != 0)
    {
        return false;
    }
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

GVObject* GDefVFactory::LoadFile(const str& fullPath, const str& relativePath, GVObject* parent,
                                 const GIFileNode* instanceNode)
{
    // Exports are read anew for every reference: a file met again inside itself would never end.
    const str key = LowerFileKey(fullPath);
    for (const str& open : mOpenFiles)
    {
        if (LowerFileKey(open) == key)
        {
            ReportError("export runs in a circle: ", fullPath, kVisualErrorObjectFailed, instanceNode);
            return nullptr;
        }
    }
    if (static_cast<int>(mOpenFiles.size()) > kMaxExportDepth)
    {
        ReportError("exports nested too deep: ", fullPath, kVisualErrorObjectFailed, instanceNode);
        return nullptr;
    }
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
        tree = CreateTree(*root, parent, instanceNode);
    }
    mOpenFiles.pop_back();
    return tree;
}

GVObject* GDefVFactory::CreateTree(const GIFileNode& node, GVObject* parent, const GIFileNode* instanceNode)
{
    const str className = node.GetString("class", "GVObject");
    std::unique_ptr<GVObject> object = CreateObject(className);
    if (!object)
    {
        ReportError("unknown node type: ", DescribeElement(node), kVisualErrorUnknownClass, &node);
        return nullptr;
    }
    object->SetPrototype(this, mPrototype);
    if (!object->Load(*this, &node, parent != nullptr ? &parent->GetImages() : nullptr, instanceNode))
    {
        ReportError("could not create visual object: ", DescribeElement(node), kVisualErrorObjectFailed, &node);
        return nullptr;
    }
    // From here the parent owns the object (a root belongs to the caller).
    GVObject* built = object.release();
    if (!built->AttachTo(parent))
    {
        std::unique_ptr<GVObject> failed = parent != nullptr ? GVObject::RemoveChild(parent, built)
                                                             : std::unique_ptr<GVObject>(built);
        ReportError("could not init visual object: ", DescribeElement(node), kVisualErrorObjectFailed, &node);
        return nullptr;
    }
    std::unique_ptr<GIFileNode> childs = node.FindChild("childs");
    if (childs && mTreeDepth >= kMaxTreeDepth)
    {
        ReportError("objects nested too deep: ", DescribeElement(*childs), kVisualErrorObjectFailed, childs.get());
        childs.reset();
    }
    if (childs)
    {
        ++mTreeDepth;
        childs->BeginChildren("obj");
        while (std::unique_ptr<GIFileNode> child = childs->NextChild())
        {
            const str exported = child->GetString("export", str());
            if (!exported.IsEmpty())
            {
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
    return object.Save(root.get(), TVec2()) && document->Save(fullPath);
}

// ---- Registries -------------------------------------------------------------------------------

bool GDefVFactory::RegisterObjectClass(const str& name, GVObjectCreator creator)
{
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
    std::unique_ptr<GITexture> texture = CreateTexture(name);
    if (texture)
    {
        texture->Load(node);
    }
    return texture;
}

bool GDefVFactory::LoadImages(GVObject&, const GIFileNode& node, GVImageList& images)
{
    if (!images.IsEmpty())
    {
        return false;
    }
    std::unique_ptr<GIFileNode> section = node.FindChild("images");
    if (!section)
    {
        return false;
    }
    images.SetPath(section->GetString("path", str()));
    bool added = false;
    section->BeginChildren("img");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        if (std::unique_ptr<GITexture> texture = LoadImage(*item))
        {
            images.Add(std::move(texture));
            added = true;
        }
    }
    return added;
}

GVFrame GDefVFactory::LoadFrame(const GIFileNode& node)
{
    GVFrame frame;
    frame.name = node.GetString("name", str());
    frame.left = node.GetInt("x", 0);
    frame.top = node.GetInt("y", 0);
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
            record.loadManual = !maskMode && item->GetInt("load_manual", 0) != 0;
            records.push_back(record);
            GVRxmAtlas* atlas = mRxmCache.GetAtlas(record, item.get());
            if (atlas != nullptr)
            {
                atlas->loadManual = record.loadManual;
            }
            atlases.push_back(atlas);
        }
    }
    const bool framesWereEmpty = frames.IsEmpty();
    std::unique_ptr<GIFileNode> section = node.FindChild("frames");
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
        if (frame.rxm < 0 || frame.rxm >= static_cast<int>(atlases.size()))
        {
            ReportError("frame names no atlas reference: ", DescribeElement(*item), kVisualErrorFormat, item.get());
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
        frame.cx = image->px;
        frame.cy = image->py;
        frame.regx = image->sx;
        frame.regy = image->sy;
        frame.img = known->second;
        frames.Add(frame);
    }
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
    std::shared_ptr<const GVMaskData> mask = AcquireOrLoadMask(node.GetString("path", defaultPath) + name, &node);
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
    if (!masks.IsEmpty())
    {
        return false;
    }
    std::unique_ptr<GIFileNode> section = node.FindChild("masks");
    if (!section)
    {
        return false;
    }
    masks.SetPath(section->GetString("path", str()));
    bool added = false;
    section->BeginChildren("mask");
    while (std::unique_ptr<GIFileNode> item = section->NextChild())
    {
        if (std::unique_ptr<GITexture> texture = LoadMaskImage(*item, masks.GetPath()))
        {
            masks.Add(std::move(texture));
            added = true;
        }
    }
    return added;
}

// ---- States and animators ---------------------------------------------------------------------

std::unique_ptr<GVStateData> GDefVFactory::LoadState(const GIFileNode& node, GVStates& states)
{
    auto state = std::make_unique<GVStateData>();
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
        const bool framed = !item->GetString("frame", str()).IsEmpty();
        const str className = item->GetString("class", framed ? "GVAnimFrame" : "GVAnimFunc");
        std::unique_ptr<GVInterpolator> animator = CreateAnimator(className);
        if (!animator)
        {
            ReportError("unknown animator class: ", DescribeElement(*item), kVisualErrorUnknownClass, item.get());
            continue;
        }
        if (!animator->Load(*this, *item, states))
        {
            ReportError("could not load animator: ", DescribeElement(*item), kVisualErrorObjectFailed, item.get());
            continue;
        }
        if (parent != nullptr)
        {
            parent->AddChild(std::move(animator));
            continue;
        }
        // One level of nesting: the children's own "anim" elements are not read.
        LoadAnimators(state, *item, states, animator.get());
        animator->SetStates(&states);
        state.AddAnimator(std::move(animator));
    }
}

bool GDefVFactory::AddStateProperty(const GIFileNode& node, const str& name, GVAnimTrackList& tracks,
                                    GVStates& states, GVStateProperty::TGetter getter,
                                    GVStateProperty::TSetter setter, bool relative)
{
    const str text = node.GetString(name, str());
    if (text.IsEmpty())
    {
        return false;
    }
    auto track = std::make_unique<GVAnimTrack>();
    track->property = std::make_unique<GVStateProperty>(&states, getter, setter);
    ParseFloatList(track->keys, text);
    track->relative = relative;
    track->name = name;
    tracks.push_back(std::move(track));
    return true;
}

bool GDefVFactory::AddObjectProperty(const GIFileNode& node, const str& name, GVAnimTrackList& tracks,
                                     GVObject* object, GVObjectDataProperty::TGetter getter,
                                     GVObjectDataProperty::TSetter setter, bool relative)
{
    const str text = node.GetString(name, str());
    if (object == nullptr || text.IsEmpty())
    {
        return false;
    }
    auto track = std::make_unique<GVAnimTrack>();
    track->property = std::make_unique<GVObjectDataProperty>(object, getter, setter);
    ParseFloatList(track->keys, text);
    track->relative = relative;
    track->name = name;
    tracks.push_back(std::move(track));
    return true;
}

void GDefVFactory::LoadAnimProperties(GVAnimTrackList& tracks, const GIFileNode& node, GVStates& states)
{
    struct TStateTrack
    {
        const char* name;
        GVStateProperty::TGetter getter;
        GVStateProperty::TSetter setter;
        bool relative;
    };
    static const TStateTrack kStateTracks[] = {
        {"scale_x", &GVStates::GetScaleX, &GVStates::SetScaleX, false},
        {"scale_y", &GVStates::GetScaleY, &GVStates::SetScaleY, false},
        {"delta_x", &GVStates::GetDeltaX, &GVStates::SetDeltaX, true},
        {"delta_y", &GVStates::GetDeltaY, &GVStates::SetDeltaY, true},
        {"delta_z", &GVStates::GetDepth, &GVStates::SetDepth, true},
        {"alpha", &GVStates::GetAlpha, &GVStates::SetAlpha, false},
        {"rotate", &GVStates::GetRotateDegrees, &GVStates::SetRotateDegrees, false},
        {"x", &GVStates::GetDeltaX, &GVStates::SetDeltaX, false},
        {"y", &GVStates::GetDeltaY, &GVStates::SetDeltaY, false},
        {"z", &GVStates::GetDepth, &GVStates::SetDepth, false},
    };
    for (const TStateTrack& track : kStateTracks)
    {
        AddStateProperty(node, track.name, tracks, states, track.getter, track.setter, track.relative);
    }

    struct TObjectTrack
    {
        const char* name;
        GVObjectDataProperty::TGetter getter;
        GVObjectDataProperty::TSetter setter;
        bool relative;
    };
    using O = GVObject;
    static const TObjectTrack kObjectTracks[] = {
        {"obj_scale_x", [](const O& o) { return o.GetLocal().scale_x; }, [](O& o, float v) { O::SetScaleX(&o, v); },
         false},
        {"obj_scale_y", [](const O& o) { return o.GetLocal().scale_y; }, [](O& o, float v) { O::SetScaleY(&o, v); },
         false},
        {"obj_delta_x", [](const O& o) { return o.GetLocal().delta_x; },
         [](O& o, float v) { O::SetPositionXY(&o, v, o.GetLocal().delta_y); }, true},
        {"obj_delta_y", [](const O& o) { return o.GetLocal().delta_y; },
         [](O& o, float v) { O::SetPositionXY(&o, o.GetLocal().delta_x, v); }, true},
        {"obj_delta_z", [](const O& o) { return o.GetLocal().delta_z; }, [](O& o, float v) { O::SetDepth(&o, v); },
         true},
        {"obj_alpha", [](const O& o) { return o.GetLocal().alpha; }, [](O& o, float v) { O::SetAlpha(&o, v); },
         false},
        {"obj_rotate", [](const O& o) { return RadiansToDegrees(o.GetLocal().rotate); },
         [](O& o, float v) { O::SetRotation(&o, v, false); }, false},
        {"obj_x", [](const O& o) { return o.GetLocal().delta_x; },
         [](O& o, float v) { O::SetPositionXY(&o, v, o.GetLocal().delta_y); }, false},
        {"obj_y", [](const O& o) { return o.GetLocal().delta_y; },
         [](O& o, float v) { O::SetPositionXY(&o, o.GetLocal().delta_x, v); }, false},
        {"obj_z", [](const O& o) { return o.GetLocal().delta_z; }, [](O& o, float v) { O::SetDepth(&o, v); },
         false},
    };
    for (const TObjectTrack& track : kObjectTracks)
    {
        AddObjectProperty(node, track.name, tracks, states.GetOwner(), track.getter, track.setter, track.relative);
    }
}

// ---- Hit testers and effects ------------------------------------------------------------------

std::unique_ptr<GIHitTester> GDefVFactory::LoadHitTester(GVObject& object, const GIFileNode& node)
{
    std::unique_ptr<GIFileNode> section = node.FindChild("hit_test");
    if (!section)
    {
        return nullptr;
    }
    const str className = section->GetString("class", str());
    std::unique_ptr<GIHitTester> tester = className.IsEmpty() ? nullptr : CreateFrom(mHitTesterClasses, className);
    if (!tester)
    {
        ReportError("unknown hit tester class: ", DescribeElement(*section), kVisualErrorUnknownClass, section.get());
        return nullptr;
    }
    if (!tester->Init(object, *section))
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
            continue;
        }
        std::unique_ptr<GIVEffect> effect = CreateFrom(mEffectClasses, className);
        if (!effect)
        {
            ReportError("unknown effect class: ", DescribeElement(*item), kVisualErrorUnknownClass, item.get());
            continue;
        }
        if (!effect->Init(*this, object, *item))
        {
            ReportError("could not init effect: ", DescribeElement(*item), kVisualErrorObjectFailed, item.get());
            continue;
        }
        if (!object.GetEffects().Add(item->GetString("name", str()), std::move(effect)))
        {
            ReportError("effect named twice: ", DescribeElement(*item), kVisualErrorFormat, item.get());
        }
    }
}
