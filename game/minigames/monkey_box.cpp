/*
 * Runs the monkey-box screen on top of MonkeyBoxPhys. Load finds the boxes, lamps and read-out
 * segments in the visual tree and builds the world at the root's world position. Tick steps the
 * world and, while the puzzle is played, refreshes the display and tests for the win. The mouse
 * handlers drive the world's grab, drag and release of a joint, and switch the cursor through the
 * host. Later methods check mPhysics, which is null when Load stopped at or before the boxes.
 */
#include "game/minigames/monkey_box.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/minigames/debug_phys_draw_effect.h"
#include "game/minigames/minigame_host.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/player_feedback.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <algorithm>
#include <utility>

using namespace KV50;

namespace
{

// The net weight the read-out shows, shared by every monkey-box of the run.
int32_t gLastDisplayedBalance = 0;

// Every pair of the description's table (key as text, value as a number cut to an integer), in the
// table's own order; nothing when the field is no table.
std::vector<std::pair<str, int32_t>> ReadNamedNumbers(const TLuaTable& description, const char* field)
{
    std::vector<std::pair<str, int32_t>> pairs;
    std::unique_ptr<TLuaTable> table(description.GetTable(field));
    if (!table || !table->IsTable()) return pairs;
    TLuaObjectWrapper* key = nullptr;
    // Next yields each value in turn, and the loop ends at the first null; key is read after each
    // call as the current value's key.
    while (std::unique_ptr<TLuaObjectWrapper> value{table->Next(key)})
        pairs.emplace_back(key->ToStr(), LuaBinding::ToInteger<int32_t>(value->ToNumber()));
    return pairs;
}

const str& CurrentStateName(GVObject* object)
{
    // A static empty name lets the function return a reference even with no object or no current
    // state, so comparisons with "open" simply fail.
    static const str none;
    const GVStateData* state = object ? object->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName() : none;
}

} // namespace

KV_DEFINE_TYPE_INFO(GMinigameMonkeyBox, GMinigame, GGameScreen)

GMinigameMonkeyBox::~GMinigameMonkeyBox()
{
    // The world goes before the visual tree whose effect draws it.
    mPhysics.reset();
}

int32_t GMinigameMonkeyBox::GetLastDisplayedBalance()
{
    return gLastDisplayedBalance;
}

void GMinigameMonkeyBox::ResetRunWideValues()
{
    gLastDisplayedBalance = 0;
    MonkeyBoxPhys::ResetRunWideValues();
}

TVec2 GMinigameMonkeyBox::RootPosition() const
{
    const GVObject* root = GetRootVisual();
    return root ? TVec2(root->GetWorld().delta_x, root->GetWorld().delta_y) : TVec2();
}

