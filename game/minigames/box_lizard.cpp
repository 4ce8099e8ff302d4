/*
 * Runs the box-lizard puzzle, in which each GBoxLizard turns in 120-degree steps about one of its
 * rotation nodes. GMinigameBoxLizard picks the node, moves the visual onto it and starts the turn
 * state. GBoxLizardEndRotate, notified when that state ends, calls GBoxLizard::EndRotate, which
 * puts the box back on its own origin, snaps it and calls OnTurnEnd. Node free flags, recomputed
 * after each turn, tell FindPivot where boxes touch. mCanTurn stays cleared while a turn runs, so
 * only one box moves at a time. Turns are pushed on mActions, which hints replay backwards and
 * which SaveState and LoadState carry along with each box.
 */
#include "game/minigames/box_lizard.h"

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

// 2π/3 radians, the same 120 degrees that StepAngle adds, used by CanTurnAbout to test a turn
// before it is made.
constexpr float kTurn = 2.0943952f;

// For example, 240 gives about 4.18879, the rotation ApplyAngle sets for the third angle.
float BoxRadians(int32_t degrees)
{
    return float(double(degrees) * 3.1415927410125732 / 180.0);
}

// The description's list of "x,y" points.
std::vector<TVec2> ReadPoints(const TLuaTable& description, const char* field)
{
    std::vector<TVec2> points;
    for (const str& text : ReadLuaStringList(description, field))
    {
        TVec2 point;
        ParsePointAt(text, point, 0);
        points.push_back(point);
    }
    return points;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameBoxLizard, GMinigame, GGameScreen)

// ---- Boxes --------------------------------------------------------------------------------------------

GBoxLizard::GBoxLizard(GVObject* visual_, GMinigameBoxLizard* puzzle)
    : GMinigameObject(visual_), home(visual_->GetLocal().delta_x, visual_->GetLocal().delta_y),
      mPuzzle(puzzle)
{
    // Frame 0's registration and pivot become the rest offsets that SetRegistration shifts and
    // RestoreRegistration returns to; a visual without frames keeps zeros.
    if (const GVFrame* first = visual->GetFrames().Get(0))
    {
        registrationX = first->regx;
        registrationY = first->regy;
        mPivotX = first->cx;
        mPivotY = first->cy;
    }
}

TVec2 GBoxLizard::Position() const
{
    return TVec2(visual->GetLocal().delta_x, visual->GetLocal().delta_y);
}

TVec2 GBoxLizard::NodePoint(const GRotationNode& node) const
{
    // The node is in the box's own frame: it is turned about (0,0) by the angle, then offset by
    // the position. At angle 0, node (10,0) of a box at (100,50) lies at (110,50).
    TVec2 point(float(node.x), float(node.y));
    RotatePointAround(point, BoxRadians(angle), TVec2(0.0f, 0.0f));
    return point + Position();
}

bool GBoxLizard::InPlace() const
{
    // Both conditions count: a box at home but turned 120 is not in place; one 4.9 from home at
    // angle 0 is.
    return angle == 0 && PointDistance(Position(), home) < 5;
}

void GBoxLizard::UpdateFrame()
{
    visual->GetFrames().SelectFrame(InPlace() ? 0 : 1);
}

void GBoxLizard::SetRegistration(int32_t dx, int32_t dy)
{
    GVFrameList& frames = visual->GetFrames();
    GVFrame* frame = frames.GetCurrent();
    if (!frame) return;
    // The frame's pivot moves with it: drawn about the node, the box turns about the node.
    frame->regx = registrationX + dx;
    frame->regy = registrationY + dy;
    frame->cx = mPivotX + dx;
    frame->cy = mPivotY + dy;
    frames.SelectFrame(frames.GetCurrentIndex());
}

void GBoxLizard::RestoreRegistration()
{
    // Both frames are restored because SetRegistration changed only the frame that was current
    // when the turn started, which need not be the one UpdateFrame selects next.
    for (int index : {0, 1})
        if (GVFrame* frame = visual->GetFrames().Get(index))
        {
            frame->regx = registrationX;
            frame->regy = registrationY;
            frame->cx = mPivotX;
            frame->cy = mPivotY;
        }
}

