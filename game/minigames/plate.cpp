/*
 * Runs a plate-mending puzzle in two phases. First the player drags and turns loose shards until
 * each joins its home next to an already joined neighbour; then the player draws glue strokes
 * along the cracks those joins reveal. Load finds the shards, their crack children and the glue
 * effect, and makes the last shard the fixed base. The shards stay hidden until message 2 shows
 * them, and StartPuzzle scatters and turns the rest. The mouse handlers route input by mPhase and
 * by whether the glue item is held; CountJoin moves the puzzle to gluing, and Glue finishes it at
 * the configured crack count. Hints fly and turn a shard through the state-end notifies and block
 * input while mHintRunning is set, and a save that fails its checks restarts the puzzle.
 */
#include "game/minigames/plate.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/minigames/glue_path_effect.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/effect_list.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

#include <cmath>
#include <memory>

using namespace KV50;

namespace
{

// Depth given to a shard when TryLink joins it, and to each loose shard on reset. TopShardAt
// prefers the greatest world depth among idle shards.
constexpr float kLinkedDepth = 1.0f;
constexpr float kLooseDepth = 2.0f;

// Returns false for a null object or one with no current state.
bool InState(const GVObject* object, const char* state)
{
    const GVStateData* current = object ? object->GetStates().GetCurrentState() : nullptr;
    return current && current->GetName() == state;
}

// Joins with ", ", so {"a", "b"} gives "a, b"; SplitNames reads this form back.
str JoinNames(const std::vector<str>& names)
{
    str text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text;
}

// The names of a ", "-separated list, without blanks around them.
std::vector<str> SplitNames(const str& text)
{
    std::vector<str> names;
    std::string rest = text.CStr();
    size_t from = 0;
    // The <= lets the part after the last comma be read. For "a, b" (size 4), the second pass
    // finds no comma, takes " b", trims it to "b" and sets from to 5, which ends the loop.
    while (from <= rest.size())
    {
        size_t comma = rest.find(',', from);
        if (comma == std::string::npos) comma = rest.size();
        std::string name = rest.substr(from, comma - from);
        const size_t first = name.find_first_not_of(' ');
        const size_t last = name.find_last_not_of(' ');
        // All-blank parts are dropped, so an empty string gives no names and "a,,b" gives only "a"
        // and "b".
        if (first != std::string::npos) names.emplace_back(name.substr(first, last - first + 1).c_str());
        from = comma + 1;
    }
    return names;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigamePlate, GMinigame, GGameScreen)

// ---- Shards -------------------------------------------------------------------------------------------

GPlatePiece::GPlatePiece(GVObject* visual_, GMinigamePlate* puzzle)
    : GMinigameObject(visual_), home(visual_->GetLocal().delta_x, visual_->GetLocal().delta_y),
      mPuzzle(puzzle)
{
}

TVec2 GPlatePiece::Position() const
{
    // Reads the same local offset that home was taken from at construction.
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

bool GPlatePiece::ExactlyHome() const
{
    const TVec2 at = Position();
    // The position must equal home exactly; TryLink and DoSkip put the shard there with
    // SetPosition(home).
    return at.x == home.x && at.y == home.y && rotation == 0;
}

void GPlatePiece::ApplyRotation()
{
    // The integer angle in degrees is the source of truth. The visual's rotation is rewritten from
    // it and the rotation update is pushed.
    visual->GetLocal().rotate = PieceRadians(rotation);
    GVObject::ApplyVDataUpdate(visual, kUpdateRotation, -1);
}

void GPlatePiece::StartQuarterTurn()
{
    // A shard that is not idle, because it is already turning or is joined, ignores the request.
    if (!idle) return;
    // Adds 90 and wraps 270 to 0, so the angle stays one of 0, 90, 180 and 270.
    rotation = rotation == 270 ? 0 : rotation + 90;
    idle = false;
    // SaveState writes startAngle while the turn runs, and here it already holds the target angle.
    startAngle = rotation;
    rotating = true;
    // The end notify for "rotate", registered in Load, calls EndRotate.
    GVObject::SetState(visual, "rotate", 0);
}

void GPlatePiece::EndRotate()
{
    GMinigameObject::EndRotate();
    // The integer angle is the truth; the animation's float sum may stray from it.
    ApplyRotation();
    // For a hint, turns chain until the angle is 0. From 180, one turn reaches 270, the next
    // reaches 0, and only then is the puzzle told that the hint shard is done.
    if (!turnToZero) return;
    if (rotation != 0)
    {
        StartQuarterTurn();
        return;
    }
    turnToZero = false;
    mPuzzle->OnHintShardDone(this);
}

void GPlatePiece::SaveState(TiXmlElement* element)
{
    WritePointAttribute(element, "position", Position());
    WriteIntAttribute(element, "rotate", rotating ? startAngle : rotation);
    WriteIntAttribute(element, "linked", linked ? 1 : 0);
    element->SetDoubleAttribute("z", double(visual->GetLocal().delta_z));
    std::vector<str> shown;
    for (GVObject* crack : cracks)
        if (InState(crack, "appear_crack")) shown.push_back(crack->GetName());
    WriteStrAttribute(element, "showed_cracks", JoinNames(shown));
}

void GPlatePiece::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    TVec2 position;
    ReadPointAttribute(element, "position", position);
    GVObject::SetPosition(visual, position);
    // Bounded to 0 .. 270; an angle between quarter turns passes here and is caught by the
    // puzzle's LoadState.
    ReadSavedInt(element, "rotate", 0, 270, rotation);
    ApplyRotation();
    ReadSavedFlag(element, "linked", linked);
    // A joined shard stays out of reach, since TopShardAt skips shards that are not idle.
    idle = !linked;
    // No deeper than a shard in the hand, so that nothing of the close-up's frame goes under it.
    double depth = 0.0;
    if (ReadSavedReal(element, "z", -kMinigameDragDepth, kMinigameDragDepth, depth))
        GVObject::SetDepth(visual, float(depth));
    str shown;
    ReadStrAttribute(element, "showed_cracks", shown);
    for (const str& name : SplitNames(shown))
        for (GVObject* crack : cracks)
            if (crack->GetName() == name && !InState(crack, "appear_crack"))
            {
                GVObject::SetVisible(crack, true);
                GVObject::SetState(crack, "appear_crack", -1);
            }
}

bool GPlatePieceEndRotate::Execute()
{
    // Runs when the shard's "rotate" state ends.
    mShard->EndRotate();
    return true;
}

bool GPlatePieceEndMove::Execute()
{
    // The flight moved the shard itself: there is no state offset to commit.
    mShard->moving = false;
    // The visual returns to "normal"; the hint then either continues with the turn to zero or
    // ends.
    GVObject::SetState(mShard->visual, "normal", 0);
    if (mShard->turnToZero)
        mShard->StartQuarterTurn();
    else
        mPuzzle->OnHintShardDone(mShard);
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigamePlate::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // Hint flight speed, 1 when the description lacks it.
    mHintSpeed = float(description->GetNumber("speec_fly_plate_hint", 1.0));
    for (int32_t i = 1; i <= kShards; ++i)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("plate_piece_%i", i));
        if (!visual)
        {
            LogLine(
                FormatPattern("Plate puzzle \"%s\": the shard \"plate_piece_%i\" is missing (it takes %d)",
                              name, i, kShards));
            return false;
        }
        auto shard = std::make_unique<GPlatePiece>(visual, this);
        // Shards start hidden until ShowShards runs.
        GVObject::SetVisible(visual, false);
        if (!visual->GetStates().AddEndStateNotify("rotate",
                                                   std::make_unique<GPlatePieceEndRotate>(shard.get())) ||
            !visual->GetStates().AddEndStateNotify("move_hint",
                                                   std::make_unique<GPlatePieceEndMove>(shard.get(), this)))
        {
            // A turn or a flight that never ends would lock the puzzle for good.
            LogLine(FormatPattern(
                "Plate puzzle \"%s\": \"plate_piece_%i\" lacks the state \"rotate\" or \"move_hint\"", name,
                i));
            return false;
        }
        // Each child of a shard visual becomes a crack record, hidden and with both end markers
        // made transparent. The gluing phase traces and glues these records.
        for (int c = 0; c < visual->GetChildCount(); ++c)
        {
            GCrackRecord record;
            record.crack = GVObject::GetChild(visual, c);
            GVObject::SetVisible(record.crack, false);
            record.end1 = GVObject::FindChild(record.crack, "end_1");
            record.end2 = GVObject::FindChild(record.crack, "end_2");
            for (GVObject* end : {record.end1, record.end2})
                if (end)
                {
                    end->GetLocal().alpha = 0.0f;
                    GVObject::ApplyVDataUpdate(end, kUpdateAlpha, -1);
                }
            mCracks.push_back(record);
        }
        // mShards keeps the plate_piece_1 .. kShards order that save and load rely on; the unique
        // pointer itself moves into AddPiece.
        mShards.push_back(shard.get());
        AddPiece(std::move(shard));
    }
    // The last shard is the fixed base: joined, never pickable and visible from the start, so the
    // first joins need it as their neighbour.
    GPlatePiece* base = mShards.back();
    base->linked = true;
    base->idle = false;
    GVObject::SetVisible(base->visual, true);
    // The number of glued cracks that completes the puzzle, bounded to 0 .. kCracksRange.
    mCracksNumber = ReadBoundedCount(*description, "cracks_number", 0, kCracksRange, DescriptionSource());
    for (int32_t i = 1; i <= kShards; ++i)
    {
        std::unique_ptr<TLuaTable> table{description->GetTable(FormatPattern("plate_piece_%i", i))};
        // A shard without its own table gets no neighbours, and TryLink needs a joined neighbour.
        if (!table) continue;
        GPlatePiece* shard = mShards[size_t(i - 1)];
        // The cracks named here, found anywhere under the root, are the ones TryLink shows when a
        // joined neighbour lists the same crack.
        for (const str& crack : ReadLuaStringList(*table, "cracks"))
            if (GVObject* object = GVObject::FindChild(root, crack))
                shard->cracks.push_back(object);
            else
                LogLine(FormatPattern(
                    "Plate puzzle \"%s\": the crack \"%s\" of \"plate_piece_%i\" does not exist", name, crack,
                    i));
        for (const str& neighbour : ReadLuaStringList(*table, "linkable_objects"))
            if (auto* other = static_cast<GPlatePiece*>(FindPieceByName(neighbour)))
                shard->linkable.push_back(other);
            else
                LogLine(FormatPattern(
                    "Plate puzzle \"%s\": the neighbour \"%s\" of \"plate_piece_%i\" does not exist", name,
                    neighbour, i));
    }
    GVObject* drop = GVObject::FindChild(root, "glue_drop");
    // The glue effect is required, because the gluing phase draws its paths through it.
    mGlueEffect = drop ? TypeCast<MGluePathEffect>(drop->GetEffects().FindEffect("glue_effect")) : nullptr;
    if (!mGlueEffect)
    {
        LogLine(FormatPattern("Plate puzzle \"%s\": \"glue_drop\" with its effect \"glue_effect\" is missing",
                              name));
        return false;
    }
    mGlueEffect->SetTexture(TTexture::Get(kGlueTexture));
    mLinkedCount = 0;
    mGlueCount = 0;
    GVObject::SetState(root, "normal", -1);
    for (GVButton* button : {GetResetButton(), GetSkipButton()})
        if (button) GVObject::SetState(button->GetObject(), "disabled", -1);
    return true;
}

