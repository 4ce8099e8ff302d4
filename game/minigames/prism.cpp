/*
 * Runs the prism puzzle: prisms start in tray slots, the player carries them one click at a time
 * onto free board cells, and a beam entering at row kBeamRow, column 0 is traced across the board
 * after every change. mBoard holds one code per cell (empty, barrier or a prism's rotation code);
 * TraceBeam walks it through PrizmaReflect, marks each prism it turns as lit and extends the rays
 * effect segment by segment, and Retrace sets the ball's state from the result. CheckSolved
 * completes the puzzle when every prism is lit and the beam row's last cell holds kPrizma0 or
 * kPrizma270. Hints and skips follow whichever loaded arrangement best matches the board, and hint
 * flights and quarter turns report back through state-end notifications. A restored save that
 * fails CheckRestored sends every prism back to the tray.
 */
#include "game/minigames/prism.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/minigames/minigame_host.h"
#include "game/minigames/rays_effect.h"
#include "game/visual/animators.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "render/texture.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace KV50;

namespace
{

constexpr const char* kRaysTexture = "backgrounds/minigames/rays";
// Played only while TraceBeam passes the cell of the active prism (the one just picked up or
// dropped), and after a hint prism lands.
constexpr const char* kReflectSound = "laser_beam_reflect";
constexpr const char* kNoReflectSound = "laser_beam_no_reflect";
// The flight state of each prism; its end notification, registered in ReadPrisms, is what calls
// OnPrismMoved, so every prism must have it.
constexpr const char* kHintState = "move_hint";
// The prisms the tray shows before the start, in their rotations.
constexpr int32_t kShownFirst = 1;
constexpr int32_t kShownSecond = 4;
// A flying prism is set to this depth and goes back to kRestingDepth when its flight ends or a
// save is seated.
constexpr float kHintFlightDepth = 100.0f;
constexpr float kRestingDepth = 1.0f;

// World translation of a visual; PlaceOn and CellPosition work in these coordinates, while flights
// and saved positions use LocalOf.
TVec2 WorldOf(const GVObject* visual)
{
    return TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
}

TVec2 LocalOf(const GVObject* visual)
{
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

// A null visual counts as a miss, so callers may pass unfound children.
bool Hits(GVObject* visual, TPoint point)
{
    return visual && visual->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}

// Passed on as the inverse of the rays effect's vertical flag for each segment.
bool IsHorizontal(PrizmaDirection direction)
{
    return direction == PrizmaDirection::kLeft || direction == PrizmaDirection::kRight;
}

// The next cell in the direction; false off the board.
bool Step(int32_t& row, int32_t& column, PrizmaDirection direction)
{
    // Row and column change even when the step leaves the board, so callers step a copy and keep
    // the current cell for EdgePoint. Example: column kColumns - 1 stepping right becomes kColumns
    // and the function returns false.
    switch (direction)
    {
    case PrizmaDirection::kLeft:
        --column;
        break;
    case PrizmaDirection::kRight:
        ++column;
        break;
    case PrizmaDirection::kUp:
        --row;
        break;
    case PrizmaDirection::kDown:
        ++row;
        break;
    }
    return row >= 0 && row < GMinigamePrizma::kRows && column >= 0 && column < GMinigamePrizma::kColumns;
}

} // namespace

// Looks the turn up in a fixed table: each rotation code has exactly two entries, one the reverse
// of the other (kPrizma0 turns a beam moving left to down and one moving up to right). Any other
// code, such as empty or barrier, or an entry side not listed, returns false and leaves out as it
// was.
bool PrizmaReflect(int32_t code, PrizmaDirection in, PrizmaDirection& out)
{
    using D = PrizmaDirection;
    struct TTurn
    {
        int32_t code;
        D in;
        D out;
    };
    static constexpr TTurn kTurns[] = {
        {kPrizma0, D::kLeft, D::kDown}, {kPrizma0, D::kUp, D::kRight},     {kPrizma90, D::kRight, D::kDown},
        {kPrizma90, D::kUp, D::kLeft},  {kPrizma180, D::kRight, D::kUp},   {kPrizma180, D::kDown, D::kLeft},
        {kPrizma270, D::kLeft, D::kUp}, {kPrizma270, D::kDown, D::kRight},
    };
    for (const TTurn& turn : kTurns)
        if (turn.code == code && turn.in == in)
        {
            out = turn.out;
            return true;
        }
    return false;
}

KV_DEFINE_TYPE_INFO(GMinigamePrizma, GMinigame, GGameScreen)

// ---- Prisms -------------------------------------------------------------------------------------------

GPrizma::GPrizma(GVObject* visual_) : GMinigameObject(visual_)
{
    // One shadow child per quarter turn, "shadow_1" upwards; all start hidden and SetRotation
    // shows the one for the current turn.
    body = GVObject::FindChild(visual, "prizma");
    for (size_t i = 0; i < shadows.size(); ++i)
    {
        shadows[i] = GVObject::FindChild(visual, FormatPattern("shadow_%i", int32_t(i) + 1));
        GVObject::SetState(shadows[i], "novisible", -1);
    }
}

void GPrizma::SetRotation(int32_t quarterTurns)
{
    // Out-of-range turns are clamped, so 5 gives 3: rotation 270, shadows[3] and the body state
    // "start_rotate_270". Only the chosen shadow changes state; the others keep theirs, so callers
    // hide them first with SetShadowsState.
    quarterTurns = std::clamp(quarterTurns, 0, 3);
    rotation = quarterTurns * 90;
    currentShadow = shadows[size_t(quarterTurns)];
    GVObject::SetState(body, FormatPattern("start_rotate_%i", rotation), -1);
    GVObject::SetState(currentShadow, "will", -1);
}

void GPrizma::SetShadowsState(const str& name)
{
    for (GVObject* shadow : shadows)
        GVObject::SetState(shadow, name, -1);
}

void GPrizma::EndRotate()
{
    // Idle again, so OnMouseDown may pick the prism up and TakePrismFor may choose it.
    idle = true;
    rotating = false;
}

void GPrizma::SaveState(TiXmlElement* element)
{
    // Attribute names are part of the save format and are read back by LoadState with the same
    // names.
    WriteIntAttribute(element, "rotate", rotation);
    WriteIntAttribute(element, "isPosition", placement);
    WriteIntAttribute(element, "indexVector", index);
    WritePointAttribute(element, "position", LocalOf(visual));
}

void GPrizma::LoadState(const TiXmlElement* element)
{
    // A null element leaves the prism as it was. The puzzle's LoadState compares
    // RefusedSavedValues before and after these reads to decide whether the save is usable.
    if (!element) return;
    ReadSavedInt(element, "rotate", 0, 270, rotation);
    ReadSavedInt(element, "isPosition", kOnBoard, kInTray, placement);
    // A cell of the board or, in the tray, a slot (fewer than the cells).
    ReadSavedInt(element, "indexVector", 0, GMinigamePrizma::kCells - 1, index);
    TVec2 position;
    if (ReadPointAttribute(element, "position", position)) GVObject::SetPosition(visual, position);
    SetShadowsState("novisible");
    // A rotation that is no quarter turn is caught by the puzzle's check; the visual shows the nearest.
    const int32_t quarter = std::clamp(rotation / 90, 0, 3);
    // Example: a saved 135 gives quarter 1, the body state "start_rotate_90" and shadows[1], while
    // rotation itself stays 135 for CheckRestored to report.
    GVObject::SetState(body, FormatPattern("start_rotate_%i", quarter * 90), -1);
    currentShadow = shadows[size_t(quarter)];
    GVObject::SetState(currentShadow, "will", -1);
}

bool GPrizmaEndRotate::Execute()
{
    // The prism is marked idle before the puzzle writes its new code to the board and retraces.
    mPrism->EndRotate();
    mPuzzle->OnPrismRotated(mPrism);
    return true;
}

bool GPrizmaEndMove::Execute()
{
    // Called for both hint flights: the occupant sent to the tray and the prism brought to its
    // cell.
    mPuzzle->OnPrismMoved(mPrism);
    return true;
}

// ---- Loading ------------------------------------------------------------------------------------------

bool GMinigamePrizma::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    // A screen without its root visual would leave the trace and the placing nothing to work on.
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    const TVec2 root = WorldOf(GetRootVisual());
    // The board's outer edges and the two right-hand exit positions are fixed offsets from the
    // root's world position; EdgePoint ends a beam that leaves the board on them.
    mLeftX = root.x - 220.0f;
    mRightX = root.x + 270.0f;
    mTopY = root.y - 248.0f;
    mBottomY = root.y + 248.0f;
    mExitX3 = root.x + 303.0f;
    mExitX4 = root.x + 358.0f;
    // The board is cleared before ReadBoard marks barriers on it.
    mBoard.fill(kPrizmaEmpty);
    // Hint flights divide their distance by this value; zero or less makes FlyPrismTo use a
    // duration of 0.
    mHintSpeed = float(description->GetNumber("speec_fly_prizma_hint", 1.0));
    // Cells, arrangements and tray slots must exist before the prisms, since RestartFromTray
    // places each prism by them.
    if (!ReadBoard(*description) || !ReadPrisms()) return false;

