#pragma once

// The node of the game's 2D scene graph. Every screen, panel and scene is a tree of these, built
// from XML descriptions by the visual factory, stepped and drawn by visual managers, animated by
// named states and decorated by effects. An object owns its children; its world record is its
// local record composed with its parent's world record and its current state's offsets.
//
// Free operations on trees are static members taking the object (null does nothing); the ones
// on a whole subtree walk it parents first, children in list order.

#include "core/rect.h"
#include "core/str.h"
#include "core/vector.h"
#include "game/visual/effect_list.h"
#include "game/visual/engine_data.h"
#include "game/visual/frame_list.h"
#include "game/visual/hit_tester.h"
#include "game/visual/image_list.h"
#include "game/visual/obj_vdata.h"
#include "game/visual/rxm_atlas.h"
#include "game/visual/type_info.h"
#include "game/visual/visual_renderer.h"
#include "game/visual/visual_states.h"
#include "game/visual/world_watch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;
class GIVManager;

// World coordinates of what an object's current frame covers.
struct GVBoundingBox
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Hit tests never return objects drawn below this depth.
inline constexpr float kHitTestDepthThreshold = -1000000.0f;

class GVObject
{
public:
    GVObject();
    // Destroys the children, leaves every manager, then releases the rest.
    virtual ~GVObject();
    GVObject(const GVObject&) = delete;
    GVObject& operator=(const GVObject&) = delete;

    static const GITypeInfo& StaticTypeInfo();
    virtual const GITypeInfo& GetTypeInfo() const;
    // The name the class is registered and saved under.
    virtual const char* GetClassName() const;

    // ---- Virtual operations --------------------------------------------------------------------

    virtual void SetPrototype(GIVFactory* factory, bool prototype);
    // Fills the object from its "obj" element: images, frames or atlas references, engine data,
    // states, hit tester, effects, then its attributes; an instance (the override node is the
    // element that referred to the exported file) then composes its own attributes with the
    // exported root's transform. False for a null node or without engine data.
    virtual bool Load(GIVFactory& factory, const GIFileNode* node, GVImageList* parentImages,
                      const GIFileNode* overrideNode);
    // A deep copy attached to the parent, which then owns it; without parent the caller does.
    virtual GVObject* CloneTree(GVObject* parent) const;
    // Appends the object to the parent (or completes its own world record without one). True.
    virtual bool AttachTo(GVObject* parent);
    // Writes the object (an instance only by its attributes and "export") and its subtree into
    // the node; a root's offset is written relative to the origin. False for a null node.
    virtual bool Save(GIFileNode* node, KV50::TVec2 origin) const;
    // 0 plain, 1 an instance root, 2 attached under an object whose level is above 0.
    virtual int GetAttachLevel() const;
    // Steps the current state's running animator, then the active effects.
    virtual void Update(int32_t elapsed);
    // The last object, in walk order down to the tester's depth, whose tester accepts the point;
    // null without a tester of its own.
    virtual GVObject* HitTest(KV50::TVec2 point);
    GVObject* HitTestXY(float x, float y) { return HitTest(KV50::TVec2(x, y)); }
    // UpdateEngineData with every bit.
    virtual void Refresh();
    virtual void OnChildAdded(GVObject* child);
    virtual void OnAttached();
    virtual void OnChildRemoved(GVObject* child);
    virtual void OnChildDestroyed(GVObject* child);
    // Re-sorts the object in every manager it was added to.
    virtual void OnDepthChanged();
    // Keeps the bounding box for the changed bits.
    virtual void UpdateEngineData(uint32_t changedMask);
    virtual bool WriteAttributes(GIFileNode& node, KV50::TVec2 origin) const;
    // The override flag is set for the element that referred to an exported file.
    virtual void ReadAttributes(const GIFileNode& node, bool overrideNode);
    virtual std::unique_ptr<GVObject> NewInstance() const;
    virtual bool CreateEngineData(GIVFactory& factory, const GIFileNode* node);
    // The object without children, parent, managers or world record.
    virtual std::unique_ptr<GVObject> Clone() const;
    // True leaves images and frames alone in Load and Clone.
    virtual bool SkipsImages() const;
    // The subtree recomputed, and the hit tester told the current state.
    virtual void FullUpdate();
    // Recomputes the masked parts of the world record.
    virtual void UpdateVData(uint32_t mask);
    // Loads (true) or releases the engine textures of the load-manual images.
    virtual void LoadTexturesManual(bool load);

    // ---- Free operations on trees --------------------------------------------------------------