bool GMinigamePlate::HoldsGlue() const
{
    GIWorldLevel* level = CurrentWorldLevel();
    const GGameObject* held = level ? level->GetDragObject() : nullptr;
    // Compares the name id of the level's dragged object with that of "glue"; with no level or no
    // drag the result is false.
    return held && held->GetNameId() == GNameIdRegistry::Instance().GetId("glue");
}

void GMinigamePlate::ShowShards()
{
    // The rotate button's depth is set on every call, even when the shards already show.
    if (GVButton* rotate = GetRotateButton())
        GVObject::SetDepth(rotate->GetObject(), kMinigameRotateButtonDepth);
    // Only a call made in kHidden shows the shards, so repeated messages or the load path do not
    // restart their "appear" state.
    if (mPhase != kHidden) return;
    for (GPlatePiece* shard : mShards)
    {
        GVObject::SetVisible(shard->visual, true);
        GVObject::SetState(shard->visual, "appear", 0);
    }
    mPhase = kPlacing;
}

void GMinigamePlate::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    // Every message reaches the base handler first; only message 2 also shows the shards.
    if (message == 2) ShowShards();
}

void GMinigamePlate::StartPuzzle()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // Every shard except the base is scattered.
    std::vector<GPlatePiece*> loose(mShards.begin(), mShards.end() - 1);
    for (GPlatePiece* shard : loose)
    {
        // Truncating the draw times 4 picks 0 to 3 quarter turns; for example, 0.6 gives 2, which
        // is 180 degrees.
        shard->rotation = 90 * int32_t(mediator.MTRandomReal53() * 4.0);
        shard->ApplyRotation();
    }
    const float xs[] = {-160.0f, 20.0f, 200.0f};
    const float ys[] = {-60.0f, 75.0f, 210.0f};
    for (float y : ys)
        for (float x : xs)
        {
            // Eight slots of a 3 by 3 grid are used; the top middle slot is skipped.
            if (x == 20.0f && y == -60.0f) continue;
            if (loose.empty()) return;
            // Each slot takes a random remaining shard, which is then removed, so no shard gets
            // two slots. When the shards run out, the rest of the grid stays empty.
            const size_t index = size_t(mediator.MTRandomReal53() * double(loose.size()));
            GVObject::SetPosition(loose[index]->visual, TVec2(x, y));
            loose.erase(loose.begin() + std::ptrdiff_t(index));
        }
}

