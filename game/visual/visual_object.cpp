/*
 * A visual object is a tree node that owns its children through unique_ptrs. It loads and saves
 * itself from description nodes through a factory. It keeps a local record, mLocal, from which it
 * derives a world record, mWorld, and an axis-aligned box, mBox. Tree-wide operations (state
 * setting, invalidation, manager attach and detach, texture loading) are visitors run over a
 * subtree with WalkTree. Local setters go through ChangeLocal and Invalidate, which recompute
 * world records across the subtree, and a depth change re-sorts the object in each of its
 * managers. Objects and managers point at each other: the object's destructor unregisters it from
 * its managers, and a manager's destructor makes each of its objects forget that manager.
 */
#include "game/visual/visual_object.h"

#include "core/log.h"
#include "core/matrix.h"
#include "game/visual/description_file.h"
#include "game/visual/tree_walk.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_manager.h"

#include <algorithm>
#include <cmath>

using namespace KV50;

GVObject::GVObject() : mFrames(this), mStates(this), mEffects(this) {}

GVObject::~GVObject()
{
    if (mWorldWatch != nullptr)
    {
        mWorldWatch->Forget(this);
    }
    std::vector<std::unique_ptr<GVObject>> children;
    // Children are moved out and unparented before each is destroyed. While a child's destructor
    // runs, this object lists no children and the child has no parent to reach back into.
    children.swap(mChildren);
    for (auto& child : children)
    {
        child->mParent = nullptr;
        OnChildDestroyed(child.get());
        child.reset();
    }
    // mChildren is empty by now, so this walk detaches only this object; each child detached
    // itself in its own destructor.
    DetachFromManagers(this);
    mEngineData.reset();
    mHitTester.reset();
    mInstanceBase.reset();
    mRxms.clear();
    mDrawImpl.reset();
    mEffects.Clear();
}

const GITypeInfo& GVObject::StaticTypeInfo()
{
    // The type info is a function-local static, built on first use and shared by every call.
    static const GBaseClassTypeInfo<GVObject> info;
    return info;
}

const GITypeInfo& GVObject::GetTypeInfo() const
{
    return StaticTypeInfo();
}

const char* GVObject::GetClassName() const
{
    return "GVObject";
}

// ---- Loading, attaching, cloning, saving ------------------------------------------------------

void GVObject::SetPrototype(GIVFactory*, bool prototype)
{
    mPrototype = prototype;
}

bool GVObject::Load(GIVFactory& factory, const GIFileNode* node, GVImageList*, const GIFileNode* overrideNode)
{
    if (node == nullptr)
    {
        return false;
    }
    const GIFileDocument* document = node->GetDocument();
    // Without a document the path is a default-constructed str.
    mDescriptionPath = document != nullptr ? document->GetRelativePath() : str();
    mRxmCount = node->GetInt("rxm", 0);
    // If the image section or engine data fails, Load returns false, and anything loaded before
    // the failure stays on the object.
    if (!LoadImageSection(factory, *node))
    {
        return false;
    }
    if (!CreateEngineData(factory, node))
    {
        return false;
    }
    factory.LoadStates(*this, *node, mStates);
    mHitTester = factory.LoadHitTester(*this, *node);
    TouchWorldWatch();
    factory.LoadEffects(*this, *node);
    ReadAttributes(*node, false);
    if (overrideNode != nullptr)
    {
        // The instance's own attributes composed with the exported root's transform.
        mInstance = true;
        // mInstanceBase keeps the exported root's own values, so WriteAttributes can later save
        // only what the instance changed.
        mInstanceBase = std::make_unique<GObjVData>();
        GObjVData::CopyAll(mLocal, *mInstanceBase);
        GObjVData::CopyAll(GObjVData::Default(), mLocal);
        ReadAttributes(*overrideNode, true);
        GObjVData::Compose(mLocal, *mInstanceBase);
    }
    return true;
}