    GVObject* rays = GVObject::FindChild(GetRootVisual(), "rays");
    mRays = rays ? TypeCast<MRaysEffect>(rays->GetEffects().FindEffect("rays_effect")) : nullptr;
    mBall = GVObject::FindChild(GetRootVisual(), "ball");
    if (!mRays || !mBall)
    {
        LogLine(FormatPattern("Prism puzzle \"%s\": %s", name,
                              !rays    ? "\"rays\" is missing"
                              : !mRays ? "\"rays\" has no effect \"rays_effect\" of class MRaysEffect"
                                       : "\"ball\" is missing"));
        return false;
    }
    // The entry segment is added once here; Retrace trims the effect back to this first segment,
    // so every trace starts from it.
    mRays->SetTexture(TTexture::Get(kRaysTexture));
    mRays->AddSegment(TVec2(root.x - 277.0f, root.y - 103.0f), TVec2(root.x - 277.0f, root.y - 18.0f), true);
    mRays->Start();
    RestartFromTray();
    return true;
}

bool GMinigamePrizma::ReadBoard(TLuaTable& description)
{
    GVObject* root = GetRootVisual();
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Prism puzzle \"%s\": %s", GetName(), what));
        return false;
    };
    // Cells are read by number until the first missing one; cell i sits at row (i - 1) / kColumns,
    // column (i - 1) % kColumns, so "maskCell_1" is row 0, column 0 and "maskCell_{kColumns+1}" is
    // row 1, column 0.
    for (int32_t i = 1; GVObject* cell = GVObject::FindChild(root, FormatPattern("maskCell_%i", i)); ++i)
    {
        const int32_t n = i - 1;
        mCells.push_back(PrizmaCell{cell, n / kColumns, n % kColumns});
    }
    if (mCells.size() != size_t(kCells))
        return fail(FormatPattern("%d cells \"maskCell_%%i\", not %d", int32_t(mCells.size()), kCells));

    // Barrier k goes to the k-th cell of the Lua list; the barriers are placed only when the list
    // and the "barriers_%i" visuals have the same length and every listed cell is on the board,
    // otherwise none is placed.
    std::vector<int32_t> barrierCells;
    ParseIntArray(barrierCells, GetLuaString(description, "index_mask_position_barrier"));
    for (int32_t i = 1; GVObject* barrier = GVObject::FindChild(root, FormatPattern("barriers_%i", i)); ++i)
        mBarriers.push_back(barrier);
    const bool inside = std::all_of(barrierCells.begin(), barrierCells.end(),
                                    [](int32_t cell) { return cell >= 0 && cell < kCells; });
    if (mBarriers.size() == barrierCells.size() && inside)
        for (size_t k = 0; k < mBarriers.size(); ++k)
        {
            GVObject::SetPositionInRoot(mBarriers[k], WorldOf(mCells[size_t(barrierCells[k])].visual));
            mBoard[size_t(barrierCells[k])] = kPrizmaBarrier;
        }
    else if (!mBarriers.empty())
        LogLine(FormatPattern("Prism puzzle \"%s\": %d barriers for the cells \"%s\"; none is placed",
                              GetName(), int32_t(mBarriers.size()),
                              GetLuaString(description, "index_mask_position_barrier")));

    // Arrangement n pairs, for each prism k in order, a cell with a rotation code; lists of the
    // wrong length are skipped without a log, and pairs off the board or with a code outside
    // kPrizma0..kPrizma270 drop the whole arrangement.
    for (int32_t n = 1; n <= kMaxSolutions; ++n)
    {
        std::vector<int32_t> cells;
        std::vector<int32_t> codes;
        ParseIntArray(cells, GetLuaString(description, FormatPattern("index_mask_is_true_pos_prizma_%i", n)));
        ParseIntArray(codes, GetLuaString(description, FormatPattern("true_rotete_prizma_%i", n)));
        if (cells.size() != size_t(kPrisms) || codes.size() != size_t(kPrisms)) continue;
        PrizmaSolution solution;
        bool valid = true;
        for (size_t k = 0; k < size_t(kPrisms); ++k)
        {
            valid =
                valid && cells[k] >= 0 && cells[k] < kCells && codes[k] >= kPrizma0 && codes[k] <= kPrizma270;
            solution.pairs[k] = {cells[k], codes[k]};
        }
        if (valid)
            mSolutions.push_back(solution);
        else
            LogLine(
                FormatPattern("Prism puzzle \"%s\": arrangement %d names a cell or code off the board; it is "
                              "left out",
                              GetName(), n));
    }
    // Hints, skips and the starting rotations all read an arrangement, so at least one must load.
    if (mSolutions.empty()) return fail("no accepted arrangement of eight prisms");
    mCurrentSolution = 0;

    // Tray slot i is the starting place of prism i, so the two counts must match.
    for (int32_t i = 1; GVObject* slot = GVObject::FindChild(root, FormatPattern("initPositionPrizma_%i", i));
         ++i)
        mTray.push_back(PrizmaTraySlot{slot, false});
    if (mTray.size() != size_t(kPrisms))
        return fail(FormatPattern("%d tray slots \"initPositionPrizma_%%i\", not %d", int32_t(mTray.size()),
                                  kPrisms));
    return true;
}

