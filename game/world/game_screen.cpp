/*
 * Runs one screen, either a level location or a close-up, whose visual tree is loaded from a
 * per-level XML file and which holds the objects, close-ups and active zones listed in its Lua
 * description. Load builds the tree, the buttons and the contents; the level must register each
 * object and close-up, or it is dropped. Pointer input goes through OnMouseMove, OnMouseDown and
 * OnMouseUp: hit tests pick the object with the highest world depth, mHover tracks the hovered
 * object, and a press clicks an object, picks it up, or hands the carried one to the level's drop.
 * Show and Hide switch visibility and textures and block input until the next Tick. SaveState and
 * LoadState keep the flags that scripts change, and scrolling screens switch between two halves
 * with arrow buttons.
 */
#include "game/world/game_screen.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/active_zone.h"
#include "game/world/game_object.h"
#include "game/world/hint_system.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace KV50;

namespace
{

// Long enough for any state of a close-up to reach its end in one step.
constexpr int32_t kFinishMs = 60000;
// Ends may start further states (a puzzle's next move); a looping state never ends.
constexpr int kFinishPasses = 32;

void StepStates(GVObject* object, int32_t elapsed)
{
    // Every running state in the subtree advances by the same time, parents before children.
    object->GetStates().UpdateRunning(elapsed);
    for (int i = 0; i < object->GetChildCount(); ++i)
        StepStates(GVObject::GetChild(object, i), elapsed);
}

GGameObject* DraggedObject(GIWorldLevel* level)
{
    return level ? level->GetDragObject() : nullptr;
}

// Widens the range to the world depths of the tree, lifted subtrees apart.
void WidenDepthRange(const GVObject* object, float& lowest, float& highest)
{
    // A subtree whose local depth is at or above kLiftedDepth is skipped together with all of its
    // children.
    if (object->GetLocal().delta_z >= GGameScreen::kLiftedDepth) return;
    lowest = std::min(lowest, object->GetWorld().delta_z);
    highest = std::max(highest, object->GetWorld().delta_z);
    for (int i = 0; i < object->GetChildCount(); ++i)
        WidenDepthRange(GVObject::GetChild(object, i), lowest, highest);
}

// The object when the level still holds it under its name after Lua may have run; else null.
GGameObject* StillHeld(GIWorldLevel* level, GGameObject* object, GNameId id)
{
    // The comparison is by pointer, so an object the level no longer lists under that name, or
    // lists as a different object, counts as gone.
    return level && object && level->FindObject(id) == object ? object : nullptr;
}

} // namespace

// ---- Commands ---------------------------------------------------------------------------------------

void GBtnCloseCommand::Execute(GVControl*)
{
    // The button only asks; RequestClose applies the rules for closing.
    if (mScreen) mScreen->RequestClose();
}

void GBtnScrollCommand::Execute(GVControl*)
{
    if (mScreen) mScreen->Scroll(mToLeft, false);
}

bool GEndScrollStateNotify::Execute()
{
    if (mScreen)
    {
        // This runs when a half's move state ends. The arrows follow the half now shown, and the
        // HUD, which Scroll made busy, is released.
        mScreen->UpdateScrollArrows(mToLeft);
        GLogicalMediator::Instance().SetHudBusy(false);
    }
    return true;
}

// ---- The screen -------------------------------------------------------------------------------------

GGameScreen::GGameScreen() = default;

GGameScreen::~GGameScreen()
{
    // Textures loaded by Show are unloaded only while still loaded, so a screen already hidden is
    // not unloaded twice.
    if (mTexturesLoaded && mRoot) GVObject::LoadTexturesManual(mRoot.get(), false);
    mAction.reset();
}

const GITypeInfo& GGameScreen::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GGameScreen> info;
    return info;
}

const GITypeInfo& GGameScreen::GetTypeInfo() const
{
    return StaticTypeInfo();
}

void GGameScreen::ClearLists()
{
    // Only the lists are emptied; the objects and close-ups are not deleted here.
    mObjects.clear();
    mHitBoxes.Invalidate();
    mChildScreens.clear();
}

