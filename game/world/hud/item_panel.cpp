/*
 * Runs the HUD inventory: a sliding bar, a list of slots whose front is the newest item, and a
 * hand that carries one item at a time. A take adds a flying slot at the front and chains
 * end-of-state notifies: the take state, then the flight, then a landing in slot 0. A piece of a
 * composite item lands in its target's slot instead of getting its own. Each call of Step advances
 * the slide by 16 ms and glides shifted slots toward their indices. The pointer handlers arm an
 * item on press and lift it into the hand on release or when the pointer moves off it, and PutBack
 * appends the carried item at the end.
 */
#include "game/world/hud/item_panel.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/anim_func.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/hud_text.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace KV50;

namespace
{

// The description file of the panel, and the visual state names the items pass through: found,
// taken, flying to the inventory, landed, hovered and resting.
constexpr const char* kItemsDescription = "items_panel.xml";
constexpr const char* kItemFound = "found";
constexpr const char* kItemEndFlyInv = "end_fly_inv";
constexpr const char* kItemFlyInv = "fly_inv";
constexpr const char* kItemTakeInv = "take_inv";
constexpr const char* kItemTakeFromScreen = "take_from_screen";
constexpr const char* kItemActiveInv = "active_inv";
constexpr const char* kItemNormalInv = "normal_inv";
// Where the flight animation ends, one point for the opened panel and one for the closed one; it
// is set on the flight before the flight starts.
const TVec2 kItemFlightEndOpen{50.0f, 256.0f};
const TVec2 kItemFlightEndClosed{80.0f, 686.0f};
// The item's description sits centred this far above the item, and this far inside the screen's sides.
constexpr float kHoverTextGap = 2.0f;
constexpr float kHoverTextMargin = 4.0f;
constexpr float kScreenWidth = 1024.0f;

GVObject* ItemVisual(const GGameObject* object)
{
    // A null object gives a null visual instead of a dereference.
    return object ? object->GetRootVisual() : nullptr;
}

bool HitsPart(GVObject* object, TPoint point)
{
    // A missing part is never hit, so a panel whose description lacked a part ignores the pointer
    // there.
    return object && object->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

// The object's inventory state, or "take_inv" without one.
str HeldItemState(const GGameObject* object)
{
    const str state = object->GetInventoryState();
    return state.IsEmpty() ? str(kItemTakeInv) : state;
}

void SetItemCursorUnlessAlready(int kind)
{
    // Sets the cursor only when it differs, so repeated pointer events leave an unchanged cursor
    // alone.
    if (GetCursorKind() != kind) SetCursorKind(kind);
}

} // namespace

void GOpenItemPanelCommand::Execute(GVControl*)
{
    // Toggles the panel. SetOpened refuses while either sliding part is missing, so the button
    // then does nothing.
    if (mPanel) mPanel->SetOpened(!mPanel->IsOpened());
}

void OpenInGameMenu()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    // Without a window manager or a script the menu press is ignored; otherwise the script's Lua
    // function handles it.
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    if (script) CallLuaFunction(script, "PressMenuBtn");
}

void GMenuBtnCommand::Execute(GVControl*)
{
    OpenInGameMenu();
}

bool GItemPanel::GVOEndStateCommand::Execute()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    // The command may fire after this panel was replaced. Only the mediator's current panel acts
    // on it, so a stale command touches nothing.
    if (mediator && mediator->GetItemPanel() == mPanel) mPanel->OnItemStateEnd(mSlot, mObject, mKind);
    return false;
}

GItemPanel::GItemPanel() = default;

GItemPanel::~GItemPanel()
{
    // Items of a level that lives on take their visuals back out of the panel's tree, which goes now.
    GIWorldLevel* level = CurrentWorldLevel();
    for (const auto& slot : mSlots)
        if (level && slot->object && level->FindObject(slot->object->GetNameId()) == slot->object)
            slot->object->DetachVisual();
    mSlots.clear();
    mDragRecord.reset();
}

// ---- Loading ------------------------------------------------------------------------------------------

void GItemPanel::Load(GVControlContainer& controls, GIVManager* manager)
{
    // Linear easing for the slide; without any easing, Step jumps straight to the target.
    mEasing = GAnimFuncRegistry::Instance().Create("Linear");
    mRoot = GQWVFactory::Instance().Load(kItemsDescription, true);
    // Without the root the panel stays empty: mTop and mMiddle stay null, so SetOpened refuses and
    // the pointer tests find nothing.
    if (!mRoot)
    {
        LogLine(str("HUD: ") + kItemsDescription + " does not load; the inventory is left out");
        return;
    }
    if (manager) GVObject::AttachToManager(mRoot.get(), manager);
    mTop = GVObject::FindChild(mRoot.get(), "top_panel_items");
    mMiddle = GVObject::FindChild(mRoot.get(), "middle_panel_items");
    if (!mTop) LogLine(str("HUD: ") + kItemsDescription + " has no object \"top_panel_items\"");
    if (!mMiddle) LogLine(str("HUD: ") + kItemsDescription + " has no object \"middle_panel_items\"");
    if (mMiddle)
        mEndOfFlight = TypeCast<GEmbrixParticleEffect>(mMiddle->GetEffects().FindEffect("end_fly_item"));
    // The slide later changes only mTop's local y; the root itself stays here.
    GVObject::SetPositionXY(mRoot.get(), 0.0f, 768.0f);
    GVObject::SetState(mRoot.get(), "normal", -1);
    if (GVObject* open = GVObject::FindChild(mRoot.get(), "open_item_panel_btn"))
    {
        // The controls own each button, and mOpenButton keeps a plain pointer to this one for its
        // new-item state.
        auto button = std::make_unique<GVButton>();
        button->Init(open, std::make_unique<GOpenItemPanelCommand>(this), true);
        mOpenButton = button.get();
        controls.AddControl(std::move(button));
    }
    if (GVObject* menu = GVObject::FindChild(mRoot.get(), "menu_btn"))
    {
        auto button = std::make_unique<GVButton>();
        button->Init(menu, std::make_unique<GMenuBtnCommand>(), true);
        controls.AddControl(std::move(button));
    }
    mHoverText = TypeCast<GVITextObject>(GVObject::FindChild(mRoot.get(), "hint_text"));
}