void GBoxLizard::StepAngle(int32_t direction)
{
    // Direction 1 adds 120 and wraps 360 to 0, while the base node steps back two, from 0 to 4, 2,
    // 0; values stay in {0,120,240} and {0,2,4} when they start there.
    if (direction == 1)
    {
        angle += 120;
        if (angle >= 360) angle = 0;
        baseNodeIndex -= 2;
        if (baseNodeIndex == -2) baseNodeIndex = 4;
    }
    else
    {
        // Direction 0 mirrors it: angle 0 goes to 240, and base node 0 goes to 2, 4, 0.
        angle -= 120;
        if (angle == -120) angle = 240;
        baseNodeIndex += 2;
        if (baseNodeIndex == 6) baseNodeIndex = 0;
    }
}

void GBoxLizard::ApplyAngle()
{
    // The rotation is set straight from the integer angle and applied at once, with no animation.
    visual->GetLocal().rotate = BoxRadians(angle);
    GVObject::ApplyVDataUpdate(visual, kUpdateRotation, -1);
}

void GBoxLizard::ResetToHome()
{
    angle = 0;
    idle = true;
    rotating = false;
    GVObject::SetState(visual, "normal", -1);
    // Registration is restored before the frame is chosen, so both frames are back on their rest
    // offsets.
    ApplyAngle();
    GVObject::SetPosition(visual, home);
    RestoreRegistration();
    UpdateFrame();
}

void GBoxLizard::EndRotate()
{
    GMinigameObject::EndRotate();
    // The integer angle is the truth; the animation's float sum may stray from it.
    ApplyAngle();
    // During the turn the visual sits on the pivot's point with its registration on that node.
    // Subtracting the node offset, turned by the new angle, gives back the box's own position. A
    // pivot of -1 leaves the position as it is.
    if (pivot >= 0 && size_t(pivot) < nodes.size())
    {
        TVec2 shift(float(nodes[size_t(pivot)].x), float(nodes[size_t(pivot)].y));
        RotatePointAround(shift, BoxRadians(angle), TVec2(0.0f, 0.0f));
        GVObject::SetPosition(visual, Position() - shift);
    }
    // With the registration back, Position again means the box origin, and the snap pulls it to a
    // "blocks_positions" point within 19.
    RestoreRegistration();
    GVObject::SetPosition(visual, mPuzzle->Snap(Position()));
    UpdateFrame();
    // Comes last, once position and frame are final, because OnTurnEnd checks the solution and
    // recomputes contacts.
    mPuzzle->OnTurnEnd();
}

void GBoxLizard::SaveState(TiXmlElement* element)
{
    // While rotating is set, the angle and position from before the turn are written, so a restore
    // puts the box back where the turn began.
    WriteIntAttribute(element, "rotate", rotating ? startAngle : angle);
    WritePointAttribute(element, "position", rotating ? startPosition : Position());
    WriteIntAttribute(element, "base_node_index", baseNodeIndex);
    WriteStrAttribute(element, "name", visual->GetName());
}

void GBoxLizard::LoadState(const TiXmlElement* element)
{
    if (!element) return;
    TVec2 position;
    ReadPointAttribute(element, "position", position);
    GVObject::SetPosition(visual, position);
    // The angle is applied only when the saved value lies within 0..240; the puzzle's LoadState
    // then rejects anything but 0, 120 and 240.
    if (ReadSavedInt(element, "rotate", 0, 240, angle)) ApplyAngle();
    // A turn moves the base node by two of the six.
    ReadSavedInt(element, "base_node_index", 0, 4, baseNodeIndex);
    UpdateFrame();
}