GPlatePiece* GMinigamePlate::TopShardAt(TPoint point) const
{
    const TVec2 at(float(point.x), float(point.y));
    GPlatePiece* best = nullptr;
    // Ties keep the earlier shard. Hits on the dragged visual or on invisible parts do not count.
    float bestDepth = -1000000.0f;
    for (GPlatePiece* shard : mShards)
    {
        if (!shard->idle) continue;
        GVObject* hit = shard->visual->HitTest(at);
        if (!hit || hit == GetDragged() || !hit->GetWorld().visible) continue;
        if (hit->GetWorld().delta_z > bestDepth)
        {
            best = shard;
            bestDepth = hit->GetWorld().delta_z;
        }
    }
    return best;
}

bool GMinigamePlate::HasFixedNeighbour(const GPlatePiece* shard)
{
    // The base counts as joined, so shards that list it can join first.
    for (const GPlatePiece* neighbour : shard->linkable)
        if (neighbour->linked) return true;
    return false;
}

bool GMinigamePlate::TryLink(GPlatePiece* shard)
{
    // Joining needs angle 0, a distance to home below kJoinDistance and a joined neighbour.
    if (shard->rotation != 0 || PointDistance(shard->Position(), shard->home) >= kJoinDistance) return false;
    if (!HasFixedNeighbour(shard)) return false;
    GVObject::SetPosition(shard->visual, shard->home);
    GVObject::SetDepth(shard->visual, kLinkedDepth);
    shard->idle = false;
    shard->linked = true;
    // For each joined neighbour, the first crack both shards list is shown. It then becomes a
    // target for glue hints.
    for (const GPlatePiece* neighbour : shard->linkable)
    {
        if (!neighbour->linked) continue;
        for (GVObject* crack : shard->cracks)
            if (std::find(neighbour->cracks.begin(), neighbour->cracks.end(), crack) !=
                neighbour->cracks.end())
            {
                GVObject::SetVisible(crack, true);
                GVObject::SetState(crack, "appear_crack", -1);
                break;
            }
    }
    return true;
}

