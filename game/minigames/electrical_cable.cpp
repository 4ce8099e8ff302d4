/*
 * Runs the cable-grid puzzle. mGrid holds the logical elements and their current, and mElements
 * holds the matching visuals in the same order. Every turn goes through RotateElement, which marks
 * the element blocked, turns it in both views and starts its animation. The animation's end fires
 * GElementEndRotate, and OnRotateEnd then reconnects the element, runs CheckSolved and may chain
 * the next hint turn. Lighting the maintenance lamp in stage 0 hands control to the level script
 * until message 1002. Lighting the operation lamp in stage 1 completes the puzzle once message
 * 1001 has activated the key card.
 */
#include "game/minigames/electrical_cable.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_wrapper.h"

#include <tinyxml.h>

using namespace KV50;

namespace
{

// The card reader's area, in screen pixels: its clicks belong to the screen's own objects.
bool InCardReader(TPoint point)
{
    // The rectangle is half-open: x 325..489 and y 210..344.
    return point.x >= 325 && point.x < 490 && point.y >= 210 && point.y < 345;
}

bool HitAt(GVObject* visual, TPoint point)
{
    // A null visual counts as no hit.
    return visual && visual->HitTest(TVec2(float(point.x), float(point.y))) != nullptr;
}

const char* kNoCurrent = "elevator_puzzle_no_current";

// Quarter turns beyond a whole turn come round again: the list's values are taken modulo 4, and a list
// that held any other gives one log line (a turn of millions would overflow the angle).
void ReadQuarterTurns(std::vector<int32_t>& list, const TLuaTable& description, const char* key,
                      const str& source)
{
    ParseIntList(list, description.GetString(key));
    bool outside = false;
    for (int32_t& turns : list)
        if (turns < 0 || turns > 3)
        {
            outside = true;
            // Adding 4 before the second modulo keeps negatives in range: -1 gives 3, -6 gives 2
            // and 5 gives 1.
            turns = ((turns % 4) + 4) % 4;
        }
    if (outside)
        LogLine(source + ": \"" + key + "\" holds quarter turns outside 0..3; they are taken modulo 4");
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameElectricalCable, GMinigame, GGameScreen)

// ---- Pieces -------------------------------------------------------------------------------------------

GVisualElement::GVisualElement(GVObject* visual_, int32_t type) : GMinigameObject(visual_)
{
    // The element's type picks the visual's frame once, at construction.
    visual->GetFrames().SelectFrame(type);
}

void GVisualElement::SetQuarterTurns(int32_t n)
{
    // n quarter turns become 90n degrees, set without animation. The light goes off here, and the
    // callers then set it from the grid with UpdateLights.
    angle = float(90 * n);
    GVObject::SetRotation(visual, angle, false);
    GVObject::SetState(visual, "off_light", -1);
}

void GVisualElement::Rotate(int32_t direction)
{
    // Only an idle piece turns. The flag is cleared here, and the turn state is started below.
    if (!idle) return;
    idle = false;
    rotating = true;
    GVObject::SetState(visual, "off_light", -1);
    angle += direction == 1 ? 90.0f : -90.0f;
    // Keeps the angle within 0..270: 270 + 90 gives 0, and 0 − 90 gives 270.
    if (angle >= 360.0f) angle = 0.0f;
    if (angle < 0.0f) angle = 270.0f;
    GVObject::SetState(visual, direction == 1 ? "rotate_cw" : "rotate_ccw", -1);
}

void GVisualElement::SaveState(TiXmlElement* element)
{
    element->SetDoubleAttribute("rotation", double(angle));
}

void GVisualElement::LoadState(const TiXmlElement* element)
{
    double rotation = 0.0;
    // A missing element or attribute leaves rotation at 0, so the piece is set to 0 degrees. A
    // value ReadSavedReal refuses (outside 0..270) keeps the current angle.
    if (element && element->Attribute("rotation") &&
        !ReadSavedReal(element, "rotation", 0.0, 270.0, rotation))
        return;
    angle = float(rotation);
    GVObject::SetRotation(visual, angle, false);
}

bool GElementEndRotate::Execute()
{
    // The piece ends its turn before the puzzle reconnects it and checks the grid.
    mPiece->EndRotate();
    mPuzzle->OnRotateEnd(mPiece);
    return true;
}

// ---- The puzzle ---------------------------------------------------------------------------------------

GMinigameElectricalCable::GMinigameElectricalCable()
    : mSearch(kHintSearchNodeCap, GCableSearchState::kAttemptLimit)
{
    mGrid.Init();
}

bool GMinigameElectricalCable::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Logs the reason with the puzzle's name and makes Load return false.
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Electrical-cable puzzle \"%s\": %s", name, what));
        return false;
    };
    GVObject* root = GetRootVisual();
    mMaintenanceLamp = GVObject::FindChild(root, "lamp_maintenance");
    mOperationLamp = GVObject::FindChild(root, "lamp_operation");
    mMaintenanceShines = GVObject::FindChild(root, "maintenance_shines");
    mOperationShines = GVObject::FindChild(root, "operation_shines");
    mKeyCard = GVObject::FindChild(root, "key_card");
    ParseIntList(mTypes, description->GetString("type_element"));
    ReadQuarterTurns(mStartTurns, *description, "start_rotate_element", DescriptionSource());
    ReadQuarterTurns(mSolvedMain, *description, "solved_rotate_element_main", DescriptionSource());
    ReadQuarterTurns(mSolvedOperation, *description, "solved_rotate_element_oper", DescriptionSource());
    // Only the type and start lists must hold exactly kElements values. The solved lists have
    // their length checked only when DoSkip uses them.
    const size_t count = GCableSearchState::kElements;
    for (const auto& [key, list] :
         {std::pair{"type_element", &mTypes}, std::pair{"start_rotate_element", &mStartTurns}})
        if (list->size() != count)
            return fail(
                FormatPattern("\"%s\" holds %d values, not %d", key, int32_t(list->size()), int32_t(count)));
    for (int32_t i = 1; i <= GCableSearchState::kElements; ++i)
    {
        // Visual names count from 1, while list and grid indexes start at 0: element_1 is k = 0.
        GVObject* visual = GVObject::FindChild(root, FormatPattern("element_%i", i));
        if (!visual) return fail(FormatPattern("\"element_%i\" is missing", i));
        const size_t k = size_t(i - 1);
        auto piece = std::make_unique<GVisualElement>(visual, mTypes[k]);
        piece->SetQuarterTurns(mStartTurns[k]);
        mGrid.SetElement(i - 1, mTypes[k], mStartTurns[k]);
        for (const char* state : {"rotate_cw", "rotate_ccw"})
            if (!visual->GetStates().AddEndStateNotify(
                    state, std::make_unique<GElementEndRotate>(piece.get(), this)))
                // A turn that never ends would lock the grid for good.
                return fail(FormatPattern("\"element_%i\" has no state \"%s\"", i, state));
        // The raw pointer is stored before ownership moves to AddPiece, because piece.get() on the
        // moved-from pointer would be null.
        mElements.push_back(piece.get());
        AddPiece(std::move(piece));
    }
    // The entry is powered only when its up connector is open. If the entry is the blocked
    // element, it is powered but its power is not spread.
    if (mGrid.elements[GCableSearchState::kEntry].connectors[GCableElement::kUp])
    {
        GVObject::SetState(mElements[GCableSearchState::kEntry]->visual, "on_light", -1);
        mGrid.elements[GCableSearchState::kEntry].powered = true;
        if (mGrid.blocked != GCableSearchState::kEntry) mGrid.SpreadPower(GCableSearchState::kEntry);
    }
    // Sets every piece's light from the grid's powered flags, the entry's included.
    UpdateLights();
    return true;
}