bool GBoxLizardEndRotate::Execute()
{
    // Load hooks this to both "rotate_cw" and "rotate_ccw".
    mBox->EndRotate();
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

bool GMinigameBoxLizard::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    GVObject* root = GetRootVisual();
    // Boxes are found as lizard0, lizard1 and so on, and the search stops at the first missing
    // index.
    for (int32_t n = 0;; ++n)
    {
        GVObject* visual = GVObject::FindChild(root, FormatPattern("lizard%i", n));
        if (!visual) break;
        auto box = std::make_unique<GBoxLizard>(visual, this);
        for (const char* state : {"rotate_cw", "rotate_ccw"})
            if (!visual->GetStates().AddEndStateNotify(state,
                                                       std::make_unique<GBoxLizardEndRotate>(box.get())))
            {
                // A turn that never ends would lock the puzzle for good.
                LogLine(FormatPattern("Box-lizard puzzle \"%s\": \"lizard%i\" has no state \"%s\"", name, n,
                                      state));
                return false;
            }
        // mBoxes is reordered by the shuffle, while mLoadOrder keeps this order for DoReset; the
        // pieces list owns the box.
        box->UpdateFrame();
        mBoxes.push_back(box.get());
        mLoadOrder.push_back(box.get());
        AddPiece(std::move(box));
    }
    // The message names the first missing index; with five boxes found it names "lizard5".
    // StartPuzzle relies on indices up to 6.
    if (mBoxes.size() < size_t(kMinBoxes))
    {
        LogLine(FormatPattern("Box-lizard puzzle \"%s\": \"lizard%i\" is missing (it takes %d boxes)", name,
                              int32_t(mBoxes.size()), kMinBoxes));
        return false;
    }
    // The first box's position is the origin that both max_distance and the far-node rule in
    // RecomputeContacts measure from.
    mOrigin = mBoxes.front()->Position();
    mSnapPoints = ReadPoints(*description, "blocks_positions");
    mShuffleDepth =
        ReadBoundedCount(*description, "shuffle_deep", 0, kShuffleDepthRange, DescriptionSource());
    // max_distance defaults to 0, and with 0 CanTurnAbout refuses every turn.
    mMaxDistance = LuaBinding::ToInteger<int32_t>(description->GetNumber("max_distance", 0));
    // Every box gets its own copy of the same node list, so each box keeps its own free flags.
    for (const TVec2& point : ReadPoints(*description, "rotation_nodes"))
        for (GBoxLizard* box : mBoxes)
            box->nodes.push_back(GRotationNode{int32_t(point.x), int32_t(point.y), true});
    RecomputeContacts();
    return true;
}

GBoxLizard* GMinigameBoxLizard::FindBox(const str& name) const
{
    // The cast holds because Load adds only GBoxLizard pieces.
    return static_cast<GBoxLizard*>(FindPieceByName(name));
}

TVec2 GMinigameBoxLizard::Snap(const TVec2& point) const
{
    // Points are tried in description order and the first one within 19 wins, even when a later
    // one is nearer.
    for (const TVec2& snap : mSnapPoints)
        if (PointDistance(snap, point) <= 19) return snap;
    return point;
}

void GMinigameBoxLizard::MarkContacts(GBoxLizard& a, GBoxLizard& b)
{
    // Any two nodes, one from each box, whose screen points lie under 10 apart are both marked as
    // touching; flags are only cleared here.
    for (GRotationNode& first : a.nodes)
        for (GRotationNode& second : b.nodes)
            if (PointDistance(a.NodePoint(first), b.NodePoint(second)) < 10)
            {
                first.free = false;
                second.free = false;
            }
}

void GMinigameBoxLizard::RecomputeContacts()
{
    // All flags are reset first, then each unordered pair of boxes is checked once.
    for (GBoxLizard* box : mBoxes)
        for (GRotationNode& node : box->nodes)
            node.free = true;
    for (size_t i = 0; i < mBoxes.size(); ++i)
        for (size_t j = i + 1; j < mBoxes.size(); ++j)
            MarkContacts(*mBoxes[i], *mBoxes[j]);
    for (GBoxLizard* box : mBoxes)
    {
        bool touches = false;
        for (const GRotationNode& node : box->nodes)
            touches = touches || !node.free;
        // A box that touches nothing has its nodes farther than 150 from the origin marked as not
        // free, which lets FindPivot choose them.
        if (touches) continue;
        // A box on its own can turn about its far nodes, back towards the others.
        for (GRotationNode& node : box->nodes)
            if (PointDistance(box->NodePoint(node), mOrigin) > 150) node.free = false;
    }
}

bool GMinigameBoxLizard::CanTurnAbout(const GRotationNode& node, const GBoxLizard* box,
                                      int32_t direction) const
{
    // The box position is turned one step about the node's screen point and must end under
    // mMaxDistance from the origin; with max_distance 300, a turn that lands 310 away is refused.
    TVec2 position = box->Position();
    RotatePointAround(position, direction == 1 ? kTurn : -kTurn, box->NodePoint(node));
    return PointDistance(mOrigin, position) < mMaxDistance;
}