void GMinigamePlate::CountJoin()
{
    MinigameHost().PlaySound("plate_puzzle_correct");
    ++mLinkedCount;
    // The counter grows on every join, but the phase moves to gluing only while placing and when
    // the count reaches kShards - 1, which is every shard except the base.
    if (mPhase != kPlacing || mLinkedCount != kShards - 1) return;
    mPhase = kGluing;
    GIMinigameHost& host = MinigameHost();
    host.ShowHintText("remark_need_glue");
    host.TutMessage(10, 1, 0);
    mGlueEffect->Start();
}

void GMinigamePlate::PutBackDragged()
{
    mHovered = nullptr;
    ReturnDragged();
}

bool GMinigamePlate::OnMouseDown(TPoint point)
{
    // While a hint runs, every press is swallowed.
    if (mHintRunning) return true;
    if (!IsStarted() || IsComplete()) return GGameScreen::OnMouseDown(point);
    GMinigame::OnMouseDown(point);
    const bool glue = HoldsGlue();
    // Holding glue while placing, or not holding it while gluing, leaves the press unhandled.
    if (mPhase == kPlacing && glue) return false;
    if (mPhase == kGluing && !glue) return false;
    GIMinigameHost& host = MinigameHost();
    if (mPhase == kPlacing && !GetDragged())
    {
        if (GPlatePiece* shard = TopShardAt(point))
        {
            BeginDrag(shard->visual);
            host.SetCursorKind(kCursorCarries);
            return true;
        }
        // A click beside the plate closes it, unless the framework's own press already did.
        GIWorldLevel* level = CurrentWorldLevel();
        GVObject* root = GetRootVisual();
        if (CanClose() && level && level->GetCurrentScreen() == this && root &&
            !root->HitTest(TVec2(float(point.x), float(point.y))))
            host.CloseCurrentScreen();
        return true;
    }
    // A press while carrying drops the shard. Over the rotate button nothing happens; otherwise
    // the drag ends and the shard either joins or the miss sound plays.
    if (mPhase == kPlacing)
    {
        if (mOverRotateButton) return true;
        auto* shard = static_cast<GPlatePiece*>(FindPiece(GetDragged()));
        EndDrag();
        mHovered = nullptr;
        host.SetCursorKind(kCursorNormal);
        if (shard && TryLink(shard))
        {
            host.SetCursorKind(kCursorPositive);
            CountJoin();
        }
        else
            host.PlaySound("plate_puzzle_incorrect");
        return true;
    }
    if (mPhase == kGluing)
    {
        // A press starts a stroke, and mFirstPoint makes its first point only an anchor for
        // spacing.
        mGluing = true;
        mFirstPoint = true;
    }
    return true;
}