void GMinigameElectricalCable::UpdateLights()
{
    for (size_t k = 0; k < mElements.size(); ++k)
        GVObject::SetState(mElements[k]->visual, mGrid.elements[k].powered ? "on_light" : "off_light", -1);
}

int32_t GMinigameElectricalCable::PoweredPieceAt(TPoint point) const
{
    // While any element is turning, no piece counts as powered, so no piece gets the hover.
    if (mGrid.blocked != -1) return -1;
    for (size_t k = 0; k < mElements.size(); ++k)
        if (HitAt(mElements[k]->visual, point) && mGrid.elements[k].powered) return int32_t(k);
    return -1;
}

bool GMinigameElectricalCable::Press(TPoint point, int32_t direction)
{
    // A frozen puzzle returns false and turns nothing.
    if (mFrozen) return false;
    for (size_t k = 0; k < mElements.size(); ++k)
    {
        if (!HitAt(mElements[k]->visual, point)) continue;
        // An unpowered piece under the pointer only plays the sound. The loop goes on, so a
        // powered piece at the same point can still turn.
        if (!mGrid.elements[k].powered)
        {
            MinigameHost().PlaySound(kNoCurrent);
            continue;
        }
        if (mGrid.blocked != -1 || mTurning) continue;
        // The player's own turn departs from the hint path, so the path is dropped before the
        // turn.
        mHintPath.Invalidate();
        mTurning = true;
        RotateElement(int32_t(k), direction, false);
        MinigameHost().PlaySound("elevator_puzzle_current");
        break;
    }
    // Returns true even when nothing turned, so the click is consumed.
    return true;
}