bool GMinigamePrizma::ReadPrisms()
{
    GVObject* root = GetRootVisual();
    // Prisms are found by number until the first missing one; ownership passes to AddPiece while
    // mPrisms keeps the raw pointer in index order.
    for (int32_t i = 1; GVObject* visual = GVObject::FindChild(root, FormatPattern("prizma_%i", i)); ++i)
    {
        auto prism = std::make_unique<GPrizma>(visual);
        // A flight that never ended would keep the puzzle busy for good.
        if (!visual->GetStates().AddEndStateNotify(kHintState,
                                                   std::make_unique<GPrizmaEndMove>(prism.get(), this)))
        {
            LogLine(FormatPattern("Prism puzzle \"%s\": \"prizma_%i\" has no state \"%s\"", GetName(), i,
                                  kHintState));
            return false;
        }
        // One end notification per quarter-turn state "rotate_0" .. "rotate_270"; their results
        // are not checked, unlike the flight state.
        for (int32_t degrees = 0; degrees < 360; degrees += 90)
            visual->GetStates().AddEndStateNotify(FormatPattern("rotate_%i", degrees),
                                                  std::make_unique<GPrizmaEndRotate>(prism.get(), this));
        mPrisms.push_back(prism.get());
        AddPiece(std::move(prism));
    }
    if (mPrisms.size() != size_t(kPrisms))
    {
        LogLine(FormatPattern("Prism puzzle \"%s\": %d prisms \"prizma_%%i\", not %d", GetName(),
                              int32_t(mPrisms.size()), kPrisms));
        return false;
    }
    return true;
}

