/*
 * Runs the elevator-lock puzzle: sixteen balls of four colours sit in four arms around a turning
 * slot, and the lock is solved when the piece system reports its arms sorted. Clicks take the
 * front ball of the faced arm into the slot, put the held ball back, or turn the slot a quarter
 * turn. The logical piece system changes at once while ball and slot animations play, and their
 * end notifications (GRubikSlotEndRotate, GLockPieceEndMove) call back into OnTurnEnd and
 * OnBallMoveEnd. A hint searches a path of arm-to-arm moves and plays it through phases 1 to 5,
 * each phase started by the end of the previous animation through ContinueHint. Saves keep the
 * arms, ball positions, slot angle and any held ball; a restored state that fails
 * CheckRestoredState is logged and reshuffled.
 */
#include "game/minigames/elevator_lock.h"

#include "core/log.h"
#include "core/matrix.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/obj_vdata.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <memory>

using namespace KV50;

namespace
{

// Indexed by move code, as StartMove and Load use it; the first entry stands for no move and is
// not used as a state.
constexpr const char* kMoveStates[] = {"", "move_up", "move_down", "move_left", "move_right"};
// Colour index c names the balls "lock_piece_<colour>_1" to "_4" and gives their entry type c + 1;
// the array's size is the colour count LoadState bounds types with.
constexpr const char* kColours[] = {"blue", "green", "yellow", "purple"};
// By the faced arm: how the balls move when the slot takes one, and when it puts one back.
constexpr int32_t kTakeMoves[] = {kLockMoveDown, kLockMoveLeft, kLockMoveUp, kLockMoveRight};
// Each entry is the reverse of the same arm's take move, so a put slides the arm's balls back the
// way a take drew them in.
constexpr int32_t kPutMoves[] = {kLockMoveUp, kLockMoveRight, kLockMoveDown, kLockMoveLeft};
// Where a taken ball starts in the slot's frame: the front place of the arm the slot faces.
const TVec2 kSlotFront(0.0f, -80.0f);

// The visual's offset in its parent's frame: the root for a ball in an arm, the slot for the held
// ball.
TVec2 LocalOffset(const GVObject* visual)
{
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameRubik, GMinigame, GGameScreen)

// ---- The slot -----------------------------------------------------------------------------------------

void GRubikSlot::SaveState(TiXmlElement* element)
{
    // While the slot turns, angle already holds the turn's end, so the angle the turn started from
    // is saved; LoadState drops the running turn.
    WriteIntAttribute(element, "empty", empty ? 1 : 0);
    WriteIntAttribute(element, "rotate", rotating ? startAngle : angle);
}

void GRubikSlot::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    ReadSavedFlag(element, "empty", empty);
    // Any value from 0 to 270 passes here; CheckRestoredState refuses one that is not a multiple
    // of 90.
    ReadSavedInt(element, "rotate", 0, 270, angle);
    GVObject::SetRotation(visual, float(angle), false);
}

void GRubikSlot::EndRotate()
{
    GMinigameObject::EndRotate();
    // Whole turns would otherwise pile up in the visual's rotation.
    GVObject::SetRotation(visual, float(angle), false);
}

// Only an idle slot turns. The logical angle moves at once and stays in 0..270, e.g. 270 clockwise
// gives 0 and 0 anticlockwise gives 270. The end of the "rotate_cw" or "rotate_ccw" state reaches
// OnTurnEnd through the notification Load registers.
void GRubikSlot::TurnStep(bool clockwise)
{
    if (!idle) return;
    MinigameHost().PlaySound("elevator_lock_rotate");
    startAngle = angle;
    idle = false;
    rotating = true;
    angle = clockwise ? (angle + 90) % 360 : (angle + 270) % 360;
    GVObject::SetState(visual, FormatPattern("rotate_%s", clockwise ? "cw" : "ccw"), -1);
}