bool GGameScreen::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    // Without a description, nothing is set and the screen fails to load.
    if (!description) return false;
    mLevelScreen = levelScreen;
    GIWorldLevel* level = CurrentWorldLevel();
    // For level 2 and the name attic, the path is level_2/attic.xml.
    const str path = FormatPattern("level_%d/", level ? level->GetNumber() : 0) + name + ".xml";
    mNameId = GNameIdRegistry::Instance().GetId(name);
    // SaveState writes the hint key only when it differs from this default.
    mHintKey = MakeHintName();
    mHintNamePrefix = str();
    if (!IsXmlElementName(name)) LogLine("Screen \"" + name + "\": the name is no XML element name");

    mRoot = GQWVFactory::Instance().Load(path, true);
    if (!mRoot)
    {
        LogLine("Screen \"" + name + "\": its description " + path + " does not load");
        return false;
    }
    // The depth from the XML is kept so that PlaceInFrontOf starts from it on every placement.
    mDescribedDepth = mRoot->GetLocal().delta_z;
    // Subclasses may read more from the description before the tree is attached, put into its
    // normal state and hidden.
    LoadExtra(description);
    if (GVManager* manager = GLogicalMediator::Instance().GetHudManager())
        GVObject::AttachToManager(mRoot.get(), manager);
    GVObject::SetState(mRoot.get(), "normal", -1);
    GVObject::SetVisible(mRoot.get(), false);
    // Only close-ups are moved when they reach too low.
    if (!levelScreen) PlaceCloseUp();

    if (GVObject* close = GVObject::FindChild(mRoot.get(), "btn_close"))
    {
        auto button = std::make_unique<GVButton>();
        button->Init(close, std::make_unique<GBtnCloseCommand>(this), true);
        mCloseButton = button.get();
        mControls.AddControl(std::move(button));
    }
    // Objects look up their visuals in this screen's tree, so mRoot must exist before LoadObjects
    // runs.
    LoadScrolling(*description);
    LoadObjects(*description);

    // The screen's own action is tagged with the screen's name ID.
    mAction = GGameClassFactory::Instance().CreateAction(description, false);
    if (mAction) mAction->SetOwner(mNameId);

    mEnabled = description->GetBool("enable", true);
    mCanClose = description->GetBool("can_close", true);
    mNoWayOut = description->GetBool("is_no_way_out", false);
    if (mCloseButton) mCloseButton->SetEnabled(mCanClose);
    mOnShowStateFunction = description->GetString("on_show_state_func_name", "");
    // "open_items_panel" is a number: any nonzero value turns it on, and a missing one keeps the
    // current value.
    mOpenInventoryOnShow = LuaBinding::ToInteger<int32_t>(
                               description->GetNumber("open_items_panel", mOpenInventoryOnShow ? 1 : 0)) != 0;
    return true;
}

void GGameScreen::PlaceCloseUp()
{
    const GVFrame* frame = mRoot->GetCurrentFrame();
    if (!frame) return;
    const float x = mRoot->GetLocal().delta_x;
    float y = mRoot->GetLocal().delta_y;
    const int64_t height = frame->Height();
    const int64_t registration = frame->regy;
    // The frame's bottom edge is y - regy + height. Say regy is 0, height 300, y 500 and the
    // lowest edge 700: the bottom 800 is too low, so y becomes 0 - 300 + 700 = 400. Frames at
    // least kCloseUpTallHeight high are never moved.
    if (height < kCloseUpTallHeight && int64_t(std::trunc(y)) - registration + height > kCloseUpLowestEdge)
    {
        y = float(registration - height + kCloseUpLowestEdge);
        GVObject::SetPositionXY(mRoot.get(), x, y);
    }
}

void GGameScreen::LoadScrolling(TLuaTable& description)
{
    mScrolling = description.GetBool("scrolling", false);
    if (!mScrolling) return;
    GVObject* left = GVObject::FindChild(mRoot.get(), "btn_left_scroll");
    GVObject* right = GVObject::FindChild(mRoot.get(), "btn_right_scroll");
    // Both scroll buttons are required; with either one missing, the screen stays non-scrolling.
    if (!left || !right)
    {
        LogLine("Screen \"" + GetName() + "\": a scroll button is missing; the screen does not scroll");
        mScrolling = false;
        return;
    }
    mCanScroll = description.GetBool("can_scroll", false);

    auto leftButton = std::make_unique<GVButton>();
    leftButton->Init(left, std::make_unique<GBtnScrollCommand>(true, this), true);
    mLeftScroll = leftButton.get();
    mControls.AddControl(std::move(leftButton));
    auto rightButton = std::make_unique<GVButton>();
    rightButton->Init(right, std::make_unique<GBtnScrollCommand>(false, this), true);
    mRightScroll = rightButton.get();
    mControls.AddControl(std::move(rightButton));

    // The halves are named <name>_left and <name>_right. Each half found reports the end of its
    // move state, and Scroll relies on that report to release the HUD.
    mLeftHalf = GVObject::FindChild(mRoot.get(), GetName() + "_left");
    if (mLeftHalf)
        mLeftHalf->GetStates().AddEndStateNotify("move_left",
                                                 std::make_unique<GEndScrollStateNotify>(this, true));
    mRightHalf = GVObject::FindChild(mRoot.get(), GetName() + "_right");
    if (mRightHalf)
        mRightHalf->GetStates().AddEndStateNotify("move_right",
                                                  std::make_unique<GEndScrollStateNotify>(this, false));

    // A "default_scroll_index" of 0 shows the left half first; any other number shows the right
    // half.
    mDefaultLeft = LuaBinding::ToInteger<int32_t>(description.GetNumber("default_scroll_index", 0)) == 0;
    mShowingLeft = mDefaultLeft;
    UpdateScrollArrows(mDefaultLeft);
    // This runs after UpdateScrollArrows, so both arrows end up visible or hidden together,
    // according to can_scroll.
    SetCanScroll(mCanScroll);
}