bool GVObject::LoadImageSection(GIVFactory& factory, const GIFileNode& node)
{
    if (SkipsImages())
    {
        return true;
    }
    mImages.Clear();
    // With rxm records, images and frames are loaded together from them. Otherwise frames are read
    // only if images loaded.
    if (mRxmCount > 0)
    {
        mRxms.clear();
        factory.LoadRxms(this, node, mImages, mFrames, mRxms, false);
    }
    else if (factory.LoadImages(*this, node, mImages))
    {
        factory.LoadFrames(*this, node, mFrames);
    }
    return true;
}

void GVObject::ReadAttributes(const GIFileNode& node, bool)
{
    mName = node.GetString("name", str());
    ReadTransformAttributes(node, mLocal);
}

bool GVObject::AttachTo(GVObject* parent)
{
    // An instance starts at level 1, and any object attached under a parent whose level is above 0
    // gets level 2, overriding 1.
    if (mInstance)
    {
        mAttachLevel = 1;
    }
    if (parent != nullptr)
    {
        if (parent->GetAttachLevel() > 0)
        {
            mAttachLevel = 2;
        }
        AddChild(parent, this);
    }
    else
    {
        // A root has no AddChild to compute its world record, so it is computed here.
        UpdateVData(kUpdateAll);
    }
    return true;
}

int GVObject::GetAttachLevel() const
{
    return mAttachLevel;
}

std::unique_ptr<GVObject> GVObject::NewInstance() const
{
    return std::make_unique<GVObject>();
}

bool GVObject::CreateEngineData(GIVFactory& factory, const GIFileNode* node)
{
    // The old engine data is released before the factory builds the new one.
    mEngineData.reset();
    mEngineData = factory.CreateObjectData(*this, node);
    return mEngineData != nullptr;
}

bool GVObject::SkipsImages() const
{
    return false;
}

std::unique_ptr<GVObject> GVObject::Clone() const
{
    // Children, parent and managers are not copied here (CloneTree handles children). Engine data
    // starts empty from NewEmpty rather than copying its contents, and the hit tester and effects
    // are rebuilt against the clone.
    std::unique_ptr<GVObject> clone = NewInstance();
    clone->mPrototype = false;
    clone->mDescriptionPath = mDescriptionPath;
    clone->mInstance = mInstance;
    clone->mAttachLevel = mAttachLevel;
    clone->mRxmCount = mRxmCount;
    clone->mRxms = mRxms;
    if (mInstanceBase)
    {
        clone->mInstanceBase = std::make_unique<GObjVData>(*mInstanceBase);
    }
    if (!SkipsImages())
    {
        clone->mImages.CopyFrom(mImages);
        clone->mFrames.CopyFrom(mFrames);
    }
    clone->mEffects.CloneFrom(mEffects, *clone);
    clone->mEngineData = mEngineData ? mEngineData->NewEmpty() : nullptr;
    GVStates::Clone(clone.get(), clone->mStates, mStates);
    clone->mHitTester = mHitTester ? mHitTester->Clone(*clone) : nullptr;
    clone->mName = mName;
    GObjVData::CopyAll(mLocal, clone->mLocal);
    return clone;
}

GVObject* GVObject::CloneTree(GVObject* parent) const
{
    // Owned by the parent once attached; a root belongs to the caller.
    GVObject* clone = Clone().release();
    // A clone has no parent, so AddChild adopts the raw pointer into the parent's unique_ptr. With
    // a null parent nothing adopts it.
    clone->AttachTo(parent);
    for (const auto& child : mChildren)
    {
        // Each child is cloned with the new clone as its parent, so the copied tree keeps the same
        // shape.
        child->CloneTree(clone);
    }
    return clone;
}