// True when target lies within the half turn clockwise of from, a target exactly opposite counting
// as clockwise. From 0 (half 180): 90 and 180 give true, 270 gives false. From 270 the half wraps
// to 90, so the second test applies: 0 and 90 give true, 180 gives false. A target equal to from
// gives false.
bool GRubikSlot::TurnsClockwise(int32_t from, int32_t target)
{
    int32_t half = from + 180;
    if (half >= 360) half -= 360;
    if (from < half) return from < target && target <= half;
    return target > from || target <= half;
}

// Starts one step toward the target; OnTurnEnd keeps stepping while angle differs from target.
// E.g. 0 to 180 turns clockwise to 90, then from 90 (half 270) clockwise again to 180; 0 to 270 is
// one anticlockwise step.
void GRubikSlot::TurnTo(int32_t to)
{
    if (!idle) return;
    turningAutomatically = true;
    target = to;
    TurnStep(TurnsClockwise(angle, to));
}

// Back to the load-time look: angle 0, holding nothing, no turn running.
void GRubikSlot::ResetToStart()
{
    idle = true;
    rotating = false;
    turningAutomatically = false;
    empty = true;
    angle = 0;
    GVObject::SetState(visual, "normal", -1);
    GVObject::SetRotation(visual, 0.0f, false);
}

// ---- The balls ----------------------------------------------------------------------------------------

GLockPiece::GLockPiece(GVObject* visual_, int32_t id_, int32_t colour_)
    : GMinigameObject(visual_), id(id_), colour(colour_), nameId(id_), initialPosition(LocalOffset(visual_)),
      mBallSlot(GVObject::FindChild(visual_, "ball_slot"))
{
    // A lookup that yields the ball's own visual counts as no "ball_slot" child; the arm rotation
    // calls then do nothing.
    if (mBallSlot == visual_) mBallSlot = nullptr;
}

// Where the ball rests once its running move ends: the recorded start plus one ball spacing in the
// move's screen direction. A ball held in a turned slot moves in the slot's frame, so the shift is
// turned by minus its world rotation. A move code outside up..right gives no shift.
TVec2 GLockPiece::MoveEnd() const
{
    if (!moving) return LocalOffset(visual);
    static const TVec2 kSteps[] = {{0.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
    const TVec2 step =
        direction >= kLockMoveUp && direction <= kLockMoveRight ? kSteps[direction] : kSteps[0];
    // The move is one spacing on the screen; in a turned slot's frame it is turned back.
    TVec2 shift(step.x * GMinigameRubik::kBallSpacing, step.y * GMinigameRubik::kBallSpacing);
    RotatePointAround(shift, -visual->GetWorld().rotate, TVec2(0.0f, 0.0f));
    return TVec2(startPosition.x + shift.x, startPosition.y + shift.y);
}

void GLockPiece::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "id", id);
    // The arms already hold the layout a running move leads to, so the ball is saved where it ends.
    WritePointAttribute(element, "position", MoveEnd());
    if (element) element->SetDoubleAttribute("ball_slot_rotate", double(GetBallSlotRotation()));
}

void GLockPiece::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // The saved id replaces the one given at load, within 0..15; DoReset gives back nameId.
    ReadSavedInt(element, "id", 0, GMinigameRubik::kBalls - 1, id);
    TVec2 position;
    ReadPointAttribute(element, "position", position);
    GVObject::SetPosition(visual, position);
    double rotation = 0.0;
    if (ReadSavedReal(element, "ball_slot_rotate", 0.0, 360.0, rotation))
        SetBallSlotRotation(float(rotation));
    // The ball lands idle at the saved position, since no move animation resumes.
    moving = false;
    idle = true;
}

// The start position is recorded before the move code is checked; an invalid code leaves the ball
// idle and returns false. Callers count a move as pending only when this returns true, so
// OnBallMoveEnd counts down only moves that started.
bool GLockPiece::StartMove(bool hintMove, int32_t code)
{
    MinigameHost().PlaySound("elevator_lock_move_piece");
    startPosition = LocalOffset(visual);
    hint = hintMove;
    direction = code;
    if (code < kLockMoveUp || code > kLockMoveRight) return false;
    moving = true;
    idle = false;
    return GVObject::SetState(visual, kMoveStates[code], -1);
}