void GMinigamePrizma::RestartFromTray()
{
    // A carried prism is dropped from the drag first so that no visual is left in hand while every
    // prism is moved.
    if (GetDragged()) EndDrag();
    mActive = nullptr;
    for (int32_t& code : mBoard)
        if (code != kPrizmaBarrier) code = kPrizmaEmpty;
    // Prism j starts in slot j turned to its code in the current arrangement, so the tray already
    // shows the rotations the solution needs.
    const PrizmaSolution& solution = GetCurrentSolution();
    for (size_t j = 0; j < mPrisms.size(); ++j)
    {
        GPrizma* prism = mPrisms[j];
        prism->placement = GPrizma::kInTray;
        prism->index = int32_t(j);
        prism->hintFlight = false;
        prism->idle = true;
        mTray[j].free = false;
        prism->SetShadowsState("novisible");
        PlaceOn(prism, mTray[j].visual);
        // The code's offset from kPrizma0 is the number of quarter turns; SetRotation clamps it
        // into 0..3.
        const int32_t turns = solution.pairs[j].second - kPrizma0;
        if (j == size_t(kShownFirst) || j == size_t(kShownSecond) || IsStarted())
            prism->SetRotation(turns);
        else
        {
            // Hidden until the start gives it its rotation.
            prism->rotation = turns * 90;
            prism->currentShadow = prism->shadows[size_t(turns)];
            GVObject::SetState(prism->body, "novisible", -1);
        }
    }
    // Clears a hint left running, then retraces so the beam and the ball match the emptied board.
    mBusy = false;
    Retrace();
}

void GMinigamePrizma::PlaceOn(GPrizma* prism, GVObject* target)
{
    GVObject::SetPositionInRoot(prism->visual, WorldOf(target));
}

// ---- The beam -----------------------------------------------------------------------------------------

TVec2 GMinigamePrizma::CellPosition(int32_t row, int32_t column) const
{
    // No bounds check: callers pass only cells on the board.
    return WorldOf(mCells[size_t(row * kColumns + column)].visual);
}

TVec2 GMinigamePrizma::EdgePoint(int32_t row, int32_t column, PrizmaDirection direction) const
{
    switch (direction)
    {
    case PrizmaDirection::kLeft:
        // Every cell of a row is taken to share its y, so column 1's is used for the row.
        return TVec2(mLeftX, CellPosition(row, 1).y);
    case PrizmaDirection::kRight:
        // Leaving right, the beam row ends at mExitX3, the row below at mExitX4 and every other
        // row at mRightX.
        return TVec2(row == kBeamRow       ? mExitX3
                     : row == kBeamRow + 1 ? mExitX4
                                           : mRightX,
                     CellPosition(row, 1).y);
    case PrizmaDirection::kUp:
        return TVec2(CellPosition(0, column).x, mTopY);
    case PrizmaDirection::kDown:
        return TVec2(CellPosition(0, column).x, mBottomY);
    }
    return TVec2();
}

void GMinigamePrizma::AddSegment(TVec2 to, PrizmaDirection direction)
{
    // Each segment continues from where the previous one ended, which is why TraceBeam adds them
    // in walking order.
    mRays->AddSegment(mRays->LastEnd(), to, !IsHorizontal(direction));
}

GPrizma* GMinigamePrizma::PrismAtCell(int32_t cell) const
{
    // A tray prism's slot number is no cell, whatever it equals.
    for (GPrizma* prism : mPrisms)
        if (prism->IsOnBoard() && prism->index == cell) return prism;
    return nullptr;
}

void GMinigamePrizma::Retrace()
{
    // Lit flags are cleared before tracing so that only prisms the new beam reaches end up lit.
    mRays->TrimToFirst();
    for (GPrizma* prism : mPrisms)
        if (prism->placement == GPrizma::kLit) prism->placement = GPrizma::kOnBoard;
    // The ball changes its state only when the beam's way out changes: setting a state restarts its
    // animation and rebuilds the ball's drawing data, which cost more than the trace itself.
    const char* ball = TraceBeam(kBeamRow, 0, PrizmaDirection::kRight) ? "activ" : "normal";
    const GVStateData* shown = mBall->GetStates().GetCurrentState();
    if (!shown || shown->GetName() != ball) GVObject::SetState(mBall, ball, -1);
}