void GGameScreen::LoadObjects(TLuaTable& description)
{
    GGameClassFactory& factory = GGameClassFactory::Instance();
    GNameIdRegistry& names = GNameIdRegistry::Instance();
    // An object or close-up the level does not take (no level, or one of that name exists already)
    // would belong to nobody: it is dropped.
    auto keepObject = [&](std::unique_ptr<GGameObject> object)
    {
        GGameObject* raw = object.get();
        // AddObject registers the object with the level. Ownership passes to the level only when
        // the level then lists this very pointer under the name; otherwise the object is taken off
        // the screen and deleted when the unique_ptr goes out of scope.
        AddObject(raw);
        GIWorldLevel* level = CurrentWorldLevel();
        if (level && level->FindObject(raw->GetNameId()) == raw)
        {
            (void)object.release();
            return;
        }
        RemoveObject(raw);
        LogLine("Screen \"" + GetName() + "\": the object \"" + raw->GetName() +
                "\" is not taken (another object has its name); it is dropped");
    };

    if (std::unique_ptr<TLuaTable> items{description.GetTable("items")})
        for (auto& [key, table] : items->GetTableEntries())
        {
            std::unique_ptr<GGameObject> object =
                factory.CreateObject(table->GetString("class", "GGameObject"));
            if (!object)
            {
                LogLine("Screen \"" + GetName() + "\": the object \"" + key + "\" has an unknown class");
                continue;
            }
            // An object whose Load returns false is deleted without being added.
            if (object->Load(names.GetId(key), this, table.get())) keepObject(std::move(object));
        }

    if (std::unique_ptr<TLuaTable> screens{description.GetTable("small_screens")})
        for (auto& [key, table] : screens->GetTableEntries())
        {
            // The factory creates and loads each close-up; one it cannot make is skipped.
            std::unique_ptr<GGameScreen> child = factory.CreateScreen(table.get(), key, false);
            if (!child) continue;
            GGameScreen* raw = child.get();
            // This is the same keep-or-drop test as for objects, made against the level's screen
            // list.
            AddChildScreen(raw);
            GIWorldLevel* level = CurrentWorldLevel();
            if (level && level->FindScreen(raw->GetNameId()) == raw)
            {
                (void)child.release();
                continue;
            }
            RemoveChildScreen(raw);
            LogLine("Screen \"" + GetName() + "\": the close-up \"" + key +
                    "\" is not taken (another screen has its name); it is dropped");
        }

    if (std::unique_ptr<TLuaTable> zones{description.GetTable("active_zones")})
        for (auto& [key, table] : zones->GetTableEntries())
        {
            auto zone = std::make_unique<GActiveZone>();
            // Active zones are objects too and go through the same keep-or-drop path.
            if (zone->Load(names.GetId(key), this, table.get())) keepObject(std::move(zone));
        }
}

void GGameScreen::Tick(int32_t elapsed)
{
    // Show, Hide and Activate block input; the next tick lifts the block.
    mInputBlocked = false;
    // The size is read on every pass, so an object added during a tick is ticked as well.
    for (size_t i = 0; i < mObjects.size(); ++i)
        mObjects[i]->Tick(elapsed);
}

void GGameScreen::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    // Disabling also ends the hover, so the hovered object receives its leave.
    if (!enabled) SetHoverObject(nullptr);
}

void GGameScreen::SetCanClose(bool canClose)
{
    mCanClose = canClose;
    if (mCloseButton) mCloseButton->SetEnabled(canClose);
}

GGameObject* GGameScreen::HitTestForPointer(TPoint point, bool click)
{
    GGameObject* dragged = DraggedObject(CurrentWorldLevel());
    // When the carried object drops by its own area, targets are found by HitTestDropTarget;
    // otherwise by the pointer.
    return dragged && dragged->IsAreaDropObject() ? HitTestDropTarget(point, click)
                                                  : HitTestObject(point, click);
}

bool GGameScreen::OnMouseDown(TPoint point)
{
    // Hover is updated first so that it matches the press point.
    OnMouseMove(point);
    if (mInputBlocked || !mEnabled) return false;
    // Buttons take a press before objects do, and the hover ends.
    if (mControls.OnMouseDown(point))
    {
        SetHoverObject(nullptr);
        return true;
    }
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* dragged = DraggedObject(level);
    GGameObject* target = HitTestForPointer(point, true);
    // The remark count is taken before the drop, so RefuseCarried can compare against it.
    const int32_t remarks = RemarksGiven();
    if (dragged)
    {
        const GNameId draggedId = dragged->GetNameId();
        const GNameId targetId = target ? target->GetNameId() : GNameId();
        // The pair is remembered so that the release of this same press does not run the drop
        // again.
        mPressDragged = draggedId;
        mPressTarget = targetId;
        // A drop the level handled ends the press.
        if (level->HandleDrop(dragged, target)) return true;
        // The drop may have run Lua that ended either party: what is gone is not touched. One that went
        // back to the inventory took the press with it.
        level = CurrentWorldLevel();
        // The IDs were copied before HandleDrop because either object may be gone after it;
        // StillHeld checks both again against the level.
        dragged = StillHeld(level, dragged, draggedId);
        // The press ends if the carried object is gone or is no longer in the hand.
        if (!dragged || level->GetDragObject() != dragged) return true;
        // A target that vanished also ends the press.
        if (target && !(target = StillHeld(level, target, targetId))) return true;
    }
    else
    {
        mPressDragged = GNameId();
        mPressTarget = GNameId();
    }
    // A press on nothing puts away what the hand carries; one on a thing that does not use it answers
    // (the thing's own remark, or the wrong-drop remark) as it goes back.
    if (!target)
    {
        // A press on empty space may close the close-up or show the refused cursor, and a carried
        // object goes back silently.
        OnBadClick(point, level);
        if (dragged) RefuseCarried(dragged->GetNameId(), remarks, false);
        return true;
    }
    if (dragged)
    {
        const GNameId draggedId = dragged->GetNameId();
        // A target that does not use the carried object sends it back with a remark.
        if (!target->OnDraggedClick(dragged)) RefuseCarried(draggedId, remarks);
    }
    else if (target->IsPickUp())
    {
        // A pick-up object goes into the hand instead of being clicked.
        if (level) level->SetDragObject(target);
    }
    else
        target->OnClick();
    return true;
}