void GLockPiece::ResetToStart()
{
    GVObject::SetPosition(visual, initialPosition);
    GVObject::SetState(visual, "normal", -1);
    // The arm rotation follows the rule Load uses: a quarter turn per colour index.
    SetBallSlotRotation(float(colour * 90));
    moving = false;
    idle = true;
}

float GLockPiece::GetBallSlotRotation() const
{
    // Degrees, read from the child's local rotation; 0 when the ball has no such child.
    return mBallSlot ? RadiansToDegrees(mBallSlot->GetLocal().rotate) : 0.0f;
}

void GLockPiece::SetBallSlotRotation(float degrees)
{
    if (mBallSlot) GVObject::SetRotation(mBallSlot, degrees, false);
}

bool GRubikSlotEndRotate::Execute()
{
    mPuzzle->OnTurnEnd();
    return true;
}

bool GLockPieceEndMove::Execute()
{
    // The ball finishes its own move before the puzzle counts it, so a hint step that goes on from
    // here sees the ball settled.
    mPiece->EndMove();
    mPuzzle->OnBallMoveEnd();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigameRubik::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    // Any missing visual or animation state logs a line through missing and fails the whole load.
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    auto missing = [&](const str& what)
    {
        LogLine(FormatPattern("Elevator-lock puzzle \"%s\": %s", name, what));
        return false;
    };
    GVObject* slotVisual = GVObject::FindChild(root, "slot");
    // A lookup that yields the root counts as no slot.
    if (!slotVisual || slotVisual == root) return missing("\"slot\" is missing");
    auto slot = std::make_unique<GRubikSlot>(slotVisual);
    // Both turn states need their end notification, since OnTurnEnd finishes a player's turn and
    // carries an automatic hint turn on.
    for (const char* state : {"rotate_cw", "rotate_ccw"})
        if (!slotVisual->GetStates().AddEndStateNotify(state, std::make_unique<GRubikSlotEndRotate>(this)))
            return missing(FormatPattern("\"slot\" has no state \"%s\"", state));
    mSlot = slot.get();
    AddPiece(std::move(slot));

    for (int32_t i = 0; i < GPieceSystem::kContainers; ++i)
    {
        mPlaces[i] = GVObject::FindChild(root, FormatPattern("place_%i", i));
        if (!mPlaces[i]) return missing(FormatPattern("\"place_%i\" is missing", i));
    }

    // Ids follow creation order, colour by colour: colour c's k-th ball gets id 4c + k - 1, e.g.
    // the third green ball (colour 1) gets 6. Arm c starts with the four balls of colour c, each
    // entry typed c + 1.
    for (int32_t colour = 0; colour < GPieceSystem::kContainers; ++colour)
        for (int32_t k = 1; k <= 4; ++k)
        {
            const str ballName = FormatPattern("lock_piece_%s_%i", kColours[colour], k);
            GVObject* visual = GVObject::FindChild(root, ballName);
            if (!visual) return missing("\"" + ballName + "\" is missing");
            auto ball = std::make_unique<GLockPiece>(visual, int32_t(mBalls.size()), colour);
            ball->SetBallSlotRotation(float(colour * 90));
            for (int32_t direction = kLockMoveUp; direction <= kLockMoveRight; ++direction)
                if (!visual->GetStates().AddEndStateNotify(
                        kMoveStates[direction], std::make_unique<GLockPieceEndMove>(this, ball.get())))
                    return missing(
                        FormatPattern("\"%s\" has no state \"%s\"", ballName, kMoveStates[direction]));
            mSystem.containers[size_t(colour)].push_back(GPieceEntry{ball->id, colour + 1});
            mBalls.push_back(ball.get());
            AddPiece(std::move(ball));
        }

    mShuffleDepth = ReadBoundedCount(*description, "shuffle_deep", kDefaultShuffleDepth, kShuffleDepthRange,
                                     DescriptionSource());
    // The start layout is already the sorted one, so it becomes the goal before any shuffle.
    mGoal.Assign(mSystem);
    // Names in "lost_balls" are read from index 1 until one comes back empty; unknown names and
    // the slot are skipped. These balls stay hidden until the start message.
    if (std::unique_ptr<TLuaTable> lost{description->GetTable("lost_balls")})
        for (int index = 1;; ++index)
        {
            const str ballName = lost->GetStringAt(index);
            if (ballName.IsEmpty()) break;
            if (GMinigameObject* ball = FindPieceByName(ballName); ball && ball != mSlot)
                mLostBalls.push_back(ball->visual);
        }
    return true;
}