bool GMinigameMonkeyBox::Load(TLuaTable* description, const str& name, bool levelScreen)
{
    if (!GMinigame::Load(description, name, levelScreen)) return false;
    // Logs the failure with the puzzle's name and yields false, so each check can return it
    // directly.
    auto fail = [&](const str& what)
    {
        LogLine(FormatPattern("Monkey-box puzzle \"%s\": %s", name, what));
        return false;
    };
    GVObject* root = GetRootVisual();
    mPhysics = std::make_unique<MonkeyBoxPhys>();
    GDebugPhysDrawEffect* debug = nullptr;
    if (GVObject* debugVisual = GVObject::FindChild(root, "debug_draw"))
        debug = dynamic_cast<GDebugPhysDrawEffect*>(debugVisual->GetEffects().FindEffect("debug"));
    // The debug draw is optional: it is attached only when a "debug_draw" child carries an effect
    // named "debug" of that class.
    if (debug) mPhysics->AttachDebugDraw(debug);
    // The member's initial -1 is the default when the description has no "win_weight"; the number
    // is cut to an integer.
    mWinWeight = LuaBinding::ToInteger<int32_t>(description->GetNumber("win_weight", mWinWeight));
    const TVec2 rootAt = RootPosition();
    mPhysics->BuildWorld(rootAt.x, rootAt.y);

    for (int32_t n = 0; n < MonkeyBoxPhys::kBoxCount; ++n)
    {
        GVObject* box = GVObject::FindChild(root, FormatPattern("box%d", n));
        if (!box)
        {
            // Dropping the world before failing leaves mPhysics null, which every later method
            // tests.
            mPhysics.reset();
            return fail(FormatPattern("\"box%d\" is missing", n));
        }
        mBoxes.push_back(box);
        mPhysics->SetVisual(n, box);
        // Boxes 0 to 3 start invisible; the start message or a loaded started game shows them.
        if (n < kHiddenBoxes)
        {
            mHiddenBoxes.push_back(box);
            GVObject::SetVisible(box, false);
        }
    }
    mPhysics->SyncVisuals();
    std::vector<std::pair<str, int32_t>> weights = ReadNamedNumbers(*description, "box_weights");
    for (auto& [box, weight] : weights)
        weight = BoundCount(weight, kWeightRange, DescriptionSource(), ("box_weights." + box).CStr());
    mPhysics->AssignWeights(weights);
    std::vector<std::pair<str, bool>> sides;
    for (const auto& [box, side] : ReadNamedNumbers(*description, "solved"))
        sides.emplace_back(box, side != 0);
    mPhysics->AssignSides(sides);

    // Lamps are read from lamp1_0 on and segments from rt1 on, each up to the first missing index,
    // so a gap ends the list.
    for (int32_t i = 0;; ++i)
    {
        GVObject* lamp = GVObject::FindChild(root, FormatPattern("lamp1_%i", i));
        if (!lamp) break;
        mLamps.push_back(lamp);
    }
    for (int32_t i = 1;; ++i)
    {
        GVObject* segment = GVObject::FindChild(root, FormatPattern("rt%i", i));
        if (!segment) break;
        mSegments.push_back(segment);
    }
    mRedLamp = GVObject::FindChild(root, "lamp_red");
    mGreenLamp = GVObject::FindChild(root, "lamp_green");
    // The display addresses them all: without them it would show nothing or read before the first
    // segment.
    if (mLamps.empty()) return fail("\"lamp1_0\" is missing");
    if (!mRedLamp) return fail("\"lamp_red\" is missing");
    if (!mGreenLamp) return fail("\"lamp_green\" is missing");
    // With rt1, rt2 and rt4 present, only two segments are read, and the message names "rt3" (2 +
    // 1).
    if (int32_t(mSegments.size()) < kNegativeSegments)
        return fail(FormatPattern("\"rt%i\" is missing (at least %i segments)", int32_t(mSegments.size()) + 1,
                                  kNegativeSegments));
    return true;
}

void GMinigameMonkeyBox::Tick(int32_t elapsed)
{
    GMinigame::Tick(elapsed);
    if (!mPhysics) return;
    // Elapsed milliseconds become seconds, so 16 gives 0.016. The world steps before the start and
    // after completion too.
    mPhysics->Step(float(elapsed) * 0.001f);
    if (IsStarted() && !IsComplete())
    {
        UpdateDisplay();
        CheckSolved();
    }
}

