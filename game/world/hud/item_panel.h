#pragma once

// The inventory: a panel at the bottom left that slides up to open and down to close and holds up to
// 18 items in two columns. Closed, it stays shown: its description lays it out so that the bar and the
// first row (the two newest items) lie inside the screen and the other rows below its bottom edge.
// Taken items play a state, fly into slot 0 and push the others along; an item is picked up by a press
// (and lifted by its release, or by a move of more than 5 pixels on the panel or off it), put back by a
// press on an empty place, or swapped with another complete item; pieces are collected into their
// item, which shows a counter; what the hand carries goes back as the last slot when a drop refuses it.
// The control window owns it, steps it every 16 ms and hands it the pointer; the level calls its takes
// and saves and restores it (the operations the level calls are virtual, for the tests' recording
// double). Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/flow/name_registry.h"
#include "game/visual/controls.h"
#include "game/visual/visual_states.h"
#include "ui/window.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace animfunc
{
class BaseFunction;
}

class GEmbrixParticleEffect;
class GGameObject;
class GIVManager;
class GVButton;
class GVControlContainer;
class GVITextObject;
class GVObject;
class GItemPanel;
class TiXmlElement;

// The panel's button opens it when closed and closes it when open.
class GOpenItemPanelCommand final : public GIVControlCommand
{
public:
    explicit GOpenItemPanelCommand(GItemPanel* panel) : mPanel(panel) {}
    void Execute(GVControl* control) override;

private:
    GItemPanel* mPanel;
};

// Opens the in-game menu: "PressMenuBtn" of the window script (the menu button, Escape in a room).
void OpenInGameMenu();

// The menu button opens the in-game menu.
class GMenuBtnCommand final : public GIVControlCommand
{
public:
    void Execute(GVControl* control) override;
};

class GItemPanel
{
public:
    // Bit values of a slot's flags.
    enum : int32_t
    {
        kFlying = 1,
        kMoving = 2,
    };
    // What ended, for the end-of-state command.
    enum TEndKind : int32_t
    {
        kTakeStateEnded = 0,
        kFlightEnded = 1,
        kPieceFoundEnded = 2,
        kPieceFlightEnded = 3,
    };

    struct TSlot
    {
        // The fractional slot index the item is drawn at, and the one it belongs to.
        float position = 0.0f;
        int32_t index = 0;
        int32_t flags = 0;
        GGameObject* object = nullptr;
        // The pieces collected into the item, in order.
        std::vector<GNameId> subItems;
    };

    // Runs OnItemStateEnd when the state ends, unless the panel is gone by then.
    class GVOEndStateCommand final : public GIVONotificationCommand
    {
    public:
        GVOEndStateCommand(GItemPanel* panel, TSlot* slot, GGameObject* object, TEndKind kind)
            : mPanel(panel), mSlot(slot), mObject(object), mKind(kind)
        {
        }
        bool Execute() override;

    private:
        GItemPanel* mPanel;
        TSlot* mSlot;
        GGameObject* mObject;
        TEndKind mKind;
    };

    // The state a taken object plays when the script names none.
    static constexpr const char* kDefaultTakeState = "found";
    static constexpr int32_t kCapacity = 18;
    static constexpr int32_t kOpenedY = -615;
    static constexpr int32_t kClosedY = -153;
    static constexpr float kSlideTime = 300.0f;
    static constexpr float kColumnWidth = 62.0f;
    static constexpr float kRowHeight = 50.0f;
    static constexpr float kFirstSlotX = 50.0f;
    static constexpr float kFirstSlotY = 45.0f;
    static constexpr float kHeldDepth = 0.05f;
    static constexpr float kDragDepth = 1000.0f;
    // How far (horizontally or vertically) the pointer moves off an armed item before it lifts.
    static constexpr float kLiftDistance = 5.0f;
    // Slot positions per 16 ms step: one slot takes 16 steps.
    static constexpr float kSlotStep = 0.2421875f * 16.0f / 62.0f;

    GItemPanel();
    // Slots, drag record and the panel tree go; held items of a level that still exists keep their
    // visuals.
    virtual ~GItemPanel();
    GItemPanel(const GItemPanel&) = delete;
    GItemPanel& operator=(const GItemPanel&) = delete;

    // Builds the panel from "items_panel.xml" into the manager, its buttons into the container. A
    // missing description or part is logged once with its name; the panel then does without it.
    void Load(GVControlContainer& controls, GIVManager* manager);

    // Opens or closes with the slide; false when unchanged or without its top or middle part.
    virtual bool SetOpened(bool opened);
    virtual bool IsOpened() const { return mOpened; }
    // The 16 ms step: the slide and the gliding slots.
    void Step();

