/*
 * Runs the chess-knight puzzle: it loads targets, buttons, the knight and indicators from the
 * description and the visual tree, turns pointer hover and clicks on buttons into knight moves,
 * and advances the target when a move's animation ends. Input passes through three states: idle,
 * evaluating during a press, and moving while a knight move state plays. GKnightEndMove fires at
 * the end of each move state and calls the knight's EndMove, which hands control back through
 * OnKnightMoveEnd. Hints search a path to the current target, play one move and chain the next
 * ones from OnKnightMoveEnd. Saves hold the target index and the knight's cell and visual
 * position.
 */
#include "game/minigames/chess_knight.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

using namespace KV50;

namespace
{

// Pixel size of one board cell; cell coordinates become visual offsets as kCell times the
// coordinate minus a fixed offset per piece kind.
constexpr float kCell = 39.0f;

// The two opposite moves of each button, first indicator first.
const GKnightMove kButtonMoves[8][2] = {
    {{1, 2, "down_right"}, {-1, -2, "left_s_up"}}, {{-1, 2, "down_left"}, {1, -2, "right_s_up"}},
    {{-2, 1, "down_s_left"}, {2, -1, "right_up"}}, {{2, 1, "down_s_right"}, {-2, -1, "left_up"}},
    {{-2, 1, "left_down"}, {2, -1, "up_s_right"}}, {{2, 1, "right_down"}, {-2, -1, "up_s_left"}},
    {{1, 2, "right_s_down"}, {-1, -2, "up_left"}}, {{-1, 2, "left_s_down"}, {1, -2, "up_right"}},
};

// Each coordinate is clamped on its own, so an off-board cell lands on the nearest edge cell; for
// example x = -1 becomes 0 and y stays as it is when on the board.
GKnightCell Clamped(GKnightCell cell)
{
    const int32_t last = GKnightSearchState::kBoardSize - 1;
    return {std::clamp(cell.x, 0, last), std::clamp(cell.y, 0, last)};
}

// A null visual never hits, so a button whose indicator child was not found simply never offers
// that move.
bool Hits(GVObject* visual, TPoint point)
{
    return visual && visual->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameChessknight, GMinigame, GGameScreen)

// ---- Pieces -------------------------------------------------------------------------------------------

GMinigameChessknightButton::GMinigameChessknightButton(GVObject* visual_, GVObject* first, GVObject* second,
                                                       const GKnightMove& firstMove_,
                                                       const GKnightMove& secondMove_)
    : GMinigameObject(visual_), firstIndicator(first), secondIndicator(second), firstMove(firstMove_),
      secondMove(secondMove_), current{0, 0, "normal"}
{
}

// Indicators are tested only when the point is also on the button itself, and the first indicator
// wins when both contain the point.
bool GMinigameChessknightButton::HoverAt(TPoint point)
{
    if (Hits(visual, point))
    {
        if (Hits(firstIndicator, point))
        {
            GVObject::SetState(firstIndicator, "active", -1);
            GVObject::SetState(secondIndicator, "normal", -1);
            current = firstMove;
            return true;
        }
        if (Hits(secondIndicator, point))
        {
            GVObject::SetState(firstIndicator, "normal", -1);
            GVObject::SetState(secondIndicator, "active", -1);
            current = secondMove;
            return true;
        }
    }
    // Any other point clears the current move, so a click that follows without a fresh hover on an
    // indicator plays nothing.
    ResetIndicators();
    return false;
}

// The move returned is whatever the last hover left current; the button turns "pressed" even when
// that is the "normal" no-move, which OnMouseDown then ignores.
bool GMinigameChessknightButton::ClickAt(TPoint point, GKnightMove& move)
{
    if (!Hits(visual, point)) return false;
    GVObject::SetState(visual, "pressed", -1);
    move = current;
    return true;
}

void GMinigameChessknightButton::ResetIndicators()
{
    GVObject::SetState(firstIndicator, "normal", -1);
    GVObject::SetState(secondIndicator, "normal", -1);
    // Zero deltas and the "normal" name form the no-move sentinel that OnMouseDown checks for.
    current = GKnightMove{0, 0, "normal"};
}

void GMinigameChessknightKnight::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "posX", cell.x);
    WriteIntAttribute(element, "posY", cell.y);
    // The visual's local offset is stored beside the cell so loading can put the visual back
    // exactly instead of rebuilding it from the cell.
    WritePointAttribute(element, "pos", TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y));
}