bool GMinigamePlate::OnMouseUp(TPoint point)
{
    if (!IsStarted() || IsComplete() || mPhase == kHidden) return GGameScreen::OnMouseUp(point);
    // While gluing without glue, only the screen's default handler answers.
    if (mPhase == kGluing && !HoldsGlue()) return GGameScreen::OnMouseUp(point);
    GGameScreen::OnMouseUp(point);
    if (mPhase == kGluing)
    {
        mGluing = false;
        // Releasing ends the stroke and drops any unfinished line.
        StopLine();
    }
    return true;
}

bool GMinigamePlate::OnMouseMove(TPoint point)
{
    if (mHintRunning) return true;
    const bool base = GMinigame::OnMouseMove(point);
    if (!IsStarted() || IsComplete() || mPhase == kHidden) return base;
    GIMinigameHost& host = MinigameHost();
    if (mPhase == kPlacing)
    {
        // While TrackCarriedPiece handles a carried shard, the result reports whether the pointer
        // is over the rotate button.
        if (TrackCarriedPiece(point, mOverRotateButton, mHovered)) return mOverRotateButton;
        GPlatePiece* shard = TopShardAt(point);
        // A shard exactly at home gets no hand cursor, and the cursor changes only when the
        // hovered shard changes.
        if (shard && shard->ExactlyHome()) shard = nullptr;
        if (shard != mHovered) host.SetCursorKind(shard ? kCursorHand : kCursorNormal);
        mHovered = shard;
        return false;
    }
    if (mPhase == kGluing && mGluing) TraceGlue(point);
    return true;
}

void GMinigamePlate::StopLine()
{
    mPathActive = false;
    // With the pointers cleared, TraceGlue looks for a new start end on the next move.
    mGlueEffect->ClearPaths();
    mCurrentCrack = nullptr;
    mStartEnd = nullptr;
    mTargetEnd = nullptr;
}

void GMinigamePlate::Glue(GCrackRecord& record)
{
    MinigameHost().PlaySound("plate_piece_glued");
    record.unglued = false;
    GVObject::SetState(record.crack, "appear_glued", -1);
    ++mGlueCount;
    // Equality ends the puzzle at the configured count; with cracks_number 3, the third glued
    // crack does it.
    if (mGlueCount == mCracksNumber)
    {
        mPhase = kDone;
        CheckSolved();
    }
}