int32_t GMinigameBoxLizard::FindPivot(GBoxLizard* box, int32_t direction)
{
    const int32_t n = int32_t(box->nodes.size());
    if (n == 0) return -1;
    // Brings the base node into 0..n-1 even when it is negative; base -1 with six nodes gives 5.
    int32_t i = ((box->baseNodeIndex % n) + n) % n;
    for (int32_t tries = 0; tries < n; ++tries)
    {
        // For direction 1 the neighbour is the node before; for direction 0 it is the node after.
        // A pivot must touch another box while that neighbour stays free.
        const int32_t neighbour = direction == 1 ? (i + n - 1) % n : (i + 1) % n;
        const GRotationNode& node = box->nodes[size_t(i)];
        if (!node.free && box->nodes[size_t(neighbour)].free && CanTurnAbout(node, box, direction))
        {
            // pivotIndex keeps the chosen node so that Record can store it.
            box->pivotIndex = i;
            return i;
        }
        // The search walks away from the neighbour's side and visits each node once; with six
        // nodes, base 4 and direction 1, it tries 4, 5, 0, 1, 2, 3.
        i = direction == 1 ? (i + 1) % n : (i + n - 1) % n;
    }
    return -1;
}

bool GMinigameBoxLizard::StartTurn(int32_t nodeIndex, GBoxLizard* box, int32_t direction)
{
    // A box whose turn is still running (idle cleared) refuses another.
    if (!box || !box->idle) return false;
    // Node -1 runs the pivot search. A given node, as a hint passes, is checked only for range,
    // not for contact or reach.
    const int32_t node = nodeIndex == -1 ? FindPivot(box, direction) : nodeIndex;
    if (node < 0 || size_t(node) >= box->nodes.size())
    {
        MinigameHost().PlaySound("gecko_not_possible");
        return false;
    }
    // The state before the turn is kept for SaveState, which writes it while rotating is set.
    box->startAngle = box->angle;
    box->rotating = true;
    box->startPosition = box->Position();
    box->pivot = node;
    const GRotationNode& pivot = box->nodes[size_t(node)];
    // Registration moves to the node and the visual to the node's screen point, so the animation
    // spins about that node; EndRotate undoes this.
    box->SetRegistration(pivot.x, pivot.y);
    GVObject::SetPosition(box->visual, box->NodePoint(pivot));
    box->idle = false;
    // The integer angle takes its final value now; EndRotate applies it once the animation ends.
    box->StepAngle(direction);
    // Any direction other than 0 plays "rotate_cw".
    GVObject::SetState(box->visual, direction != 0 ? "rotate_cw" : "rotate_ccw", -1);
    MinigameHost().PlaySound("library_box_puzzle_move");
    return true;
}

void GMinigameBoxLizard::Record(GBoxLizard* box, int32_t direction)
{
    // A turn of the same box about the same node in the opposite direction removes the newest
    // record instead of adding one. For example, (box, node 2, 1) followed by (box, node 2, 0)
    // leaves neither.
    if (!mActions.empty())
    {
        const TAction& newest = mActions.back();
        if (newest.box == box->visual->GetName() && newest.node == box->pivotIndex &&
            newest.direction != direction)
        {
            mActions.pop_back();
            return;
        }
    }
    mActions.push_back(TAction{box->visual->GetName(), box->pivotIndex, direction});
}

void GMinigameBoxLizard::Press(TPoint point, int32_t direction)
{
    // Presses are ignored before the start, after completion and while a turn runs.
    if (!IsStarted() || IsComplete() || !mCanTurn) return;
    auto* box = static_cast<GBoxLizard*>(FindPiece(TopPieceAt(point)));
    if (!box || !StartTurn(-1, box, direction)) return;
    // Turns stay blocked until OnTurnEnd.
    mCanTurn = false;
    // Recorded only after StartTurn succeeded, with the pivotIndex that FindPivot just set.
    Record(box, direction);
}