bool GVObject::WriteAttributes(GIFileNode& node, TVec2 origin) const
{
    GObjVData record = mLocal;
    if (mInstance && mInstanceBase)
    {
        // An instance saves only its difference from the exported root's values and writes no
        // class, because the class comes from the export.
        GObjVData::Difference(record, *mInstanceBase);
        // The instance's own flag: it was ANDed with the exported root's when loaded.
        record.visible = mLocal.visible;
    }
    else
    {
        node.SetString("class", GetClassName());
    }
    if (!mName.IsEmpty())
    {
        node.SetString("name", mName);
    }
    node.SetInt("rxm", mRxmCount);
    if (mParent == nullptr)
    {
        // Only a root is written relative to origin. For example, delta_x 120 with origin.x 100
        // saves 20; children keep their parent-relative offsets.
        record.delta_x -= origin.x;
        record.delta_y -= origin.y;
    }
    WriteTransformAttributes(node, record);
    if (mInstance)
    {
        node.SetString("export", mDescriptionPath);
    }
    return true;
}

bool GVObject::Save(GIFileNode* node, TVec2 origin) const
{
    if (node == nullptr)
    {
        return false;
    }
    WriteAttributes(*node, origin);
    if (mInstance)
    {
        // An instance stores only its attributes and export path; everything else comes from the
        // exported description.
        return true;
    }
    if (mHitTester)
    {
        mHitTester->Save(*node);
    }
    SaveImageSection(*node);
    if (mStates.GetStateCount() > 0)
    {
        mStates.Write(*node);
    }
    mEffects.Save(*node);
    if (!mChildren.empty())
    {
        if (std::unique_ptr<GIFileNode> childs = node->AddChild("childs"))
        {
            for (const auto& child : mChildren)
            {
                std::unique_ptr<GIFileNode> item = childs->AddChild("obj");
                // Every child gets the same origin, but only the root's position subtracts it.
                child->Save(item.get(), origin);
            }
        }
    }
    return true;
}

void GVObject::SaveImageSection(GIFileNode& node) const
{
    if (mRxmCount < 1)
    {
        if (!mImages.IsEmpty())
        {
            mImages.Save(node, "images");
        }
    }
    else
    {
        // With rxm records the image list is not saved separately, and the frames are told which
        // mode they are in.
        SaveRxmRecords(node, mRxms);
    }
    if (!mFrames.IsEmpty())
    {
        mFrames.Save(node, mRxmCount > 0);
    }
}

// ---- Stepping, hit tests, hooks ---------------------------------------------------------------

void GVObject::Update(int32_t elapsed)
{
    // Stepping is states first, then effects, with the same elapsed milliseconds.
    mStates.UpdateRunning(elapsed);
    mEffects.UpdateAll(elapsed);
}

GVObject* GVObject::HitTest(TVec2 point)
{
    if (!mHitTester)
    {
        return nullptr;
    }
    GObjHitTester tester{point};
    // The walk goes only as deep as the hit tester's depth; without a hit tester there is no
    // result.
    WalkTree(this, tester, mHitTester->GetDepth());
    return tester.result;
}

void GVObject::Refresh()
{
    UpdateEngineData(kUpdateAll);
}

void GVObject::OnChildAdded(GVObject*) {}

void GVObject::OnAttached() {}

void GVObject::OnChildRemoved(GVObject*) {}

void GVObject::OnChildDestroyed(GVObject*) {}

void GVObject::OnDepthChanged()
{
    for (GIVManager* manager : mManagers)
    {
        // Resort puts the move off while the manager is drawing and returns false in managers that
        // do not draw this object.
        manager->Resort(this);
    }
}

void GVObject::FullUpdate()
{
    // The whole subtree is recomputed before the hit tester hears the current state's name.
    Invalidate(this, kUpdateAll);
    if (mHitTester && mStates.GetCurrentState() != nullptr)
    {
        mHitTester->OnStateChanged(mStates.GetCurrentState()->GetName());
    }
}

void GVObject::LoadTexturesManual(bool load)
{
    for (int i = 0; i < mImages.Count(); ++i)
    {
        GITexture* image = mImages.Get(i);
        // Only textures flagged for manual loading are loaded or unloaded; the others are left
        // alone.
        if (image->IsLoadManual())
        {
            if (load)
            {
                image->LoadManual();
            }
            else
            {
                image->UnloadManual();
            }
        }
    }
}

// ---- World record and box ---------------------------------------------------------------------