GLockPiece* GMinigameRubik::FindBall(int32_t id) const
{
    // Goes by the current id, which LoadState can change, not by creation order; null when no ball
    // has the id.
    for (GLockPiece* ball : mBalls)
        if (ball->id == id) return ball;
    return nullptr;
}

void GMinigameRubik::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    ShowSkipDots();
}

void GMinigameRubik::Show(bool restoring)
{
    GMinigame::Show(restoring);
    if (IsStarted()) return;
    // The first show before the start shuffles once; later shows keep the layout.
    if (!mShuffledOnce)
    {
        StartPuzzle();
        mShuffledOnce = true;
    }
    for (GVObject* ball : mLostBalls)
        GVObject::SetVisible(ball, false);
}

void GMinigameRubik::OnMessage(int32_t message)
{
    // Only the first start message counts; it brings the lost balls in with their "appear" state.
    if (message != kMinigameStartMessage || IsStarted()) return;
    for (GVObject* ball : mLostBalls)
    {
        GVObject::SetVisible(ball, true);
        GVObject::SetState(ball, "appear", -1);
    }
    MarkStarted();
}

void GMinigameRubik::StartPuzzle()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // Shuffle changes the arms and reports each swap of two entries; the callback swaps the two
    // balls' positions and arm rotations so the visuals follow. Ids stay with their balls.
    mSystem.Shuffle(
        mShuffleDepth, [&](int32_t low, int32_t high) { return mediator.RandomInt(low, high); },
        [&](const GPieceEntry& a, const GPieceEntry& b)
        {
            // The two balls change places and the arms they show.
            GLockPiece* ballA = FindBall(a.id);
            GLockPiece* ballB = FindBall(b.id);
            if (!ballA || !ballB) return;
            const TVec2 positionA = LocalOffset(ballA->visual);
            const float rotationA = ballA->GetBallSlotRotation();
            GVObject::SetPosition(ballA->visual, LocalOffset(ballB->visual));
            ballA->SetBallSlotRotation(ballB->GetBallSlotRotation());
            GVObject::SetPosition(ballB->visual, positionA);
            ballB->SetBallSlotRotation(rotationA);
        });
}

// An empty faced arm or an unknown front id leaves everything as is. The front entry leaves the
// arm; the rest slide one place toward the slot, and the taken ball, moved into the slot's frame
// at its front place with its arm rotation cleared, slides the same way. Each started move adds
// one to mPendingMoves; only the held ball's move carries the hint flag.
void GMinigameRubik::TakeBall(bool hintMove)
{
    const int32_t arm = mSlot->FacedArm();
    if (mSystem.Size(arm) < 1) return;
    const int32_t direction = kTakeMoves[arm];
    GLockPiece* held = FindBall(mSystem.containers[size_t(arm)].front().id);
    if (!held) return;
    mHeldEntry = mSystem.PopFront(arm);
    mHeldBall = held;
    mStepIsHint = hintMove;
    for (const GPieceEntry& entry : mSystem.containers[size_t(arm)])
        if (GLockPiece* ball = FindBall(entry.id); ball && ball->StartMove(false, direction)) ++mPendingMoves;
    mSlot->empty = false;
    GVObject::AddChild(mSlot->visual, held->visual);
    GVObject::SetPosition(held->visual, kSlotFront);
    GVObject::Invalidate(held->visual, kUpdateAll);
    held->SetBallSlotRotation(0.0f);
    if (held->StartMove(hintMove, direction)) ++mPendingMoves;
}

