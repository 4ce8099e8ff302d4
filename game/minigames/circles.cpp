/*
 * Runs the circles puzzle: circles carry balls in evenly spaced slots on a radius and turn by one
 * slot step either way, and balls pass between circles where slots coincide. Each GCircle keeps
 * its angle and slot contents; before a turn it takes over other circles' balls lying under its
 * empty slots, then animates, and GCircleEndRotate ends the turn and has the puzzle compare the
 * logical arrangement with the target. Turn updates the circle visual, the logical arrangement and
 * the gears together, and hints search from that arrangement. StartPuzzle shuffles with random
 * instant turns; saves hold the arrangement values and each circle's angle and balls, and a broken
 * save restarts the puzzle.
 */
#include "game/minigames/circles.h"

#include "core/log.h"
#include "core/matrix.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

using namespace KV50;

namespace
{

// Whole degrees in radians as the circles turn their points.
float CircleRadians(int32_t degrees)
{
    // For example 60 degrees gives about 1.047 radians.
    return float(degrees) * 3.1415927f / 180.0f;
}

// The world offset is what ball distances and circle centres are compared in.
TVec2 WorldOf(const GVObject* visual)
{
    return TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y);
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameCircles, GMinigame, GGameScreen)

// ---- Circles ------------------------------------------------------------------------------------------

GCircle::GCircle(GVObject* visual_, GMinigameCircles* puzzle, int32_t index_)
    : GMinigameObject(visual_), index(index_), mPuzzle(puzzle)
{
    // Slot i lies at (radius, 0) turned by i step angles, so with six slots of 60 degrees slot 1
    // sits at 60 degrees; the slot count, radius and step must already be read, which Load does
    // before BuildCircles.
    for (int32_t i = 0; i < puzzle->GetSlotCount(); ++i)
    {
        TVec2 point(puzzle->GetRadius(), 0.0f);
        RotatePointAround(point, CircleRadians(i * puzzle->GetStepAngle()), TVec2(0.0f, 0.0f));
        slots.push_back(TSlot{point, nullptr});
    }
}

// The ball's visual is reparented to the circle and placed in circle-local coordinates, so it
// turns along with the circle; a null ball or an out-of-range slot is ignored.
void GCircle::SeatBall(size_t slot, GCircleBall* ball)
{
    if (!ball || slot >= slots.size()) return;
    GVObject::AddChild(visual, ball->visual);
    GVObject::SetPosition(ball->visual, slots[slot].point);
    slots[slot].ball = ball;
}

void GCircle::ClearSlots()
{
    // Only the slot pointers are cleared; ball visuals keep their parent until reseated.
    for (TSlot& slot : slots)
        slot.ball = nullptr;
}

void GCircle::ForgetBall(const GCircleBall* ball)
{
    for (TSlot& slot : slots)
        if (slot.ball == ball) slot.ball = nullptr;
}

// The first ball within 10 units of the world point leaves its slot and is returned; its visual
// moves only when another circle seats it.
GCircleBall* GCircle::TakeBallAt(const TVec2& point)
{
    for (TSlot& slot : slots)
        if (slot.ball && PointDistance(WorldOf(slot.ball->visual), point) < 10)
        {
            GCircleBall* ball = slot.ball;
            slot.ball = nullptr;
            return ball;
        }
    return nullptr;
}

// Each empty slot's local point, turned by the circle's current angle and shifted by its world
// centre, gives the world spot where another circle's ball is looked for.
void GCircle::TakeOverBalls()
{
    const TVec2 centre = WorldOf(visual);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (slots[i].ball) continue;
        TVec2 point = slots[i].point;
        RotatePointAround(point, CircleRadians(angle), TVec2(0.0f, 0.0f));
        if (GCircleBall* ball = mPuzzle->FindBallAt(this, point + centre)) SeatBall(i, ball);
    }
}