// ---- Slide and slots ------------------------------------------------------------------------------------

bool GItemPanel::SetOpened(bool opened)
{
    // Refused when nothing changes or a part is missing; the answer tells the caller whether a
    // slide began.
    if (opened == mOpened || !mTop || !mMiddle) return false;
    mOpened = opened;
    // Closing hides the description at once, since ShowHoverText shows it only on an opened panel.
    if (!opened && mHoverText) GVObject::SetVisible(mHoverText, false);
    GVObject::SetVisible(mMiddle, true);
    // The slide starts from wherever mTop is now, so a reversal in mid-slide continues from that
    // point.
    mSlideStart = int32_t(mTop->GetLocal().delta_y);
    mSlideTarget = opened ? kOpenedY : kClosedY;
    // The duration scales kSlideTime by the share of the full distance still to cover. From fully
    // closed it is kSlideTime; reversed halfway it is half of that. fabs keeps it positive
    // whichever end lies further from zero.
    mSlideDuration = std::fabs(float(std::abs(mSlideTarget) - std::abs(mSlideStart)) * kSlideTime /
                               float(std::abs(kOpenedY) - std::abs(kClosedY)));
    mSlideElapsed = 0.0f;
    mSliding = true;
    return true;
}

void GItemPanel::Step()
{
    if (mSliding && mTop)
    {
        float y = float(mSlideTarget);
        // A slide of no length (opened and closed again before a step) ends at once.
        if (mSlideDuration > 0.0f && mSlideElapsed < mSlideDuration)
        {
            // Each call advances 16 ms, clamped so that the last step lands exactly on the
            // duration.
            mSlideElapsed = std::min(mSlideElapsed + 16.0f, mSlideDuration);
            // EaseIn takes the elapsed time, start, change and duration. With the linear easing,
            // half the duration puts mTop halfway between start and target.
            y = mEasing ? mEasing->EaseIn(mSlideElapsed, float(mSlideStart),
                                          float(mSlideTarget - mSlideStart), mSlideDuration)
                        : float(mSlideTarget);
        }
        GVObject::SetPositionXY(mTop, mTop->GetLocal().delta_x, y);
        // The middle part stays shown when the panel has closed: its first row holds the newest items.
        if (mSlideDuration <= 0.0f || mSlideElapsed >= mSlideDuration) mSliding = false;
        // The end-of-flight effect follows its owner while the panel moves.
        if (mEndOfFlight) mEndOfFlight->FollowOwner();
    }
    // Slots move only after ShiftFrom or AddSlot have set mSlotsMoving.
    if (!mSlotsMoving) return;
    bool moving = false;
    for (auto& slot : mSlots)
    {
        if (!(slot->flags & kMoving)) continue;
        // A moving slot that still flies keeps the glide alive but does not move, because its
        // visual is in flight. It glides from its recorded position once the landing clears
        // kFlying.
        if (slot->flags & kFlying)
        {
            moving = true;
            continue;
        }
        const float target = float(slot->index);
        // The position moves kSlotStep per call toward the slot's index. On reaching or passing
        // the index it snaps to the exact slot place and stops moving.
        const float step = slot->position < target ? kSlotStep : -kSlotStep;
        slot->position += step;
        GVObject* visual = ItemVisual(slot->object);
        if ((step > 0.0f && slot->position >= target) || (step < 0.0f && slot->position <= target))
        {
            slot->position = target;
            slot->flags &= ~kMoving;
            const TVec2 at = SlotPosition(slot->index);
            GVObject::SetPositionXY(visual, at.x, at.y);
        }
        else
        {
            moving = true;
            const TVec2 at = GlidePosition(slot->position);
            GVObject::SetPositionXY(visual, at.x, at.y);
        }
    }
    // mSlotsMoving falls only when no slot moved or waited in flight during this call.
    if (!moving) mSlotsMoving = false;
}

TVec2 GItemPanel::SlotPosition(int32_t index)
{
    // Two columns filled row by row, so index 5 is column 1 of row 2, at (kFirstSlotX +
    // kColumnWidth, kFirstSlotY + 2 kRowHeight).
    return TVec2(kFirstSlotX + kColumnWidth * float(index % 2), kFirstSlotY + kRowHeight * float(index / 2));
}

TVec2 GItemPanel::GlidePosition(float position)
{
    // A place between slot a and a+1 by the fraction f. From a left-column slot the next one lies
    // to the right in the same row; from a right-column slot it lies in the next row's left
    // column. So 2.5 is halfway along row 1, and 3.5 is halfway on the diagonal from row 1's right
    // to row 2's left.
    const int32_t a = int32_t(position);
    const float f = position - float(a);
    TVec2 at = SlotPosition(a);
    if (a % 2 == 0)
        at.x += kColumnWidth * f;
    else
    {
        at.x -= kColumnWidth * f;
        at.y += kRowHeight * f;
    }
    return at;
}