void GMinigameMonkeyBox::UpdateDisplay()
{
    if (!mPhysics) return;
    const int32_t inStart = mPhysics->CountInStartArea();
    for (size_t i = 0; i < mLamps.size(); ++i)
    {
        // With no box in the start area only the first lamp is "on"; otherwise lamps 0 to inStart
        // show "normal", so two boxes there light lamps 0, 1 and 2.
        const char* state =
            inStart == 0 ? (i == 0 ? "on" : "off") : (int32_t(i) <= inStart ? "normal" : "off");
        GVObject::SetState(mLamps[i], state, -1);
    }

    int32_t leftCount = 0;
    int32_t rightCount = 0;
    const int32_t left = mPhysics->PanWeight(true, leftCount);
    const int32_t right = mPhysics->PanWeight(false, rightCount);
    // The net weight is the sum of the two pan weights as PanWeight returns them. mAllOnPans holds
    // only when the boxes counted on both pans match all of the world's items.
    mBalance = left + right;
    mAllOnPans = leftCount + rightCount == int32_t(mPhysics->GetItems().size());
    // The lamp row updates on every call; the red lamp and the segments update only when the net
    // weight differs from the value last shown by any monkey-box of the run.
    if (mBalance == gLastDisplayedBalance) return;
    gLastDisplayedBalance = mBalance;

    // Outside -3 .. 9 the red lamp lights and the green one goes off; inside that range, only the
    // red lamp is switched off.
    if (mBalance > kHighestBalance || mBalance < kLowestBalance)
    {
        GVObject::SetState(mRedLamp, "on", -1);
        GVObject::SetState(mGreenLamp, "off", -1);
    }
    else
        GVObject::SetState(mRedLamp, "off", -1);

    const int32_t count = int32_t(mSegments.size());
    int32_t from = 0;
    int32_t to = 0;
    // The first count - 3 segments show positive units from index 0, and the last three show
    // negative ones. With 12 segments, 5 opens 0..4, 20 opens 0..8, -2 opens 9 and 10, and 0 opens
    // none.
    if (mBalance > 0)
        to = std::min(mBalance, count - kNegativeSegments);
    else if (mBalance < 0)
    {
        from = count - kNegativeSegments;
        to = from + std::min(-mBalance, kNegativeSegments);
    }
    // Only segments currently "open" are closed, and only the others are opened, so a call that
    // changes nothing restarts no animation.
    for (int32_t i = 0; i < count; ++i)
        if ((i < from || i >= to) && CurrentStateName(mSegments[size_t(i)]) == "open")
            GVObject::SetState(mSegments[size_t(i)], "close", -1);
    for (int32_t i = std::max(from, 0); i < to && i < count; ++i)
        if (CurrentStateName(mSegments[size_t(i)]) != "open")
            GVObject::SetState(mSegments[size_t(i)], "open", -1);
}

void GMinigameMonkeyBox::CheckSolved()
{
    // Both conditions are needed: the exact win weight with a box still off the pans does not
    // solve it.
    if (mBalance != mWinWeight || !mAllOnPans) return;
    GVObject::SetState(mGreenLamp, "on", -1);
    OnComplete();
}

void GMinigameMonkeyBox::OnComplete()
{
    MinigameHost().SetCursorKind(kCursorNormal);
    GMinigame::OnComplete();
}

bool GMinigameMonkeyBox::OnMouseDown(TPoint point)
{
    if (!IsStarted()) return GGameScreen::OnMouseDown(point);
    // A press in the tick of a show is no press.
    if (IsInputBlocked()) return false;
    const bool handled = GMinigame::OnMouseDown(point);
    if (IsComplete() || !mPhysics) return handled;
    const TVec2 at(float(point.x), float(point.y));
    // The world works in its own units, the point divided by kScale, while the box lookup takes
    // screen coordinates. Grab is called whether or not a box lies under the point.
    mPhysics->Grab(at * (1.0f / MonkeyBoxPhys::kScale));
    GVObject* box = mPhysics->FindBoxVisual(at);
    // Only the first press records the grabbed box and switches to the carrying cursor.
    if (box && !mGrabbed)
    {
        mGrabbed = box;
        MinigameHost().SetCursorKind(kCursorCarries);
    }
    return handled;
}

bool GMinigameMonkeyBox::OnMouseUp(TPoint point)
{
    const bool handled = GGameScreen::OnMouseUp(point);
    if (IsStarted() && !IsComplete() && mPhysics) mPhysics->ReleaseJoint();
    if (mGrabbed)
    {
        mGrabbed = nullptr;
        mHovered = nullptr;
        MinigameHost().SetCursorKind(kCursorNormal);
    }
    return handled;
}