bool GMinigameBoxLizard::OnMouseDown(TPoint point)
{
    GMinigame::OnMouseDown(point);
    Press(point, 1);
    return true;
}

bool GMinigameBoxLizard::OnRightButtonDown(TPoint point)
{
    // A right press turns direction 0 and does not go through the base handler.
    Press(point, 0);
    return true;
}

bool GMinigameBoxLizard::OnMouseMove(TPoint point)
{
    if (!IsStarted() || IsComplete() || !mCanTurn) return true;
    GMinigame::OnMouseMove(point);
    GBoxLizard* under = nullptr;
    // The first box in mBoxes order under the pointer wins.
    for (GBoxLizard* box : mBoxes)
        if (box->visual->HitTest(TVec2(float(point.x), float(point.y))))
        {
            under = box;
            break;
        }
    // Nothing changes while the pointer stays over the same box, or over none.
    if (under == mHovered) return true;
    if (mHovered)
    {
        GVObject::SetState(mHovered->visual, "normal", -1);
        mHovered->UpdateFrame();
    }
    mHovered = under;
    if (under) GVObject::SetState(under->visual, "highlight", -1);
    MinigameHost().SetCursorKind(under ? kCursorHasAcceptList : kCursorNormal);
    return true;
}

void GMinigameBoxLizard::OnTurnEnd()
{
    // The solution is checked before turning is allowed again. A solved puzzle sets mHintSteps to
    // -1, which stops any further ShowHint.
    CheckSolved();
    RecomputeContacts();
    mCanTurn = true;
    if (!mHintRunning) return;
    mHintRunning = false;
    // Hint turns chain from here: after kHintChain (3) turns the counter resets and the chain
    // stops; otherwise the next recorded turn starts.
    if (mHintSteps == kHintChain)
        mHintSteps = 0;
    else
        ShowHint();
}

bool GMinigameBoxLizard::EndHint()
{
    mHintRunning = false;
    // A solved puzzle's -1 is kept; any count of hint turns is reset.
    if (mHintSteps > 0) mHintSteps = 0;
    return false;
}

bool GMinigameBoxLizard::ShowHint()
{
    if (!IsStarted() || IsComplete() || !mCanTurn || mHintRunning || mHintSteps < 0) return false;
    mHintRunning = true;
    if (mActions.empty()) return EndHint();
    const TAction newest = mActions.back();
    // Undoes the newest action by turning its box about the recorded node in the other direction;
    // node -1 lets StartTurn search for a pivot.
    if (!StartTurn(newest.node, FindBox(newest.box), newest.direction == 0 ? 1 : 0)) return EndHint();
    ++mHintSteps;
    mCanTurn = false;
    // The action leaves the list only once its turn has started; a refused turn keeps it.
    mActions.pop_back();
    return true;
}

void GMinigameBoxLizard::CheckSolved()
{
    for (const GBoxLizard* box : mBoxes)
        if (!box->InPlace()) return;
    mHintSteps = -1;
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

void GMinigameBoxLizard::StartPuzzle()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    for (int32_t step = 0; step < mShuffleDepth; ++step)
    {
        // g is 1..6 while the random real stays in [0,1). Its partner is g-1, with 1 paired to 6,
        // so box 0, whose position is the origin, never moves. Load's kMinBoxes check keeps index
        // 6 inside mBoxes.
        const int32_t g = int32_t(mediator.MTRandomReal53() * 6.0) + 1;
        const int32_t partner = g == 1 ? 6 : g - 1;
        GBoxLizard* a = mBoxes[size_t(g)];
        GBoxLizard* b = mBoxes[size_t(partner)];
        const TVec2 aPosition = a->Position();
        GVObject::SetPosition(a->visual, b->Position());
        GVObject::SetPosition(b->visual, aPosition);
        for (GBoxLizard* box : {a, b})
        {
            // Both boxes step once in direction 1, angle and base node alike, and show it at once
            // without animation.
            box->StepAngle(1);
            box->ApplyAngle();
            box->UpdateFrame();
        }
        // Five turns are recorded per step for hints to play back. Record may cancel one of them
        // against the newest entry.
        for (const auto& [box, direction] :
             {std::pair{a, 1}, std::pair{b, 1}, std::pair{a, 0}, std::pair{a, 0}, std::pair{a, 0}})
            Record(box, direction);
        // The slots are swapped as well, so a box's index in mBoxes follows the position it now
        // holds.
        std::swap(mBoxes[size_t(g)], mBoxes[size_t(partner)]);
    }
    RecomputeContacts();
}