bool GMinigameElectricalCable::OnMouseDown(TPoint point)
{
    if (mTurning) return true;
    // Before the start, after completion or inside the card reader, the screen's own handling
    // takes the click instead of GMinigame's.
    if (!IsStarted() || IsComplete() || InCardReader(point)) return GGameScreen::OnMouseDown(point);
    GMinigame::OnMouseDown(point);
    return Press(point, 1);
}

bool GMinigameElectricalCable::OnRightButtonDown(TPoint point)
{
    // A right click turns anticlockwise (direction 0) and never goes to the screen's own objects.
    if (mTurning || !IsStarted() || IsComplete()) return true;
    return Press(point, 0);
}

bool GMinigameElectricalCable::OnMouseMove(TPoint point)
{
    GMinigame::OnMouseMove(point);
    if (!IsStarted() || IsComplete()) return true;
    if (mFrozen) return false;
    const int32_t k = PoweredPieceAt(point);
    HoverPiece(k >= 0 ? mElements[size_t(k)] : nullptr);
    return true;
}

void GMinigameElectricalCable::RotateElement(int32_t k, int32_t direction, bool hint)
{
    // blocked marks the element as mid-turn: PoweredPieceAt refuses every piece while it is set,
    // and CheckSolved clears it.
    mGrid.blocked = k;
    if (k == GCableSearchState::kMaintenanceElement) GVObject::SetState(mMaintenanceLamp, "normal", -1);
    if (k == GCableSearchState::kOperationElement) GVObject::SetState(mOperationLamp, "normal", -1);
    // A turning entry loses its power and light until the turn ends.
    if (k == GCableSearchState::kEntry)
    {
        mGrid.elements[GCableSearchState::kEntry].powered = false;
        GVObject::SetState(mElements[GCableSearchState::kEntry]->visual, "off_light", -1);
    }
    // Power is recomputed and shown before TurnElement changes the element's rotation.
    mGrid.Repower();
    UpdateLights();
    mGrid.TurnElement(k, direction);
    GVisualElement* piece = mElements[size_t(k)];
    // The hint flag makes OnRotateEnd continue the hint chain.
    if (hint) piece->hint = true;
    piece->Rotate(direction);
}

void GMinigameElectricalCable::OnRotateEnd(GVisualElement* piece)
{
    // Reconnect runs for the element still marked blocked; CheckSolved then clears the mark.
    mGrid.Reconnect(mGrid.blocked);
    UpdateLights();
    mTurning = false;
    CheckSolved();
    if (!piece->hint) return;
    piece->hint = false;
    // ShowHint raises mHintChain on each hint turn, and the chain stops when it reaches
    // kHintChain. With a chain length of 3, turns counted 1, 2 and 3 run, and the third resets the
    // counter to 0.
    if (mHintChain == kHintChain)
        mHintChain = 0;
    else
        ShowHint();
}

void GMinigameElectricalCable::DisableButtonsAtLamp()
{
    if (GVButton* reset = GetResetButton()) reset->SetEnabled(false);
    // Reset is always disabled. Skip is disabled only after more than two fireflies have been
    // used.
    if (GVButton* skip = GetSkipButton(); skip && GetFirefliesUsed() > 2) skip->SetEnabled(false);
}

void GMinigameElectricalCable::CheckSolved()
{
    // With the turn over, the blocked mark is cleared before the lamps are checked.
    mGrid.blocked = -1;
    if (mGrid.LampReached(0))
    {
        GVObject::SetState(mMaintenanceLamp, "aktive", -1);
        if (mStage == 0)
        {
            // The level script takes over; input waits for its 1002.
            mHintChain = -1;
            // Ensure searches with mStage, so a path found for stage 0 is dropped when the stage
            // changes.
            mHintPath.Invalidate();
            mTurning = true;
            mStage = 1;
            GVObject::SetState(mMaintenanceShines, "normal", -1);
            OnSuccess();
            DisableButtonsAtLamp();
        }
    }
    else
    {
        // In stage 0 the maintenance shines stay active while that lamp is dark.
        if (mStage == 0) GVObject::SetState(mMaintenanceShines, "aktive", -1);
        GVObject::SetState(mMaintenanceLamp, "normal", -1);
    }
    if (!mGrid.LampReached(1))
    {
        GVObject::SetState(mOperationLamp, "normal", -1);
        return;
    }
    GVObject::SetState(mOperationLamp, "aktive", -1);
    GVObject::SetState(mOperationShines, "normal", -1);
    // In stage 0 the operation lamp only lights. Freezing and completion happen only in stage 1.
    if (mStage != 1) return;
    mFrozen = true;
    DisableButtonsAtLamp();
    // Without the key card the puzzle waits frozen. Message 1001 runs CheckSolved again, and that
    // call completes it.
    if (!mKeyCardActive) return;
    mHintChain = -1;
    MinigameHost().SetCursorKind(kCursorNormal);
    OnComplete();
}