void GVObject::UpdateVData(uint32_t mask)
{
    const GObjVData* parent = mParent != nullptr ? &mParent->mWorld : nullptr;
    const GObjVData& state = mStates.GetCurrentRecord();
    bool moved = false;
    TVec2 offset;
    // Only one of these four masks alone, or kUpdateAll, recomputes the offset from the parent.
    // Other combinations of bits leave position to CopyMasked and the compose steps.
    if (parent != nullptr &&
        (mask == kUpdatePosition || mask == kUpdateScale || mask == kUpdateRotation || mask == kUpdateAll))
    {
        // The local offset scaled and turned about the parent's position.
        const TVec2 origin(parent->delta_x, parent->delta_y);
        // For example, parent at (100, 50) with scale 2 and rotation 0, and local (10, 5), gives
        // point (120, 60) and offset (20, 10).
        TVec2 point(origin.x + mLocal.delta_x * parent->scale_x, origin.y + mLocal.delta_y * parent->scale_y);
        RotatePointAround(point, parent->rotate, origin);
        offset = point - origin;
        moved = true;
    }
    GObjVData::CopyMasked(mLocal, mask, mWorld);
    if (moved)
    {
        mWorld.delta_x = offset.x;
        mWorld.delta_y = offset.y;
        if (mask == kUpdateScale || mask == kUpdateRotation)
        {
            // A parent's scale or rotation moves the children too.
            mWorld.delta_x += parent->delta_x + state.delta_x;
            mWorld.delta_y += parent->delta_y + state.delta_y;
            // Marking a move makes the mask given to UpdateEngineData and the hit tester report a
            // position change as well.
            mWorld.changed |= kUpdatePosition;
        }
    }
    if (parent != nullptr)
    {
        GObjVData::ComposeMasked(mWorld, mask, *parent);
    }
    GObjVData::ComposeMasked(mWorld, mask, state);
    // changed only gains bits here and is never cleared in this method.
    mWorld.changed |= mask;
    TouchWorldWatch();
    if (mask == kUpdateDepth || mask == kUpdateAll)
    {
        OnDepthChanged();
    }
    // World changes push the accumulated mask into the hit tester and the box.
    UpdateEngineData(mWorld.changed);
}

void GVObject::UpdateEngineData(uint32_t changedMask)
{
    if (mHitTester)
    {
        if (GIHitTesterDraw* part = mHitTester->GetDrawPart())
        {
            // The hit tester's draw part receives the full mask, before the check for bits that
            // move the box.
            part->changedMask = changedMask;
        }
    }
    // Alpha, depth and visibility do not move the box.
    const uint32_t moving = changedMask & ~uint32_t(0x152);
    const GVFrame* frame = mFrames.GetCurrent();
    if (moving == 0 || frame == nullptr)
    {
        return;
    }
    const TVec2 position(mWorld.delta_x, mWorld.delta_y);
    if (moving == kUpdatePosition)
    {
        // Only moved since the box was made: translate it by how far the position went.
        const TVec2 shift = position - mBoxOrigin;
        // For example, box left 10 and right 30 with origin (0, 0), moved to (5, 0), becomes 15 to
        // 35 without reading the frame.
        mBox.left += shift.x;
        mBox.right += shift.x;
        mBox.top += shift.y;
        mBox.bottom += shift.y;
        mBoxOrigin = position;
        return;
    }
    const float width = float(frame->Width());
    const float height = float(frame->Height());
    float rx = float(frame->cx);
    float ry = float(frame->cy);
    // The pivot is mirrored only when the frame's flip and the object's flip differ, so both being
    // flipped cancels out. For example, width 40 and cx 10 give rx 30.
    if (((frame->flip ^ mFlip) & kFlipHorizontal) != 0)
    {
        rx = width - rx;
    }
    if (((frame->flip ^ mFlip) & kFlipVertical) != 0)
    {
        ry = height - ry;
    }
    const float left = position.x - rx;
    const float top = position.y - ry;
    // The frame is placed with its pivot on the position; each corner is then scaled and rotated
    // about the position, and the box becomes the corners' min and max.
    TVec2 corners[4] = {{left, top}, {left + width, top}, {left, top + height}, {left + width, top + height}};
    for (TVec2& corner : corners)
    {
        corner.x = position.x + (corner.x - position.x) * mWorld.scale_x;
        corner.y = position.y + (corner.y - position.y) * mWorld.scale_y;
        RotatePointAround(corner, mWorld.rotate, position);
    }
    mBox.left = mBox.right = corners[0].x;
    mBox.top = mBox.bottom = corners[0].y;
    for (const TVec2& corner : corners)
    {
        mBox.left = std::min(mBox.left, corner.x);
        mBox.right = std::max(mBox.right, corner.x);
        mBox.top = std::min(mBox.top, corner.y);
        mBox.bottom = std::max(mBox.bottom, corner.y);
    }
    mBoxOrigin = position;
}