void GMinigamePlate::TraceGlue(TPoint point)
{
    const TVec2 at(float(point.x), float(point.y));
    auto over = [&](GVObject* object) { return object && object->HitTest(at) != nullptr; };
    if (!mPathActive)
    {
        // A line starts only on an end marker of an unglued crack, using the first such record in
        // order. That end becomes the start and the other end the target.
        for (GCrackRecord& record : mCracks)
        {
            if (!record.unglued) continue;
            const bool onFirst = over(record.end1);
            if (!onFirst && !over(record.end2)) continue;
            mCurrentCrack = &record;
            mStartEnd = onFirst ? record.end1 : record.end2;
            mTargetEnd = onFirst ? record.end2 : record.end1;
            mPathActive = true;
            AddGluePoint(point);
            return;
        }
        return;
    }
    if (over(mTargetEnd))
    {
        GCrackRecord* record = mCurrentCrack;
        StopLine();
        // A hint may have glued this crack while the line was drawn: it counts once.
        if (record->unglued) Glue(*record);
        return;
    }
    // Leaving both the crack's body and its start end drops the line. The stroke continues and can
    // start a new line.
    if (!over(mCurrentCrack->crack) && !over(mStartEnd))
    {
        StopLine();
        return;
    }
    AddGluePoint(point);
}

void GMinigamePlate::AddGluePoint(TPoint point)
{
    // mFirstPoint is reset only on mouse down, so a line begun later in the same stroke measures
    // its spacing from the last stored point.
    if (mFirstPoint)
    {
        mFirstPoint = false;
        mLastPoint = point;
        return;
    }
    const float dx = float(point.x - mLastPoint.x);
    const float dy = float(point.y - mLastPoint.y);
    // Points closer than kGluePointSpacing to the last one are skipped. From (0, 0), a move to (3,
    // 4) is 5 away and is added only if the spacing is at most 5.
    if (std::sqrt(dx * dx + dy * dy) < kGluePointSpacing) return;
    mGlueEffect->AddPoint(point.x, point.y);
    mLastPoint = point;
}

bool GMinigamePlate::OnRightButtonDown(TPoint point)
{
    // A right click on the rotate button is left to the button; anywhere else it turns the carried
    // shard.
    if (GVButton* rotate = GetRotateButton(); rotate && rotate->HitTest(point)) return true;
    DoRotate();
    return true;
}

void GMinigamePlate::DoRotate()
{
    // Turning is allowed only while placing, with no hint running.
    if (!IsStarted() || IsComplete() || mHintRunning || mPhase != kPlacing) return;
    if (auto* shard = static_cast<GPlatePiece*>(FindPiece(GetDragged()))) shard->StartQuarterTurn();
}

bool GMinigamePlate::ShowHint()
{
    if (!IsStarted() || IsComplete() || mHintRunning) return false;
    if (mPhase == kPlacing)
    {
        // The first loose shard that can join now; a shard flown home beside loose neighbours only
        // would stay there unjoined, and no later hint would pick it up again.
        GPlatePiece* shard = nullptr;
        // The condition i + 1 < size excludes the base.
        for (size_t i = 0; i + 1 < mShards.size() && !shard; ++i)
            if (!mShards[i]->linked && mShards[i]->idle && HasFixedNeighbour(mShards[i])) shard = mShards[i];
        if (!shard) return false;
        // A carried hint shard is released before it is moved.
        if (GetDragged() == shard->visual) EndDrag();
        if (shard->ExactlyHome())
        {
            // On its place at angle 0 already: it only has to join.
            if (!TryLink(shard)) return false;
            CountJoin();
            return true;
        }
        mHintRunning = true;
        // turnToZero makes EndRotate, or the end of the flight, chain quarter turns until the
        // angle is 0.
        shard->turnToZero = shard->rotation != 0;
        const TVec2 at = shard->Position();
        // If the shard is already on its home position, only the turns run; otherwise the flight
        // runs first and GPlatePieceEndMove continues from there.
        if (at.x == shard->home.x && at.y == shard->home.y)
            shard->StartQuarterTurn();
        else
        {
            shard->moving = true;
            StartHintFlight(shard->visual, shard->home, mHintSpeed);
        }
        return true;
    }
    // While gluing, a hint glues the first unglued crack that is already shown, and drops the line
    // if one is being drawn on that crack.
    if (mPhase == kGluing)
        for (GCrackRecord& record : mCracks)
            if (record.unglued && InState(record.crack, "appear_crack"))
            {
                if (mCurrentCrack == &record) StopLine();
                Glue(record);
                return true;
            }
    return false;
}

