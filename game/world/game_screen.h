#pragma once

// A screen of a level: a location, or a close-up opened from one. It owns the visual tree of the
// screen (loaded from "level_<number>/<name>.xml"), holds the game objects placed on it and its
// close-ups, turns the pointer into clicks, pick-ups, drops and hover, may scroll between a left and
// a right half, carries a screen action and saves its own flags. The level creates every screen by
// the class name of its description through the game class factory, keeps the stack of shown
// screens and hands the pointer and the tick to the current one. The puzzle screens and the
// mini-games derive from it and rely on every base behaviour below. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"
#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "game/visual/hit_boxes.h"
#include "game/visual/type_info.h"
#include "game/visual/visual_states.h"
#include "ui/window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameAction;
class GGameObject;
class GGameScreen;
class GIWorldLevel;
class GVObject;
class TiXmlElement;

// Screen -> object: which object of a screen leads to which of its close-ups.
using GScreenLinks = std::map<GNameId, GNameId>;

// The close button: asks its screen to close.
class GBtnCloseCommand final : public GIVControlCommand
{
public:
    explicit GBtnCloseCommand(GGameScreen* screen) : mScreen(screen) {}
    void Execute(GVControl* control) override;

private:
    GGameScreen* mScreen;
};

// A scroll arrow: scrolls its screen to the left half (true) or to the right half.
class GBtnScrollCommand final : public GIVControlCommand
{
public:
    GBtnScrollCommand(bool toLeft, GGameScreen* screen) : mToLeft(toLeft), mScreen(screen) {}
    void Execute(GVControl* control) override;

private:
    bool mToLeft;
    GGameScreen* mScreen;
};

// The end of a half's "move_left" or "move_right" state: the arrows follow the half in view and the
// HUD takes input again. It stays registered for the next scroll.
class GEndScrollStateNotify final : public GIVONotificationCommand
{
public:
    GEndScrollStateNotify(GGameScreen* screen, bool toLeft) : mScreen(screen), mToLeft(toLeft) {}
    bool Execute() override;

private:
    GGameScreen* mScreen;
    bool mToLeft;
};

class GGameScreen
{
public:
    // A close-up lower than this many pixels is lifted so that it ends above the inventory.
    static constexpr int32_t kCloseUpTallHeight = 530;
    static constexpr int32_t kCloseUpLowestEdge = 608;
    // A picture lifted this far above its parent (a dragged or flying thing) is drawn above every
    // screen, wherever its screen lies.
    static constexpr float kLiftedDepth = 1000.0f;

    GGameScreen();
    // Releases the loaded textures; deletes the action, the controls and the visual tree (objects and
    // close-ups belong to the level).
    virtual ~GGameScreen();
    GGameScreen(const GGameScreen&) = delete;
    GGameScreen& operator=(const GGameScreen&) = delete;

    static const GITypeInfo& StaticTypeInfo();