// The angle stays within 0 .. 360 - step; with a 60 degree step a clockwise turn from 300 wraps to
// 0 and an anticlockwise turn from 0 goes to 300.
void GCircle::StepAngle(int32_t direction)
{
    const int32_t step = mPuzzle->GetStepAngle();
    if (direction == 1)
    {
        angle += step;
        if (angle >= 360) angle = 0;
    }
    else
        angle = angle == 0 ? 360 - step : angle - step;
}

void GCircle::Rotate(int32_t direction)
{
    // Only an idle circle starts a turn; the angle steps at once while the "rotate_cw" or
    // "rotate_ccw" state animates the visual.
    if (!idle) return;
    TakeOverBalls();
    idle = false;
    rotating = true;
    StepAngle(direction);
    MinigameHost().PlaySound("puzzle_videoroom_turn");
    GVObject::SetState(visual, direction == 1 ? "rotate_cw" : "rotate_ccw", -1);
}

// An instant turn with no idle check, sound or animation, used for shuffling.
void GCircle::RotateNow(int32_t direction)
{
    TakeOverBalls();
    StepAngle(direction);
    GVObject::SetRotation(visual, float(angle), false);
}

void GCircle::ResetVisual()
{
    GVObject::SetState(visual, "normal", -1);
    GVObject::SetRotation(visual, 0.0f, false);
    angle = 0;
    idle = true;
    rotating = false;
    // The ring has no balls of its own, so it only empties its slots.
    if (index == GCirclesSearchState::kRing)
    {
        ClearSlots();
        return;
    }
    GVObject* root = mPuzzle->GetRootVisual();
    // Every other circle seats its own starting balls again, ball_c<circle>_<slot>, when the
    // ball's visual is found under the root.
    for (size_t c = 0; c < slots.size(); ++c)
        if (GCircleBall* ball = mPuzzle->FindBall(FormatPattern("ball_c%i_%i", index + 1, int32_t(c) + 1)))
            if (GVObject::FindChild(root, ball->visual->GetName())) SeatBall(c, ball);
}

void GCircle::SaveState(TiXmlElement* element)
{
    WriteIntAttribute(element, "rotate", angle);
    for (const TSlot& slot : slots)
    {
        // A slot element is written for every slot, empty ones too, so load can match slots by
        // order.
        TiXmlElement* child = AddChildElement(element, "slot");
        if (!slot.ball) continue;
        TiXmlElement* ball = AddChildElement(child, "ball");
        WriteStrAttribute(ball, "name", slot.ball->visual->GetName());
        WriteIntAttribute(ball, "type", slot.ball->type);
    }
}

void GCircle::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    // The saved angle is bounded to 0 .. 359 and applied to the visual at once.
    ReadSavedInt(element, "rotate", 0, 359, angle);
    GVObject::SetRotation(visual, float(angle), false);
    ClearSlots();
    size_t i = 0;
    // Saved slots are matched to slots by order; extra ones are ignored, and a slot with no ball
    // or name stays empty.
    for (const TiXmlElement* slot = element->FirstChildElement("slot"); slot && i < slots.size();
         slot = slot->NextSiblingElement("slot"), ++i)
    {
        const TiXmlElement* saved = slot->FirstChildElement("ball");
        str name;
        if (!saved || !ReadStrAttribute(saved, "name", name)) continue;
        GCircleBall* ball = mPuzzle->FindBall(name);
        if (!ball)
        {
            LogSavedGameLine(FormatPattern("Circles puzzle \"%s\": the saved ball \"%s\" does not exist",
                                           mPuzzle->GetName(), name));
            continue;
        }
        // The circle the ball started on.
        ReadSavedInt(saved, "type", 1, GMinigameCircles::kCircleCount, ball->type);
        // A ball named twice stays in the slot that named it last.
        for (size_t c = 0; c < GMinigameCircles::kCircleCount; ++c)
            if (GCircle* circle = mPuzzle->GetCircle(c)) circle->ForgetBall(ball);
        SeatBall(i, ball);
    }
}

