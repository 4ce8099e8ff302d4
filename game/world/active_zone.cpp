/*
 * Two clickable game objects whose hit area is their root visual. A zone runs its described action
 * on click and shows a hint arrow and a cursor on hover; a point hands itself to the level as a
 * found item. Both check the disable flags first and show the disabled remark for a blocked click,
 * and both restore the leave cursor when the mouse leaves.
 */
#include "game/world/active_zone.h"

#include "game/flow/game_action.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

using namespace KV50;

bool HitVisibleVisual(GVObject* visual, TPoint point)
{
    // A hit needs a visual, a visible world record and a non-null hit from HitTestXY; the integer
    // point is converted to floats.
    return visual && visual->GetWorld().visible &&
           visual->HitTestXY(float(point.x), float(point.y)) != nullptr;
}

// ---- GActiveZone ------------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GActiveZone, GGameObject, GGameObject)

const char* GActiveZone::GetClassName() const
{
    return "GActiveZone";
}

bool GActiveZone::Load(GNameId id, GGameScreen* screen, TLuaTable* description)
{
    // Without a screen or a description the object is left untouched and loading fails.
    if (!screen || !description) return false;
    SetNameId(id);
    // The name id is set first, because the visual is looked up by the object's name. Load
    // succeeds only if that visual exists.
    SetRootVisual(FindScreenVisual(screen, GetName()));
    TLuaTable& table = *description;
    mText = table.GetString("text", "");
    mArrowX = float(table.GetNumber("arrow_x", 0));
    mArrowY = float(table.GetNumber("arrow_y", 0));
    mTextDeltaX = float(table.GetNumber("text_delta_x", 0));
    mTextDeltaY = float(table.GetNumber("text_delta_y", 0));
    SetDisabledText(table.GetString("disable_text", ""));
    LoadAction(table);
    mAngle = float(table.GetNumber("angle", 0));
    SetDisableFlags(ReadDisableFlags(table));
    SetEnterCursor(ReadCursorKind(table, "mouse_enter_cursor"));
    LoadScreenLinks(table);
    LoadVisibility(table);
    LoadAcceptList(table);
    return GetRootVisual() != nullptr;
}

void GActiveZone::OnClick()
{
    if (GetDisableFlags() & kClicksDisabled)
    {
        ShowDisabledRemark();
        return;
    }
    GIWorldLevel* level = CurrentWorldLevel();
    // Only an action whose type is 1 runs on click. A missing level or action does nothing.
    if (level && GetAction() && GetAction()->GetType() == 1) level->RunObjectAction(GetAction(), this);
}

bool GActiveZone::OnDraggedClick(GGameObject*)
{
    // This always returns false, whatever the click did.
    OnClick();
    return false;
}

bool GActiveZone::HitTest(TPoint point, bool)
{
    return HitVisibleVisual(GetRootVisual(), point);
}

bool GActiveZone::OnMouseEnter()
{
    // The arrow is shown before the hover check, so the hint appears even when hover is disabled.
    if (GHintArrow* arrow = GetHintArrow())
        arrow->Show(TVec2(mTextDeltaX, mTextDeltaY), TVec2(mArrowX, mArrowY), mAngle, mText);
    if (GetDisableFlags() & kHoverDisabled) return true;
    GIWorldLevel* level = CurrentWorldLevel();
    if (GGameObject* dragged = level ? level->GetDragObject() : nullptr)
    {
        // While something is dragged, the cursor changes only if this zone accepts it on hover;
        // otherwise the cursor is left as it was.
        if (AcceptsOnHover(dragged->GetNameId()) && GetCursorKind() != kCursorAccepts)
            SetCursorKind(kCursorAccepts);
    }
    else
        SetCursorKind(GetEnterCursor() >= 0 ? GetEnterCursor() : kCursorHasAcceptList);
    return true;
}

bool GActiveZone::OnMouseLeave()
{
    if (GHintArrow* arrow = GetHintArrow()) arrow->Hide();
    ShowLeaveCursor();
    return true;
}

// ---- GActivePoint -----------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GActivePoint, GGameObject, GGameObject)

const char* GActivePoint::GetClassName() const
{
    return "GActivePoint";
}

void GActivePoint::OnClick()
{
    if (GetDisableFlags() & kClicksDisabled)
    {
        ShowDisabledRemark();
        return;
    }
    if (GIWorldLevel* level = CurrentWorldLevel()) level->TakeFoundItem(this);
}

bool GActivePoint::OnDraggedClick(GGameObject*)
{
    // Taken with another thing in the hand, the find is the press's use: the carried thing goes back
    // without a word of not fitting.
    GIWorldLevel* level = CurrentWorldLevel();
    // A disabled point skips taking altogether. A successful take puts the carried thing back and
    // reports the click as handled.
    if (!(GetDisableFlags() & kClicksDisabled) && level && level->TakeFoundItem(this))
    {
        PutBackCarried();
        return true;
    }
    // If the take failed, OnClick shows the disabled remark or asks the level to take the item
    // once more.
    OnClick();
    return false;
}

bool GActivePoint::HitTest(TPoint point, bool)
{
    return HitVisibleVisual(GetRootVisual(), point);
}

bool GActivePoint::OnMouseEnter()
{
    // The cursor changes only when hover is enabled and an enter cursor is set; a point shows no
    // hint arrow.
    if (!(GetDisableFlags() & kHoverDisabled) && GetEnterCursor() >= 0) SetCursorKind(GetEnterCursor());
    return true;
}

bool GActivePoint::OnMouseLeave()
{
    ShowLeaveCursor();
    return true;
}