    // --- Virtual operations, in slot order ---------------------------------------------------------
    virtual const GITypeInfo& GetTypeInfo() const;
    // Forgets the objects and close-ups (they are not deleted).
    virtual void ClearLists();
    // Builds the screen from its description table (an entry of the level's "screens" or of a
    // screen's "small_screens"); false when there is no table or the visual tree does not load.
    virtual bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen);
    // Input is taken again; every object ticks.
    virtual void Tick(int32_t elapsed);
    virtual void SetEnabled(bool enabled);
    virtual void SetCanClose(bool canClose);
    virtual bool OnMouseDown(KV50::TPoint point);
    virtual bool OnMouseUp(KV50::TPoint point);
    virtual bool OnMouseMove(KV50::TPoint point);
    // The pointer is over the HUD instead of the screen.
    virtual void OnPointerOutside(KV50::TPoint point);
    virtual bool OnRightButtonDown(KV50::TPoint point);
    // The object under the point of greatest world depth (ties: the earlier one); the dragged object
    // and fully disabled objects are never hit.
    virtual GGameObject* HitTestObject(KV50::TPoint point, bool click);
    // The same walk for a dragged object that hits by its own shape.
    virtual GGameObject* HitTestDropTarget(KV50::TPoint point, bool click);
    virtual void Activate(bool active);
    virtual void Show(bool restoring);
    virtual void Hide();
    // The puzzle is solved: the screen's action of type 102 runs.
    virtual void OnSuccess();
    // A new action replaces (and deletes) the current one; null only forgets the current one, which
    // its caller owns then.
    virtual void SetAction(GGameAction* action);
    virtual void OnMessage(int32_t message);
    virtual void RequestClose();
    // The player asks to leave the close-up (Escape): it closes as a press beside it would, when it is
    // the current screen and may close now. False when it stays (a room, a close-up that may not close
    // or takes no input at the moment).
    virtual bool LeaveOnRequest();
    virtual bool LoadState(const TiXmlElement* element);
    virtual void SaveState(TiXmlElement* element);
    // A press that hit no object.
    virtual void OnBadClick(KV50::TPoint point, GIWorldLevel* level);
    virtual void SetHoverObject(GGameObject* object);
    virtual void ResetVisual();
    // Called right after the visual tree loaded, with the description.
    virtual void LoadExtra(KV50::TLuaTable* description);

    // --- Drops --------------------------------------------------------------------------------------
    // A release that ended a drag out of the inventory left the thing in the hand (no drop rule took or
    // refused it): the thing under the point gets it as a press with it in hand would, and what that
    // does not use goes back, answered (the remark the drop brought since `remarks` were counted, or
    // the wrong-drop remark; none when it was let go beside the screen or while the screen takes no
    // input).
    virtual void DropCarried(KV50::TPoint point, int32_t remarks);

    // --- Objects and close-ups ----------------------------------------------------------------------
    // Moves the object onto this screen (off its old one; registered with the level otherwise).
    void AddObject(GGameObject* object);
    bool RemoveObject(GGameObject* object);
    void AddChildScreen(GGameScreen* child);
    bool RemoveChildScreen(GGameScreen* child);
    GGameObject* FindObjectById(bool deep, GNameId id) const;
    // A close-up is drawn in front of everything the screens shown behind it draw (its room, the
    // close-up it was opened from): its root goes back to the depth its description gives it and is
    // raised from there until its whole tree lies above theirs, lifted pictures apart. A level screen
    // stays as it is.
    void PlaceInFrontOf(const std::vector<GGameScreen*>& behind);
    // Enters the object's "to_screen" links into the map (a screen already there keeps its object).
    void AddScreenLinks(GGameObject* object, GScreenLinks& links);
    static GNameId FindScreenLink(const GGameScreen* screen, const GScreenLinks& links);

    // --- Scrolling -----------------------------------------------------------------------------------
    void Scroll(bool toLeft, bool immediate);
    void UpdateScrollArrows(bool toLeft);
    void SetCanScroll(bool canScroll);

    // --- Hints and search ----------------------------------------------------------------------------
    KV50::str MakeHintName() const;
    KV50::str GetHintScreenName() const;
    KV50::str GetViewHalfName() const;
    // The visual lies under the left half (the half itself does not count).
    bool IsInLeftHalf(const GVObject* visual) const;
    // Where a hint points for the object; scrolls to the half that holds it.
    bool GetObjectHintPoint(float& x, float& y, GGameObject* object);
    // The first object that takes the item by a drop action of either side.
    GGameObject* FindDropTarget(GGameObject* item) const;
    GGameScreen* FindDropTargetScreen(GGameObject* item);
    bool ContainsScreen(const GGameScreen* other) const;
    // The object of this screen that opens the close-up leading towards the target.
    GGameObject* FindObjectLeadingTo(const GGameScreen* target) const;

    // --- Data ---------------------------------------------------------------------------------------
    const std::vector<GGameScreen*>& GetChildScreens() const { return mChildScreens; }
    const std::vector<GGameObject*>& GetObjects() const { return mObjects; }
    // An object's visual was replaced: the boxes of the hit test are built again.
    void InvalidateHitBoxes() { mHitBoxes.Invalidate(); }
    GVObject* GetRootVisual() const { return mRoot.get(); }
    GVObject* GetLeftHalf() const { return mLeftHalf; }
    GVObject* GetRightHalf() const { return mRightHalf; }
    GGameScreen* GetParentScreen() const { return mParent; }
    GNameId GetNameId() const { return mNameId; }
    const KV50::str& GetName() const { return mNameId.GetName(); }
    bool IsEnabled() const { return mEnabled; }
    bool IsLevelScreen() const { return mLevelScreen; }
    GGameObject* GetHoverObject() const { return mHover; }
    bool AreTexturesLoaded() const { return mTexturesLoaded; }
    GGameAction* GetAction() const { return mAction.get(); }
    bool CanClose() const { return mCanClose; }
    bool IsInputBlocked() const { return mInputBlocked; }
    GVButton* GetCloseButton() const { return mCloseButton; }
    bool CanScroll() const { return mCanScroll; }
    bool IsScrolling() const { return mScrolling; }
    GVButton* GetLeftScrollButton() const { return mLeftScroll; }
    GVButton* GetRightScrollButton() const { return mRightScroll; }
    bool IsShowingLeft() const { return mShowingLeft; }
    void SetShowingLeft(bool left) { mShowingLeft = left; }
    bool IsDefaultLeft() const { return mDefaultLeft; }
    GVControlContainer& GetControls() { return mControls; }
    const KV50::str& GetOnShowStateFunction() const { return mOnShowStateFunction; }
    const GScreenLinks& GetScreenLinks() const { return mScreenLinks; }
    const KV50::str& GetHintKey() const { return mHintKey; }
    void SetHintKey(const KV50::str& key) { mHintKey = key; }
    const KV50::str& GetHintNamePrefix() const { return mHintNamePrefix; }
    void SetHintNamePrefix(const KV50::str& prefix) { mHintNamePrefix = prefix; }
    bool IsNoWayOut() const { return mNoWayOut; }
    void SetNoWayOut(bool noWayOut) { mNoWayOut = noWayOut; }
    bool OpensInventoryOnShow() const { return mOpenInventoryOnShow; }
    void SetOpensInventoryOnShow(bool open) { mOpenInventoryOnShow = open; }
    // The targets of the level's goals done through the screen (shown, hidden or solved), saved with
    // it: a save whose goals are lost or forged is followed on from what the rooms hold.
    int32_t GetGoalsDone() const { return mGoalsDone; }
    void CountGoalDone();