bool GMinigameMonkeyBox::OnMouseMove(TPoint point)
{
    const bool handled = GMinigame::OnMouseMove(point);
    if (!IsStarted() || IsComplete() || !mPhysics) return handled;
    const TVec2 at(float(point.x), float(point.y));
    mPhysics->DragTo(at * (1.0f / MonkeyBoxPhys::kScale));
    // While a box is held the hover cursor is left alone; otherwise the cursor changes only when
    // the pointer enters or leaves a box.
    if (mGrabbed) return handled;
    GVObject* box = mPhysics->FindBoxVisual(at);
    if (box && !mHovered)
    {
        mHovered = box;
        MinigameHost().SetCursorKind(kCursorHand);
    }
    else if (!box && mHovered)
    {
        mHovered = nullptr;
        MinigameHost().SetCursorKind(kCursorNormal);
    }
    return handled;
}

void GMinigameMonkeyBox::Hide()
{
    GMinigame::Hide();
    if (!mPhysics) return;
    mPhysics->ReleaseJoint();
    if (mGrabbed)
    {
        mGrabbed = nullptr;
        mHovered = nullptr;
        MinigameHost().SetCursorKind(kCursorNormal);
    }
    // Opened again, or restored from a game saved meanwhile, it shows the boxes where they landed, not
    // where a skip or a hint let them fall from. Whether they solve it is seen at its next tick.
    mPhysics->Settle(float(kTickMs) * 0.001f, kSettleSeconds);
    if (IsStarted() && !IsComplete()) UpdateDisplay();
}

void GMinigameMonkeyBox::ShowHiddenBoxes()
{
    for (GVObject* box : mHiddenBoxes)
        GVObject::SetVisible(box, true);
}

void GMinigameMonkeyBox::OnMessage(int32_t message)
{
    GMinigame::OnMessage(message);
    if (message == kMinigameStartMessage) ShowHiddenBoxes();
}

void GMinigameMonkeyBox::SaveState(TiXmlElement* element)
{
    GMinigame::SaveState(element);
    // Boxes are saved only once the puzzle has started; before that, the world keeps its built
    // layout.
    if (element && IsStarted() && mPhysics) mPhysics->SaveBoxes(element);
}

void GMinigameMonkeyBox::LoadBoxesOrPlace(const TiXmlElement* element)
{
    if (mPhysics->LoadBoxes(element)) return;
    LogSavedGameLine(FormatPattern("Monkey-box puzzle \"%s\": the saved boxes are damaged; %s", GetName(),
                                   IsComplete() ? "they go onto their pans" : "the puzzle starts again"));
    const TVec2 rootAt = RootPosition();
    // A solved puzzle falls back to the boxes on their pans, and an unsolved one to the shelf.
    if (IsComplete())
        mPhysics->PlaceSolved(rootAt.x, rootAt.y);
    else
        mPhysics->PlaceAtStart(rootAt.x, rootAt.y);
}

bool GMinigameMonkeyBox::LoadState(const TiXmlElement* element)
{
    const bool result = GMinigame::LoadState(element);
    if (!element || !IsStarted()) return result;
    if (!IsComplete())
    {
        ShowHiddenBoxes();
        if (mPhysics) LoadBoxesOrPlace(element);
    }
    else
    {
        if (mPhysics) LoadBoxesOrPlace(element);
        ShowHiddenBoxes();
    }
    return result;
}

bool GMinigameMonkeyBox::ShowHint()
{
    if (!mPhysics || !IsStarted() || IsComplete()) return false;
    const TVec2 rootAt = RootPosition();
    return mPhysics->HintOneBox(rootAt.x, rootAt.y);
}

void GMinigameMonkeyBox::DoSkip()
{
    if (!mPhysics) return;
    const TVec2 rootAt = RootPosition();
    mPhysics->PlaceSolved(rootAt.x, rootAt.y);
}

void GMinigameMonkeyBox::DoReset()
{
    if (!mPhysics) return;
    const TVec2 rootAt = RootPosition();
    mPhysics->PlaceAtStart(rootAt.x, rootAt.y);
}