void GMinigameChessknightKnight::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // Reading starts from the current cell, and each coordinate read is bounded to the board.
    GKnightCell saved = cell;
    ReadSavedInt(element, "posX", 0, GKnightSearchState::kBoardSize - 1, saved.x);
    ReadSavedInt(element, "posY", 0, GKnightSearchState::kBoardSize - 1, saved.y);
    TVec2 position;
    // With a saved "pos" only the cell is set and the visual goes to the saved offset; without it
    // the visual is placed from the cell.
    if (ReadPointAttribute(element, "pos", position))
    {
        mPuzzle->PlaceKnight(saved, false);
        GVObject::SetPosition(visual, position);
    }
    else
        mPuzzle->PlaceKnight(saved, true);
}

void GMinigameChessknightKnight::EndMove()
{
    // The base class finishes the move first, then the puzzle returns input to idle and checks the
    // reached target.
    GMinigameObject::EndMove();
    mPuzzle->OnKnightMoveEnd();
}

// Runs when one of the knight's move states ends, as registered in Load.
bool GKnightEndMove::Execute()
{
    mKnight->EndMove();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigameChessknight::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    // The base description loads first; the fail lambda logs with the puzzle name and returns
    // false, so each check can end the load with a single return.
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Chess-knight puzzle \"%s\": %s", name, what));
        return false;
    };
    for (int32_t i = 1; i <= kTargets; ++i)
    {
        // NaN as the default tells a missing key apart from a legitimate coordinate of 0.
        const double x = description->GetNumber(FormatPattern("endX%d", i), NAN);
        const double y = description->GetNumber(FormatPattern("endY%d", i), NAN);
        if (std::isnan(x) || std::isnan(y))
            return fail(FormatPattern("the target \"endX%d\"/\"endY%d\" is missing", i, i));
        const GKnightCell target{LuaBinding::ToInteger<int32_t>(x), LuaBinding::ToInteger<int32_t>(y)};
        if (!GKnightSearchState::OnBoard(target.x, target.y))
            return fail(FormatPattern("the target %d (%d, %d) is off the board", i, target.x, target.y));
        mTargets.push_back(target);
    }
    // The start cell defaults to (0, 0) and is not checked here; PlaceKnight clamps it onto the
    // board.
    mStart = {LuaBinding::ToInteger<int32_t>(description->GetNumber("knightX", 0)),
              LuaBinding::ToInteger<int32_t>(description->GetNumber("knightY", 0))};

    GVObject* root = GetRootVisual();
    // Buttons are optional: a missing "button<d>" is skipped, and button d always takes row d - 1
    // of kButtonMoves whatever buttons are absent.
    for (int32_t d = 1; d <= 8; ++d)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("button%d", d));
        if (!visual) continue;
        auto button = std::make_unique<GMinigameChessknightButton>(
            visual, GVObject::FindChild(visual, visual->GetName() + "_ind1"),
            GVObject::FindChild(visual, visual->GetName() + "_ind2"), kButtonMoves[d - 1][0],
            kButtonMoves[d - 1][1]);
        // The raw pointer is taken before ownership moves into AddPiece.
        mButtons.push_back(button.get());
        AddPiece(std::move(button));
    }

    GVObject* knightVisual = GVObject::FindChild(root, "knight");
    if (!knightVisual) return fail("\"knight\" is missing");
    auto knight = std::make_unique<GMinigameChessknightKnight>(knightVisual, this);
    mKnight = knight.get();
    AddPiece(std::move(knight));
    // The knight is placed on its start cell before its move states are registered.
    PlaceKnight(mStart, true);
    // Every move the search knows must exist as a state on the knight, since only its end
    // notification returns input to idle.
    for (const GKnightMove& move : GKnightSearchState::Moves())
        if (!knightVisual->GetStates().AddEndStateNotify(move.name,
                                                         std::make_unique<GKnightEndMove>(mKnight)))
            // A move whose end never comes would lock the board for good.
            return fail(FormatPattern("\"knight\" has no state \"%s\"", move.name));

    // Indicators are read until the first missing name; more than kTargets fails here, fewer fails
    // after the loop.
    for (int32_t i = 1;; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("indicator%i", i));
        if (!visual) break;
        if (i > kTargets) return fail(FormatPattern("\"indicator%i\" has no target", i));
        auto indicator = std::make_unique<GMinigameChessknightIndicator>(visual, mTargets[size_t(i - 1)]);
        PlaceIndicator(*indicator);
        mIndicators.push_back(indicator.get());
        AddPiece(std::move(indicator));
    }
    if (int32_t(mIndicators.size()) != kTargets)
        return fail(FormatPattern("\"indicator%i\" is missing", int32_t(mIndicators.size()) + 1));
    // The first target, index mCurrentTarget, is armed red at load.
    GVObject::SetState(mIndicators[size_t(mCurrentTarget)]->visual, "red", -1);
    return true;
}