void GMinigameElectricalCable::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    if (message == 1001)
    {
        mKeyCardActive = true;
        GVObject::SetState(mKeyCard, "aktive", -1);
        CheckSolved();
    }
    else if (message == 1002)
    {
        mHintChain = 0;
        mTurning = false;
        // Message 1002 reopens input and hints for stage 1 and sets the firefly count to 0. Reset
        // comes back, while skip stays as DisableButtonsAtLamp left it.
        SetFirefliesUsed(0);
        GVObject::SetState(mOperationShines, "aktive", -1);
        if (GVButton* reset = GetResetButton()) reset->SetEnabled(true);
    }
}

void GMinigameElectricalCable::StartPuzzle()
{
    // Only stage 0 turns its shines on here; LoadState sets the loaded stage's own shines.
    if (mStage == 0) GVObject::SetState(mMaintenanceShines, "aktive", -1);
}

bool GMinigameElectricalCable::ShowHint()
{
    // A negative mHintChain, set when the script takes over or at completion, refuses hints.
    if (!IsStarted() || IsComplete() || mTurning || mHintChain < 0) return false;
    // With the operation lamp lit, only the key card is left, so the hint is text alone.
    if (mGrid.LampReached(1))
    {
        MinigameHost().ShowHintText("hint_elictrical_use_card");
        return true;
    }
    mHintPath.DropUsedUp();
    mHintPath.Ensure(mSearch, mStage, mGrid);
    // With no step left, the path is dropped so the next hint searches afresh, and the restart
    // text is shown.
    if (mHintPath.AtEnd())
    {
        mHintPath.Invalidate();
        MinigameHost().ShowHintText("hint_elictrical_restart");
        return true;
    }
    const GCableMove move = mHintPath.Take();
    mTurning = true;
    RotateElement(move.element, move.direction, true);
    // Counts this turn toward the chain that OnRotateEnd continues.
    ++mHintChain;
    return true;
}

void GMinigameElectricalCable::RestoreStart()
{
    GVObject::SetState(mMaintenanceLamp, "normal", -1);
    GVObject::SetState(mOperationLamp, "normal", -1);
    mHintPath.Invalidate();
    for (size_t k = 0; k < mElements.size(); ++k)
    {
        mGrid.SetElement(int32_t(k), mTypes[k], mStartTurns[k]);
        mElements[k]->SetQuarterTurns(mStartTurns[k]);
    }
    // The entry takes current only through its up connector, as when the grid was loaded.
    GCableElement& entry = mGrid.elements[GCableSearchState::kEntry];
    if (mGrid.blocked != GCableSearchState::kEntry && entry.connectors[GCableElement::kUp])
    {
        entry.powered = true;
        mGrid.SpreadPower(GCableSearchState::kEntry);
    }
    UpdateLights();
}

void GMinigameElectricalCable::DoReset()
{
    RestoreStart();
}

void GMinigameElectricalCable::DoSkip()
{
    SetFirefliesUsed(0);
    // Stage 1 skips to the operation solution, and stage 0 to the maintenance one.
    const std::vector<int32_t>& solution = mStage == 1 ? mSolvedOperation : mSolvedMain;
    const size_t count = GCableSearchState::kElements;
    // Lists shorter than kElements skip the placement, but the grid is still repowered and
    // checked.
    if (solution.size() >= count && mTypes.size() >= count)
        for (size_t k = 0; k < mElements.size(); ++k)
        {
            mGrid.SetElement(int32_t(k), mTypes[k], solution[k]);
            // The angle too, so that a save after the skip keeps the solved grid.
            mElements[k]->angle = float(90 * solution[k]);
            GVObject::SetRotation(mElements[k]->visual, mElements[k]->angle, false);
        }
    mGrid.Repower();
    UpdateLights();
    // CheckSolved can then raise the stage or complete the puzzle, as a played solution would.
    CheckSolved();
}