void GGameScreen::DropCarried(TPoint point, int32_t remarks)
{
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* dragged = DraggedObject(level);
    if (!dragged) return;
    const GNameId draggedId = dragged->GetNameId();
    // Let go while the screen takes no input (it fades in or out), the thing only goes back.
    if (mInputBlocked || !mEnabled)
    {
        RefuseCarried(draggedId, remarks, false);
        return;
    }
    // The release counts as a press with the thing in hand: a lizard takes the net so.
    GGameObject* target = HitTestForPointer(point, true);
    // A target that uses the carried object ends the release here; OnDraggedClick decides whether
    // the object stays in the hand.
    if (target && target->OnDraggedClick(dragged)) return;
    // Beside a close-up or outside the window it was dropped nowhere: it goes back without a word.
    const bool onScreen = target || (mRoot && mRoot->HitTestXY(float(point.x), float(point.y)) != nullptr);
    // The last argument tells RefuseCarried whether the release was over an object or over this
    // screen's visual.
    RefuseCarried(draggedId, remarks, onScreen);
}

bool GGameScreen::OnMouseUp(TPoint point)
{
    // The drop a press handled belongs to that press's own release: a later release whose press went
    // to the inventory (which lifted the item) is a drop of its own, also on the same target.
    const GNameId pressDragged = std::exchange(mPressDragged, GNameId());
    // std::exchange reads and clears in one step, so each stored pair is used by the first release
    // only, even when input is blocked.
    const GNameId pressTarget = std::exchange(mPressTarget, GNameId());
    OnMouseMove(point);
    if (mInputBlocked || !mEnabled) return false;
    if (mControls.OnMouseUp(point))
    {
        SetHoverObject(nullptr);
        return true;
    }
    // A release uses the pointer test, never the area-drop path.
    GGameObject* target = HitTestObject(point, false);
    GIWorldLevel* level = CurrentWorldLevel();
    GGameObject* dragged = DraggedObject(level);
    // Without a carried object, a release does nothing and reports itself unhandled.
    if (!dragged) return false;
    const GNameId targetId = target ? target->GetNameId() : GNameId();
    // The drop is skipped only when this release ends the press that already ran it: same carried
    // object and same target. A press that stored (key, door) and is released over the door skips;
    // released over nothing, it runs HandleDrop(key, null).
    if (dragged->GetNameId() != pressDragged || targetId != pressTarget) level->HandleDrop(dragged, target);
    // The release reports false even after a drop.
    return false;
}

bool GGameScreen::OnMouseMove(TPoint point)
{
    if (mInputBlocked || !mEnabled) return false;
    // A button under the pointer takes the hover away from objects.
    if (mControls.OnMouseMove(point))
        SetHoverObject(nullptr);
    else
        SetHoverObject(HitTestObject(point, false));
    return true;
}

void GGameScreen::OnPointerOutside(TPoint)
{
    if (mInputBlocked || !mEnabled) return;
    mControls.ResetHover();
    SetHoverObject(nullptr);
}

bool GGameScreen::OnRightButtonDown(TPoint)
{
    return true;
}

GGameObject* GGameScreen::HitTestObject(TPoint point, bool click)
{
    if (!mEnabled) return nullptr;
    const GGameObject* dragged = DraggedObject(CurrentWorldLevel());
    GGameObject* result = nullptr;
    // The search starts at kHitTestDepthThreshold, so only visuals with a greater world depth can
    // be hit at all.
    float best = kHitTestDepthThreshold;
    const TVec2 at(float(point.x), float(point.y));
    // The boxes pass over the objects whose visual cannot be hit here or cannot beat the best so far.
    for (const GVHitBoxes::TEntry& entry :
         mHitBoxes.Entries(mObjects, [](GGameObject* object) { return object->GetRootVisual(); }))
    {
        // Each entry pairs an object's visual with its index in mObjects; the box test rules out
        // entries that cannot be hit at this point or cannot beat best.
        if (!entry.Admits(at, best)) continue;
        GGameObject* object = mObjects[entry.index];
        // Only an object with a visual is hit, and only one deeper than the best so far can win (ties
        // keep the earlier object): the others need no hit test.
        const GVObject* visual = object->GetRootVisual();
        if (!visual || !(visual->GetWorld().delta_z > best)) continue;
        // A fully disabled object is never hit, whether by click or by hover.
        if (object->GetDisableFlags() >= GGameObject::kFullyDisabled) continue;
        // The carried object is skipped by name, so it does not cover its own targets.
        if (dragged && dragged->GetNameId() == object->GetNameId()) continue;
        if (!object->HitTest(point, click)) continue;
        // With depths 10 and 20 at the point, 20 wins in either order; of two at 20, the first
        // keeps the hit.
        best = visual->GetWorld().delta_z;
        result = object;
    }
    return result;
}