void GMinigameRubik::PutBall(bool hintMove)
{
    const int32_t arm = mSlot->FacedArm();
    std::vector<GPieceEntry>& entries = mSystem.containers[size_t(arm)];
    GLockPiece* front = entries.empty() ? nullptr : FindBall(entries.front().id);
    // Needs a known front ball in the faced arm, a held ball and room below kMaxEntries; otherwise
    // nothing changes.
    if (!front || !mHeldBall || mSystem.Size(arm) >= GPieceSystem::kMaxEntries) return;
    const int32_t direction = kPutMoves[arm];
    TVec2 place = LocalOffset(front->visual);
    entries.insert(entries.begin(), mHeldEntry);
    // One spacing back toward the slot: the held ball slides out from there.
    static const TVec2 kBack[] = {{0.0f, 0.0f},
                                  {0.0f, kBallSpacing},
                                  {0.0f, -kBallSpacing},
                                  {kBallSpacing, 0.0f},
                                  {-kBallSpacing, 0.0f}};
    // E.g. arm 0 puts with kLockMoveUp, so the held ball starts one spacing back from the front
    // ball and, as every ball moves one spacing, ends where the front ball was.
    place.x += kBack[direction].x;
    place.y += kBack[direction].y;
    GVObject::SetPosition(mHeldBall->visual, place);
    GVObject::AddChild(GetRootVisual(), mHeldBall->visual);
    GVObject::Invalidate(mHeldBall->visual, kUpdateAll);
    GVObject::SetState(mHeldBall->visual, "normal", -1);
    // The returned ball shows the faced arm's rotation, by the same quarter-turn-per-index rule
    // its colour got at load.
    mHeldBall->SetBallSlotRotation(float(arm * 90));
    mStepIsHint = hintMove;
    // Index 1 onward are the balls already in the arm; each moves one place away from the slot.
    for (size_t i = 1; i < entries.size(); ++i)
        if (GLockPiece* ball = FindBall(entries[i].id); ball && ball->StartMove(false, direction))
            ++mPendingMoves;
    mSlot->empty = true;
    if (mHeldBall->StartMove(hintMove, direction)) ++mPendingMoves;
}

void GMinigameRubik::OnTurnEnd()
{
    // EndRotate snaps the visual to the logical angle. A player's turn ends in "highlight"; an
    // automatic one steps again until it faces the target, then hands over to the hint.
    mSlot->EndRotate();
    if (!mSlot->turningAutomatically)
    {
        GVObject::SetState(mSlot->visual, "highlight", -1);
        return;
    }
    if (mSlot->angle != mSlot->target)
    {
        mSlot->TurnTo(mSlot->target);
        return;
    }
    mSlot->turningAutomatically = false;
    ContinueHint();
}

void GMinigameRubik::OnBallMoveEnd()
{
    // All of a step's moves end before the hint goes on; player steps only count down.
    if (mPendingMoves > 0) --mPendingMoves;
    if (mPendingMoves > 0 || !mStepIsHint) return;
    mStepIsHint = false;
    ContinueHint();
}