bool GMinigamePrizma::TraceBeam(int32_t row, int32_t column, PrizmaDirection direction)
{
    // Each reflection maps one way in to one way out and back, so a beam from the edge never enters a
    // cell the same way twice: at most one step per cell and direction.
    for (int32_t steps = 0; steps <= kCells * 4; ++steps)
    {
        const int32_t cell = row * kColumns + column;
        const int32_t code = mBoard[size_t(cell)];
        PrizmaDirection out = direction;
        const bool reflects = PrizmaReflect(code, direction, out);
        // Compared against the active prism's cell, so a dropped prism sounds whether or not it
        // turns the beam.
        if (mActive && PrismAtCell(cell) == mActive)
            MinigameHost().PlaySound(reflects ? kReflectSound : kNoReflectSound);
        // Empty cells let the beam through unchanged; leaving the board from one ends the trace
        // with false, so a beam that crosses the beam row without turning never lights the ball.
        if (code == kPrizmaEmpty)
        {
            int32_t nextRow = row;
            int32_t nextColumn = column;
            if (!Step(nextRow, nextColumn, direction))
            {
                AddSegment(EdgePoint(row, column, direction), direction);
                return false;
            }
            row = nextRow;
            column = nextColumn;
            continue;
        }
        // Barriers and prisms both take the beam to their centre; one entered on a side with no
        // turn stops it there.
        AddSegment(CellPosition(row, column), direction);
        if (!reflects) return false;
        if (GPrizma* prism = PrismAtCell(cell)) prism->placement = GPrizma::kLit;
        direction = out;
        int32_t nextRow = row;
        int32_t nextColumn = column;
        if (!Step(nextRow, nextColumn, direction))
        {
            AddSegment(EdgePoint(row, column, direction), direction);
            // Example: a prism at the beam row's last cell turning the beam right sends it out at
            // mExitX3 and returns true; leaving at any other edge returns false.
            return direction == PrizmaDirection::kRight && row == kBeamRow;
        }
        row = nextRow;
        column = nextColumn;
    }
    return false;
}

void GMinigamePrizma::CheckSolved()
{
    // With no prisms the puzzle can never be solved.
    if (mPrisms.empty()) return;
    for (const GPrizma* prism : mPrisms)
        if (prism->placement != GPrizma::kLit) return;
    // The beam row's last cell must hold one of these two codes, besides every prism being lit.
    const int32_t last = mBoard[size_t(kBeamRow * kColumns + kColumns - 1)];
    if (last == kPrizma0 || last == kPrizma270) OnComplete();
}

// ---- Placing ------------------------------------------------------------------------------------------

bool GMinigamePrizma::OnMouseMove(TPoint point)
{
    GMinigame::OnMouseMove(point);
    // No hovering before the start, after completion or while a prism is carried.
    if (!IsStarted() || IsComplete() || GetDragged()) return true;
    GPrizma* hovered = nullptr;
    for (GPrizma* prism : mPrisms)
        if (Hits(prism->visual, point))
        {
            hovered = prism;
            break;
        }
    HoverPiece(hovered);
    return true;
}

bool GMinigamePrizma::OnMouseDown(TPoint point)
{
    // While a prism flies (a hint's second flight may outlast the first) its cell is promised to it.
    const bool flying =
        std::any_of(mPrisms.begin(), mPrisms.end(), [](const GPrizma* p) { return !p->idle; });
    if (mBusy || flying) return true;
    // Before the start or after completion, clicks go to GGameScreen, skipping GMinigame's own
    // handling.
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    GMinigame::OnMouseDown(point);
    GIMinigameHost& host = MinigameHost();
    // One click picks a prism up and a later click drops it; no prism in hand means this click is
    // a pick.
    if (!GetDragged())
    {
        GPrizma* picked = nullptr;
        for (GPrizma* prism : mPrisms)
            if (prism->idle && Hits(prism->visual, point))
            {
                picked = prism;
                break;
            }
        if (!picked) return true;
        mActive = picked;
        // Leaving the tray frees its slot; leaving the board empties its cell and retraces at
        // once, with the prism active so its old cell sounds.
        if (picked->placement == GPrizma::kInTray)
        {
            if (picked->index >= 0 && size_t(picked->index) < mTray.size())
                mTray[size_t(picked->index)].free = true;
        }
        else
        {
            mBoard[size_t(picked->index)] = kPrizmaEmpty;
            Retrace();
        }
        picked->SetShadowsState("novisible");
        BeginDrag(picked->visual);
        host.SetCursorKind(kCursorCarries);
        return true;
    }

    // After a restored save mActive comes from the dragged visual, so the fallback finds the same
    // prism by its visual.
    GPrizma* prism = mActive ? mActive : static_cast<GPrizma*>(FindPiece(GetDragged()));
    if (!prism) return true;
    GVObject* target = nullptr;
    int32_t slot = -1;
    int32_t cell = -1;
    // Free tray slots are tested before empty cells; a click on neither keeps the prism in hand.
    for (size_t i = 0; i < mTray.size() && !target; ++i)
        if (mTray[i].free && Hits(mTray[i].visual, point))
        {
            target = mTray[i].visual;
            slot = int32_t(i);
        }
    for (size_t i = 0; i < mCells.size() && !target; ++i)
        if (mBoard[i] == kPrizmaEmpty && Hits(mCells[i].visual, point))
        {
            target = mCells[i].visual;
            cell = int32_t(i);
        }
    if (!target) return true;

    EndDrag();
    host.SetCursorKind(kCursorNormal);
    HoverPiece(nullptr);
    PlaceOn(prism, target);
    GVObject::SetState(prism->currentShadow, "normal", -1);
    // A prism put back in the tray is not traced and cannot solve the puzzle.
    if (slot >= 0)
    {
        prism->placement = GPrizma::kInTray;
        prism->index = slot;
        mTray[size_t(slot)].free = false;
        mActive = nullptr;
        return true;
    }
    prism->placement = GPrizma::kOnBoard;
    prism->index = cell;
    mBoard[size_t(cell)] = prism->Code();
    // The dropped prism is still the active one, so the trace sounds its reflection.
    Retrace();
    mActive = nullptr;
    CheckSolved();
    return true;
}