void GVObject::SetCurrentFramePivot(int32_t cx, int32_t cy)
{
    if (GVFrame* frame = mFrames.GetCurrent())
    {
        frame->cx = cx;
        frame->cy = cy;
        // The frame change is recorded in the world mask before Refresh rebuilds the box with
        // every bit set.
        MarkWorldChanged(kUpdateFrame);
        Refresh();
    }
}

void GVObject::SetCurrentFrameRect(const TRect& rect)
{
    if (GVFrame* frame = mFrames.GetCurrent())
    {
        frame->left = rect.left;
        frame->top = rect.top;
        frame->right = rect.right;
        frame->bottom = rect.bottom;
        MarkWorldChanged(kUpdateFrame);
        Refresh();
    }
}

void GVObject::SetDrawRect(const TRect& rect)
{
    mDrawRect = rect;
    mDrawRectChanged = true;
}

// ---- Managers ---------------------------------------------------------------------------------

void GVObject::AddManager(GIVManager* manager)
{
    // A manager is listed once however often it is added.
    if (std::find(mManagers.begin(), mManagers.end(), manager) == mManagers.end())
    {
        mManagers.push_back(manager);
    }
}

void GVObject::ClearManagers()
{
    mManagers.clear();
    // The updating manager is cleared too, so no later Apply asks a manager the object has left.
    mUpdatingManager = nullptr;
}

void GVObject::ForgetManager(GIVManager* manager)
{
    mManagers.erase(std::remove(mManagers.begin(), mManagers.end(), manager), mManagers.end());
    if (mUpdatingManager == manager)
    {
        mUpdatingManager = nullptr;
    }
}

int GVManagerUpdate::Apply(GVObject* object, bool*)
{
    if (operation == kAdd)
    {
        if (manager == nullptr)
        {
            return 0;
        }
        object->AddManager(manager);
        // Stepping moves from the previous updating manager to this one. If they are the same
        // manager, the object leaves a hole in that manager's list and Register appends it again
        // at the end.
        if (update && object->GetUpdatingManager() != nullptr)
        {
            object->GetUpdatingManager()->SetUpdate(object, false);
        }
        manager->Register(object, update);
        // With update false the manager draws the object, but the updating manager stays the old
        // one.
        if (update)
        {
            object->SetUpdatingManager(manager);
        }
    }
    else if (operation == kRemoveAll)
    {
        // Forgotten first, so that nothing reaches a manager the object has left.
        const std::vector<GIVManager*> managers = object->GetManagers();
        object->ClearManagers();
        for (GIVManager* left : managers)
        {
            // Unregister for a manager the object never reached does nothing, because it finds no
            // entry.
            left->Unregister(object);
        }
    }
    return 0;
}

// ---- Free operations on trees -----------------------------------------------------------------

bool GVObject::SetState(GVObject* object, const str& stateName, int depth)
{
    if (object == nullptr)
    {
        return false;
    }
    GStateSetter setter{stateName};
    // found tells whether the walk met the state anywhere within depth.
    WalkTree(object, setter, depth);
    return setter.found;
}

