/*
 * Runs the ladder lever screen. Load finds the 16 cells, the mask and the lever, and hooks an end
 * command on every ladder state the lever can ask for. A drag moves the lever through MoveLever's
 * gate rule. The release makes AnimateStairs queue the ladder's route from the drag's start cell.
 * StartNextStairsState plays that queue one state at a time, each GStairsNotify asking for the
 * next, and ends in OnStairsArrived. The save holds the cell index and the hiding flag, and a
 * restored hide is closed on the first Tick.
 */
#include "game/world/stairs_pult.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/hud/item_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <cstdlib>

using namespace KV50;

namespace
{

// The number of cell indices, 0..15 row-major.
constexpr int32_t kCellCount = GStairsPult::kRows * GStairsPult::kColumns;

// For example, "m%d%d" with row 2 and column 3 gives "m23".
str CellName(const char* pattern, int32_t row, int32_t column)
{
    return FormatPattern(pattern, row, column);
}

void CloseInventory()
{
    if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->SetOpened(false);
}

// The ladder part "stairs_up" of the stairs object's root visual; null without the stairs object.
GVObject* Ladder(GGameObject* stairs)
{
    return stairs ? GVObject::FindChild(stairs->GetRootVisual(), "stairs_up") : nullptr;
}

} // namespace

KV_DEFINE_TYPE_INFO(GStairsPult, GGameScreen, GGameScreen)

bool GStairsPult::GStairsNotify::Execute()
{
    // The command holds no pointer: it looks the screen up by name at each end, and does nothing
    // when the level has no such screen or it is of another type.
    if (auto* pult = TypeCast<GStairsPult>(FindLevelScreen("stairs_pult_scr"))) pult->OnStairsStateEnd();
    return true;
}

bool GStairsPult::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    const bool loaded = GGameScreen::Load(description, name, levelScreen);
    mMask = GVObject::FindChild(GetRootVisual(), "shifter_mask");
    mLever = GVObject::FindChild(GetRootVisual(), "shifter");
    // Filled row-major, with a missing cell kept as null, so a position in mCells is the same
    // index that HitCell, MoveLever and the save use.
    mCells.clear();
    for (int32_t row = 1; row <= kRows; ++row)
        for (int32_t column = 1; column <= kColumns; ++column)
            mCells.push_back(GVObject::FindChild(GetRootVisual(), CellName("m%d%d", row, column)));
    if (GVObject* ladder = Ladder(Stairs()))
        for (int32_t row = 1; row <= kRows; ++row)
            RegisterStairsNotifies(ladder, row);
    if (description)
    {
        // "success_x" is the row and "success_y" the column. Their default 0 matches no cell,
        // because rows and columns start at 1, so without them IsAtSuccess never holds.
        mSuccessRow = LuaBinding::ToInteger<int32_t>(description->GetNumber("success_x", 0));
        mSuccessColumn = LuaBinding::ToInteger<int32_t>(description->GetNumber("success_y", 0));
    }
    return loaded;
}

void GStairsPult::RegisterStairsNotifies(GVObject* visual, int32_t row)
{
    // Hooks exactly the names AnimateStairs can queue. "vu" goes on columns 2..4 and "vd" on
    // columns 1..3. "hr" needs a row above 1 and "hl" a row below 4. For row 1 that is
    // vu_1_2..vu_1_4, vd_1_1..vd_1_3 and hl_1.
    GVStates& states = visual->GetStates();
    auto notify = [&](const str& state)
    { states.AddEndStateNotify(state, std::make_unique<GStairsNotify>()); };
    for (int32_t column = 2; column <= kColumns; ++column)
        notify(CellName("vu_%d_%d", row, column));
    for (int32_t column = 1; column < kColumns; ++column)
        notify(CellName("vd_%d_%d", row, column));
    if (row > 1) notify(FormatPattern("hr_%d", row));
    if (row < kRows) notify(FormatPattern("hl_%d", row));
}

GGameObject* GStairsPult::Stairs() const
{
    return FindLevelObject("stairs");
}

int32_t GStairsPult::HitCell(TPoint point) const
{
    // Scans in row-major order and skips cells that were not found.
    for (size_t i = 0; i < mCells.size(); ++i)
        if (mCells[i] && mCells[i]->HitTestXY(float(point.x), float(point.y))) return int32_t(i);
    return -1;
}