// The cell is committed even when the visual is left alone, which is how hint moves set the cell
// before their animation.
void GMinigameChessknight::PlaceKnight(GKnightCell cell, bool moveVisual)
{
    mKnight->cell = Clamped(cell);
    if (!moveVisual) return;
    GVObject* visual = mKnight->visual;
    // X and y are set in two calls, each keeping the other axis from the visual's current offset;
    // cell (2, 3) gives x = 78 - 166 = -88, then y = 117 - 168 = -51.
    GVObject::SetPosition(visual, TVec2(kCell * float(mKnight->cell.x) - 166.0f, visual->GetLocal().delta_y));
    GVObject::SetPosition(visual, TVec2(visual->GetLocal().delta_x, kCell * float(mKnight->cell.y) - 168.0f));
}

void GMinigameChessknight::PlaceIndicator(GMinigameChessknightIndicator& indicator)
{
    const GKnightCell cell = Clamped(indicator.target);
    // Rows from 4 on sit three pixels higher relative to the grid: row 3 gives 117 - 171 = -54,
    // row 4 gives 156 - 174 = -18.
    const float y = kCell * float(cell.y) - (cell.y <= 3 ? 171.0f : 174.0f);
    GVObject::SetPosition(indicator.visual, TVec2(kCell * float(cell.x) - 169.0f, y));
}

// Returns the first button offering a move of that name; used to show which button a hint pressed,
// null when none does.
GMinigameChessknightButton* GMinigameChessknight::FindButtonByMove(const str& name) const
{
    for (GMinigameChessknightButton* button : mButtons)
        if (button->HasMove(name)) return button;
    return nullptr;
}

void GMinigameChessknight::ResetButtons()
{
    for (GMinigameChessknightButton* button : mButtons)
        button->ResetIndicators();
}

void GMinigameChessknight::ShowIndicators()
{
    for (size_t i = 0; i < mIndicators.size(); ++i)
    {
        const int32_t index = int32_t(i);
        const char* state = index == mCurrentTarget ? "red" : index < mCurrentTarget ? "green" : "normal";
        GVObject::SetState(mIndicators[i]->visual, state, -1);
    }
}

void GMinigameChessknight::SetStep(int32_t step, bool keyToo)
{
    GVObject* root = GetRootVisual();
    // The same "step_<n>" state goes to "water" and, when asked, to "hall_door_key"; StartPuzzle
    // sets both to "normal" instead.
    const str state = FormatPattern("step_%i", step);
    GVObject::SetState(GVObject::FindChild(root, "water"), state, -1);
    if (keyToo) GVObject::SetState(GVObject::FindChild(root, "hall_door_key"), state, -1);
}

bool GMinigameChessknight::OnMouseMove(TPoint point)
{
    // Before the start or after completion the pointer goes straight to the game screen.
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseMove(point);
    GMinigame::OnMouseMove(point);
    // Hover only updates while idle, so indicators and the current move stay fixed during a press
    // or a move.
    if (mInputState != kInputIdle) return true;
    GMinigameObject* hovered = nullptr;
    for (GMinigameChessknightButton* button : mButtons)
        if (button->HoverAt(point))
        {
            hovered = button;
            break;
        }
    HoverPiece(hovered);
    return true;
}