// ---- Hints, skip, reset -------------------------------------------------------------------------------

size_t GMinigamePrizma::SolutionIndex(const PrizmaSolution& solution) const
{
    // Valid only for a reference into mSolutions, such as ChooseSolution returns.
    return size_t(&solution - mSolutions.data());
}

const PrizmaSolution& GMinigamePrizma::ChooseSolution() const
{
    // Scores each arrangement by how many board prisms already match one of its (cell, code)
    // pairs; the strict comparison keeps the earliest on a tie, and with no matches arrangement 0
    // wins. Example: scores 2, 3, 3 choose arrangement 1.
    size_t best = 0;
    int32_t bestScore = 0;
    for (size_t s = 0; s < mSolutions.size(); ++s)
    {
        int32_t score = 0;
        for (const GPrizma* prism : mPrisms)
        {
            if (!prism->IsOnBoard()) continue;
            const std::pair<int32_t, int32_t> placed{prism->index, prism->Code()};
            if (std::find(mSolutions[s].pairs.begin(), mSolutions[s].pairs.end(), placed) !=
                mSolutions[s].pairs.end())
                ++score;
        }
        if (score > bestScore)
        {
            best = s;
            bestScore = score;
        }
    }
    return mSolutions[best];
}

GPrizma* GMinigamePrizma::TakePrismFor(int32_t code)
{
    const PrizmaSolution& solution = GetCurrentSolution();
    auto inArrangement = [&](int32_t cell)
    {
        return std::any_of(solution.pairs.begin(), solution.pairs.end(),
                           [&](const std::pair<int32_t, int32_t>& pair) { return pair.first == cell; });
    };
    // First choice is an idle board prism with the needed code on a cell outside the arrangement;
    // its cell is emptied and the beam retraced before it flies.
    for (GPrizma* prism : mPrisms)
        if (prism->IsOnBoard() && prism->idle && prism->Code() == code && !inArrangement(prism->index))
        {
            mBoard[size_t(prism->index)] = kPrizmaEmpty;
            Retrace();
            return prism;
        }
    // Otherwise an idle tray prism with the code, whose slot is freed; placement is left for the
    // caller to set.
    for (GPrizma* prism : mPrisms)
        if (prism->placement == GPrizma::kInTray && prism->idle && prism->Code() == code)
        {
            if (prism->index >= 0 && size_t(prism->index) < mTray.size())
                mTray[size_t(prism->index)].free = true;
            return prism;
        }
    return nullptr;
}

bool GMinigamePrizma::ShowHint()
{
    // One hint at a time: mBusy stays set until a flight ends in OnPrismMoved.
    if (!IsStarted() || IsComplete() || mBusy) return false;
    mCurrentSolution = SolutionIndex(ChooseSolution());
    mBusy = true;
    const PrizmaSolution& solution = GetCurrentSolution();
    // The first pair of the chosen arrangement whose cell lacks its code is the one the hint
    // fixes; with none the hint reports success without moving anything.
    const auto open = std::find_if(solution.pairs.begin(), solution.pairs.end(),
                                   [&](const std::pair<int32_t, int32_t>& pair)
                                   { return mBoard[size_t(pair.first)] != pair.second; });
    if (open == solution.pairs.end())
    {
        mBusy = false;
        return true;
    }
    const auto [cell, code] = *open;
    bool answer = true;
    // A wrong prism on that cell is first sent to the first free tray slot; without a free slot
    // its target is its own position.
    if (mBoard[size_t(cell)] != kPrizmaEmpty)
    {
        GPrizma* occupant = PrismAtCell(cell);
        if (!occupant || !occupant->idle)
        {
            mBusy = false;
            return false;
        }
        occupant->placement = GPrizma::kInTray;
        mBoard[size_t(cell)] = kPrizmaEmpty;
        TVec2 target = LocalOf(occupant->visual);
        const auto free =
            std::find_if(mTray.begin(), mTray.end(), [](const PrizmaTraySlot& s) { return s.free; });
        if (free != mTray.end())
        {
            free->free = false;
            occupant->index = int32_t(free - mTray.begin());
            target = LocalOf(free->visual);
        }
        FlyPrismTo(occupant, target);
        answer = false;
    }
    // The prism is marked on the board and at its cell before it flies, so a save made during the
    // flight seats it there.
    GPrizma* bring = TakePrismFor(code);
    if (!bring)
    {
        mBusy = false;
        // False here means only the occupant was moved.
        return answer;
    }
    bring->placement = GPrizma::kOnBoard;
    bring->index = cell;
    bring->hintFlight = true;
    FlyPrismTo(bring, LocalOf(mCells[size_t(cell)].visual));
    return true;
}