bool GCircleEndRotate::Execute()
{
    // The circle ends its own turn before the puzzle clears its rotating flag and checks for a
    // solution.
    mCircle->EndRotate();
    mPuzzle->OnRotateEnd();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

GMinigameCircles::GMinigameCircles() : mTarget(GCirclesSearchState::Target())
{
    // The logical arrangement starts equal to the target.
    mArrangement.values = mTarget;
}

bool GMinigameCircles::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // The shuffle depth defaults to 50 turns and is bounded by kShuffleDepthRange.
    mShuffleDepth =
        ReadBoundedCount(*description, "shuffle_deep", 50, kShuffleDepthRange, DescriptionSource());
    mSlotCount = LuaBinding::ToInteger<int32_t>(description->GetNumber("slot_count", 0));
    mRadius = float(description->GetNumber("circle_radius", 0));
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Circles puzzle \"%s\": %s", name, what));
        return false;
    };
    // The slot count must equal the search state's slot count, since the logical arrangement keeps
    // that many values per circle.
    if (mSlotCount != GCirclesSearchState::kSlots)
        return fail(FormatPattern("\"slot_count\" is %d, not %d", mSlotCount, GCirclesSearchState::kSlots));
    // Integer division: six slots give a 60 degree step.
    mStepAngle = 360 / mSlotCount;
    if (!BuildCircles()) return false;
    if (mCircles.size() != size_t(kCircleCount))
        return fail(FormatPattern("\"circle_%i\" is missing", int32_t(mCircles.size()) + 1));
    mGears = GVObject::FindChild(GetRootVisual(), "gears");
    if (!mGears) return fail("\"gears\" is missing");
    // Lost chips not found are skipped; the found ones start "lost" until ShowLostChips.
    for (const str& chip : ReadLuaStringList(*description, "lost_chips"))
        if (GVObject* visual = GVObject::FindChild(GetRootVisual(), chip))
        {
            mLostChips.push_back(visual);
            GVObject::SetState(visual, "lost", -1);
        }
    return true;
}

bool GMinigameCircles::BuildCircles()
{
    GVObject* root = GetRootVisual();
    // Circles are read from "circle_1" until the first missing name; more than kCircleCount fails
    // the load.
    for (int32_t a = 1;; ++a)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("circle_%i", a));
        if (!visual) break;
        if (a > kCircleCount)
        {
            LogLine(
                FormatPattern("Circles puzzle \"%s\": \"circle_%i\" is one circle too many", GetName(), a));
            return false;
        }
        auto circle = std::make_unique<GCircle>(visual, this, a - 1);
        for (int32_t c = 0; c < mSlotCount; ++c)
        {
            GVObject* ball = GVObject::FindChild(visual, FormatPattern("ball_c%i_%i", a, c + 1));
            if (!ball) continue;
            // A ball's type is its 1-based starting circle; mBalls owns every ball, while slots
            // only point at them.
            mBalls.push_back(std::make_unique<GCircleBall>(GCircleBall{ball, a}));
            circle->SeatBall(size_t(c), mBalls.back().get());
        }
        for (const char* state : {"rotate_cw", "rotate_ccw"})
            if (!visual->GetStates().AddEndStateNotify(
                    state, std::make_unique<GCircleEndRotate>(circle.get(), this)))
            {
                // A turn that never ends would lock the puzzle for good.
                LogLine(FormatPattern("Circles puzzle \"%s\": \"circle_%i\" has no state \"%s\"", GetName(),
                                      a, state));
                return false;
            }
        mCircles.push_back(circle.get());
        AddPiece(std::move(circle));
    }
    return true;
}

GCircleBall* GMinigameCircles::FindBallAt(const GCircle* asker, const TVec2& point)
{
    // The asking circle is skipped so it never takes back its own ball; the first match also
    // leaves its old slot.
    for (GCircle* circle : mCircles)
        if (circle != asker)
            if (GCircleBall* ball = circle->TakeBallAt(point)) return ball;
    return nullptr;
}