bool GMinigameChessknight::OnMouseDown(TPoint point)
{
    // A press during a move is refused before anything else, even on a finished puzzle.
    if (mInputState == kInputMoving) return false;
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    // A press in the tick of a show is no press (the framework's own rule, kept for the board too).
    if (IsInputBlocked()) return false;
    GMinigame::OnMouseDown(point);
    mInputState = kInputEvaluating;
    GKnightMove move{0, 0, "normal"};
    bool clicked = false;
    for (GMinigameChessknightButton* button : mButtons)
        if (button->ClickAt(point, move))
        {
            clicked = true;
            break;
        }
    if (clicked && move.name != "normal")
    {
        // The target is the knight's cell plus the move's deltas; from (0, 0) the move (1, 2)
        // leads to (1, 2).
        const GKnightCell target{mKnight->cell.x + move.dx, mKnight->cell.y + move.dy};
        ResetButtons();
        if (GKnightSearchState::OnBoard(target.x, target.y))
        {
            // The cell is committed at once and the move state animates the visual; the hint path
            // no longer matches and input stays moving until OnKnightMoveEnd.
            mKnight->cell = target;
            GVObject::SetState(mKnight->visual, move.name, -1);
            mHintPath.Invalidate();
            mInputState = kInputMoving;
            MinigameHost().PlaySound("chess_board_piece");
        }
        else
        {
            // A move leaving the board changes nothing but plays the refusal sound and returns to
            // idle.
            MinigameHost().PlaySound("slide_puzzle_nomove");
            mInputState = kInputIdle;
        }
        return true;
    }
    // A click beside every button, or on a button with no current move, only clears the
    // indicators.
    ResetButtons();
    mInputState = kInputIdle;
    return true;
}

bool GMinigameChessknight::OnMouseUp(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseUp(point);
    GGameScreen::OnMouseUp(point);
    return true;
}

void GMinigameChessknight::OnKnightMoveEnd()
{
    ResetButtons();
    mInputState = kInputIdle;
    if (mHintButton)
    {
        // A button pressed by a hint move is released once that move ends.
        GVObject::SetState(mHintButton->visual, "normal", -1);
        mHintButton = nullptr;
    }
    // The check uses the cell committed when the move began, which matches where the animation
    // ends.
    if (mCurrentTarget < int32_t(mIndicators.size()) &&
        mKnight->cell == mIndicators[size_t(mCurrentTarget)]->target)
    {
        GVObject::SetState(mIndicators[size_t(mCurrentTarget)]->visual, "green", -1);
        SetStep(mCurrentTarget + 1, true);
        // Every target but the last arms the next one; the last goes to CheckSolved, which
        // completes the puzzle.
        if (mCurrentTarget < int32_t(mIndicators.size()) - 1)
        {
            ++mCurrentTarget;
            GVObject::SetState(mIndicators[size_t(mCurrentTarget)]->visual, "red", -1);
        }
        else
            CheckSolved();
    }
    // mHintChain counts moves played by ShowHint, so a hint move below kHintChain plays the next
    // one straight away; after the third the chain stops and resets to 0.
    if (mHintMove && mHintChain != kHintChain)
    {
        mHintMove = false;
        ShowHint();
        return;
    }
    mHintMove = false;
    // A solved puzzle keeps refusing hints.
    if (mHintChain >= 0) mHintChain = 0;
}

void GMinigameChessknight::CheckSolved()
{
    // Solved only with all kTargets indicators and the knight on the last target; mHintChain of -1
    // then makes ShowHint refuse.
    if (mIndicators.size() < size_t(kTargets) || !(mKnight->cell == mIndicators[kTargets - 1]->target))
        return;
    mHintChain = -1;
    OnComplete();
}

void GMinigameChessknight::OnComplete()
{
    // The cover opens, the key sound plays and the cursor returns to normal before the base
    // completion runs.
    GVObject::SetState(GVObject::FindChild(GetRootVisual(), "cover"), "activate", -1);
    MinigameHost().PlaySound("chess_board_key");
    MinigameHost().SetCursorKind(kCursorNormal);
    GMinigame::OnComplete();
}