void GMinigamePrizma::FlyPrismTo(GPrizma* prism, TVec2 target)
{
    const TVec2 from = LocalOf(prism->visual);
    const float distance = std::hypot(target.x - from.x, target.y - from.y);
    // Example: 300 units at speed 2 gives FlightTime(150); the conversion to a duration is
    // FlightTime's.
    const int32_t duration = mHintSpeed > 0.0f ? FlightTime(distance / mHintSpeed) : 0;
    prism->idle = false;
    prism->SetShadowsState("novisible");
    // The animator takes its keys when the state starts, so they are aimed first.
    const GVStateData* state = prism->visual->GetStates().FindState(kHintState);
    AimFlight(state ? state->GetAnimator(0) : nullptr, duration, target);
    GVObject::SetState(prism->visual, kHintState, -1);
    // Shadows were hidden above and come back in OnPrismMoved.
    GVObject::SetDepth(prism->visual, kHintFlightDepth);
}

void GMinigamePrizma::OnPrismMoved(GPrizma* prism)
{
    prism->idle = true;
    GVObject::SetState(prism->currentShadow, "normal", -1);
    GVObject::SetDepth(prism->visual, kRestingDepth);
    // Only a prism brought to its cell by a hint is written to the board; one sent to the tray
    // just becomes idle.
    const bool hinted = prism->hintFlight;
    prism->hintFlight = false;
    if (hinted)
    {
        prism->placement = GPrizma::kLit;
        mBoard[size_t(prism->index)] = prism->Code();
    }
    mBusy = false;
    if (hinted) MinigameHost().PlaySound(kReflectSound);
    // The retrace recomputes the lit flags from the beam before the solved check.
    Retrace();
    CheckSolved();
    if (hinted && mChainedHintPending)
    {
        mChainedHintPending = false;
        ShowHint();
    }
}

void GMinigamePrizma::OnPrismRotated(GPrizma* prism)
{
    mBusy = false;
    // While a prism is carried the board is left as is.
    if (GetDragged()) return;
    if (prism->IsOnBoard()) mBoard[size_t(prism->index)] = prism->Code();
    Retrace();
    CheckSolved();
    if (mChainedHintPending)
    {
        ShowHint();
        mChainedHintPending = false;
    }
}

void GMinigamePrizma::StartPuzzle()
{
    const PrizmaSolution& solution = GetCurrentSolution();
    // The two prisms already shown in the tray keep their rotations; the rest get theirs from the
    // current arrangement, which also makes them visible.
    for (size_t i = 0; i < mPrisms.size(); ++i)
        if (i != size_t(kShownFirst) && i != size_t(kShownSecond))
            mPrisms[i]->SetRotation(solution.pairs[i].second - kPrizma0);
}

void GMinigamePrizma::DoSkip()
{
    if (GetDragged()) EndDrag();
    mActive = nullptr;
    // Skipping also follows the arrangement closest to the board, moving prism i to pair i.
    mCurrentSolution = SolutionIndex(ChooseSolution());
    const PrizmaSolution& solution = GetCurrentSolution();
    // All old slots and cells are freed in this pass and the board filled only in the next, so
    // clearing one prism's old cell cannot erase another's new code.
    for (size_t i = 0; i < mPrisms.size(); ++i)
    {
        GPrizma* prism = mPrisms[i];
        if (prism->placement == GPrizma::kInTray)
        {
            if (prism->index >= 0 && size_t(prism->index) < mTray.size())
                mTray[size_t(prism->index)].free = true;
        }
        else
            mBoard[size_t(prism->index)] = kPrizmaEmpty;
        const auto [cell, code] = solution.pairs[i];
        PlaceOn(prism, mCells[size_t(cell)].visual);
        prism->SetShadowsState("novisible");
        prism->SetRotation(code - kPrizma0);
        prism->index = cell;
        // On the board now, so that the trace can light it.
        prism->placement = GPrizma::kOnBoard;
    }
    for (GPrizma* prism : mPrisms)
        mBoard[size_t(prism->index)] = prism->Code();
    Retrace();
    CheckSolved();
}

void GMinigamePrizma::DoReset()
{
    // Board prisms go to the first free slots in order and keep their rotations; tray prisms stay.
    for (GPrizma* prism : mPrisms)
    {
        if (!prism->IsOnBoard()) continue;
        mBoard[size_t(prism->index)] = kPrizmaEmpty;
        const auto free =
            std::find_if(mTray.begin(), mTray.end(), [](const PrizmaTraySlot& s) { return s.free; });
        if (free == mTray.end()) continue;
        PlaceOn(prism, free->visual);
        free->free = false;
        prism->index = int32_t(free - mTray.begin());
        prism->placement = GPrizma::kInTray;
    }
    Retrace();
}

// ---- Saving -------------------------------------------------------------------------------------------