GGameObject* GGameScreen::HitTestDropTarget(TPoint point, bool click)
{
    if (!mEnabled) return nullptr;
    GGameObject* dragged = DraggedObject(CurrentWorldLevel());
    // Without a carried object, this is the plain pointer test.
    if (!dragged) return HitTestObject(point, click);
    GGameObject* result = nullptr;
    float best = kHitTestDepthThreshold;
    // Unlike HitTestObject, every object is tested, without the hit-box prefilter.
    for (GGameObject* object : mObjects)
    {
        if (dragged->GetNameId() == object->GetNameId()) continue;
        if (object->GetDisableFlags() >= GGameObject::kFullyDisabled) continue;
        const GVObject* visual = object->GetRootVisual();
        if (!visual || !(visual->GetWorld().delta_z > best)) continue;
        bool hit = false;
        // An area-drop target is hit when the carried object covers the target's world origin; any
        // other target is tested at the pointer.
        if (object->IsAreaDropObject())
        {
            const TPoint at{static_cast<int32_t>(visual->GetWorld().delta_x),
                            static_cast<int32_t>(visual->GetWorld().delta_y)};
            hit = dragged->HitTest(at, click);
        }
        else
            hit = object->HitTest(point, click);
        if (hit)
        {
            best = visual->GetWorld().delta_z;
            result = object;
        }
    }
    return result;
}

void GGameScreen::OnBadClick(TPoint point, GIWorldLevel* level)
{
    const bool onScreen = mRoot && mRoot->HitTestXY(float(point.x), float(point.y)) != nullptr;
    // A press outside this screen's visual, on a closable screen, closes the level's current
    // screen when that is a close-up. A level screen is never closed this way.
    if (!onScreen && mCanClose)
    {
        GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
        if (current && !current->IsLevelScreen())
        {
            level->CloseScreen(current);
            return;
        }
    }
    // While something is carried, there is no sound and no cursor change.
    if (DraggedObject(level)) return;
    const int kind = GetCursorKind();
    // The sound plays only when the cursor was normal. A repeat on the negative cursor keeps that
    // cursor silently, and other cursor kinds are left alone.
    if (kind == kCursorNormal) PlaySoundOnce("bad_click");
    if (kind == kCursorNormal || kind == kCursorNegative) SetCursorKind(kCursorNegative);
}

void GGameScreen::Activate(bool active)
{
    // Either way, input stays refused until the next Tick.
    mInputBlocked = true;
    if (active)
        OnMouseMove(GLogicalMediator::Instance().GetCursorPosition());
    else
    {
        SetHoverObject(nullptr);
        // Leaving a level screen hides its hint arrow.
        if (mLevelScreen)
            if (GHintArrow* arrow = GetHintArrow()) arrow->Hide();
    }
    // The cursor resets to normal unless something is carried.
    if (!DraggedObject(CurrentWorldLevel())) SetCursorKind(kCursorNormal);
}

void GGameScreen::Show(bool restoring)
{
    if (!mRoot) return;
    GVObject::SetVisible(mRoot.get(), true);
    GIWorldLevel* level = CurrentWorldLevel();
    TScript* script = level ? level->GetLevelScript() : nullptr;
    // A named script function picks the state to show; otherwise the normal state is set.
    if (!mOnShowStateFunction.IsEmpty() && script)
        GVObject::SetState(mRoot.get(), CallLuaFunctionStr(script, mOnShowStateFunction.CStr(), str()), -1);
    else
        ResetVisual();
    if (mScrolling)
    {
        // A fresh show starts at the default half; a restore keeps the half read from the save.
        if (!restoring) mShowingLeft = mDefaultLeft;
        UpdateScrollArrows(mShowingLeft);
    }
    GVObject::LoadTexturesManual(mRoot.get(), true);
    mTexturesLoaded = true;
    // The level is told after the textures load. Input then stays blocked until the next tick, and
    // each object applies its start state again.
    if (level) level->OnScreenShow(this);
    mInputBlocked = true;
    for (size_t i = 0; i < mObjects.size(); ++i)
        mObjects[i]->ApplyStartState();
    // The location sound is skipped when restoring.
    if (!restoring) PlaySoundOnce("switch_location");
}

void GGameScreen::Hide()
{
    // mHiding guards against reentry, because an end reached while stepping may hide this same
    // screen.
    if (!mRoot || mHiding) return;
    // A close-up's animations end now, and what their ends start: nothing of them would be seen, and
    // opened again or saved meanwhile it holds what they were bringing about (a puzzle solved by them
    // closes itself meanwhile, which this hide already does).
    mHiding = true;
    // Only close-ups are fast-forwarded. Each pass steps the whole tree by kFinishMs, for at most
    // kFinishPasses passes while anything animates, so a looping state is cut off at that limit.
    for (int pass = 0; !mLevelScreen && pass < kFinishPasses && GVObject::IsAnimating(mRoot.get()); ++pass)
        StepStates(mRoot.get(), kFinishMs);
    mHiding = false;
    // A scrolling screen goes back to the left half on hide; a Show that is not restoring then
    // picks the default half.
    if (mScrolling) mShowingLeft = true;
    GVObject::SetVisible(mRoot.get(), false);
    mRoot->GetEffects().StopAll();
    GVObject::LoadTexturesManual(mRoot.get(), false);
    mTexturesLoaded = false;
    if (GIWorldLevel* level = CurrentWorldLevel()) level->OnScreenHide(this);
    mInputBlocked = true;
}