bool GVObject::SetStatesByName(const str& defaultState, GVObject* object, const std::map<str, str>& states,
                               int depth)
{
    if (object == nullptr)
    {
        return false;
    }
    GSpecialStateSetter setter(defaultState, states);
    WalkTree(object, setter, depth);
    return setter.found;
}

bool GVObject::IsAnimating(const GVObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    // The check looks at this object first, then its children depth-first, and stops at the first
    // running animator.
    if (const GVStateData* state = object->mStates.GetCurrentState(); state && state->GetRunningAnimator())
    {
        return true;
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
    {
        if (IsAnimating(GetChild(object, i)))
        {
            return true;
        }
    }
    return false;
}

GVObject* GVObject::FindChild(GVObject* object, const str& name)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    GObjectFinder finder{name};
    // Depth -1 is the same value Invalidate and the manager walks pass.
    WalkTree(object, finder, -1);
    return finder.result;
}

GVObject* GVObject::GetChild(const GVObject* object, int index)
{
    // Out-of-range indices return null instead of reading past mChildren.
    if (object == nullptr || index < 0 || index >= object->GetChildCount())
    {
        return nullptr;
    }
    return object->mChildren[size_t(index)].get();
}

bool GVObject::CanAdopt(const GVObject* parent, const GVObject* child)
{
    if (parent == nullptr || child == nullptr)
    {
        return false;
    }
    // The parent's ancestor chain is walked. For A under B under C, adding A under C visits C, B,
    // A and refuses; a parent equal to the child is refused at the first step.
    for (const GVObject* ancestor = parent; ancestor != nullptr; ancestor = ancestor->mParent)
    {
        if (ancestor == child)
        {
            LogLine("GVObject::AddChild: an object cannot become a child of itself or of its subtree");
            return false;
        }
    }
    return true;
}

void GVObject::AddChild(GVObject* parent, GVObject* child)
{
    if (!CanAdopt(parent, child))
    {
        return;
    }
    std::unique_ptr<GVObject> owned;
    if (child->mParent != nullptr)
    {
        // A child that already has a parent is taken from it with OnChildRemoved fired. A root
        // child's raw pointer is adopted, so whoever held it no longer owns it.
        owned = RemoveChild(child->mParent, child);
    }
    else
    {
        owned.reset(child);
    }
    child->mParent = parent;
    parent->mChildren.push_back(std::move(owned));
    parent->OnChildAdded(child);
    // The world record is computed after mParent is set, so it composes with the new parent.
    child->UpdateVData(kUpdateAll);
    child->OnAttached();
}

void GVObject::AddChild(GVObject* parent, std::unique_ptr<GVObject> child)
{
    // A refused object goes with the pointer that held it.
    if (child != nullptr && child->mParent == nullptr && CanAdopt(parent, child.get()))
    {
        AddChild(parent, child.release());
    }
}

std::unique_ptr<GVObject> GVObject::RemoveChild(GVObject* parent, GVObject* child)
{
    if (parent == nullptr || child == nullptr || child->mParent != parent)
    {
        return nullptr;
    }
    auto it = std::find_if(parent->mChildren.begin(), parent->mChildren.end(),
                           [child](const std::unique_ptr<GVObject>& c) { return c.get() == child; });
    if (it == parent->mChildren.end())
    {
        return nullptr;
    }
    // The owner is moved out before the erase, so the object survives removal.
    std::unique_ptr<GVObject> removed = std::move(*it);
    parent->mChildren.erase(it);
    removed->mParent = nullptr;
    parent->OnChildRemoved(child);
    return removed;
}

namespace
{

// Changes the object's local record and recomputes that part of its subtree.
template <class Change> void ChangeLocal(GVObject* object, uint32_t mask, Change change)
{
    if (object != nullptr)
    {
        // Invalidate recomputes the masked part of the world record for the whole subtree.
        change(object->GetLocal());
        GVObject::Invalidate(object, mask);
    }
}

} // namespace

void GVObject::SetPosition(GVObject* object, TVec2 point)
{
    ChangeLocal(object, kUpdatePosition,
                [point](GObjVData& local)
                {
                    local.delta_x = point.x;
                    local.delta_y = point.y;
                });
}