    // The object plays the state, then flies into a new slot 0; false (nothing happens, logged) when
    // no slot can be made.
    virtual bool TakeObject(GGameObject* object, const KV50::str& state);
    // The state carries its own flight: the object lands in slot 0 when it ends.
    virtual bool TakeObjectWithState(GGameObject* object, const KV50::str& state);
    // Straight into the hand, lifted; false for null.
    virtual bool Take(GGameObject* object);
    // Collects a piece into the target item (which gets a slot of its own if it has none yet).
    virtual bool TakeItemToItem(GGameObject* piece, GNameId target);
    // Removes a held item and deletes it from the level; false when no slot holds it.
    virtual bool RemoveItem(GGameObject* object);
    virtual bool HasItem(GNameId id) const;
    // Iteration over the held objects: reset, then NextItem until null.
    void ResetIteration() { mIteration = 0; }
    GGameObject* NextItem();
    // The level is deleting the object: a slot, the hand or the hover that holds it lets it go (its
    // visual goes with the object unless it hangs in the panel's tree, which then keeps it).
    void OnObjectDeleted(GGameObject* object);
    // The hand is empty again (the drop was taken, or the level dropped the object).
    virtual void ClearDrag();
    // What the hand carries (an item lifted from a slot or taken from a screen, or an object the level
    // drags) goes back into the panel as its last slot, with its pieces, and the hand is empty; false
    // when nothing is carried or no slot is free.
    virtual bool PutBack();
    virtual void ResetDrag() { ClearDrag(); }

    // Pointer handling in the control window's order; true when taken.
    bool OnMouseDown(KV50::TPoint point);
    bool OnMouseUp(KV50::TPoint point);
    bool OnMouseMove(KV50::TPoint point);

    // "item_panel" with the slots and their pieces.
    virtual void SaveState(TiXmlElement* parent) const;
    virtual bool LoadState(const TiXmlElement* parent);
    // "drag_obj": the object in the hand, as an item of the panel or as the level's.
    virtual void SaveDragObject(TiXmlElement* parent) const;
    virtual bool LoadDragObject(const TiXmlElement* parent);
    // Every held item enabled and shown (after the level's objects were restored).
    virtual void ResetSlots();

    void OnItemStateEnd(TSlot* slot, GGameObject* object, TEndKind kind);

    // A mini-game that drags its own piece switches the pointer off meanwhile.
    bool AcceptsPointer() const { return mAcceptsPointer; }
    void SetAcceptsPointer(bool accepts) { mAcceptsPointer = accepts; }

    // Where slot i sits in the middle part.
    static KV50::TVec2 SlotPosition(int32_t index);
    // The in-between point of a fractional slot position.
    static KV50::TVec2 GlidePosition(float position);

    // --- State the tests and the other panels read -------------------------------------------------
    const std::list<std::unique_ptr<TSlot>>& GetSlots() const { return mSlots; }
    const TSlot* GetDragRecord() const { return mDragRecord.get(); }
    GVObject* GetRoot() const { return mRoot.get(); }
    GVObject* GetTopPart() const { return mTop; }
    GVObject* GetMiddlePart() const { return mMiddle; }
    GVITextObject* GetHoverText() const { return mHoverText; }
    GGameObject* GetHeldObject() const { return mHeld; }
    GGameObject* GetHoveredObject() const { return mHovered; }
    bool IsLifted() const { return mLifted; }
    // The item in the hand left its slot by a move of the press still held (a drag): the release is a
    // drop. Until the next press.
    bool IsDraggedOut() const { return mDraggedOut; }
    bool IsSliding() const { return mSliding; }
    float GetSlideDuration() const { return mSlideDuration; }

private:
    TSlot* AddSlot(GGameObject* object);
    // The object's visual lifted out of its screen, kept where it was, at the drag depth.
    void LiftOutOfScreen(GGameObject* object);
    bool Take(GGameObject* object, const KV50::str& state, TEndKind kind);
    bool HasSlot(const TSlot* slot) const;
    TSlot* FindSlot(GNameId id) const;
    GGameObject* ItemAt(KV50::TPoint point) const;
    bool OverPanel(KV50::TPoint point) const;
    bool OverMiddle(KV50::TPoint point) const;
    // The visual under the middle part at the held depth and the slot's place.
    void PlaceInSlot(GGameObject* object, float position, const KV50::str& state);
    // The held item leaves its slot (the later ones glide back) and goes into the hand.
    void Lift(KV50::TPoint point);
    // Whether the pointer is more than the lift distance off the armed item.
    bool MovedOff(KV50::TPoint point) const;
    // The held item at the pointer, in the level's hand.
    void IntoHand(KV50::TPoint point);
    void UpdateHover(KV50::TPoint point);
    void SetHovered(GGameObject* object);
    void ShowHoverText();
    // Centres the description over the item and keeps it inside the screen.
    void PlaceHoverText(const GVObject& item);
    void StartEndOfFlightEffect();
    void ShowNewItem();
    void ShiftFrom(std::list<std::unique_ptr<TSlot>>::iterator from, int32_t by, bool glide);

    animfunc::BaseFunction* mEasing = nullptr;
    int32_t mSlideStart = 0;
    int32_t mSlideTarget = 0;
    float mSlideDuration = 0.0f;
    float mSlideElapsed = 0.0f;
    bool mSliding = false;
    std::unique_ptr<GVObject> mRoot;
    GVObject* mTop = nullptr;
    GVObject* mMiddle = nullptr;
    GEmbrixParticleEffect* mEndOfFlight = nullptr;
    std::list<std::unique_ptr<TSlot>> mSlots;
    bool mOpened = false;
    bool mAcceptsPointer = true;
    bool mSlotsMoving = false;
    std::unique_ptr<TSlot> mDragRecord;
    GGameObject* mHeld = nullptr;
    GGameObject* mHovered = nullptr;
    bool mLifted = false;
    bool mDraggedOut = false;
    GVITextObject* mHoverText = nullptr;
    GVButton* mOpenButton = nullptr;
    size_t mIteration = 0;
};