void GItemPanel::ShiftFrom(std::list<std::unique_ptr<TSlot>>::iterator from, int32_t by, bool glide)
{
    // Moves every slot from the iterator on by the given number of places and marks it moving.
    // With glide false the position already equals the new index, so the next Step snaps it there
    // in one call. With glide true it keeps its old position and Step glides it over.
    for (auto it = from; it != mSlots.end(); ++it)
    {
        TSlot& slot = **it;
        slot.index += by;
        if (!glide) slot.position = float(slot.index);
        slot.flags |= kMoving;
        mSlotsMoving = true;
    }
}

GItemPanel::TSlot* GItemPanel::AddSlot(GGameObject* object)
{
    // With a full inventory or a null object there is no slot, and the caller must not start a
    // flight.
    if (!object || mSlots.size() >= size_t(kCapacity)) return nullptr;
    // The new item goes in front, so every held item glides one place on.
    ShiftFrom(mSlots.begin(), 1, true);
    auto slot = std::make_unique<TSlot>();
    // Only kFlying is set, so Step does not move it. A later take that shifts it also sets
    // kMoving, and it glides once the landing clears kFlying.
    slot->flags = kFlying;
    slot->object = object;
    TSlot* added = slot.get();
    mSlots.push_front(std::move(slot));
    mSlotsMoving = true;
    LiftOutOfScreen(object);
    // The item stays disabled until it lands; the landing in OnItemStateEnd clears the flags
    // again.
    object->SetDisableFlags(GGameObject::kFullyDisabled);
    return added;
}

void GItemPanel::LiftOutOfScreen(GGameObject* object)
{
    GVObject* visual = ItemVisual(object);
    // The world position is read before the visual is detached, so the item stays where it was
    // seen, now placed in the root at drag depth.
    const TVec2 at = visual ? TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y) : TVec2();
    object->DetachVisual();
    if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
    if (!visual) return;
    GVObject::SetPositionInRoot(visual, at);
    GVObject::SetDepth(visual, kDragDepth);
}

bool GItemPanel::HasSlot(const TSlot* slot) const
{
    // End-state commands keep a plain slot pointer. This tells whether that slot still lives in
    // the list, since RemoveItem, Lift, OnObjectDeleted or LoadState may have erased it.
    return slot && std::any_of(mSlots.begin(), mSlots.end(), [&](const auto& s) { return s.get() == slot; });
}

GItemPanel::TSlot* GItemPanel::FindSlot(GNameId id) const
{
    for (const auto& slot : mSlots)
        if (slot->object && slot->object->GetNameId() == id) return slot.get();
    return nullptr;
}

// ---- Takes ----------------------------------------------------------------------------------------------

bool GItemPanel::Take(GGameObject* object, const str& state, TEndKind kind)
{
    if (!object) return false;
    // No slot, no flight: a landing would have nowhere to go.
    TSlot* slot = AddSlot(object);
    if (!slot)
    {
        LogLine("Inventory full: \"" + object->GetName() + "\" is not taken");
        return false;
    }
    if (GVObject* visual = ItemVisual(object))
    {
        visual->GetStates().AddEndStateNotify(state,
                                              std::make_unique<GVOEndStateCommand>(this, slot, object, kind));
        GVObject::SetState(visual, state, -1);
    }
    return true;
}

bool GItemPanel::TakeObject(GGameObject* object, const str& state)
{
    // The state's end starts the fly_inv flight, and that flight's end lands the item.
    return Take(object, state, kTakeStateEnded);
}

bool GItemPanel::TakeObjectWithState(GGameObject* object, const str& state)
{
    // The state itself is the flight: its end lands the item without fly_inv.
    return Take(object, state, kFlightEnded);
}

bool GItemPanel::Take(GGameObject* object)
{
    if (!object) return false;
    // Held and lifted without a slot. PutBack later gives it one at the end of the list, and
    // SaveDragObject writes it as an item.
    mHeld = object;
    mLifted = true;
    LiftOutOfScreen(object);
    // At the pointer from the first frame: where it lay (in a box's hole, in its box's place) is no
    // place to carry it from, and the pointer may not move before the next press.
    const TPoint pointer = GLogicalMediator::Instance().GetCursorPosition();
    GVObject::SetPositionXY(ItemVisual(object), float(pointer.x), float(pointer.y));
    GVObject::SetState(ItemVisual(object), kItemTakeFromScreen, -1);
    if (GIWorldLevel* level = CurrentWorldLevel()) level->SetDragObject(object);
    SetCursorKind(kCursorCarries);
    return true;
}

bool GItemPanel::TakeItemToItem(GGameObject* piece, GNameId targetId)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* target = level ? level->FindObject(targetId) : nullptr;
    if (!piece || !target) return false;
    TSlot* slot = nullptr;
    // A new slot is made only for a target with no pieces yet and no piece under way; otherwise
    // the pieces share its existing slot. The receiving mark set below keeps a second piece, taken
    // before the first lands, from adding another slot.
    if (target->GetSubItemsAdded() == 0 && !target->GetReceivingMark()) slot = AddSlot(target);
    if (!slot) slot = FindSlot(targetId);
    // Without a slot the piece would land nowhere.
    if (!slot)
    {
        LogLine("Inventory: no slot for \"" + target->GetName() + "\"; the piece \"" + piece->GetName() +
                "\" is not taken");
        return false;
    }
    LiftOutOfScreen(piece);
    // The piece's id enters the slot at once, so SaveState lists it even before it lands.
    slot->subItems.push_back(piece->GetNameId());
    target->SetReceivingMark(1);
    // The pending target lets OnItemStateEnd find the target by id when the piece's states end.
    piece->SetPendingTarget(targetId);
    if (GVObject* visual = ItemVisual(piece))
    {
        visual->GetStates().AddEndStateNotify(
            kItemFound, std::make_unique<GVOEndStateCommand>(this, slot, piece, kPieceFoundEnded));
        GVObject::SetState(visual, kItemFound, -1);
    }
    return true;
}