void GMinigameElectricalCable::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // The base state is always written; the puzzle's own state only while it is started and not
    // complete.
    if (!element || !IsStarted() || IsComplete()) return;
    WriteIntAttribute(element, "isActivateKeyCard", mKeyCardActive ? 1 : 0);
    WriteIntAttribute(element, "currentFaza", mStage);
    TiXmlElement* visualNode = AddChildElement(element, "visualNode");
    for (GVisualElement* piece : mElements)
        piece->SaveState(AddChildElement(visualNode, "visualElement"));
    TiXmlElement* logicNode = AddChildElement(element, "logicNode");
    for (const GCableElement& cable : mGrid.elements)
    {
        TiXmlElement* saved = AddChildElement(logicNode, "logicElement");
        // The rotation is saved in degrees. The connectors go one digit each with a trailing
        // comma: open, closed, open, closed gives "1,0,1,0,".
        WriteIntAttribute(saved, "rotation", cable.rotation);
        WriteIntAttribute(saved, "voltage", cable.powered ? 1 : 0);
        str connectors;
        for (bool open : cable.connectors)
            connectors += FormatPattern("%i,", open ? 1 : 0);
        WriteStrAttribute(saved, "cable", connectors);
    }
}

str GMinigameElectricalCable::CheckRestored() const
{
    if (mStage != 0 && mStage != 1) return FormatPattern("there is no stage %d", mStage);
    // Each element's openings are its kind's, turned as far as it stands: forged ones would let the
    // current through anywhere.
    GCableSearchState turned;
    for (size_t k = 0; k < mGrid.elements.size(); ++k)
    {
        const int32_t rotation = mGrid.elements[k].rotation;
        // Only 0, 90, 180 and 270 pass; 180, for example, rebuilds the element with two quarter
        // turns.
        if (rotation < 0 || rotation >= 360 || rotation % 90 != 0)
            return FormatPattern("element %d stands at %d degrees", int32_t(k), rotation);
        turned.SetElement(int32_t(k), mTypes[k], rotation / 90);
        if (turned.elements[k].connectors != mGrid.elements[k].connectors)
            return FormatPattern("element %d is open where its kind is not", int32_t(k));
    }
    return str();
}

bool GMinigameElectricalCable::LoadState(const TiXmlElement* element)
{
    GMinigame::LoadState(element);
    if (!element || !IsStarted() || IsComplete()) return true;
    // If the count is higher after the reads below, one of them refused a value.
    const uint32_t refused = RefusedSavedValues();
    ReadSavedFlag(element, "isActivateKeyCard", mKeyCardActive);
    ReadSavedInt(element, "currentFaza", 0, 1, mStage);
    GVObject::SetState(mStage == 1 ? mOperationShines : mMaintenanceShines, "aktive", -1);
    const TiXmlElement* visualNode = element->FirstChildElement("visualNode");
    const TiXmlElement* saved = visualNode ? visualNode->FirstChildElement("visualElement") : nullptr;
    for (GVisualElement* piece : mElements)
    {
        // A piece with no saved element of its own gets null and returns to 0 degrees.
        piece->LoadState(saved);
        if (saved) saved = saved->NextSiblingElement("visualElement");
    }
    const TiXmlElement* logicNode = element->FirstChildElement("logicNode");
    saved = logicNode ? logicNode->FirstChildElement("logicElement") : nullptr;
    for (GCableElement& cable : mGrid.elements)
    {
        // Logical elements after the last saved one keep their current values.
        if (!saved) break;
        ReadSavedInt(saved, "rotation", 0, 270, cable.rotation);
        ReadSavedFlag(saved, "voltage", cable.powered);
        std::vector<int32_t> connectors;
        // The list must hold four values of 0 or 1; otherwise the element's connectors stay as
        // they were.
        if (ReadSavedIntList(saved, "cable", 4, 0, 1, connectors))
            for (size_t i = 0; i < 4; ++i)
                cable.connectors[i] = connectors[i] == 1;
        saved = saved->NextSiblingElement("logicElement");
    }
    const str broken = RefusedSavedValues() != refused ? str("a saved value is refused") : CheckRestored();
    if (!broken.IsEmpty())
    {
        LogSavedGameLine(
            FormatPattern("Electrical-cable puzzle \"%s\": the saved state is broken (%s); the grid starts "
                          "again",
                          GetName(), broken));
        // A broken save restarts at stage 0 without the key card. True is still returned.
        mStage = 0;
        mKeyCardActive = false;
        RestoreStart();
        StartPuzzle();
        return true;
    }
    // The current is worked out again from the openings: a forged voltage would light a lamp.
    mGrid.blocked = -1;
    mGrid.Repower();
    if (mKeyCardActive) GVObject::SetState(mKeyCard, "aktive", -1);
    UpdateLights();
    // Sets the lamps from the restored grid, and a stage-1 grid with the card active completes
    // here.
    CheckSolved();
    return true;
}