void GStairsPult::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    // Both paths put the lever and the stairs on the current cell. On restore it plays "show_load"
    // and leaves enabling to LoadState. Otherwise it also plays the stairs' "h1", then "show", and
    // enables the screen; this last step needs a root visual.
    const str leverState = CellName("pos_%d_%d", mRow, mColumn);
    GGameObject* stairs = Stairs();
    GVObject* stairsVisual = stairs ? stairs->GetRootVisual() : nullptr;
    if (restoring)
    {
        CloseInventory();
        GVObject::SetState(GetRootVisual(), "show_load", -1);
        GVObject::SetState(mLever, leverState, -1);
        GVObject::SetState(stairsVisual, CellName("f_%d_%d", mRow, mColumn), -1);
        return;
    }
    GVObject::SetState(mLever, leverState, -1);
    GVObject::SetState(stairsVisual, CellName("f_%d_%d", mRow, mColumn), -1);
    CloseInventory();
    GVObject::SetState(stairsVisual, "h1", -1);
    if (!GetRootVisual()) return;
    GVObject::SetState(GetRootVisual(), "show", -1);
    SetEnabled(true);
    SetCanClose(true);
}

void GStairsPult::Hide()
{
    GGameScreen::Hide();
}

bool GStairsPult::OnMouseDown(TPoint point)
{
    if (IsInputBlocked() || !IsEnabled()) return false;
    if (GetControls().OnMouseDown(point))
    {
        SetHoverObject(nullptr);
        return true;
    }
    // The lever takes no thing: a press on it while one is carried puts that back in the inventory.
    PutBackCarried();
    // A press on the mask, or one while a drag is still marked, records the lever's cell as the
    // drag start that AnimateStairs routes from.
    if ((mMask && mMask->HitTestXY(float(point.x), float(point.y))) || mDragging)
    {
        mDragging = true;
        mDragRow = mRow;
        mDragColumn = mColumn;
    }
    GVObject* root = GetRootVisual();
    // A press outside the root visual closes the screen; the press is taken in any case.
    if (root && !root->HitTestXY(float(point.x), float(point.y))) RequestClose();
    return true;
}

bool GStairsPult::OnMouseMove(TPoint point)
{
    if (IsInputBlocked() || !IsEnabled()) return false;
    if (!mDragging)
    {
        GetControls().OnMouseMove(point);
        return true;
    }
    // The lever follows onto any cell under the pointer, and MoveLever turns down those the gate
    // forbids.
    const int32_t cell = HitCell(point);
    if (cell >= 0) MoveLever(cell);
    return true;
}

bool GStairsPult::OnMouseUp(TPoint point)
{
    if (IsInputBlocked() || !IsEnabled()) return false;
    if (!mDragging)
    {
        if (GetControls().OnMouseUp(point)) SetHoverObject(nullptr);
        return true;
    }
    const int32_t cell = HitCell(point);
    if (cell >= 0) MoveLever(cell);
    // The drag ends before AnimateStairs runs. A release on the start cell queues nothing, so the
    // screen stays enabled and no arrival follows.
    mDragging = false;
    AnimateStairs();
    return true;
}

void GStairsPult::MoveLever(int32_t index)
{
    if (index < 0 || index >= kCellCount) return;
    // For example, index 6 gives row 2, column 3.
    const int32_t row = index / kColumns + 1;
    const int32_t column = index % kColumns + 1;
    // From column 1, a move is allowed when exactly one of "target column is 1" and "same row"
    // holds. So from (1,1), (3,1) and (1,4) are allowed, while (3,2) and (1,1) itself are refused.
    // From any other column, only the same row is allowed: from (2,3), (2,1) is allowed and (3,3)
    // refused.
    const bool allowed = mColumn == 1 ? (column == 1) != (row == mRow) : row == mRow;
    if (!allowed) return;
    mRow = row;
    mColumn = column;
    GVObject::SetState(mLever, CellName("pos_%d_%d", mRow, mColumn), -1);
    // The stairs' start state takes the lever's cell at once, before the ladder has animated
    // there.
    if (GGameObject* stairs = Stairs()) stairs->SetStartState(CellName("f_%d_%d", mRow, mColumn));
}

void GStairsPult::AnimateStairs()
{
    // The per-route state is reset, so the move sound can play once on each route.
    mRowDistance = 0;
    mMoveSoundPlayed = false;
    mQueue.clear();
    const int32_t r0 = mDragRow;
    const int32_t c0 = mDragColumn;
    // On one row, only one of the two loops runs. (2,1) to (2,3) queues vu_2_2, vu_2_3, and (2,3)
    // to (2,1) queues vd_2_2, vd_2_1.
    if (r0 == mRow)
    {
        for (int32_t k = c0 + 1; k <= mColumn; ++k)
            mQueue.push_back(CellName("vu_%d_%d", mRow, k));
        for (int32_t k = c0 - 1; k >= mColumn; --k)
            mQueue.push_back(CellName("vd_%d_%d", r0, k));
    }
    else
    {
        // Across rows, the route goes to column 1 on the start row, crosses the rows, then goes
        // out on the target row. (1,3) to (3,2) queues vd_1_2, vd_1_1, hr_2, hr_3, vu_3_2, with a
        // distance of 2.
        mRowDistance = std::abs(r0 - mRow);
        for (int32_t k = c0 - 1; k >= 1; --k)
            mQueue.push_back(CellName("vd_%d_%d", r0, k));
        for (int32_t k = r0 + 1; k <= mRow; ++k)
            mQueue.push_back(FormatPattern("hr_%d", k));
        for (int32_t k = r0 - 1; k >= mRow; --k)
            mQueue.push_back(FormatPattern("hl_%d", k));
        for (int32_t k = 2; k <= mColumn; ++k)
            mQueue.push_back(CellName("vu_%d_%d", mRow, k));
    }
    if (mQueue.empty()) return;
    // Input stays off while the ladder moves; OnStairsArrived turns it back on.
    SetEnabled(false);
    StartNextStairsState();
}