GCircleBall* GMinigameCircles::FindBall(const str& name) const
{
    for (const auto& ball : mBalls)
        if (ball->visual->GetName() == name) return ball.get();
    return nullptr;
}

void GMinigameCircles::ShowLostChips()
{
    for (GVObject* chip : mLostChips)
        GVObject::SetState(chip, "normal", -1);
    mChipsPut = true;
}

void GMinigameCircles::Turn(size_t index, int32_t direction)
{
    // mRotating blocks further turns and input until OnRotateEnd; direction 1 turns clockwise, 0
    // anticlockwise, for the circle, the arrangement and the gears alike.
    mRotating = true;
    mCircles[index]->Rotate(direction);
    mArrangement.Rotate(int32_t(index), direction);
    GVObject::SetState(mGears, direction == 1 ? "rotate_cw" : "rotate_ccw", -1);
}

bool GMinigameCircles::OnMouseDown(TPoint point)
{
    if (!IsStarted() || IsComplete() || mRotating) return GGameScreen::OnMouseDown(point);
    GMinigame::OnMouseDown(point);
    // The cast relies on circles being the only pieces added, in BuildCircles.
    auto* circle = static_cast<GCircle*>(FindPiece(TopPieceAt(point)));
    if (!circle) return true;
    // A left press turns the circle clockwise and drops the hint path, which no longer matches.
    Turn(size_t(circle->index), 1);
    mHintPath.Invalidate();
    return true;
}

bool GMinigameCircles::OnRightButtonDown(TPoint point)
{
    // Unlike the left button, a right press while not running or turning sends the start message
    // instead of passing to the game screen.
    if (!IsStarted() || IsComplete() || mRotating)
    {
        // A right press on a waiting puzzle starts it.
        OnMessage(kMinigameStartMessage);
        return true;
    }
    auto* circle = static_cast<GCircle*>(FindPiece(TopPieceAt(point)));
    if (!circle) return true;
    // A right press turns the circle anticlockwise.
    Turn(size_t(circle->index), 0);
    mHintPath.Invalidate();
    return true;
}

bool GMinigameCircles::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseMove(point);
    GMinigame::OnMouseMove(point);
    HoverPiece(FindPiece(TopPieceAt(point)));
    return true;
}

void GMinigameCircles::OnRotateEnd()
{
    mRotating = false;
    CheckSolved();
}

void GMinigameCircles::CheckSolved()
{
    // The solution is judged on the logical values alone, not on ball visuals.
    if (mArrangement.values != mTarget) return;
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

bool GMinigameCircles::ShowHint()
{
    if (!IsStarted() || IsComplete() || mRotating) return false;
    mHintPath.DropUsedUp();
    // The path leads from the current arrangement to the target; a hint's own turn keeps the path,
    // so the next hint takes its next move.
    mHintPath.Ensure(mSearch, mTarget, mArrangement);
    // An exhausted path still reports the hint as handled.
    if (mHintPath.AtEnd()) return true;
    const GCirclesMove move = mHintPath.Take();
    Turn(size_t(move.circle), move.direction);
    return true;
}

void GMinigameCircles::StartPuzzle()
{
    // Shuffling starts from the target, so it assumes the circle visuals stand solved too, as
    // ResetVisual leaves them.
    mArrangement.values = mTarget;
    const int32_t count = int32_t(mCircles.size());
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    for (int32_t i = 0; i < mShuffleDepth; ++i)
    {
        // Odd steps always turn the last circle and even steps a random one; a depth of 50 gives
        // 25 turns of the last circle and 25 random ones.
        int32_t k = count - 1;
        if (i % 2 == 0) k = mediator.RandomInt(0, count - 1);
        const int32_t direction = mediator.RandomInt(0, 1);
        mCircles[size_t(k)]->RotateNow(direction);
        mArrangement.Rotate(k, direction);
    }
    // The lost chips are shown once, at the first start.
    if (!mChipsPut) ShowLostChips();
}

void GMinigameCircles::DoReset()
{
    for (GCircle* circle : mCircles)
        circle->ResetVisual();
    StartPuzzle();
    // The flag and hint path are cleared after the shuffle, which leaves no turn animating.
    mRotating = false;
    mHintPath.Invalidate();
}

void GMinigameCircles::DoSkip()
{
    // Circles return to their starting layout before completion runs.
    for (GCircle* circle : mCircles)
        circle->ResetVisual();
    OnComplete();
}

void GMinigameCircles::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // A finished or unstarted puzzle writes only the base state.
    if (!element || !IsStarted() || IsComplete()) return;
    TiXmlElement* system = AddChildElement(element, "circle_system");
    for (int32_t c = 0; c < GCirclesSearchState::kCircles; ++c)
    {
        str types;
        for (int32_t s = 0; s < GCirclesSearchState::kSlots; ++s)
            types += FormatPattern("%i,", mArrangement.values[size_t(GCirclesSearchState::kSlots * c + s)]);
        WriteStrAttribute(AddChildElement(system, "circle"), "types", types);
    }
    // These per-circle elements are direct children of the element, apart from the same-named ones
    // inside "circle_system".
    for (GCircle* circle : mCircles)
        circle->SaveState(AddChildElement(element, "circle"));
    WriteIntAttribute(element, "put_chips", mChipsPut ? 1 : 0);
}