bool GMinigameChessknight::ShowHint()
{
    // Hints are refused during a move and once mHintChain is negative, that is, after solving.
    if (!IsStarted() || IsComplete() || mInputState == kInputMoving || mHintChain < 0) return false;
    mHintPath.DropUsedUp();
    // A search runs only when no valid path is held, starting from a fresh state that carries only
    // the knight's cell and aiming at the current target.
    if (!mHintPath.IsValid())
    {
        if (mCurrentTarget >= int32_t(mIndicators.size())) return false;
        GKnightSearchState start;
        start.cell = mKnight->cell;
        mHintPath.Ensure(mSearch, mIndicators[size_t(mCurrentTarget)]->target, start);
    }
    if (mHintPath.AtEnd()) return false;
    const GKnightMove move = mHintPath.Take();
    // Each hint move raises the chain and marks itself so OnKnightMoveEnd can chain the next one.
    ++mHintChain;
    mHintMove = true;
    mInputState = kInputMoving;
    // The cell is committed through PlaceKnight, clamped, while the move state animates the
    // visual.
    PlaceKnight({mKnight->cell.x + move.dx, mKnight->cell.y + move.dy}, false);
    GVObject::SetState(mKnight->visual, move.name, -1);
    mHintButton = FindButtonByMove(move.name);
    if (mHintButton) GVObject::SetState(mHintButton->visual, "pressed", -1);
    return true;
}

void GMinigameChessknight::StartPuzzle()
{
    // The knight's visual returns to the start cell and both step visuals to "normal".
    PlaceKnight(mStart, true);
    GVObject* root = GetRootVisual();
    GVObject::SetState(GVObject::FindChild(root, "water"), "normal", -1);
    GVObject::SetState(GVObject::FindChild(root, "hall_door_key"), "normal", -1);
}

void GMinigameChessknight::DoReset()
{
    mHintPath.Invalidate();
    // Back to the first target; ShowIndicators then arms it red and sets the rest to "normal".
    mCurrentTarget = 0;
    ShowIndicators();
    mInputState = kInputIdle;
    StartPuzzle();
}

void GMinigameChessknight::DoSkip()
{
    // Jumps to the last target and puts the knight's visual on the last indicator's world
    // position; Load guarantees kTargets indicators to index.
    mCurrentTarget = kTargets - 1;
    SetStep(kTargets, true);
    const GObjVData& last = mIndicators[size_t(kTargets - 1)]->visual->GetWorld();
    GVObject::SetPositionInRoot(mKnight->visual, TVec2(last.delta_x, last.delta_y));
    for (GMinigameChessknightIndicator* indicator : mIndicators)
        GVObject::SetState(indicator->visual, "green", -1);
    OnComplete();
}

void GMinigameChessknight::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    // The start message returns input to idle after the base handling.
    if (message == kMinigameStartMessage) mInputState = kInputIdle;
}

void GMinigameChessknight::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Only a started puzzle writes its target index and knight.
    if (!element || !IsStarted()) return;
    WriteIntAttribute(element, "currentIndicator", mCurrentTarget);
    mKnight->SaveState(element);
}

bool GMinigameChessknight::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted()) return true;
    // A missing "currentIndicator" keeps the current index; only a present but unreadable one
    // reaches the branch below.
    int32_t index = mCurrentTarget;
    if (element->Attribute("currentIndicator") &&
        !ReadSavedInt(element, "currentIndicator", 0, kTargets - 1, index))
    {
        // A solved puzzle shows its last target; an unsolved one starts again.
        if (IsComplete())
            index = kTargets - 1;
        else
        {
            DoReset();
            return true;
        }
    }
    // The knight is read once the save is known to go on.
    mKnight->LoadState(element);
    mCurrentTarget = index;
    // A finished puzzle shows every target green, the step after the last target on "water" only,
    // and the open cover.
    if (IsComplete())
    {
        for (GMinigameChessknightIndicator* indicator : mIndicators)
            GVObject::SetState(indicator->visual, "green", -1);
        SetStep(mCurrentTarget + 1, false);
        GVObject::SetState(GVObject::FindChild(GetRootVisual(), "cover"), "activate", -1);
        return true;
    }
    ShowIndicators();
    // The step equals the number of targets reached: index 2 means two reached, so "step_2".
    SetStep(mCurrentTarget, true);
    return true;
}