void GStairsPult::StartNextStairsState()
{
    GGameObject* stairs = Stairs();
    GVObject* ladder = Ladder(stairs);
    while (!mQueue.empty())
    {
        // Taken off the queue first: a state without animation ends inside SetState, and that end
        // asks for the next one.
        const str state = mQueue.front();
        mQueue.pop_front();
        // Only a state of the ladder part has its end command; any other would wait for good.
        if (!ladder || !ladder->GetStates().FindState(state))
        {
            LogLine("Stairs lever: the ladder has no state \"" + state + "\"; it is skipped");
            continue;
        }
        // Plays the move sound once per route, at the first row-crossing state; it is named by the
        // row distance, for example "move_shelf_ladder_2".
        if (!mMoveSoundPlayed && state.CStr()[0] == 'h')
        {
            mMoveSoundPlayed = true;
            PlaySoundOnce(FormatPattern("move_shelf_ladder_%i", mRowDistance));
        }
        GVObject::SetState(stairs->GetRootVisual(), state, -1);
        return;
    }
    // A queue that runs out, even one whose states were all skipped, still arrives.
    OnStairsArrived();
}

void GStairsPult::OnStairsStateEnd()
{
    // Called by GStairsNotify at the end of each ladder state.
    StartNextStairsState();
}

void GStairsPult::OnStairsArrived()
{
    // The screen is enabled again on every arrival; only the success cell goes on to the hide and
    // the close.
    SetEnabled(true);
    if (!IsAtSuccess()) return;
    GVObject::SetState(GetRootVisual(), "hide", -1);
    SetEnabled(false);
    mHiding = true;
    CloseAndCheck();
}

void GStairsPult::CloseAndCheck()
{
    // mHiding stays set through the level's CloseScreen call and is cleared after it. On the
    // success cell, OnSuccess runs and the screen is left disabled.
    SetCanClose(true);
    SetEnabled(true);
    if (GIWorldLevel* level = CurrentWorldLevel()) level->CloseScreen(this);
    mHiding = false;
    if (!IsAtSuccess()) return;
    OnSuccess();
    SetEnabled(false);
}

void GStairsPult::RequestClose()
{
    // Takes the same hide-and-close path as a successful arrival, so a close on the success cell
    // still reaches OnSuccess.
    GVObject::SetState(GetRootVisual(), "hide", -1);
    SetEnabled(false);
    mHiding = true;
    CloseAndCheck();
}

bool GStairsPult::LeaveOnRequest()
{
    // Refused while the ladder moves, because AnimateStairs disables the screen.
    if (IsInputBlocked() || !IsEnabled()) return false;
    RequestClose();
    return true;
}

void GStairsPult::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    // The flag is cleared before the close, so a hide restored by LoadState closes only once,
    // after the base Tick.
    if (!mArrivalPending) return;
    mArrivalPending = false;
    CloseAndCheck();
}

void GStairsPult::PlaceStairs()
{
    const str state = CellName("f_%d_%d", mRow, mColumn);
    if (GGameObject* stairs = Stairs())
    {
        GVObject::SetState(stairs->GetRootVisual(), state, -1);
        stairs->SetStartState(state);
    }
}

void GStairsPult::SaveState(TiXmlElement* element)
{
    GGameScreen::SaveState(element);
    WriteIntAttribute(element, "hiding", mHiding ? 1 : 0);
    // Row-major: row 3, column 2 is saved as 9.
    WriteIntAttribute(element, "index", (mRow - 1) * kColumns + mColumn - 1);
}

bool GStairsPult::LoadState(const TiXmlElement* element)
{
    GGameScreen::LoadState(element);
    // An index that is absent or refused leaves 0, which is cell m11.
    int32_t index = 0;
    ReadSavedInt(element, "index", 0, kCellCount - 1, index);
    // The row and column are set from the index before MoveLever, so its gate rule is checked
    // against the restored cell itself. PlaceStairs then shows that cell on the stairs whatever
    // MoveLever did.
    mRow = index / kColumns + 1;
    mColumn = index % kColumns + 1;
    MoveLever(index);
    PlaceStairs();
    bool hiding = false;
    // A save taken while hiding defers its close to the first Tick.
    if (ReadSavedFlag(element, "hiding", hiding) && hiding) mArrivalPending = true;
    SetEnabled(true);
    return true;
}
