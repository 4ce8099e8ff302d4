#pragma once

// An interactive thing of a level: a door, a drawer, an inventory item, a hidden object. It binds a
// visual (a node of its screen's tree, or a tree of its own for a self-contained object) to the
// game's rules: an action run on click or drop, the objects it accepts in a drop, disable flags,
// the cursor kinds and states shown on hover, the remark shown when a click does nothing, and the
// screens it leads to. Screens create objects by the class named in their "items" descriptions
// through the game class factory; the level owns and deletes them. Main thread only.

#include "core/str.h"
#include "game/flow/name_registry.h"
#include "game/visual/type_info.h"
#include "ui/window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameAction;
class GGameScreen;
class GVObject;
class TiXmlElement;

class GGameObject
{
public:
    // Disable flags: clicks, hover, or both (then screens never hit the object).
    enum : int32_t
    {
        kClicksDisabled = 1,
        kHoverDisabled = 2,
        kFullyDisabled = 3,
    };

    GGameObject();
    // Deletes the actions; the visual only when it hangs in no tree.
    virtual ~GGameObject();
    GGameObject(const GGameObject&) = delete;
    GGameObject& operator=(const GGameObject&) = delete;

    static const GITypeInfo& StaticTypeInfo();

    // --- Virtual operations, in slot order ---------------------------------------------------------
    virtual const GITypeInfo& GetTypeInfo() const;
    // An object made at run time: the name and the visual. True.
    virtual bool Attach(GNameId id, GVObject* visual);
    // From an entry of a screen's "items" (the key is the name). True; an object whose visual is not
    // found still loads and is never hit.
    virtual bool Load(GNameId id, GGameScreen* screen, KV50::TLuaTable* description);
    virtual void Tick(int32_t elapsed);
    // A press on the object with nothing in the hand.
    virtual void OnClick();
    // A press on the object while another is carried (that the drop refused); true when the press used
    // the carried object, which then stays in the hand (else it goes back).
    virtual bool OnDraggedClick(GGameObject* dragged);
    virtual bool HitTest(KV50::TPoint point, bool click);
    // A new action pushes the current one aside (unless it is a one-use one, which is dropped); null
    // takes the current one out (its caller owns it) and brings the pushed one back.
    virtual void SetAction(GGameAction* action);
    virtual bool IsSubItemsComplete() const;
    // True for an object that, while carried, hits drop targets by its own shape.
    virtual bool IsAreaDropObject() const;
    virtual bool AcceptsOnHover(GNameId id) const;
    virtual bool CanAccept(GNameId id) const;
    virtual bool HasAcceptList() const;
    virtual int32_t OnMessage(int32_t message);
    // True makes a press lift the object into the hand instead of clicking it.
    virtual bool IsPickUp() const;
    virtual KV50::str GetInventoryState() const;
    virtual KV50::TPoint GetGripOffset() const;
    virtual bool LoadState(const TiXmlElement* element);
    // The target accepted this (carried) object; called before the target's Receive.
    virtual void OnDroppedOn(GGameObject* target);
    virtual void Receive(GGameObject* dropped);
    virtual bool OnMouseEnter();
    virtual bool OnMouseLeave();
    // Once, at the level's first running tick.
    virtual void Start();
    // Whenever the owning screen is shown.
    virtual void ApplyStartState();
    virtual void SaveState(TiXmlElement* element);
    // False for an object that something else makes again from its own part of the saved game (a
    // hint firefly): the level's object lists neither save nor restore it.
    virtual bool IsSavedByLevel() const { return true; }
    // Before the level deletes the object.
    virtual void PreDestroy();
    virtual GVObject* FindChildVisual(const KV50::str& name) const;

    // --- Further operations -------------------------------------------------------------------------
    // A piece was put into this item by the inventory: the counter "ict" shows "added / needed", the
    // piece's visual hangs under this object's at (0, 0) and the state (when given) is set.
    void AddSubItem(GVObject* itemVisual, const KV50::str& state);
    // The accept list becomes the one ID (empty for the null ID).
    void SetAcceptDrag(GNameId id);

