/*
 * Runs the torn-note puzzle. Paper pieces start hidden, turned at random and swapped between
 * places, and must each end at their layout home at angle 0. A first press picks a piece up and
 * drags it; the next press drops it, snapping it onto home when within kSnapDistance. Quarter
 * turns and hint flights run as animations whose end-state commands call back into the piece and
 * then the puzzle. The mTurning and mHintMoving flags block presses until those callbacks clear
 * them. CheckSolved runs after every drop, turn end and flight end. Saved state holds each piece's
 * angle and position plus the name of the carried piece.
 */
#include "game/minigames/torn_note.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <cmath>

using namespace KV50;

namespace
{

// The same sound plays for picking up, turning and dropping a piece away from its place.
constexpr const char* kMoveSound = "paper_puzzle_move";
constexpr const char* kCorrectSound = "phone_number_correct";

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameNumber, GMinigame, GGameScreen)

// ---- Pieces -------------------------------------------------------------------------------------------

GNumberPiece::GNumberPiece(GVObject* visual_)
    : GMinigameObject(visual_), home(visual_->GetLocal().delta_x, visual_->GetLocal().delta_y), start(home)
{
}

TVec2 GNumberPiece::Position() const
{
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

// Checks x and y separately against a square window. Example: home (100,50) and piece at (108,41)
// gives offsets 8 and 9, both within 10, so the piece is at home.
bool GNumberPiece::AtHome() const
{
    const TVec2 at = Position();
    return std::fabs(at.x - home.x) <= GMinigameNumber::kSnapDistance &&
           std::fabs(at.y - home.y) <= GMinigameNumber::kSnapDistance;
}

void GNumberPiece::ApplyRotation()
{
    // The integer angle in degrees is the source; the visual's float rotation is rebuilt from it.
    visual->GetLocal().rotate = PieceRadians(rotation);
    GVObject::ApplyVDataUpdate(visual, kUpdateRotation, -1);
}

void GNumberPiece::StartQuarterTurn()
{
    if (!idle) return;
    // Steps through 0, 90, 180, 270 and wraps to 0, so the angle is always a multiple of 90.
    rotation = rotation == 270 ? 0 : rotation + 90;
    idle = false;
    MinigameHost().PlaySound(kMoveSound);
    GVObject::SetState(visual, "rotate", -1);
}

void GNumberPiece::EndRotate()
{
    GMinigameObject::EndRotate();
    // The integer angle is the truth; the animation's float sum may stray from it.
    ApplyRotation();
    // Example hint chain from 180: the first turn goes to 270, this end starts another to 0, and
    // the next end sees 0 and clears turnToZero.
    if (turnToZero && rotation != 0)
        StartQuarterTurn();
    else
        turnToZero = false;
    if (selected) GVObject::SetState(visual, "selected", 0);
}

void GNumberPiece::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "rotate", rotation);
    WritePointAttribute(element, "position", Position());
}

void GNumberPiece::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    GVObject::SetVisible(visual, true);
    rotation = 0;
    ReadSavedInt(element, "rotate", 0, 270, rotation);
    ApplyRotation();
    TVec2 position;
    ReadPointAttribute(element, "position", position);
    GVObject::SetPosition(visual, position);
}

bool GNumberPieceEndRotate::Execute()
{
    // The piece updates its angle before the puzzle reacts, so OnTurnEnd sees the final angle and
    // the piece's idle state.
    mPiece->EndRotate();
    mPuzzle->OnTurnEnd(mPiece);
    return true;
}