void GMinigameBoxLizard::DoSkip()
{
    for (GBoxLizard* box : mBoxes)
        box->ResetToHome();
    // Every box is sent home and the puzzle completes without going through CheckSolved.
    OnComplete();
}

void GMinigameBoxLizard::DoReset()
{
    for (GBoxLizard* box : mBoxes)
    {
        box->ResetToHome();
        box->pivot = -1;
        box->baseNodeIndex = 0;
        box->pivotIndex = -1;
    }
    mCanTurn = true;
    mHintRunning = false;
    mHintSteps = 0;
    mHovered = nullptr;
    mActions.clear();
    // The load order comes back so that the new shuffle starts from the loaded layout.
    mBoxes = mLoadOrder;
    StartPuzzle();
    RecomputeContacts();
}

void GMinigameBoxLizard::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    if (!element || !IsStarted() || IsComplete()) return;
    // Boxes are written under their names, so LoadState finds them by name rather than by order.
    for (GBoxLizard* box : mBoxes)
        box->SaveState(AddChildElement(element, "box_lizard"));
    TiXmlElement* list = AddChildElement(element, "action_list");
    for (const TAction& action : mActions)
    {
        TiXmlElement* saved = AddChildElement(list, "action");
        WriteStrAttribute(saved, "box_name", action.box);
        WriteIntAttribute(saved, "rotate_direction", action.direction);
        WriteIntAttribute(saved, "rotation_node", action.node);
    }
}

bool GMinigameBoxLizard::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    // Compared with RefusedSavedValues afterwards to tell whether any bounded read was refused.
    const uint32_t refused = RefusedSavedValues();
    str broken;
    for (const TiXmlElement* saved = element->FirstChildElement("box_lizard"); saved;
         saved = saved->NextSiblingElement("box_lizard"))
    {
        str name;
        ReadStrAttribute(saved, "name", name);
        GBoxLizard* box = FindBox(name);
        if (!box)
        {
            LogSavedGameLine(FormatPattern("Box-lizard puzzle \"%s\": the saved box \"%s\" does not exist",
                                           GetName(), name));
            continue;
        }
        box->LoadState(saved);
        // The read bounds allow 0..240, so angles between the three steps are caught here.
        if (box->angle != 0 && box->angle != 120 && box->angle != 240)
            broken = FormatPattern("\"%s\" stands at %d degrees", name, box->angle);
    }
    if (broken.IsEmpty() && RefusedSavedValues() != refused) broken = "a saved value is refused";
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(
            FormatPattern("Box-lizard puzzle \"%s\": the saved state is broken (%s); the puzzle starts again",
                          GetName(), broken));
        // A broken box or a refused value resets and reshuffles the whole puzzle, and the saved
        // actions are never read.
        DoReset();
        return true;
    }
    // Contacts follow the restored positions before any turn.
    RecomputeContacts();
    const TiXmlElement* list = element->FirstChildElement("action_list");
    for (const TiXmlElement* saved = list ? list->FirstChildElement("action") : nullptr; saved;
         saved = saved->NextSiblingElement("action"))
    {
        TAction action;
        ReadStrAttribute(saved, "box_name", action.box);
        GBoxLizard* box = FindBox(action.box);
        // A turn without its direction cannot be undone, nor one about a node its box does not have;
        // one without its node searches a node.
        const int32_t lastNode = box ? int32_t(box->nodes.size()) - 1 : -1;
        if (!box || !ReadSavedInt(saved, "rotate_direction", 0, 1, action.direction) ||
            (saved->Attribute("rotation_node") &&
             !ReadSavedInt(saved, "rotation_node", -1, lastNode, action.node)))
        {
            LogSavedGameLine(FormatPattern("Box-lizard puzzle \"%s\": a saved turn of \"%s\" is left out",
                                           GetName(), action.box));
            continue;
        }
        // Actions are appended in saved order, oldest first, as SaveState wrote them.
        mActions.push_back(action);
    }
    return true;
}