void GGameScreen::OnSuccess()
{
    GIWorldLevel* level = CurrentWorldLevel();
    // The action runs through the level only when its type is 102.
    if (level && mAction && mAction->GetType() == 102) level->RunScreenAction(this, mAction.get());
}

void GGameScreen::SetAction(GGameAction* action)
{
    // Null releases the action to the caller without deleting it. Unlike GGameObject::SetAction,
    // no previous action is kept.
    if (!action)
    {
        (void)mAction.release();
        return;
    }
    if (mAction.get() != action) mAction.reset(action);
}

void GGameScreen::OnMessage(int32_t) {}

void GGameScreen::RequestClose()
{
    // A screen without a close button cannot close this way, even with can_close set. Otherwise it
    // closes the level's current screen, which need not be this one, unless that is a level
    // screen.
    if (!mCanClose || !mCloseButton || !mEnabled) return;
    GIWorldLevel* level = CurrentWorldLevel();
    GGameScreen* current = level ? level->GetCurrentScreen() : nullptr;
    if (current && !current->IsLevelScreen()) level->CloseScreen(current);
}

bool GGameScreen::LeaveOnRequest()
{
    // Only a close-up that is the current screen, enabled, closable and not input-blocked closes
    // itself; true reports that it did.
    if (mLevelScreen || mInputBlocked || !mEnabled || !mCanClose) return false;
    GIWorldLevel* level = CurrentWorldLevel();
    if (!level || level->GetCurrentScreen() != this) return false;
    level->CloseScreen(this);
    return true;
}

void GGameScreen::SaveState(TiXmlElement* element)
{
    if (!element) return;
    WriteIntAttribute(element, "csl", mShowingLeft ? 1 : 0);
    WriteIntAttribute(element, "can_s", mCanScroll ? 1 : 0);
    WriteIntAttribute(element, "en", mEnabled ? 1 : 0);
    WriteIntAttribute(element, "can_cl", mCanClose ? 1 : 0);
    // The hint key is written only when it changed from hint_<name>, and the prefix only when set.
    if (mHintKey != MakeHintName()) WriteStrAttribute(element, "hint_pf", mHintKey);
    if (!mHintNamePrefix.IsEmpty()) WriteStrAttribute(element, "hint_sfn", mHintNamePrefix);
    WriteIntAttribute(element, "oip", mOpenInventoryOnShow ? 1 : 0);
    WriteIntAttribute(element, "nwo", mNoWayOut ? 1 : 0);
    if (mGoalsDone > 0) WriteIntAttribute(element, "goals_done", mGoalsDone);
}

void GGameScreen::CountGoalDone()
{
    if (mGoalsDone < std::numeric_limits<int32_t>::max()) ++mGoalsDone;
}

bool GGameScreen::LoadState(const TiXmlElement* element)
{
    if (!element) return true;
    str text;
    // The arrows are updated only when both scroll buttons exist, but the shown half is read
    // either way.
    if (ReadSavedFlag(element, "csl", mShowingLeft) && mLeftScroll && mRightScroll)
        UpdateScrollArrows(mShowingLeft);
    // A saved can-scroll value shows or hides both arrows together, overriding the arrows set just
    // above.
    if (ReadSavedFlag(element, "can_s", mCanScroll))
    {
        if (mRightScroll) mRightScroll->SetVisible(mCanScroll);
        if (mLeftScroll) mLeftScroll->SetVisible(mCanScroll);
    }
    bool flag = false;
    // The setters are used so that the hover ends and the close button follows the flags.
    if (ReadSavedFlag(element, "en", flag)) SetEnabled(flag);
    if (ReadSavedFlag(element, "can_cl", flag)) SetCanClose(flag);
    if (ReadStrAttribute(element, "hint_pf", text) && !text.IsEmpty()) mHintKey = text;
    // A missing "hint_sfn" clears the prefix, matching SaveState, which writes it only when set.
    mHintNamePrefix = ReadStrAttribute(element, "hint_sfn", text) ? text : str();
    ReadSavedFlag(element, "oip", mOpenInventoryOnShow);
    ReadSavedFlag(element, "nwo", mNoWayOut);
    ReadSavedIntOr(element, "goals_done", 0, std::numeric_limits<int32_t>::max(), 0, mGoalsDone);
    return true;
}

void GGameScreen::SetHoverObject(GGameObject* object)
{
    if (mHover && mHover != object)
    {
        // mHover is cleared before the leave call, so a leave handler that reenters finds no hover
        // and no second leave is sent.
        GGameObject* left = mHover;
        mHover = nullptr;
        left->OnMouseLeave();
    }
    // The same object again receives no second enter.
    if (object == mHover) return;
    mHover = object;
    if (object) object->OnMouseEnter();
}