bool GMinigameRubik::OnMouseDown(TPoint point)
{
    if (IsInputBlocked()) return false;
    // Input goes to the screen before the start and after completion; while an animation or hint
    // runs, clicks are swallowed.
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    if (IsBusy() || mHintPhase != 0) return true;
    GMinigame::OnMouseDown(point);
    GVObject* piece = TopPieceAt(point);
    if (piece && piece == mSlot->visual)
    {
        const int32_t arm = mSlot->FacedArm();
        if (mSlot->empty)
        {
            // The player cannot take an arm's last ball, so each arm keeps at least one, as
            // CheckRestoredState requires.
            if (mSystem.Size(arm) > 1) TakeBall(false);
        }
        else if (mSystem.Size(arm) < GPieceSystem::kMaxEntries)
        {
            PutBall(false);
            // The arms already hold the put ball, so the check does not wait for the animation.
            CheckSolved();
        }
    }
    else if (!piece && GetRootVisual() && GetRootVisual()->HitTest(TVec2(float(point.x), float(point.y))))
        mSlot->TurnStep(true);
    return true;
}

bool GMinigameRubik::OnRightButtonDown(TPoint)
{
    // Anywhere on the screen, under the same guards as a left click.
    if (IsStarted() && !IsComplete() && !IsBusy() && mHintPhase == 0) mSlot->TurnStep(false);
    return true;
}

bool GMinigameRubik::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseMove(point);
    GMinigame::OnMouseMove(point);
    // Only the slot takes hover.
    HoverPiece(TopPieceAt(point) == mSlot->visual ? mSlot : nullptr);
    return true;
}

void GMinigameRubik::CheckSolved()
{
    // Judged on the logical arms, not on ball positions.
    if (mSystem.IsSorted()) OnComplete();
}

void GMinigameRubik::OnComplete()
{
    MinigameHost().SetCursorKind(kCursorNormal);
    GMinigame::OnComplete();
}

void GMinigameRubik::EndHintSequence()
{
    // Dropping the path makes the next hint search from the current arms.
    mHintPhase = 0;
    mHintMovesPlayed = 0;
    mHintPath.Invalidate();
}

bool GMinigameRubik::ShowHint()
{
    // Phases: 1 returns a ball the player left in the slot, 2 turns the slot to the move's source
    // arm, 3 takes its front ball, 4 turns to the destination, 5 puts the ball there. Each phase's
    // animation ends in ContinueHint. Refused while anything runs.
    if (!IsStarted() || IsComplete() || IsBusy() || mHintPhase != 0) return false;
    if (!mSlot->empty)
    {
        // The ball the player left in the slot goes back first: into the faced arm when it has room,
        // else into the nearest arm that has (anticlockwise, clockwise, opposite).
        mHintPhase = 1;
        const int32_t arm = mSlot->FacedArm();
        if (mSystem.Size(arm) < GPieceSystem::kMaxEntries)
            PutBall(true);
        else
            for (int32_t step : {3, 1, 2})
                if (const int32_t other = (arm + step) % 4; mSystem.Size(other) < GPieceSystem::kMaxEntries)
                {
                    // The put waits for this turn: OnTurnEnd calls ContinueHint, whose phase 1
                    // puts the ball and, once the slot is empty, starts the hint over.
                    mSlot->TurnTo(other * 90);
                    break;
                }
        return true;
    }
    // Only the first move of a hint searches; later moves of the same hint go on along the path
    // from ContinueHint.
    if (mHintMovesPlayed == 0)
    {
        // A sorted lock (restored between the last put and its check) has nothing to search for.
        if (mSystem.IsSorted())
        {
            CheckSolved();
            return false;
        }
        GLockSearchState start;
        start.system = mSystem;
        mHintPath.Invalidate();
        mHintPath.Ensure(mSearch, mGoal, start);
    }
    if (mHintPath.AtEnd())
    {
        // Nothing left to play: the next hint searches afresh.
        mHintMovesPlayed = 0;
        return true;
    }
    const GLockMove move = mHintPath.Peek();
    if (!GLockSearchState::IsValid(mSystem, move))
    {
        // The arms are no longer those the path was searched for: playing on would empty or overfill one.
        LogLine(FormatPattern("Elevator-lock puzzle \"%s\": the hint's move from arm %i to arm %i no longer "
                              "fits; the hint ends",
                              GetName(), move.source, move.destination));
        EndHintSequence();
        return false;
    }
    // Facing the source already skips phase 2.
    if (mSlot->FacedArm() == move.source)
    {
        mHintPhase = 3;
        TakeBall(true);
    }
    else
    {
        mHintPhase = 2;
        mSlot->TurnTo(move.source * 90);
    }
    return true;
}