    // Switches every object of the walk (depth 0 the object alone, n levels below it, -1 all)
    // that has the state; true when at least one had it.
    static bool SetState(GVObject* object, const KV50::str& stateName, int depth);
    // Like SetState but skips the start object: a mapped name gets its mapped state, any other
    // object the default (none when the default is empty). True when some object was given a
    // state name, whether or not it had that state.
    static bool SetStatesByName(const KV50::str& defaultState, GVObject* object,
                                const std::map<KV50::str, KV50::str>& states, int depth);
    // The first object in walk order with that name, the object itself included.
    static GVObject* FindChild(GVObject* object, const KV50::str& name);
    // Whether the current state of an object of the tree runs an animator (false for null).
    static bool IsAnimating(const GVObject* object);
    // Null for a negative index or one past the end.
    static GVObject* GetChild(const GVObject* object, int index);
    // Appends the child (moved from its old parent, or adopted when it had none) and recomputes
    // its own world record, not its descendants'. An object never becomes a child of itself or of
    // its own subtree; the owning overload then destroys what it was given.
    static void AddChild(GVObject* parent, GVObject* child);
    static void AddChild(GVObject* parent, std::unique_ptr<GVObject> child);
    // Unlinks one of the parent's children and hands it back; null when it is none of them.
    static std::unique_ptr<GVObject> RemoveChild(GVObject* parent, GVObject* child);

    static void SetPosition(GVObject* object, KV50::TVec2 point);
    static void SetPositionXY(GVObject* object, float x, float y);
    // Moves the object so its world position becomes (x, y) (exact without rotated or scaled
    // ancestors).
    static void SetWorldPosition(GVObject* object, float x, float y);
    // Sets the local offset so the object lands at the point relative to its root.
    static void SetPositionInRoot(GVObject* object, KV50::TVec2 point);
    static void SetRotation(GVObject* object, float angle, bool inRadians);
    static void SetScaleX(GVObject* object, float value);
    static void SetScaleY(GVObject* object, float value);
    static void SetAlpha(GVObject* object, float value);
    // Nothing when the value nearly equals the current local depth.
    static void SetDepth(GVObject* object, float value);
    static void SetVisible(GVObject* object, bool visible);
    // UpdateVData on every object of the subtree, parents first.
    static void Invalidate(GVObject* object, uint32_t mask);
    static void ApplyVDataUpdate(GVObject* object, uint32_t mask, int depth);
    // Adds every object of the subtree to the manager for drawing and stepping.
    static void AttachToManager(GVObject* object, GIVManager* manager);
    // Removes every object of the subtree from all its managers.
    static void DetachFromManagers(GVObject* object);
    static void LoadTexturesManual(GVObject* object, bool load);

    // ---- Data ----------------------------------------------------------------------------------