void GGameScreen::ResetVisual()
{
    GVObject::SetState(mRoot.get(), "normal", -1);
}

void GGameScreen::LoadExtra(TLuaTable*) {}

// ---- Objects and close-ups -------------------------------------------------------------------------

void GGameScreen::AddObject(GGameObject* object)
{
    if (!object) return;
    // An object moving from another screen leaves that screen and stays registered with the level;
    // an object with no screen is registered with the level instead.
    if (GGameScreen* previous = object->GetOwnerScreen())
        previous->RemoveObject(object);
    else if (GIWorldLevel* level = CurrentWorldLevel())
        level->AddObject(object);
    mObjects.push_back(object);
    // The hit boxes are rebuilt after any change to the object list.
    mHitBoxes.Invalidate();
    object->SetOwnerScreen(this);
    // The owner screen must be set before this, because AddScreenLinks ignores objects without
    // one.
    if (!object->GetScreenLinks().empty()) AddScreenLinks(object, mScreenLinks);
}

bool GGameScreen::RemoveObject(GGameObject* object)
{
    if (!object) return false;
    const GNameId id = object->GetNameId();
    // The match is by name ID: the first entry with that ID is removed. A hover on it is dropped
    // without a leave call.
    auto found =
        std::find_if(mObjects.begin(), mObjects.end(), [&](GGameObject* o) { return o->GetNameId() == id; });
    if (found == mObjects.end()) return false;
    if (mHover && mHover->GetNameId() == id) mHover = nullptr;
    (*found)->SetOwnerScreen(nullptr);
    mObjects.erase(found);
    mHitBoxes.Invalidate();
    object->SetOwnerScreen(nullptr);
    return true;
}

void GGameScreen::AddChildScreen(GGameScreen* child)
{
    if (!child) return;
    // A close-up moving from another parent leaves that parent; the level is told on every add.
    if (GGameScreen* previous = child->GetParentScreen()) previous->RemoveChildScreen(child);
    if (GIWorldLevel* level = CurrentWorldLevel()) level->AddScreen(child);
    mChildScreens.push_back(child);
    child->SetParentScreen(this);
}

bool GGameScreen::RemoveChildScreen(GGameScreen* child)
{
    if (!child) return false;
    const GNameId id = child->GetNameId();
    // The match is by name ID, as in RemoveObject.
    auto found = std::find_if(mChildScreens.begin(), mChildScreens.end(),
                              [&](GGameScreen* s) { return s->GetNameId() == id; });
    if (found == mChildScreens.end()) return false;
    (*found)->SetParentScreen(nullptr);
    mChildScreens.erase(found);
    return true;
}

GGameObject* GGameScreen::FindObjectById(bool deep, GNameId id) const
{
    // The screen's own objects are searched first, then its close-ups depth first in list order.
    for (GGameObject* object : mObjects)
        if (object->GetNameId() == id) return object;
    if (deep)
        for (GGameScreen* child : mChildScreens)
            if (GGameObject* found = child->FindObjectById(true, id)) return found;
    return nullptr;
}

void GGameScreen::PlaceInFrontOf(const std::vector<GGameScreen*>& behind)
{
    if (mLevelScreen || !mRoot) return;
    // Starting from the described depth each time keeps repeated placements from stacking.
    GVObject::SetDepth(mRoot.get(), mDescribedDepth);
    constexpr float kNone = std::numeric_limits<float>::infinity();
    float lowest = kNone, highest = -kNone;
    for (const GGameScreen* screen : behind)
        if (screen && screen != this && screen->mRoot) WidenDepthRange(screen->mRoot.get(), lowest, highest);
    // top is the greatest world depth among the screens behind. With none behind, it stays minus
    // infinity and nothing moves.
    const float top = highest;
    lowest = kNone;
    highest = -kNone;
    WidenDepthRange(mRoot.get(), lowest, highest);
    // One whole step above: equal depths would leave the order to the order of attachment.
    if (top >= lowest) GVObject::SetDepth(mRoot.get(), mDescribedDepth + (top - lowest) + 1.0f);
}

void GGameScreen::AddScreenLinks(GGameObject* object, GScreenLinks& links)
{
    // An object without an owner screen adds no links.
    if (!object || !object->GetOwnerScreen()) return;
    for (GNameId screen : object->GetScreenLinks())
        links.emplace(screen, object->GetNameId());
}

GNameId GGameScreen::FindScreenLink(const GGameScreen* screen, const GScreenLinks& links)
{
    if (!screen) return GNameId();
    const auto found = links.find(screen->GetNameId());
    // A null screen, or one with no link, gives the null ID.
    return found != links.end() ? found->second : GNameId();
}

// ---- Scrolling --------------------------------------------------------------------------------------

void GGameScreen::Scroll(bool toLeft, bool immediate)
{
    // A screen without both scroll buttons does not scroll.
    if (!mLeftScroll || !mRightScroll) return;
    mShowingLeft = toLeft;
    if (immediate)
    {
        UpdateScrollArrows(toLeft);
        return;
    }
    const str state = toLeft ? "move_left" : "move_right";
    GVObject::SetState(mRoot.get(), state, -1);
    // The HUD waits for the end of the half's move; a half that cannot tell its end (missing, or
    // without that state) would keep it waiting for good, so the arrows follow at once instead.
    GVObject* half = toLeft ? mLeftHalf : mRightHalf;
    if (half && half->GetStates().GetNotifyCount(state) > 0)
        GLogicalMediator::Instance().SetHudBusy(true);
    else
        UpdateScrollArrows(toLeft);
}