void GItemPanel::OnItemStateEnd(TSlot* slot, GGameObject* object, TEndKind kind)
{
    GIWorldLevel* level = CurrentWorldLevel();
    if (!object || !level) return;
    // A slot erased meanwhile is treated as null: the landing still places the visual but clears
    // no slot flag.
    if (!HasSlot(slot)) slot = nullptr;
    const bool piece = kind == kPieceFoundEnded;
    // A piece runs found, then fly_inv, then lands. Found's end hides the target's numbers and
    // continues as an ordinary take, with piece kept true so that the flight's end comes back as
    // kPieceFlightEnded.
    if (kind == kPieceFoundEnded || kind == kPieceFlightEnded)
    {
        GGameObject* target = level->FindObject(object->GetPendingTarget());
        if (kind == kPieceFoundEnded)
        {
            if (target) target->SetVisualState("hide_numbers");
            kind = kTakeStateEnded;
        }
        else
        {
            // Only the first piece brings the target's visual into slot 0; later pieces find it
            // already in the panel.
            if (target && target->GetSubItemsAdded() == 0 && mMiddle)
            {
                if (GVObject* visual = ItemVisual(target))
                {
                    GVObject::AddChild(mMiddle, visual);
                    GVObject::SetDepth(visual, kHeldDepth);
                    GVObject::SetVisible(visual, true);
                    const TVec2 at = SlotPosition(0);
                    GVObject::SetPositionXY(visual, at.x, at.y);
                }
                if (mOpened) StartEndOfFlightEffect();
            }
            if (target)
            {
                target->SetReceivingMark(0);
                // The piece's visual is taken from its parent and hung under the target as a
                // sub-item in its landed state. The target then shows its numbers and is enabled
                // again.
                GVObject* pieceVisual = ItemVisual(object);
                if (pieceVisual && pieceVisual->GetParent()) object->DetachVisual();
                target->AddSubItem(pieceVisual, kItemEndFlyInv);
                target->SetVisualState("show_numbers");
                target->SetDisableFlags(0);
            }
            // The piece's visual now hangs under the target: the object goes without it.
            level->DeleteObject(object);
            if (slot) slot->flags &= ~kFlying;
            ShowNewItem();
            return;
        }
    }
    if (kind == kTakeStateEnded)
    {
        GVObject* visual = ItemVisual(object);
        GVStateData* fly = visual ? visual->GetStates().FindState(kItemFlyInv) : nullptr;
        // Without a fly_inv state that holds an animator, no flight starts and no further notify
        // follows.
        if (!fly || fly->GetAnimatorCount() == 0) return;
        // A flight animator of this kind is aimed at the panel's current place, opened or closed.
        if (auto* flight = TypeCast<GVFlyFoundItemAnim>(fly->GetAnimator(0)))
            flight->SetEndPoint(mOpened ? kItemFlightEndOpen : kItemFlightEndClosed);
        const TEndKind next = piece ? kPieceFlightEnded : kFlightEnded;
        visual->GetStates().AddEndStateNotify(kItemFlyInv,
                                              std::make_unique<GVOEndStateCommand>(this, slot, object, next));
        GVObject::SetState(visual, kItemFlyInv, -1);
        return;
    }
    // The flight ended: the item lands in slot 0 of the middle part.
    if (GVObject* visual = ItemVisual(object); visual && mMiddle)
    {
        GVObject::AddChild(mMiddle, visual);
        GVObject::SetDepth(visual, kHeldDepth);
        const TVec2 at = SlotPosition(0);
        GVObject::SetPositionXY(visual, at.x, at.y);
        GVObject::SetState(visual, kItemEndFlyInv, -1);
    }
    // The end-of-flight effect plays only on an opened panel, while the open button gets its
    // new-item state either way.
    if (mOpened) StartEndOfFlightEffect();
    if (slot) slot->flags &= ~kFlying;
    object->SetDisableFlags(0);
    ShowNewItem();
}

void GItemPanel::StartEndOfFlightEffect()
{
    if (mEndOfFlight) mEndOfFlight->Start();
}

void GItemPanel::ShowNewItem()
{
    if (mOpenButton) GVObject::SetState(mOpenButton->GetObject(), "new_item", -1);
}

bool GItemPanel::RemoveItem(GGameObject* object)
{
    if (!object) return false;
    // Matched by name id rather than by pointer.
    auto found = std::find_if(mSlots.begin(), mSlots.end(),
                              [&](const auto& slot)
                              { return slot->object && slot->object->GetNameId() == object->GetNameId(); });
    if (found == mSlots.end()) return false;
    if (mHovered == object) SetHovered(nullptr);
    // An item that was only armed by a press is disarmed.
    if (mHeld == object && !mLifted) mHeld = nullptr;
    auto next = mSlots.erase(found);
    // Later slots move up one place without gliding.
    ShiftFrom(next, -1, false);
    object->DetachVisual();
    GIWorldLevel* level = CurrentWorldLevel();
    // The level deletes the object; without a level the answer is false.
    return level && level->DeleteObject(object);
}