void GMinigameRubik::ContinueHint()
{
    // Advanced by the end of each phase's animation. Phase 5 counts a played move; a hint plays
    // GetHintActionCount moves, advancing the path between them, and then resets the count so the
    // next hint searches afresh.
    switch (mHintPhase)
    {
    case 1:
        if (mSlot->empty)
        {
            mHintPhase = 0;
            ShowHint();
        }
        else
            PutBall(true);
        break;
    case 2:
        mHintPhase = 3;
        TakeBall(true);
        break;
    case 3:
        mHintPhase = 4;
        if (!mHintPath.AtEnd()) mSlot->TurnTo(mHintPath.Peek().destination * 90);
        break;
    case 4:
        mHintPhase = 5;
        PutBall(true);
        break;
    case 5:
        mHintPhase = 0;
        CheckSolved();
        ++mHintMovesPlayed;
        if (mHintMovesPlayed < GetHintActionCount())
        {
            mHintPath.Advance();
            ShowHint();
        }
        else
            mHintMovesPlayed = 0;
        break;
    default:
        break;
    }
}

void GMinigameRubik::ResetVisuals()
{
    // The loop resets the held ball in the slot's frame; it is then moved to the root and reset
    // again so its start position applies there. mHeldBall stays set.
    for (GLockPiece* ball : mBalls)
        ball->ResetToStart();
    if (mHeldBall)
    {
        GVObject::AddChild(GetRootVisual(), mHeldBall->visual);
        GVObject::Invalidate(mHeldBall->visual, kUpdateAll);
        mHeldBall->ResetToStart();
    }
    mSlot->ResetToStart();
    for (GVObject* place : mPlaces)
        GVObject::SetState(place, "normal", -1);
    mPendingMoves = 0;
    mStepIsHint = false;
}

void GMinigameRubik::DoSkip()
{
    // Skipping shows the load-time layout, the sorted one, before completing.
    ResetVisuals();
    OnComplete();
}

void GMinigameRubik::DoReset()
{
    ResetVisuals();
    // LoadState may have changed ids; giving each ball its load-time id again matches the goal's
    // entries.
    for (GLockPiece* ball : mBalls)
        ball->id = ball->nameId;
    mSystem.Assign(mGoal);
    mHeldEntry = GPieceEntry();
    EndHintSequence();
    StartPuzzle();
}

void GMinigameRubik::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Only a started, unfinished lock saves its pieces; balls are written in mBalls order, the
    // order LoadState reads them back in.
    if (!element || !IsStarted() || IsComplete()) return;
    mSystem.SaveState(AddChildElement(element, "piece_system"));
    for (GLockPiece* ball : mBalls)
        if (TiXmlElement* child = AddChildElement(element, "ball")) ball->SaveState(child);
    if (TiXmlElement* child = AddChildElement(element, "slot")) mSlot->SaveState(child);
    // A held ball is saved as its entry; its position comes with the balls.
    if (mSlot->empty) return;
    if (TiXmlElement* taken = AddChildElement(element, "taken_object"))
    {
        WriteIntAttribute(taken, "id", mHeldEntry.id);
        WriteIntAttribute(taken, "type", mHeldEntry.type);
    }
}