void GGameScreen::UpdateScrollArrows(bool toLeft)
{
    // Only the arrow toward the hidden half shows: with the left half shown, the right arrow is
    // visible. The hint system is then asked to move its firefly for the new view.
    GVObject::SetState(mRoot.get(), toLeft ? "left" : "right", -1);
    if (mLeftScroll) mLeftScroll->SetVisible(!toLeft);
    if (mRightScroll) mRightScroll->SetVisible(toLeft);
    if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem())
        hints->TrySetFireflyToScreen(this, false);
}

void GGameScreen::SetCanScroll(bool canScroll)
{
    mCanScroll = canScroll;
    if (mRightScroll) mRightScroll->SetVisible(canScroll);
    if (mLeftScroll) mLeftScroll->SetVisible(canScroll);
}

// ---- Hints and search --------------------------------------------------------------------------------

str GGameScreen::MakeHintName() const
{
    // For a screen named attic, this gives hint_attic.
    return FormatPattern("hint_%s", GetName());
}

str GGameScreen::GetViewHalfName() const
{
    const GVObject* half = mShowingLeft ? mLeftHalf : mRightHalf;
    // A missing half falls back to <name>_left or <name>_right.
    return half ? half->GetName() : GetName() + (mShowingLeft ? "_left" : "_right");
}

str GGameScreen::GetHintScreenName() const
{
    // On a scrolling screen the name of the shown half is used, and mHintNamePrefix is always
    // appended at the end.
    return (mScrolling ? GetViewHalfName() : GetName()) + mHintNamePrefix;
}

bool GGameScreen::IsInLeftHalf(const GVObject* visual) const
{
    if (!mLeftHalf || !visual) return false;
    // The walk starts at the parent, so the left half itself does not count as inside it.
    for (const GVObject* up = visual->GetParent(); up; up = up->GetParent())
        if (up == mLeftHalf) return true;
    return false;
}

bool GGameScreen::GetObjectHintPoint(float& x, float& y, GGameObject* object)
{
    const GVObject* visual = object ? object->GetRootVisual() : nullptr;
    // The point is the visual's world origin, or 0, 0 without a visual. For an object in the half
    // not shown, that half's world offset is subtracted and a scroll to it starts. The result is
    // always true.
    x = visual ? visual->GetWorld().delta_x : 0.0f;
    y = visual ? visual->GetWorld().delta_y : 0.0f;
    if (!mScrolling || !visual) return true;
    const bool inLeft = IsInLeftHalf(visual);
    if (mShowingLeft && !inLeft)
    {
        if (mRightHalf)
        {
            x -= mRightHalf->GetWorld().delta_x;
            y -= mRightHalf->GetWorld().delta_y;
        }
        Scroll(false, false);
    }
    else if (!mShowingLeft && inLeft)
    {
        if (mLeftHalf)
        {
            x -= mLeftHalf->GetWorld().delta_x;
            y -= mLeftHalf->GetWorld().delta_y;
        }
        Scroll(true, false);
    }
    return true;
}

GGameObject* GGameScreen::FindDropTarget(GGameObject* item) const
{
    if (!item) return nullptr;
    const GGameAction* itemAction = item->GetAction();
    for (GGameObject* object : mObjects)
    {
        if (!object->CanAccept(item->GetNameId())) continue;
        const GGameAction* action = object->GetAction();
        // A target qualifies when it accepts the item and either its action has type 2 or the
        // item's action has type 3; the first in list order wins.
        if ((action && action->GetType() == 2) || (itemAction && itemAction->GetType() == 3)) return object;
    }
    return nullptr;
}

GGameScreen* GGameScreen::FindDropTargetScreen(GGameObject* item)
{
    // This screen is searched first, then its close-ups depth first.
    if (FindDropTarget(item)) return this;
    for (GGameScreen* child : mChildScreens)
        if (GGameScreen* found = child->FindDropTargetScreen(item)) return found;
    return nullptr;
}

bool GGameScreen::ContainsScreen(const GGameScreen* other) const
{
    if (!other) return false;
    // The match is by name ID and includes this screen itself.
    if (other->GetNameId() == mNameId) return true;
    return std::any_of(mChildScreens.begin(), mChildScreens.end(),
                       [&](const GGameScreen* child) { return child->ContainsScreen(other); });
}

GGameObject* GGameScreen::FindObjectLeadingTo(const GGameScreen* target) const
{
    // Only direct close-ups that contain the target at any depth are searched. The first one with
    // a link in this screen's map gives the level's object under that link.
    if (!target || target->GetNameId() == mNameId) return nullptr;
    GIWorldLevel* level = CurrentWorldLevel();
    for (const GGameScreen* child : mChildScreens)
    {
        if (!child->ContainsScreen(target)) continue;
        const GNameId link = FindScreenLink(child, mScreenLinks);
        if (!link.IsNull()) return level ? level->FindObject(link) : nullptr;
    }
    return nullptr;
}