bool GItemPanel::HasItem(GNameId id) const
{
    return FindSlot(id) != nullptr;
}

GGameObject* GItemPanel::NextItem()
{
    // Walks the list with a cursor kept between calls, advancing from the front each time; past
    // the last slot it answers null.
    if (mIteration >= mSlots.size()) return nullptr;
    auto it = mSlots.begin();
    std::advance(it, std::ptrdiff_t(mIteration++));
    return (*it)->object;
}

void GItemPanel::OnObjectDeleted(GGameObject* object)
{
    if (!object) return;
    auto found =
        std::find_if(mSlots.begin(), mSlots.end(), [&](const auto& slot) { return slot->object == object; });
    if (found != mSlots.end())
    {
        // Its visual leaves the panel's tree with it.
        object->DetachVisual();
        ShiftFrom(mSlots.erase(found), -1, false);
    }
    // mHovered is cleared directly, not through SetHovered, which would set a state on the deleted
    // object's visual; the description is then hidden.
    if (mHovered == object)
    {
        mHovered = nullptr;
        ShowHoverText();
    }
    // The hand and the drag record drop the object too, so no pointer to it is kept.
    if (mHeld == object) ClearDrag();
    if (mDragRecord && mDragRecord->object == object) mDragRecord.reset();
}

void GItemPanel::ClearDrag()
{
    mHeld = nullptr;
    mLifted = false;
    mDragRecord.reset();
}

bool GItemPanel::PutBack()
{
    GIWorldLevel* level = CurrentWorldLevel();
    // The carried item is the lifted one, or else whatever the level drags, such as an object
    // restored as a plain drag.
    GGameObject* carried = mHeld && mLifted ? mHeld : (level ? level->GetDragObject() : nullptr);
    // Refused when nothing is carried, the middle part is missing or the inventory is full; the
    // item then stays in the hand.
    if (!carried || !mMiddle || mSlots.size() >= size_t(kCapacity)) return false;
    // An item lifted from a slot takes its pieces along; one taken from a screen starts a new record.
    auto slot =
        mDragRecord && mDragRecord->object == carried ? std::move(mDragRecord) : std::make_unique<TSlot>();
    // Put back at the end and at its place at once, without gliding: with 3 items held it becomes
    // index 3, the right column of row 1.
    slot->index = int32_t(mSlots.size());
    slot->position = float(slot->index);
    slot->flags = 0;
    slot->object = carried;
    if (GGameScreen* screen = carried->GetOwnerScreen()) screen->RemoveObject(carried);
    carried->SetDisableFlags(0);
    PlaceInSlot(carried, slot->position, kItemNormalInv);
    // Hidden while a dialog covered the game; in its slot it shows.
    GVObject::SetVisible(ItemVisual(carried), true);
    mSlots.push_back(std::move(slot));
    mHeld = nullptr;
    mLifted = false;
    mDragRecord.reset();
    if (level) level->ClearDragObject();
    // A refusing drop's cursor stays until the pointer moves on.
    if (GetCursorKind() != kCursorRefused) SetItemCursorUnlessAlready(kCursorNormal);
    return true;
}

// ---- Pointer --------------------------------------------------------------------------------------------

bool GItemPanel::OverMiddle(TPoint point) const
{
    return HitsPart(mMiddle, point);
}

bool GItemPanel::OverPanel(TPoint point) const
{
    // The bar and the root always count. The middle counts as panel only while it is not serving
    // items, that is, closed or refusing the pointer.
    if (HitsPart(mTop, point) || HitsPart(mRoot.get(), point)) return true;
    return (!mOpened || !mAcceptsPointer) && OverMiddle(point);
}

GGameObject* GItemPanel::ItemAt(TPoint point) const
{
    for (const auto& slot : mSlots)
    {
        GVObject* visual = ItemVisual(slot->object);
        if (!visual || (slot->flags & kFlying)) continue;
        const float dx = float(point.x) - visual->GetWorld().delta_x;
        const float dy = float(point.y) - visual->GetWorld().delta_y;
        // A 62 by 50 pixel box around the item's centre, so a point 31 pixels right of it still
        // hits and one 32 pixels right does not. Flying items are skipped, and the first match in
        // list order, newest first, wins.
        if (dx >= -31.0f && dx <= 31.0f && dy >= -25.0f && dy <= 25.0f) return slot->object;
    }
    return nullptr;
}

// A whole position gives the slot's place, and a fractional one a place between slots as
// GlidePosition traces it. An empty state leaves the visual's state as it is.
void GItemPanel::PlaceInSlot(GGameObject* object, float position, const str& state)
{
    GVObject* visual = ItemVisual(object);
    if (!visual || !mMiddle) return;
    GVObject::AddChild(mMiddle, visual);
    GVObject::SetDepth(visual, kHeldDepth);
    const TVec2 at = GlidePosition(position);
    GVObject::SetPositionXY(visual, at.x, at.y);
    if (!state.IsEmpty()) GVObject::SetState(visual, state, -1);
}