bool GNumberPieceEndMove::Execute()
{
    // The piece's move ends first so its position is committed before OnHintMoveEnd tests it.
    mPiece->EndMove();
    mPuzzle->OnHintMoveEnd(mPiece);
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigameNumber::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // A missing entry gives a speed of 1.0.
    mHintSpeed = float(description->GetNumber("speec_fly_piece_hint", 1.0));
    // Pieces are numbered from 0, and the scan stops at the first missing name, so pieces after a
    // gap are never loaded.
    for (int32_t n = 0;; ++n)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("number_piece_%i", n));
        if (!visual) break;
        auto piece = std::make_unique<GNumberPiece>(visual);
        // Hidden until the level sends message 1 (see OnMessage).
        GVObject::SetVisible(visual, false);
        std::unique_ptr<GIVONotificationCommand> commands[] = {
            std::make_unique<GNumberPieceEndRotate>(piece.get(), this),
            std::make_unique<GNumberPieceEndMove>(piece.get(), this)};
        const char* states[] = {"rotate", "move_hint"};
        for (size_t k = 0; k < 2; ++k)
            if (!visual->GetStates().AddEndStateNotify(states[k], std::move(commands[k])))
            {
                // A turn or a flight that never ends would lock the puzzle for good.
                LogLine(FormatPattern("Torn-note puzzle \"%s\": \"number_piece_%i\" has no state \"%s\"",
                                      name, n, states[k]));
                return false;
            }
        mNotePieces.push_back(piece.get());
        AddPiece(std::move(piece));
    }
    if (mNotePieces.empty())
    {
        LogLine(FormatPattern("Torn-note puzzle \"%s\": \"number_piece_0\" is missing", name));
        return false;
    }
    std::vector<GVObject*> markers;
    for (int32_t n = 0;; ++n)
    {
        GVObject* marker = GVObject::FindChild(root, FormatPattern("start_pos_%i", n));
        if (!marker) break;
        markers.push_back(marker);
    }
    // With too few markers the pieces stay where the layout put them; with more pieces than markers
    // the markers go to the first pieces.
    if (markers.size() >= size_t(kStartMarkers))
        for (size_t j = 0; j < mNotePieces.size() && j < markers.size(); ++j)
        {
            GNumberPiece* piece = mNotePieces[j];
            piece->start = TVec2(markers[j]->GetLocal().delta_x, markers[j]->GetLocal().delta_y);
            GVObject::SetPosition(piece->visual, piece->start);
        }
    return true;
}

void GMinigameNumber::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    // Message 1 reveals the pieces and plays their "appear" state, and also lifts the rotate
    // button to its minigame depth.
    if (message != 1) return;
    if (GVButton* rotate = GetRotateButton())
        GVObject::SetDepth(rotate->GetObject(), kMinigameRotateButtonDepth);
    for (GNumberPiece* piece : mNotePieces)
    {
        GVObject::SetVisible(piece->visual, true);
        GVObject::SetState(piece->visual, "appear", -1);
    }
}

GNumberPiece* GMinigameNumber::PieceAt(TPoint point) const
{
    const TVec2 at(float(point.x), float(point.y));
    for (GNumberPiece* piece : mNotePieces)
        if (piece->visual->GetWorld().visible && piece->visual->HitTest(at) && !piece->InPlace())
            return piece;
    return nullptr;
}

void GMinigameNumber::Deselect()
{
    if (!mCarried) return;
    GVObject::SetState(mCarried->visual, "normal", -1);
    mCarried->selected = false;
    // The drag is ended only if it belongs to this piece.
    if (GetDragged() == mCarried->visual) EndDrag();
    mCarried = nullptr;
}

void GMinigameNumber::PutBackDragged()
{
    if (!mCarried)
    {
        GMinigame::PutBackDragged();
        return;
    }
    GNumberPiece* piece = mCarried;
    mCarried = nullptr;
    mHovered = nullptr;
    piece->selected = false;
    // A turn under way ends by itself and shows "normal" then; cutting it short would lose its end.
    if (piece->idle) GVObject::SetState(piece->visual, "normal", -1);
    ReturnDragged();
}

void GMinigameNumber::Show(bool restoring)
{
    GMinigame::Show(restoring);
    // Skipped while a piece is carried, turning or flying, because each of those paths runs
    // CheckSolved when it finishes.
    if (IsStarted() && !IsComplete() && !mCarried && !mTurning && !mHintMoving) CheckSolved();
}

bool GMinigameNumber::OnMouseDown(TPoint point)
{
    const bool base = GMinigame::OnMouseDown(point);
    if (!IsStarted() || IsComplete()) return base;
    // Presses are swallowed while a turn or hint flight runs, so the piece's animation state is
    // not disturbed.
    if (mTurning || mHintMoving) return false;
    GIMinigameHost& host = MinigameHost();
    if (!GetDragged())
    {
        GNumberPiece* piece = PieceAt(point);
        if (!piece) return false;
        mCarried = piece;
        GVObject::SetState(piece->visual, "selected", -1);
        piece->selected = true;
        BeginDrag(piece->visual);
        host.PlaySound(kMoveSound);
        mHovered = nullptr;
        host.SetCursorKind(kCursorCarries);
        return true;
    }
    // The press belongs to the rotate button, which turned the piece.
    if (mOverRotateButton) return false;
    EndDrag();
    mHovered = nullptr;
    host.SetCursorKind(kCursorNormal);
    // Ending the drag comes first so the pointer and cursor are released even without a carried
    // piece.
    if (!mCarried) return false;
    GNumberPiece* piece = mCarried;
    GVObject::SetState(piece->visual, "normal", -1);
    piece->selected = false;
    if (piece->AtHome())
    {
        // Snaps to the exact home so a later exact comparison in ShowHint sees the piece as home.
        GVObject::SetPosition(piece->visual, piece->home);
        GVObject::SetDepth(piece->visual, kPlacedDepth);
        host.PlaySound(kCorrectSound);
    }
    else
        host.PlaySound(kMoveSound);
    mCarried = nullptr;
    CheckSolved();
    return true;
}