    // --- Data ---------------------------------------------------------------------------------------
    GNameId GetNameId() const { return mNameId; }
    void SetNameId(GNameId id) { mNameId = id; }
    const KV50::str& GetName() const { return mNameId.GetName(); }
    GGameScreen* GetOwnerScreen() const { return mScreen; }
    void SetOwnerScreen(GGameScreen* screen) { mScreen = screen; }
    GVObject* GetRootVisual() const { return mRoot; }
    // Takes the visual out of its tree; the object owns it from then on.
    void DetachVisual();
    int32_t GetDisableFlags() const { return mDisableFlags; }
    // Only the two bits mean anything; a script's other bits are dropped, so a save holds them never.
    void SetDisableFlags(int32_t flags) { mDisableFlags = flags & kFullyDisabled; }
    GGameAction* GetAction() const { return mAction.get(); }
    GGameAction* GetPreviousAction() const { return mPreviousAction.get(); }
    const KV50::str& GetEnterState() const { return mEnterState; }
    const KV50::str& GetLeaveState() const { return mLeaveState; }
    int32_t GetEnterCursor() const { return mEnterCursor; }
    void SetEnterCursor(int32_t kind) { mEnterCursor = kind; }
    int32_t GetTakeCursor() const { return mTakeCursor; }
    GNameId GetPendingTarget() const { return mPendingTarget; }
    void SetPendingTarget(GNameId id) { mPendingTarget = id; }
    int32_t GetSubItemsNeeded() const { return mSubItemsNeeded; }
    int32_t GetSubItemsAdded() const { return mSubItemsAdded; }
    bool IsSelfContained() const { return mSelfContained; }
    uint8_t GetReceivingMark() const { return mReceivingMark; }
    void SetReceivingMark(uint8_t mark) { mReceivingMark = mark; }
    const std::vector<GNameId>& GetAcceptList() const { return mAcceptList; }
    std::vector<GNameId>& GetAcceptList() { return mAcceptList; }
    const std::vector<GNameId>& GetHoverAcceptList() const { return mHoverAcceptList; }
    GNameId GetLastAccepted() const { return mLastAccepted; }
    bool IsMultiDrag() const { return mMultiDrag; }
    void SetMultiDrag(bool multiDrag) { mMultiDrag = multiDrag; }
    const KV50::str& GetStartState() const { return mStartState; }
    void SetStartState(const KV50::str& state) { mStartState = state; }
    int32_t GetDescriptionIndex() const { return mDescriptionIndex; }
    void SetDescriptionIndex(int32_t index) { mDescriptionIndex = index; }
    bool IsUsed() const { return mUsed; }
    void SetUsed(bool used) { mUsed = used; }
    // The targets of the level's goals done through the object, saved with it: a save whose goals are
    // lost or forged is followed on from what the rooms hold.
    int32_t GetGoalsDone() const { return mGoalsDone; }
    void CountGoalDone();
    const KV50::str& GetDisabledText() const { return mDisabledText; }
    void SetDisabledText(const KV50::str& text) { mDisabledText = text; }
    const std::vector<GNameId>& GetScreenLinks() const { return mScreenLinks; }
    int32_t GetFindItemsPriority() const { return mFindItemsPriority; }

    // The state on the visual's whole tree (nothing without a visual).
    void SetVisualState(const KV50::str& state);
    // The click remark: the disabled text, or "dcfi_<hint>" while the find-items row lists items,
    // else "dc_<hint>", in the hint-text panel.
    void ShowDisabledRemark() const;

protected:
    // The owner screen's hit boxes are built again.
    void SetRootVisual(GVObject* visual);
    // Fields every kind reads the same way.
    static int32_t ReadCursorKind(KV50::TLuaTable& description, const char* field);
    static int32_t ReadDisableFlags(KV50::TLuaTable& description);
    // The descendant of the screen's tree with the object's name, or null.
    static GVObject* FindScreenVisual(GGameScreen* screen, const KV50::str& name);
    // Creates the action from the description, owned by this object.
    void LoadAction(KV50::TLuaTable& description);
    void LoadScreenLinks(KV50::TLuaTable& description);
    void LoadAcceptList(KV50::TLuaTable& description);
    // The visibility from "visible", when there is a visual.
    void LoadVisibility(KV50::TLuaTable& description);
    // The cursor on leaving: carried (5) while something is dragged, else normal, unless it is that
    // kind already.
    static void ShowLeaveCursor();

private:
    GNameId mNameId;
    GGameScreen* mScreen = nullptr;
    GVObject* mRoot = nullptr;
    int32_t mDisableFlags = 0;
    std::unique_ptr<GGameAction> mAction;
    std::unique_ptr<GGameAction> mPreviousAction;
    KV50::str mEnterState;
    KV50::str mLeaveState;
    int32_t mEnterCursor = -1;
    int32_t mTakeCursor = -1;
    GNameId mPendingTarget;
    int32_t mSubItemsNeeded = 0;
    int32_t mSubItemsAdded = 0;
    bool mSelfContained = false;
    uint8_t mReceivingMark = 0;
    std::vector<GNameId> mAcceptList;
    std::vector<GNameId> mHoverAcceptList;
    GNameId mLastAccepted;
    bool mMultiDrag = false;
    KV50::str mStartState;
    int32_t mDescriptionIndex = 0;
    bool mUsed = false;
    int32_t mGoalsDone = 0;
    KV50::str mDisabledText;
    std::vector<GNameId> mScreenLinks;
    int32_t mFindItemsPriority = 0;
    KV50::TPoint mGripOffset{0, 0};
    KV50::str mInventoryState;
};