void GMinigamePrizma::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Puzzle data is written only while the puzzle runs; LoadState reads it under the same
    // condition.
    if (!element || !IsStarted() || IsComplete()) return;
    str tray;
    // One flag per slot with a trailing comma, e.g. "1,0,1," for free, taken, free.
    for (const PrizmaTraySlot& slot : mTray)
        tray += FormatPattern("%i,", slot.free ? 1 : 0);
    WriteStrAttribute(element, "strInitPositionPrizma", tray);
    TiXmlElement* node = AddChildElement(element, "prizmaNode");
    // Prisms are written in mPrisms order, which LoadState relies on to match them back.
    for (GPrizma* prism : mPrisms)
        prism->SaveState(AddChildElement(node, "prizma"));
}

// Returns an empty string when the restored prisms and slots agree, otherwise a reason for the
// log.
str GMinigamePrizma::CheckRestored() const
{
    std::array<int32_t, kCells> onCell{};
    std::vector<int32_t> inSlot(mTray.size(), 0);
    for (size_t i = 0; i < mPrisms.size(); ++i)
    {
        const GPrizma* prism = mPrisms[i];
        const int32_t n = int32_t(i) + 1;
        // Only quarter turns from 0 to 270 are accepted.
        if (prism->rotation < 0 || prism->rotation > 270 || prism->rotation % 90 != 0)
            return FormatPattern("prism %d stands at %d degrees", n, prism->rotation);
        if (prism->IsOnBoard())
        {
            if (prism->index < 0 || prism->index >= kCells)
                return FormatPattern("prism %d lies on cell %d off the board", n, prism->index);
            // A cell may hold no barrier and at most one prism.
            if (mBoard[size_t(prism->index)] == kPrizmaBarrier || ++onCell[size_t(prism->index)] > 1)
                return FormatPattern("prism %d lies on the taken cell %d", n, prism->index);
        }
        else if (prism->placement == GPrizma::kInTray)
        {
            // A prism carried from the tray left its slot free.
            const bool carried = prism->visual == GetDragged();
            if (prism->index < 0 || size_t(prism->index) >= mTray.size() ||
                (mTray[size_t(prism->index)].free && !carried) || ++inSlot[size_t(prism->index)] > 1)
                return FormatPattern("prism %d lies on slot %d", n, prism->index);
        }
        else
            return FormatPattern("prism %d has the place %d", n, prism->placement);
    }
    // Each slot marked taken must hold a prism.
    for (size_t s = 0; s < mTray.size(); ++s)
        if (!mTray[s].free && inSlot[s] == 0)
            return FormatPattern("slot %d is taken by no prism", int32_t(s));
    return str();
}

void GMinigamePrizma::SeatPrisms()
{
    for (GPrizma* prism : mPrisms)
    {
        // The carried prism stays where it is in hand.
        if (prism->visual == GetDragged()) continue;
        GVObject::SetState(prism->visual, "normal", 0);
        GVObject::SetDepth(prism->visual, kRestingDepth);
        // Depends on CheckRestored having passed, since index is used unchecked.
        PlaceOn(prism, prism->IsOnBoard() ? mCells[size_t(prism->index)].visual
                                          : mTray[size_t(prism->index)].visual);
    }
}

bool GMinigamePrizma::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    // Taken before any read so that a refusal among this puzzle's values can be told apart from
    // earlier ones.
    const uint32_t refused = RefusedSavedValues();
    std::vector<int32_t> tray;
    // The slot flags change only when the whole list reads back.
    if (ReadSavedIntList(element, "strInitPositionPrizma", mTray.size(), 0, 1, tray))
        for (size_t i = 0; i < mTray.size(); ++i)
            mTray[i].free = tray[i] == 1;
    const TiXmlElement* node = element->FirstChildElement("prizmaNode");
    const TiXmlElement* saved = node ? node->FirstChildElement("prizma") : nullptr;
    for (GPrizma* prism : mPrisms)
    {
        // With fewer saved prisms than loaded ones, the rest keep their current state.
        if (!saved) break;
        prism->LoadState(saved);
        saved = saved->NextSiblingElement("prizma");
    }
    // The board is rebuilt from the prisms after the check, not read from the save.
    for (int32_t& code : mBoard)
        if (code != kPrizmaBarrier) code = kPrizmaEmpty;
    const str broken = RefusedSavedValues() != refused ? str("a saved value is refused") : CheckRestored();
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(FormatPattern(
            "Prism puzzle \"%s\": the saved state is broken (%s); the prisms go back to the tray", GetName(),
            broken));
        // Any inconsistency restarts the whole layout rather than keeping part of it.
        RestartFromTray();
        return true;
    }
    // A prism carried off the board left its cell empty.
    for (GPrizma* prism : mPrisms)
        if (prism->IsOnBoard() && prism->visual != GetDragged()) mBoard[size_t(prism->index)] = prism->Code();
    mActive = GetDragged() ? static_cast<GPrizma*>(FindPiece(GetDragged())) : nullptr;
    // A save taken during a hint's flight puts the prism where the flight was going.
    SeatPrisms();
    // Lit flags are not saved; the trace recomputes them from the rebuilt board.
    Retrace();
    return true;
}