bool GMinigameNumber::OnRightButtonDown(TPoint)
{
    // The carried piece turns only if no other turn is running.
    if (IsStarted() && !IsComplete() && mCarried && !mTurning)
    {
        mTurning = true;
        mCarried->StartQuarterTurn();
    }
    return true;
}

void GMinigameNumber::DoRotate()
{
    GNumberPiece* piece = static_cast<GNumberPiece*>(FindPiece(GetDragged()));
    if (!piece) return;
    mTurning = true;
    piece->StartQuarterTurn();
    MinigameHost().PlaySound(kMoveSound);
}

bool GMinigameNumber::OnMouseMove(TPoint point)
{
    GMinigame::OnMouseMove(point);
    if (!IsStarted() || IsComplete()) return true;
    // When a piece is carried, the tracking call handles the move and the hover below is skipped.
    if (TrackCarriedPiece(point, mOverRotateButton, mHovered)) return true;
    GIMinigameHost& host = MinigameHost();
    GNumberPiece* piece = PieceAt(point);
    if (piece)
    {
        // The cursor changes only when the pointer enters a new piece, not on every move within
        // the same piece.
        if (piece != mHovered) host.SetCursorKind(kCursorHand);
        mHovered = piece;
    }
    else if (mHovered)
    {
        mHovered = nullptr;
        host.SetCursorKind(kCursorNormal);
    }
    return true;
}

bool GMinigameNumber::IsEmptyAt(TPoint point)
{
    if (GetDragged()) return false;
    // The walk goes up through the top hit's parents, so a hit on a piece's child still counts as
    // the piece.
    for (GVObject* hit = TopPieceAt(point); hit; hit = hit->GetParent())
        if (FindPiece(hit)) return false;
    return GMinigame::IsEmptyAt(point);
}

void GMinigameNumber::StartPuzzle()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    const size_t n = mNotePieces.size();
    if (n < 2) LogLine(FormatPattern("Torn-note puzzle \"%s\": one piece, nothing to exchange", GetName()));
    for (size_t i = 0; i < n; ++i)
    {
        GNumberPiece* piece = mNotePieces[i];
        // Draws one of 0, 90, 180 or 270 degrees.
        piece->rotation = 90 * int32_t(mediator.MTRandomReal53() * 4.0);
        piece->ApplyRotation();
        // Exchanging needs a partner: a single piece would draw forever.
        if (n < 2) continue;
        // A partner other than i is redrawn until found. Swaps run in sequence, so a piece already
        // moved can be swapped again.
        size_t j = i;
        while (j == i)
            j = size_t(mediator.MTRandomReal53() * double(n));
        const TVec2 a = piece->Position();
        const TVec2 b = mNotePieces[j]->Position();
        GVObject::SetPosition(piece->visual, b);
        GVObject::SetPosition(mNotePieces[j]->visual, a);
    }
}

bool GMinigameNumber::ShowHint()
{
    if (!IsStarted() || IsComplete() || mHintMoving) return false;
    Deselect();
    GNumberPiece* piece = nullptr;
    // The hint always picks the first piece in load order that is not yet in place.
    for (GNumberPiece* candidate : mNotePieces)
        if (!candidate->InPlace())
        {
            piece = candidate;
            break;
        }
    if (!piece) return false;
    mHintMoving = true;
    if (GetDragged() == piece->visual) EndDrag();
    const TVec2 at = piece->Position();
    // Uses exact equality, not the snap window, so a piece near home but not on it still flies the
    // rest of the way.
    if (at.x != piece->home.x || at.y != piece->home.y)
    {
        piece->hintMoved = true;
        piece->idle = false;
        piece->moving = true;
        StartHintFlight(piece->visual, piece->home, mHintSpeed);
    }
    else
    {
        piece->turnToZero = true;
        piece->StartQuarterTurn();
    }
    return true;
}