bool GItemPanel::OnMouseDown(TPoint point)
{
    mDraggedOut = false;
    // Outside the open middle that takes the pointer, the press only answers whether it hit the
    // panel.
    if (!(mOpened && mAcceptsPointer && OverMiddle(point)))
    {
        const bool over = OverPanel(point);
        // A press on the panel's bar or on its closed rows puts back what the hand carries.
        if (over && mAcceptsPointer) PutBack();
        return over;
    }
    GGameObject* under = ItemAt(point);
    SetHovered(under);
    // With an item in the hand, a press on an empty spot puts it back at the end and one on a
    // complete item swaps the two. A press on an incomplete item does nothing.
    if (mHeld && mLifted)
    {
        if (!under)
        {
            PutBack();
            UpdateHover(point);
        }
        else if (under->IsSubItemsComplete())
        {
            // The held item takes the clicked one's slot; the clicked one goes into the hand.
            TSlot* clicked = FindSlot(under->GetNameId());
            GGameObject* held = mHeld;
            // The clicked slot keeps its index and position; only its object and pieces change
            // hands, and the clicked item's pieces move into a new drag record.
            std::vector<GNameId> clickedPieces = clicked->subItems;
            clicked->object = held;
            clicked->subItems = mDragRecord ? mDragRecord->subItems : std::vector<GNameId>();
            PlaceInSlot(held, clicked->position, str());
            mHovered = held;
            if (GIWorldLevel* level = CurrentWorldLevel()) level->ClearDragObject();
            mDragRecord = std::make_unique<TSlot>();
            mDragRecord->object = under;
            mDragRecord->subItems = clickedPieces;
            mHeld = under;
            IntoHand(point);
        }
        return true;
    }
    // A press on a complete item only arms it. OnMouseUp or OnMouseMove decides whether it was a
    // click or a drag, and lifts it either way.
    if (!mHeld && under && under->IsSubItemsComplete())
    {
        mHeld = under;
        mLifted = false;
    }
    return true;
}

bool GItemPanel::OnMouseUp(TPoint point)
{
    // A closed panel, or one refusing the pointer, only reports whether the release hit it.
    if (!mOpened || !mAcceptsPointer) return OverPanel(point);
    const bool overMiddle = OverMiddle(point);
    if (overMiddle) UpdateHover(point);
    // A release on or near the armed item ends a click: the item goes into the hand, also when the
    // pointer crept a few pixels off the panel's edge. One further off ends a drag: off the panel the
    // level takes the drop.
    if (mHeld && !mLifted)
    {
        const bool click = !MovedOff(point);
        Lift(point);
        if (click) return true;
        mDraggedOut = true;
    }
    return overMiddle || OverPanel(point);
}

bool GItemPanel::OnMouseMove(TPoint point)
{
    if (!mOpened || !mAcceptsPointer) return OverPanel(point);
    const bool overMiddle = OverMiddle(point);
    if (overMiddle)
        UpdateHover(point);
    else if (mHovered)
    {
        GVObject::SetState(ItemVisual(mHovered), kItemNormalInv, -1);
        if (mHoverText) GVObject::SetVisible(mHoverText, false);
        if (!mHeld) SetItemCursorUnlessAlready(kCursorNormal);
        mHovered = nullptr;
    }
    // An armed item follows a pointer that moves more than kLiftDistance from it, even while the
    // pointer is still over the panel.
    if (mHeld && !mLifted && MovedOff(point))
    {
        Lift(point);
        mDraggedOut = true;
    }
    return overMiddle || OverPanel(point);
}

bool GItemPanel::MovedOff(TPoint point) const
{
    // Measured wherever the pointer is: one quick move carries it off the panel from an item near the
    // panel's edge, and the item must follow.
    const GVObject* visual = ItemVisual(mHeld);
    // Each axis is checked on its own: a pointer exactly kLiftDistance off on both axes stays
    // armed, and one pixel beyond on either axis lifts. With no held item it never counts as moved
    // off.
    return visual && (std::fabs(float(point.x) - visual->GetWorld().delta_x) > kLiftDistance ||
                      std::fabs(float(point.y) - visual->GetWorld().delta_y) > kLiftDistance);
}

void GItemPanel::Lift(TPoint point)
{
    auto found =
        std::find_if(mSlots.begin(), mSlots.end(), [&](const auto& slot) { return slot->object == mHeld; });
    // The held item must still have a slot; otherwise nothing lifts and the item stays armed.
    if (!mHeld || found == mSlots.end()) return;
    // The slot record moves into mDragRecord with its pieces, so PutBack or a swap can restore
    // them; the later slots glide up one place.
    mDragRecord = std::move(*found);
    auto next = mSlots.erase(found);
    ShiftFrom(next, -1, true);
    // The item leaves its slot for the hand: its description goes with it.
    if (mHovered == mHeld) SetHovered(nullptr);
    IntoHand(point);
}

void GItemPanel::IntoHand(TPoint point)
{
    mLifted = true;
    if (GVObject* visual = ItemVisual(mHeld))
    {
        // Taken out of the middle part and put at the pointer at drag depth, in its inventory
        // state.
        mHeld->DetachVisual();
        GVObject::SetPositionXY(visual, float(point.x), float(point.y));
        GVObject::SetDepth(visual, kDragDepth);
        GVObject::SetState(visual, HeldItemState(mHeld), -1);
    }
    if (GIWorldLevel* level = CurrentWorldLevel()) level->SetDragObject(mHeld);
    const int32_t cursor = mHeld->GetTakeCursor();
    // The item's own take cursor when it is 0 to 9, otherwise kCursorCarries.
    SetCursorKind(cursor >= 0 && cursor <= 9 ? cursor : int32_t(kCursorCarries));
}

void GItemPanel::UpdateHover(TPoint point)
{
    SetHovered(ItemAt(point));
}