void GVObject::SetPositionXY(GVObject* object, float x, float y)
{
    SetPosition(object, TVec2(x, y));
}

void GVObject::SetWorldPosition(GVObject* object, float x, float y)
{
    if (object == nullptr)
    {
        return;
    }
    // Local shifts by the gap between target and current world. For example, local x 10, world x
    // 110 and target 150 give local x 50.
    SetPosition(object, TVec2(object->mLocal.delta_x + x - object->mWorld.delta_x,
                              object->mLocal.delta_y + y - object->mWorld.delta_y));
}

void GVObject::SetPositionInRoot(GVObject* object, TVec2 point)
{
    if (object == nullptr)
    {
        return;
    }
    TVec2 ancestors;
    for (const GVObject* up = object->mParent; up != nullptr; up = up->mParent)
    {
        // Only ancestors' local offsets are summed, not their scale or rotation. For example, with
        // parent (100, 0), grandparent (20, 5) and point (150, 10), local becomes (30, 5).
        ancestors += TVec2(up->mLocal.delta_x, up->mLocal.delta_y);
    }
    SetPosition(object, point - ancestors);
}

void GVObject::SetRotation(GVObject* object, float angle, bool inRadians)
{
    ChangeLocal(object, kUpdateRotation,
                [=](GObjVData& local) { local.rotate = inRadians ? angle : DegreesToRadians(angle); });
}

void GVObject::SetScaleX(GVObject* object, float value)
{
    ChangeLocal(object, kUpdateScale, [value](GObjVData& local) { local.scale_x = value; });
}

void GVObject::SetScaleY(GVObject* object, float value)
{
    ChangeLocal(object, kUpdateScale, [value](GObjVData& local) { local.scale_y = value; });
}

void GVObject::SetAlpha(GVObject* object, float value)
{
    ChangeLocal(object, kUpdateAlpha, [value](GObjVData& local) { local.alpha = value; });
}

void GVObject::SetDepth(GVObject* object, float value)
{
    if (object == nullptr)
    {
        return;
    }
    const float old = object->mLocal.delta_z;
    // Relative tolerance; next to a zero only exact equality counts.
    const bool same = old == 0.0f || value == 0.0f
                          ? value == old
                          : std::fabs(value - old) <= 0.0001f * std::min(std::fabs(value), std::fabs(old));
    if (!same)
    {
        ChangeLocal(object, kUpdateDepth, [value](GObjVData& local) { local.delta_z = value; });
    }
}

void GVObject::SetVisible(GVObject* object, bool visible)
{
    ChangeLocal(object, kUpdateVisible, [visible](GObjVData& local) { local.visible = visible; });
}

void GVObject::Invalidate(GVObject* object, uint32_t mask)
{
    ApplyVDataUpdate(object, mask, -1);
}

void GVObject::ApplyVDataUpdate(GVObject* object, uint32_t mask, int depth)
{
    if (object == nullptr)
    {
        return;
    }
    GObjVDataUpdate update{mask};
    WalkTree(object, update, depth);
}

void GVObject::AttachToManager(GVObject* object, GIVManager* manager)
{
    if (object == nullptr)
    {
        return;
    }
    // The add is always with update true, so every object in the subtree becomes stepped by this
    // manager and leaves its previous updating manager.
    GVManagerUpdate add{GVManagerUpdate::kAdd, manager, true};
    WalkTree(object, add, -1);
}

void GVObject::DetachFromManagers(GVObject* object)
{
    if (object == nullptr)
    {
        return;
    }
    GVManagerUpdate remove{GVManagerUpdate::kRemoveAll, nullptr, false};
    // Every object in the subtree leaves each manager it had.
    WalkTree(object, remove, -1);
}

void GVObject::LoadTexturesManual(GVObject* object, bool load)
{
    if (object == nullptr)
    {
        return;
    }
    GLoadTexturesManual loader{load};
    WalkTree(object, loader, -1);
}