bool GMinigameRubik::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    // Nothing of the lock is ever dragged: a save that names a piece to drag is damaged there.
    EndDrag();
    // An unstarted save keeps the lock as loaded; a completed one finishes again.
    if (!element || !IsStarted()) return true;
    if (IsComplete())
    {
        OnComplete();
        return true;
    }
    EndHintSequence();
    mPendingMoves = 0;
    // Taken before reading, so a rise in the count shows that a bounded read below refused a
    // value.
    const uint32_t refused = RefusedSavedValues();
    // A ball the slot held before goes back among the others; the save says where each one is.
    if (mHeldBall)
    {
        GVObject::AddChild(GetRootVisual(), mHeldBall->visual);
        GVObject::Invalidate(mHeldBall->visual, kUpdateAll);
    }
    mSystem.LoadState(element->FirstChildElement("piece_system"), kBalls, int32_t(std::size(kColours)));
    const TiXmlElement* child = element->FirstChildElement("ball");
    for (GLockPiece* ball : mBalls)
    {
        // A save with fewer ball elements leaves the rest where they are; CheckRestoredState then
        // judges the result.
        if (!child) break;
        ball->LoadState(child);
        child = child->NextSiblingElement("ball");
    }
    mSlot->LoadState(element->FirstChildElement("slot"));
    // A running turn does not resume from a save.
    mSlot->idle = true;
    mSlot->rotating = false;
    mSlot->turningAutomatically = false;
    mHeldEntry = GPieceEntry();
    if (const TiXmlElement* taken = element->FirstChildElement("taken_object"))
    {
        // The range allows -1; CheckRestoredState judges the id against the slot's empty flag.
        ReadSavedInt(taken, "id", -1, kBalls - 1, mHeldEntry.id);
        ReadSavedInt(taken, "type", 0, int32_t(std::size(kColours)), mHeldEntry.type);
        if (GLockPiece* held = FindBall(mHeldEntry.id))
        {
            mHeldBall = held;
            GVObject::AddChild(mSlot->visual, held->visual);
            GVObject::Invalidate(held->visual, kUpdateAll);
            held->SetBallSlotRotation(0.0f);
        }
    }
    const char* fault = RefusedSavedValues() != refused ? "holds a refused value" : CheckRestoredState();
    if (!fault) return true;
    LogSavedGameLine(FormatPattern("Elevator-lock puzzle \"%s\": the saved state %s; the puzzle starts again",
                                   GetName(), fault));
    // The reset reshuffles from the goal; the load still reports success.
    DoReset();
    return true;
}

const char* GMinigameRubik::CheckRestoredState() const
{
    // Returns a reason or null. Checks: ids distinct within 0..15, the slot on one of its four
    // angles, each arm holding 1 to kMaxEntries, a held ball only in a full slot, sixteen entries
    // in all, each naming a distinct ball whose colour + 1 is the entry type. E.g. a green ball
    // (colour 1) in an entry of type 3 fails.
    bool seen[kBalls] = {};
    for (const GLockPiece* ball : mBalls)
    {
        if (ball->id < 0 || ball->id >= kBalls || seen[ball->id]) return "names a ball that does not exist";
        seen[ball->id] = true;
    }
    if (mSlot->angle % 90 != 0 || mSlot->angle < 0 || mSlot->angle >= 360)
        return "turns the slot off its arms";
    std::vector<GPieceEntry> entries;
    for (int32_t arm = 0; arm < GPieceSystem::kContainers; ++arm)
    {
        if (mSystem.Size(arm) < 1 || mSystem.Size(arm) > GPieceSystem::kMaxEntries)
            return "is not sixteen balls of four colours in arms of one to five";
        entries.insert(entries.end(), mSystem.containers[size_t(arm)].begin(),
                       mSystem.containers[size_t(arm)].end());
    }
    if (!mSlot->empty) entries.push_back(mHeldEntry);
    if (mSlot->empty && mHeldEntry.id >= 0) return "holds a ball in an empty slot";
    if (int32_t(entries.size()) != kBalls)
        return "is not sixteen balls of four colours in arms of one to five";
    bool placed[kBalls] = {};
    for (const GPieceEntry& entry : entries)
    {
        const GLockPiece* ball = FindBall(entry.id);
        if (!ball || placed[entry.id] || entry.type != ball->colour + 1)
            return "is not sixteen balls of four colours in arms of one to five";
        placed[entry.id] = true;
    }
    return nullptr;
}