    const KV50::str& GetName() const { return mName; }
    void SetName(const KV50::str& name) { mName = name; }
    GVObject* GetParent() const { return mParent; }
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }

    GObjVData& GetLocal() { return mLocal; }
    const GObjVData& GetLocal() const { return mLocal; }
    const GObjVData& GetWorld() const { return mWorld; }
    // Adds bits to the world record's changed mask (no recomputation).
    void MarkWorldChanged(uint32_t mask) { mWorld.changed |= mask; }
    // The drawing clears the changed mask once it has rebuilt its request.
    void ClearWorldChanged() { mWorld.changed = 0; }

    GVStates& GetStates() { return mStates; }
    const GVStates& GetStates() const { return mStates; }
    GVEffectList& GetEffects() { return mEffects; }
    const GVEffectList& GetEffects() const { return mEffects; }
    GIHitTester* GetHitTester() const { return mHitTester.get(); }
    void SetHitTester(std::unique_ptr<GIHitTester> tester)
    {
        mHitTester = std::move(tester);
        TouchWorldWatch();
    }
    GIPDData* GetEngineData() const { return mEngineData.get(); }
    GIDrawImpl* GetDrawImpl() const { return mDrawImpl.get(); }
    void SetDrawImpl(std::unique_ptr<GIDrawImpl> impl) { mDrawImpl = std::move(impl); }

    GVImageList& GetImages() { return mImages; }
    const GVImageList& GetImages() const { return mImages; }
    // Deletes the images, so that they are built again.
    void ClearImages() { mImages.Clear(); }
    GVFrameList& GetFrames() { return mFrames; }
    const GVFrameList& GetFrames() const { return mFrames; }
    const GVFrame* GetCurrentFrame() const { return mFrames.GetCurrent(); }
    // Change the current frame's pivot or rectangle; the request and the box are rebuilt.
    void SetCurrentFramePivot(int32_t cx, int32_t cy);
    void SetCurrentFrameRect(const KV50::TRect& rect);
    int32_t GetRxmCount() const { return mRxmCount; }
    const std::vector<GVRxmRecord>& GetRxms() const { return mRxms; }

    const GVBoundingBox& GetBoundingBox() const { return mBox; }
    const KV50::str& GetDescriptionPath() const { return mDescriptionPath; }
    bool IsPrototype() const { return mPrototype; }
    bool IsInstance() const { return mInstance; }
    const GObjVData* GetInstanceBase() const { return mInstanceBase.get(); }
    // Bit 0 horizontal, bit 1 vertical; combined with the frame's own by exclusive or.
    int32_t GetFlip() const { return mFlip; }
    void SetFlip(int32_t flip) { mFlip = flip; }

    // Relative to the current frame's top-left corner; the drawing crops the frame with it.
    const KV50::TRect& GetDrawRect() const { return mDrawRect; }
    bool IsDrawRectChanged() const { return mDrawRectChanged; }
    void SetDrawRect(const KV50::TRect& rect);
    void ClearDrawRectChanged() { mDrawRectChanged = false; }
    // Screen pixels the drawing clips to when it has width and height.
    const KV50::TRect& GetClipRect() const { return mClipRect; }
    void SetClipRect(const KV50::TRect& rect) { mClipRect = rect; }
    bool IsDrawEnabled() const { return mDrawEnabled; }
    void SetDrawEnabled(bool enabled) { mDrawEnabled = enabled; }

    // A value of the game's own, 0 at creation and in clones.
    int32_t GetUserValue() const { return mUserValue; }
    void SetUserValue(int32_t value) { mUserValue = value; }

    // The watch told of changes to the world record and the hit tester (kept by GVWorldWatch).
    GVWorldWatch* GetWorldWatch() const { return mWorldWatch; }
    void SetWorldWatch(GVWorldWatch* watch) { mWorldWatch = watch; }

    // ---- Managers (kept by the manager operations) ----------------------------------------------

    const std::vector<GIVManager*>& GetManagers() const { return mManagers; }
    GIVManager* GetUpdatingManager() const { return mUpdatingManager; }
    // Adds the manager once.
    void AddManager(GIVManager* manager);
    void SetUpdatingManager(GIVManager* manager) { mUpdatingManager = manager; }
    // Forgets every manager (the objects leave them first).
    void ClearManagers();
    // The manager goes away: it is forgotten, also as the updating manager.
    void ForgetManager(GIVManager* manager);

protected:
    // Load's images and frames (or atlas references); false fails the load.
    virtual bool LoadImageSection(GIVFactory& factory, const GIFileNode& node);
    // Save's images and frames (or atlas references).
    virtual void SaveImageSection(GIFileNode& node) const;
    void SetRxmCount(int32_t count) { mRxmCount = count; }
    void SetEngineData(std::unique_ptr<GIPDData> data) { mEngineData = std::move(data); }

private:
    void TouchWorldWatch()
    {
        if (mWorldWatch != nullptr)
        {
            mWorldWatch->Touch();
        }
    }
    // False (and logged) when the child is the parent or one of its ancestors.
    static bool CanAdopt(const GVObject* parent, const GVObject* child);

    // What every update touches comes first, so that a move reads few cache lines.
    GVObject* mParent = nullptr;
    GObjVData mLocal;
    GObjVData mWorld;
    GVBoundingBox mBox;
    // The world position the box was last computed for, so that a move only translates it.
    KV50::TVec2 mBoxOrigin;
    std::unique_ptr<GIHitTester> mHitTester;
    GVWorldWatch* mWorldWatch = nullptr;
    int32_t mFlip = kFlipNone;
    GVFrameList mFrames;
    GVStates mStates;
    GVEffectList mEffects;
    std::vector<GIVManager*> mManagers;
    std::vector<std::unique_ptr<GVObject>> mChildren;
    GVImageList mImages;
    std::unique_ptr<GIPDData> mEngineData;
    std::unique_ptr<GIDrawImpl> mDrawImpl;
    bool mInstance = false;
    int mAttachLevel = 0;
    std::unique_ptr<GObjVData> mInstanceBase;
    KV50::str mName;
    KV50::str mDescriptionPath;
    bool mPrototype = false;
    KV50::TRect mDrawRect;
    bool mDrawRectChanged = false;
    KV50::TRect mClipRect;
    int32_t mRxmCount = 0;
    std::vector<GVRxmRecord> mRxms;
    bool mDrawEnabled = true;
    GIVManager* mUpdatingManager = nullptr;
    int32_t mUserValue = 0;
};