str GMinigameCircles::CheckRestored(bool systemFound, int32_t circlesFound) const
{
    // An empty result means the restored state holds together; the checks run in order and the
    // first failure is reported.
    if (!systemFound) return "\"circle_system\" is missing";
    if (circlesFound != GCirclesSearchState::kCircles)
        return FormatPattern("\"circle_system\" holds %d circles of six values", circlesFound);
    if (!mArrangement.HasSixChips()) return "the circles do not hold six chips";
    for (const GCircle* circle : mCircles)
        if (circle->angle < 0 || circle->angle >= 360 || circle->angle % mStepAngle != 0)
            return FormatPattern("\"circle_%i\" stands at %d degrees", circle->index + 1, circle->angle);
    return str();
}

bool GMinigameCircles::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    // Any saved read refused during this load raises the counter, which is compared once
    // everything has been read.
    const uint32_t refused = RefusedSavedValues();
    const TiXmlElement* system = element->FirstChildElement("circle_system");
    int32_t circlesFound = 0;
    if (system)
        for (const TiXmlElement* saved = system->FirstChildElement("circle");
             saved && circlesFound < GCirclesSearchState::kCircles;
             saved = saved->NextSiblingElement("circle"))
        {
            std::vector<int32_t> types;
            // Reading stops at the first circle whose list lacks six values in 0 .. 1, leaving
            // circlesFound short.
            if (!ReadSavedIntList(saved, "types", size_t(GCirclesSearchState::kSlots), 0, 1, types)) break;
            for (int32_t s = 0; s < GCirclesSearchState::kSlots; ++s)
                mArrangement.values[size_t(GCirclesSearchState::kSlots * circlesFound + s)] =
                    types[size_t(s)];
            ++circlesFound;
        }
    const TiXmlElement* saved = element->FirstChildElement("circle");
    // Saved circles match circles by order; when they run out, the remaining circles get null and
    // LoadState returns early.
    for (GCircle* circle : mCircles)
    {
        circle->LoadState(saved);
        if (saved) saved = saved->NextSiblingElement("circle");
    }
    const str broken = RefusedSavedValues() != refused ? str("a saved value is refused")
                                                       : CheckRestored(system != nullptr, circlesFound);
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(
            FormatPattern("Circles puzzle \"%s\": the saved state is broken (%s); the puzzle starts again",
                          GetName(), broken));
        // The restart shuffles afresh from the target, overwriting any partly restored values.
        DoReset();
        return true;
    }
    // The chips are shown again only when the save says they were put.
    ReadSavedFlag(element, "put_chips", mChipsPut);
    if (mChipsPut) ShowLostChips();
    mHintPath.Invalidate();
    return true;
}