void GItemPanel::SetHovered(GGameObject* object)
{
    // For the same item nothing changes, so repeated moves over one item do not reset states or
    // text.
    if (object == mHovered) return;
    if (mHovered) GVObject::SetState(ItemVisual(mHovered), kItemNormalInv, -1);
    mHovered = object;
    if (mHovered) GVObject::SetState(ItemVisual(mHovered), kItemActiveInv, -1);
    ShowHoverText();
    // The cursor shows hovering only while the hand is empty; a carried item keeps its own cursor.
    if (!mHeld) SetItemCursorUnlessAlready(mHovered ? 6 : int(kCursorNormal));
}

void GItemPanel::ShowHoverText()
{
    if (!mHoverText) return;
    if (!mOpened || !mHovered)
    {
        mHoverText->SetText(str());
        GVObject::SetVisible(mHoverText, false);
        return;
    }
    GIWorldLevel* level = CurrentWorldLevel();
    const int32_t number = level ? level->GetNumber() : 0;
    const int32_t description = mHovered->GetDescriptionIndex();
    // The key joins the level number, the item name and, when set, the description index: level 3,
    // item "lamp" and index 2 give lev3_lamp_2, while index 0 gives lev3_lamp.
    const str key = description != 0 ? FormatPattern("lev%d_%s_%d", number, mHovered->GetName(), description)
                                     : FormatPattern("lev%d_%s", number, mHovered->GetName());
    // Set before placing, since the placement measures the new text's glyph bounds.
    mHoverText->SetText(HudText(key));
    if (GVObject* visual = ItemVisual(mHovered)) PlaceHoverText(*visual);
    GVObject::SetVisible(mHoverText, true);
}

void GItemPanel::PlaceHoverText(const GVObject& item)
{
    // The text is drawn with its frame's pivot at the object's position, and where its glyphs lie in
    // the frame depends on the description's alignment: place the glyphs themselves centred over the
    // item, clear of its top, and pushed in from a side of the screen they would cross.
    const GVBoundingBox& box = item.GetBoundingBox();
    // A box without size falls back to the item's position for both the centre and the top.
    const bool sized = box.right > box.left && box.bottom > box.top;
    const float centreX = sized ? (box.left + box.right) / 2.0f : item.GetWorld().delta_x;
    const float top = sized ? box.top : item.GetWorld().delta_y;
    const GVFrame* frame = mHoverText->GetCurrentFrame();
    const GVTextExtent glyphs = mHoverText->GetTextBounds();
    const float pivotX = frame ? float(frame->cx) : 0.0f;
    const float pivotY = frame ? float(frame->cy) : 0.0f;
    const float width = glyphs.right - glyphs.left;
    // With a width of 200, an item centred at x 50 wants 50 - 100 = -50 and is pushed to 4; one at
    // 1000 wants 900 and is pulled back to 1024 - 4 - 200 = 820. The max keeps the upper bound at
    // least the margin, so texts wider than 1016 start at 4.
    const float left = std::clamp(centreX - width / 2.0f, kHoverTextMargin,
                                  std::max(kHoverTextMargin, kScreenWidth - kHoverTextMargin - width));
    GVObject::SetPositionInRoot(
        mHoverText, TVec2(left - glyphs.left + pivotX, top - kHoverTextGap - glyphs.bottom + pivotY));
}

// ---- Saving ---------------------------------------------------------------------------------------------

void GItemPanel::SaveState(TiXmlElement* parent) const
{
    if (!parent) return;
    // Slots are written in list order, newest first, so the indices LoadState gives rebuild the
    // same layout; each slot's pieces are nested under its element.
    TiXmlElement* panel = parent->InsertEndChild(TiXmlElement("item_panel"))->ToElement();
    WriteIntAttribute(panel, "visible", mOpened ? 1 : 0);
    for (const auto& slot : mSlots)
    {
        if (!slot->object) continue;
        TiXmlElement* item = AddChildElement(panel, slot->object->GetName());
        if (!item) continue;
        for (GNameId piece : slot->subItems)
            AddChildElement(item, piece.GetName());
    }
}

bool GItemPanel::LoadState(const TiXmlElement* parent)
{
    // The slots are cleared first, even when no panel element follows, and pending end-state
    // commands then find their slots gone through HasSlot.
    mSlots.clear();
    const TiXmlElement* panel = parent ? parent->FirstChildElement("item_panel") : nullptr;
    if (!panel) return false;
    GIWorldLevel* level = CurrentWorldLevel();
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    int32_t count = 0;
    // At most kCapacity items are read, and further elements are ignored.
    for (const TiXmlElement* item = panel->FirstChildElement(); item && count < kCapacity;
         item = item->NextSiblingElement())
    {
        // Without a level every item is skipped and nothing is logged.
        GGameObject* object = level ? level->FindObject(names.GetId(item->Value())) : nullptr;
        // A name no object of the level has, or one already held, is skipped.
        if (!object)
        {
            if (level) LogUnknownSavedName(item, "object");
            continue;
        }
        if (FindSlot(object->GetNameId()))
        {
            LogSavedElementLine(item, "is written twice; the first is kept");
            continue;
        }
        auto slot = std::make_unique<TSlot>();
        slot->object = object;
        slot->index = count;
        slot->position = float(count);
        // The item leaves its screen and goes straight into its slot, enabled and visible, with no
        // flight.
        object->DetachVisual();
        if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
        object->SetDisableFlags(0);
        PlaceInSlot(object, slot->position, kItemNormalInv);
        GVObject::SetVisible(ItemVisual(object), true);
        for (const TiXmlElement* pieceElement = item->FirstChildElement(); pieceElement;
             pieceElement = pieceElement->NextSiblingElement())
        {
            // The level is present here, since the item was found through it. Each piece's visual
            // moves under the item and the piece object is deleted, as at a piece's landing.
            GGameObject* piece = level->FindObject(names.GetId(pieceElement->Value()));
            if (!piece) LogUnknownSavedName(pieceElement, "object");
            if (!piece || piece == object) continue;
            slot->subItems.push_back(piece->GetNameId());
            if (GGameScreen* screen = piece->GetOwnerScreen()) screen->RemoveObject(piece);
            GVObject* pieceVisual = ItemVisual(piece);
            if (pieceVisual && pieceVisual->GetParent()) piece->DetachVisual();
            GVObject::SetVisible(pieceVisual, true);
            object->AddSubItem(pieceVisual, kItemNormalInv);
            level->DeleteObject(piece);
        }
        mSlots.push_back(std::move(slot));
        ++count;
    }
    bool visible = false;
    // The panel opens or closes only when the flag is read, and an unchanged value starts no
    // slide.
    if (ReadSavedFlagOr(panel, "visible", false, visible)) SetOpened(visible);
    return true;
}