void GMinigamePlate::OnHintShardDone(GPlatePiece* shard)
{
    // Clears the flag set by ShowHint, which unblocks input.
    mHintRunning = false;
    if (TryLink(shard)) CountJoin();
}

void GMinigamePlate::CheckSolved()
{
    // Only kDone completes the puzzle; Glue sets it at the last crack.
    if (mPhase == kDone) OnComplete();
}

void GMinigamePlate::OnComplete()
{
    // A second call after completion does nothing.
    if (IsComplete()) return;
    mGlueEffect->Stop();
    StopLine();
    ConsumeItem(GNameIdRegistry::Instance().GetId("glue"));
    MinigameHost().SetCursorKind(kCursorNormal);
    GMinigame::OnComplete();
}

bool GMinigamePlate::IsEmptyAt(TPoint point)
{
    // No point counts as empty while a shard is carried or during placing.
    if (GetDragged() || mPhase == kPlacing) return false;
    return GMinigame::IsEmptyAt(point);
}

void GMinigamePlate::DoSkip()
{
    EndDrag();
    for (GPlatePiece* shard : mShards)
    {
        GVObject::SetState(shard->visual, "normal", 0);
        shard->idle = true;
        shard->rotating = false;
        shard->turnToZero = false;
        shard->rotation = 0;
        shard->ApplyRotation();
        GVObject::SetVisible(shard->visual, true);
        GVObject::SetPosition(shard->visual, shard->home);
        // linked is set before TryLink, so shards processed later find this one as a joined
        // neighbour. TryLink then sets the joined depth and shows shared cracks where it finds a
        // joined neighbour.
        shard->linked = true;
        TryLink(shard);
    }
    for (GCrackRecord& record : mCracks)
    {
        record.unglued = false;
        GVObject::SetVisible(record.crack, true);
        GVObject::SetState(record.crack, "appear_glued", -1);
    }
    mHintRunning = false;
    mPhase = kDone;
    OnComplete();
}

void GMinigamePlate::HideCracks()
{
    for (GCrackRecord& record : mCracks)
    {
        record.unglued = true;
        GVObject::SetState(record.crack, "normal", -1);
        GVObject::SetVisible(record.crack, false);
    }
}

void GMinigamePlate::DoReset()
{
    EndDrag();
    mHovered = nullptr;
    mHintRunning = false;
    mGluing = false;
    StopLine();
    mGlueEffect->Stop();
    // StartPuzzle scatters and turns the loose shards before their flags are reset below.
    StartPuzzle();
    // Shards still hidden wait for the level's message to appear.
    if (mPhase != kHidden) mPhase = kPlacing;
    mLinkedCount = 0;
    mGlueCount = 0;
    for (size_t i = 0; i + 1 < mShards.size(); ++i)
    {
        GPlatePiece* shard = mShards[i];
        GVObject::SetState(shard->visual, "normal", 0);
        GVObject::SetDepth(shard->visual, kLooseDepth);
        shard->idle = true;
        shard->rotating = false;
        shard->moving = false;
        shard->turnToZero = false;
        // The base is left as it is, so it stays joined.
        shard->linked = false;
    }
    HideCracks();
}

GCrackRecord* GMinigamePlate::FindCrack(const str& name)
{
    for (GCrackRecord& record : mCracks)
        if (record.crack->GetName() == name) return &record;
    return nullptr;
}