void GMinigameNumber::OnTurnEnd(GNumberPiece* piece)
{
    // A hint's turn to 0 goes on; the puzzle waits for its last quarter.
    if (!piece->idle) return;
    mTurning = false;
    mHintMoving = false;
    // A carried piece keeps its drag depth; only a loose piece is placed and tested.
    if (!mCarried)
    {
        GVObject::SetDepth(piece->visual, kPlacedDepth);
        CheckSolved();
    }
}

void GMinigameNumber::OnHintMoveEnd(GNumberPiece* piece)
{
    // The flight put the piece home, but a tilted piece still needs turning, and mHintMoving stays
    // set until that turn ends.
    if (piece->rotation != 0 && piece->hintMoved)
    {
        piece->turnToZero = true;
        piece->StartQuarterTurn();
        mTurning = true;
    }
    else
    {
        GVObject::SetDepth(piece->visual, kPlacedDepth);
        mHintMoving = false;
    }
    piece->hintMoved = false;
    CheckSolved();
}

void GMinigameNumber::CheckSolved()
{
    for (GNumberPiece* piece : mNotePieces)
        if (!piece->InPlace()) return;
    Deselect();
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

void GMinigameNumber::DoSkip()
{
    for (GNumberPiece* piece : mNotePieces)
    {
        piece->visual->GetLocal().rotate = 0.0f;
        GVObject::ApplyVDataUpdate(piece->visual, kUpdateRotation, -1);
        GVObject::SetPosition(piece->visual, piece->home);
    }
    MinigameHost().PlaySound(kCorrectSound);
    OnComplete();
}

void GMinigameNumber::DoReset()
{
    // Refused while a drag is in progress; LoadState ends the drag first for this reason.
    if (GetDragged()) return;
    Deselect();
    mHintMoving = false;
    mTurning = false;
    for (GNumberPiece* piece : mNotePieces)
    {
        // Returns every piece to its start and then shuffles again from there.
        GVObject::SetPosition(piece->visual, piece->start);
        GVObject::SetDepth(piece->visual, kStartDepth);
    }
    StartPuzzle();
}

void GMinigameNumber::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    if (!element || !IsStarted() || IsComplete()) return;
    for (GNumberPiece* piece : mNotePieces)
        piece->SaveState(AddChildElement(element, "note_piece"));
    // The carried piece is saved by name and matched through FindPieceByName on load.
    if (mCarried) WriteStrAttribute(element, "selected_object", mCarried->visual->GetName());
}

bool GMinigameNumber::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    const uint32_t refused = RefusedSavedValues();
    str selectedName;
    if (ReadStrAttribute(element, "selected_object", selectedName) && !selectedName.IsEmpty())
    {
        // An unknown name is logged and ignored; the rest of the state still loads.
        if (auto* piece = static_cast<GNumberPiece*>(FindPieceByName(selectedName)))
        {
            mCarried = piece;
            piece->selected = true;
            GVObject::SetState(piece->visual, "selected", -1);
        }
        else
            LogSavedGameLine(FormatPattern("Torn-note puzzle \"%s\": the saved piece \"%s\" does not exist",
                                           GetName(), selectedName));
    }
    const TiXmlElement* saved = element->FirstChildElement("note_piece");
    for (size_t i = 0; i < mNotePieces.size() && saved; ++i, saved = saved->NextSiblingElement("note_piece"))
    {
        GNumberPiece* piece = mNotePieces[i];
        piece->LoadState(saved);
        // The bounded read already limits the angle to 0..270; this check also rejects values
        // between steps, such as 45.
        if (RefusedSavedValues() != refused || piece->rotation % 90 != 0)
        {
            LogSavedGameLine(FormatPattern(
                "Torn-note puzzle \"%s\": the saved state is broken (%s); the puzzle starts again", GetName(),
                RefusedSavedValues() != refused
                    ? str("a saved value is refused")
                    : FormatPattern("\"%s\" turned %d degrees", piece->visual->GetName(), piece->rotation)));
            piece->rotation = 0;
            piece->ApplyRotation();
            // The drag is ended before DoReset, which does nothing while a drag is active.
            EndDrag();
            mCarried = nullptr;
            DoReset();
            return true;
        }
    }
    // A carried piece follows the pointer again (the framework restored the drag).
    if (mCarried && GetDragged() != mCarried->visual)
    {
        mCarried->selected = false;
        GVObject::SetState(mCarried->visual, "normal", -1);
        mCarried = nullptr;
    }
    return true;
}