void GItemPanel::SaveDragObject(TiXmlElement* parent) const
{
    if (!parent) return;
    // An item lifted into the hand, including one taken from a screen by Take, is written as an
    // item together with its drag record's pieces.
    if (mHeld && mLifted)
    {
        TiXmlElement* drag = parent->InsertEndChild(TiXmlElement("drag_obj"))->ToElement();
        WriteStrAttribute(drag, "id", mHeld->GetName());
        WriteIntAttribute(drag, "as_item", 1);
        if (mDragRecord && !mDragRecord->subItems.empty())
        {
            TiXmlElement* children = drag->InsertEndChild(TiXmlElement("child_items"))->ToElement();
            for (GNameId piece : mDragRecord->subItems)
                AddChildElement(children, piece.GetName());
        }
        return;
    }
    // Otherwise the level's drag object, if any, is written as a plain drag.
    GIWorldLevel* level = CurrentWorldLevel();
    if (GGameObject* dragged = level ? level->GetDragObject() : nullptr)
    {
        TiXmlElement* drag = parent->InsertEndChild(TiXmlElement("drag_obj"))->ToElement();
        WriteStrAttribute(drag, "id", dragged->GetName());
        WriteIntAttribute(drag, "as_item", 0);
    }
}

bool GItemPanel::LoadDragObject(const TiXmlElement* parent)
{
    const TiXmlElement* drag = parent ? parent->FirstChildElement("drag_obj") : nullptr;
    // A missing drag element, or one naming no object, is no error, and the answer stays true.
    if (!drag) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    str name;
    ReadStrAttribute(drag, "id", name);
    GGameObject* object = level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
    if (!object)
    {
        if (level) LogSavedValueLine(drag, "id", "names no object of the level; the hand stays empty");
        return true;
    }
    int32_t asItem = 0;
    // Neither in the hand nor carried from the inventory: the hand stays empty.
    if (!ReadSavedIntOr(drag, "as_item", 0, 1, 0, asItem)) return true;
    const TPoint cursor = GLogicalMediator::Instance().GetCursorPosition();
    GVObject* visual = ItemVisual(object);
    // As an item, its pieces are hung under it and their objects deleted. Take then puts it into
    // the hand, and a new drag record keeps the pieces for PutBack.
    if (asItem == 1)
    {
        std::vector<GNameId> pieces;
        if (const TiXmlElement* children = drag->FirstChildElement("child_items"))
            for (const TiXmlElement* child = children->FirstChildElement(); child;
                 child = child->NextSiblingElement())
            {
                GGameObject* piece = level->FindObject(GNameIdRegistry::Instance().GetId(child->Value()));
                if (!piece || piece == object) continue;
                pieces.push_back(piece->GetNameId());
                GVObject* pieceVisual = ItemVisual(piece);
                GVObject::SetVisible(pieceVisual, true);
                if (pieceVisual && pieceVisual->GetParent()) piece->DetachVisual();
                object->AddSubItem(pieceVisual, kItemEndFlyInv);
                if (GGameScreen* screen = piece->GetOwnerScreen()) screen->RemoveObject(piece);
                level->DeleteObject(piece);
            }
        Take(object);
        mDragRecord = std::make_unique<TSlot>();
        mDragRecord->object = object;
        mDragRecord->subItems = pieces;
        GVObject::SetVisible(visual, true);
        GVObject::SetPositionXY(visual, float(cursor.x), float(cursor.y));
        GVObject::SetState(visual, kItemNormalInv, -1);
    }
    else
    {
        // A plain drag: only the level drags it and the panel's hand stays empty, though PutBack
        // can still pick it up through the level.
        level->SetDragObject(object);
        if (visual)
        {
            GVObject::SetDepth(visual, kDragDepth);
            GVObject::SetPositionXY(visual, float(cursor.x), float(cursor.y));
        }
    }
    GVObject::SetState(visual, HeldItemState(object), -1);
    return true;
}

void GItemPanel::ResetSlots()
{
    // Enables and shows every held item again; slots without an object are skipped.
    for (const auto& slot : mSlots)
        if (slot->object)
        {
            slot->object->SetDisableFlags(0);
            GVObject::SetVisible(ItemVisual(slot->object), true);
        }
}