void GMinigamePlate::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Only a running, unfinished puzzle writes its own children; a finished one is rebuilt from
    // IsComplete on load.
    if (!element || !IsStarted() || IsComplete()) return;
    TiXmlElement* objects = AddChildElement(element, "objects");
    for (GPlatePiece* shard : mShards)
        shard->SaveState(AddChildElement(objects, "plate_piece"));
    std::vector<str> glued;
    for (const GCrackRecord& record : mCracks)
        if (!record.unglued) glued.push_back(record.crack->GetName());
    // Glued cracks are stored by name in the "disable" attribute of "gluing_cracks".
    WriteStrAttribute(AddChildElement(element, "gluing_cracks"), "disable", JoinNames(glued));
    TiXmlElement* data = AddChildElement(element, "data");
    WriteIntAttribute(data, "linked_count", mLinkedCount);
    WriteIntAttribute(data, "glue_count", mGlueCount);
    WriteIntAttribute(data, "current_phase", mPhase);
}

bool GMinigamePlate::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element) return true;
    if (IsComplete())
    {
        // A finished plate shows every shard in place and every crack glued.
        for (GPlatePiece* shard : mShards)
        {
            shard->rotation = 0;
            shard->ApplyRotation();
            shard->linked = true;
            shard->idle = false;
            GVObject::SetVisible(shard->visual, true);
            GVObject::SetPosition(shard->visual, shard->home);
        }
        for (GCrackRecord& record : mCracks)
        {
            record.unglued = false;
            GVObject::SetVisible(record.crack, true);
            GVObject::SetState(record.crack, "appear_glued", -1);
        }
        mPhase = kDone;
        return true;
    }
    // A puzzle that has not started keeps the state set by Load.
    if (!IsStarted()) return true;
    // A missing phase attribute keeps the current phase.
    int32_t phase = mPhase;
    // The refusal count is taken now, so refusals during this load can be detected at the end.
    const uint32_t refused = RefusedSavedValues();
    if (const TiXmlElement* data = element->FirstChildElement("data"))
    {
        ReadSavedInt(data, "linked_count", 0, kShards - 1, mLinkedCount);
        // The bound stops one below the crack count (0 .. 2 for three cracks), since reaching the
        // count sets kDone. max keeps the bound at least 0 when no cracks are configured.
        ReadSavedInt(data, "glue_count", 0, std::max(mCracksNumber, 1) - 1, mGlueCount);
        // A phase refused shows the shards: hidden, they could wait for a message sent before the save.
        if (data->Attribute("current_phase") && !ReadSavedInt(data, "current_phase", kHidden, kGluing, phase))
            phase = kPlacing;
    }
    str broken;
    // ShowShards acts only from kHidden, and the saved phase then replaces the kPlacing it sets.
    if (phase != kHidden)
    {
        ShowShards();
        mPhase = phase;
    }
    if (phase == kGluing) mGlueEffect->Start();
    const TiXmlElement* objects = element->FirstChildElement("objects");
    const TiXmlElement* saved = objects ? objects->FirstChildElement("plate_piece") : nullptr;
    // Saved shards are matched by position. Extra entries are ignored, and shards without one keep
    // their state.
    for (size_t i = 0; i < mShards.size() && saved; ++i, saved = saved->NextSiblingElement("plate_piece"))
    {
        GPlatePiece* shard = mShards[i];
        shard->LoadState(saved);
        // The shard's LoadState bounds the angle to 0 .. 270 but not to quarter turns, so 45 marks
        // the save broken.
        if (shard->rotation % 90 != 0)
            broken = FormatPattern("\"%s\" turned %d degrees", shard->visual->GetName(), shard->rotation);
    }
    if (const TiXmlElement* glued = element->FirstChildElement("gluing_cracks"))
    {
        str names;
        ReadStrAttribute(glued, "disable", names);
        for (const str& name : SplitNames(names))
            if (GCrackRecord* record = FindCrack(name))
            {
                record->unglued = false;
                GVObject::SetVisible(record->crack, true);
                GVObject::SetState(record->crack, "appear_glued", -1);
            }
            else
                LogSavedGameLine(FormatPattern("Plate puzzle \"%s\": the saved crack \"%s\" does not exist",
                                               GetName(), name));
    }
    // Any value refused since the snapshot, whether in this element or in a shard, marks the save
    // broken.
    if (broken.IsEmpty() && RefusedSavedValues() != refused) broken = "a saved value is refused";
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(
            FormatPattern("Plate puzzle \"%s\": the saved state is broken (%s); the puzzle starts again",
                          GetName(), broken));
        // DoReset rescatters the loose shards and returns any shown phase to placing.
        DoReset();
    }
    return true;
}