protected:
    void SetInputBlocked(bool blocked) { mInputBlocked = blocked; }
    void SetParentScreen(GGameScreen* parent) { mParent = parent; }

private:
    // Reads "items", "small_screens" and "active_zones".
    void LoadObjects(KV50::TLuaTable& description);
    void LoadScrolling(KV50::TLuaTable& description);
    // Lifts a close-up that would reach below the lowest edge.
    void PlaceCloseUp();
    // The object hit at the point for a press or release (a dragged object that hits by shape looks
    // for drop targets).
    GGameObject* HitTestForPointer(KV50::TPoint point, bool click);

    std::vector<GGameScreen*> mChildScreens;
    std::vector<GGameObject*> mObjects;
    // The hit boxes of the objects' visuals, in the order of mObjects.
    GVHitBoxes mHitBoxes;
    std::unique_ptr<GVObject> mRoot;
    // The root's depth as its description gives it.
    float mDescribedDepth = 0.0f;
    GVObject* mLeftHalf = nullptr;
    GVObject* mRightHalf = nullptr;
    GGameScreen* mParent = nullptr;
    GNameId mNameId;
    bool mEnabled = false;
    bool mLevelScreen = false;
    GGameObject* mHover = nullptr;
    bool mTexturesLoaded = false;
    std::unique_ptr<GGameAction> mAction;
    bool mCanClose = true;
    bool mInputBlocked = true;
    GVButton* mCloseButton = nullptr;
    bool mCanScroll = false;
    bool mScrolling = false;
    GVButton* mLeftScroll = nullptr;
    GVButton* mRightScroll = nullptr;
    bool mShowingLeft = false;
    bool mDefaultLeft = false;
    GVControlContainer mControls;
    KV50::str mOnShowStateFunction;
    GScreenLinks mScreenLinks;
    GNameId mPressDragged;
    GNameId mPressTarget;
    KV50::str mHintKey;
    KV50::str mHintNamePrefix;
    bool mNoWayOut = false;
    bool mOpenInventoryOnShow = true;
    bool mHiding = false;
    int32_t mGoalsDone = 0;
};
