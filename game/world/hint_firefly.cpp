/*
 * Takes a hint firefly from waiting on a screen, to a seat on the right panel, to a flight at a
 * target, to going out. Each step sets a state on the firefly's visual, and an end-of-state
 * command on that visual runs the next step: "on_scene_clicked" leads to FlyToPanel,
 * "fly_to_panel" to seating, "begin_fly" to FlyFromPanel, "fly_from_panel" to FlyAround, and the
 * final state, "disappear" or "open_close" to OnUsed. A flight lasts its straight distance over
 * the hint system's fly speed. mMode and mClickable decide what a click or hit test does.
 */
#include "game/world/hint_firefly.h"

#include "core/str_format.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame.h"
#include "game/visual/animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_system.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/right_panel.h"
#include "game/world/player_feedback.h"
#include "game/world/world_level.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace KV50;

namespace
{

// The depth a firefly takes when a flight starts, from its screen place or from the panel.
constexpr float kFlightDepth = 1000.0f;
// The next number MakeName uses; it only grows, until ResetNameCounter sets it back to zero.
int32_t gNameCounter = 0;

// Each end command holds only its firefly and runs once.
template <void (GHintFirefly::*Step)()> class GFireflyStateCommand final : public GIVONotificationCommand
{
public:
    explicit GFireflyStateCommand(GHintFirefly* firefly) : mFirefly(firefly) {}
    bool Execute() override
    {
        (mFirefly->*Step)();
        return false;
    }

private:
    GHintFirefly* mFirefly;
};

using GFlyToPanelCommand = GFireflyStateCommand<&GHintFirefly::FlyToPanel>;
using GFlyFromPanelCommand = GFireflyStateCommand<&GHintFirefly::FlyFromPanel>;
using GFlyAroundCommand = GFireflyStateCommand<&GHintFirefly::FlyAround>;
using GOnUsedCommand = GFireflyStateCommand<&GHintFirefly::OnUsed>;

// Ends "fly_to_panel" by seating the firefly as "on_panel" and making it clickable again, since
// OnClick cleared that when the catch began.
class GOnPanelCommand final : public GIVONotificationCommand
{
public:
    explicit GOnPanelCommand(GHintFirefly* firefly) : mFirefly(firefly) {}
    bool Execute() override
    {
        GVObject::SetState(mFirefly->GetRootVisual(), "on_panel", -1);
        mFirefly->SetClickable(true);
        return false;
    }

private:
    GHintFirefly* mFirefly;
};

TVec2 FireflyWorldOf(const GVObject* visual)
{
    // The world transform's x and y offsets; a null visual gives a default TVec2.
    return visual ? TVec2(visual->GetWorld().delta_x, visual->GetWorld().delta_y) : TVec2();
}

// Gives the animator the flight's duration (distance / speed) and, for an easing one, the target.
void AimFireflyFlight(GVInterpolator* animator, float distance, TVec2 target)
{
    // A speed of zero or below gives a zero time instead of a division by it; for example, a
    // distance of 300 at speed 600 gives FlightTime(0.5).
    const float speed = GHintSystem::Instance().GetFlySpeed();
    AimFlight(animator, speed > 0.0f ? FlightTime(distance / speed) : 0, target);
}

GVInterpolator* FireflyAnimator(GVObject* visual, const char* state, int index)
{
    // Null when the visual, the state or the animator index is missing; that null is handed on to
    // AimFireflyFlight.
    GVStateData* data = visual ? visual->GetStates().FindState(state) : nullptr;
    return data ? data->GetAnimator(index) : nullptr;
}

float FlightDistance(TVec2 a, TVec2 b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The highest world depth in the tree, but in the subtree left out and in lifted subtrees.
void RaiseTopDepth(const GVObject* object, const GVObject* apart, float& top)
{
    // apart is the firefly's own root, so its own depth never counts; a lifted subtree is skipped
    // together with its children.
    if (object == apart || object->GetLocal().delta_z >= GGameScreen::kLiftedDepth) return;
    top = std::max(top, object->GetWorld().delta_z);
    for (int i = 0; i < object->GetChildCount(); ++i)
        RaiseTopDepth(GVObject::GetChild(object, i), apart, top);
}

} // namespace

GHintFirefly* GHintFirefly::Create(int32_t mode)
{
    auto* firefly = new GHintFirefly();
    // LoadConfig leaves the visual in "normal", so a caught firefly is switched to "on_panel" only
    // after it.
    firefly->LoadConfig(MakeName());
    firefly->mMode = mode;
    if (mode == kCaught) GVObject::SetState(firefly->GetRootVisual(), "on_panel", -1);
    return firefly;
}

GNameId GHintFirefly::MakeName()
{
    // The counter is read, then incremented: a value of 7 gives "hint_firefly_07" and leaves 8.
    return GNameIdRegistry::Instance().GetId(FormatPattern("hint_firefly_%02i", gNameCounter++));
}

void GHintFirefly::ResetNameCounter()
{
    gNameCounter = 0;
}

bool GHintFirefly::LoadConfig(GNameId id)
{
    GIWorldLevel* level = CurrentWorldLevel();
    // Without a current level, number 0 is used, so the file is "level_0/hint_firefly.xml".
    const int32_t number = level ? level->GetNumber() : 0;
    std::unique_ptr<GVObject> visual =
        GQWVFactory::Instance().Load(FormatPattern("level_%d/hint_firefly.xml", number), true);
    // The game object takes over the loaded visual; GetRootVisual returns it from here on.
    GGameObject::Attach(id, visual.release());
    GVObject* root = GetRootVisual();
    if (GGameCtrl* ctrl = GLogicalMediator::Instance().GetControlWindow(); ctrl && root)
        GVObject::AttachToManager(root, &ctrl->GetVisualManager());
    GVObject::SetState(root, "normal", -1);
    SetDisableFlags(0);
    // The state commands hold this firefly and need the root visual attached above.
    RegisterStateCommands();
    return true;
}

void GHintFirefly::RegisterStateCommands()
{
    GVObject* root = GetRootVisual();
    if (!root) return;
    GVStates& states = root->GetStates();
    states.AddEndStateNotify("on_scene_clicked", std::make_unique<GFlyToPanelCommand>(this));
    states.AddEndStateNotify("fly_to_panel", std::make_unique<GOnPanelCommand>(this));
    states.AddEndStateNotify("begin_fly", std::make_unique<GFlyFromPanelCommand>(this));
    states.AddEndStateNotify("fly_from_panel", std::make_unique<GFlyAroundCommand>(this));
    states.AddEndStateNotify("disappear", std::make_unique<GOnUsedCommand>(this));
    states.AddEndStateNotify("open_close", std::make_unique<GOnUsedCommand>(this));
}

void GHintFirefly::ApplyStartState()
{
    // One that appeared holds its place as its position (the appearing state has no offsets): the place
    // state's offsets would put it that far again, off its screen. One in its place state keeps it.
    if (mMode == kOnScreen && GetRootVisual() && GetVisualState() != GetStartState())
        GVObject::SetWorldPosition(GetRootVisual(), 0.0f, 0.0f);
    // The base class restores the start state first, so the depth is raised on the final position.
    GGameObject::ApplyStartState();
    if (mMode == kOnScreen) RiseOverScreen();
}

void GHintFirefly::RiseOverScreen()
{
    GVObject* root = GetRootVisual();
    const GGameScreen* screen = GetOwnerScreen();
    const GVObject* screenRoot = screen ? screen->GetRootVisual() : nullptr;
    if (!root || !screenRoot) return;
    // Starting at minus infinity, a tree where nothing counts leaves top infinite and the depth
    // untouched.
    float top = -std::numeric_limits<float>::infinity();
    RaiseTopDepth(screenRoot, root, top);
    if (!std::isfinite(top)) return;
    // Half a step over the top: a close-up shown over the screen goes a whole step over it, the firefly
    // placed meanwhile (it appears while the close-up is open) too.
    const float wanted = top + 0.5f;
    const float world = root->GetWorld().delta_z;
    // Shifts the local depth by the gap between wanted and current world depth: top 10, local 2
    // and world 7 give wanted 10.5 and local 5.5.
    GVObject::SetDepth(root, root->GetLocal().delta_z + (wanted - world));
}

str GHintFirefly::GetVisualState() const
{
    const GVStateData* state = GetRootVisual() ? GetRootVisual()->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName() : str();
}

bool GHintFirefly::HitTest(TPoint point, bool click)
{
    // A firefly that is not clickable fails every hit test, whatever its area.
    return mClickable && GGameObject::HitTest(point, click);
}

bool GHintFirefly::OnDraggedClick(GGameObject* dragged)
{
    // OnClick itself returns at once when the dragged object is not the net.
    OnClick();
    // The net catches fireflies and stays in the hand; anything else goes back untouched.
    return dragged && dragged->GetNameId() == GNameIdRegistry::Instance().GetId("net");
}

void GHintFirefly::OnClick()
{
    GIWorldLevel* level = CurrentWorldLevel();
    // The lizard net is the one thing the player may hold while catching a firefly.
    if (GGameObject* dragged = level ? level->GetDragObject() : nullptr;
        dragged && dragged->GetNameId() != GNameIdRegistry::Instance().GetId("net"))
        return;
    // No catch while a minigame screen has a piece dragged.
    if (auto* puzzle = TypeCast<GMinigame>(level ? level->GetCurrentScreen() : nullptr);
        puzzle && puzzle->GetDragged())
        return;
    GVObject* root = GetRootVisual();
    if (mMode == kOnScreen)
    {
        SetCursorKind(kCursorPositive);
        PlaySoundOnce("object_found");
        GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
        // With no free place the cursor and sound still play, but the firefly stays where it is
        // and clickable.
        if (!panel || !panel->HasFreeFireflyPlace()) return;
        // Kept for FlyToPanel, which puts the firefly back here when the panel fills meanwhile.
        mScreenPlace = root ? TVec2(root->GetLocal().delta_x, root->GetLocal().delta_y) : TVec2();
        mScreenDepth = root ? root->GetLocal().delta_z : 0.0f;
        // Where it shows now, before the new state drops the place's offsets.
        const TVec2 shown = FireflyWorldOf(root);
        mClickable = false;
        GVObject::SetDepth(root, kFlightDepth);
        // A catch that found no free place used up the command: the next catch needs it again.
        if (root && root->GetStates().GetNotifyCount("on_scene_clicked") == 0)
            root->GetStates().AddEndStateNotify("on_scene_clicked",
                                                std::make_unique<GFlyToPanelCommand>(this));
        GVObject::SetState(root, "on_scene_clicked", -1);
        // Sets back the position read before the state change, so the flight starts where the
        // firefly showed.
        GVObject::SetPositionInRoot(root, shown);
        return;
    }
    if (mMode != kCaught) return;
    // A seated firefly takes two clicks: the first shows "clicked", the second hands it to the
    // hint system to be used.
    if (GetVisualState() != str("clicked"))
    {
        GVObject::SetState(root, "clicked", -1);
        return;
    }
    SetCursorKind(kCursorPositive);
    PlaySoundOnce("object_found");
    GHintSystem::Instance().UseFirefly(this);
}

void GHintFirefly::FlyToPanel()
{
    GVObject* root = GetRootVisual();
    GRightPanel* panel = GLogicalMediator::Instance().GetRightPanel();
    // The same free-place check as in OnClick, made again when the catch animation ends.
    if (!panel || !panel->HasFreeFireflyPlace())
    {
        // Another catch (or the cheat key) took the last place meanwhile: back to the screen place.
        GVObject::SetState(root, GetStartState(), -1);
        GVObject::SetPosition(root, mScreenPlace);
        GVObject::SetDepth(root, mScreenDepth);
        mMode = kOnScreen;
        mClickable = true;
        return;
    }
    // The target is read before the hint system moves the firefly to the panel, and the shown
    // position is set back after that move.
    const TVec2 target = panel->GetFreePlacePosition();
    const TVec2 from = FireflyWorldOf(root);
    mMode = kCaught;
    GHintSystem::Instance().MoveFireflyToPanel(this);
    GVObject::SetPositionInRoot(root, from);
    // Only animator 2 of "fly_to_panel" is aimed at the place.
    GVInterpolator* flight = FireflyAnimator(root, "fly_to_panel", 2);
    AimFireflyFlight(flight, FlightDistance(from, target), target);
    GVObject::SetState(root, "fly_to_panel", -1);
}

void GHintFirefly::BeginFly(TVec2 target, const str& finalState)
{
    GVObject::SetDepth(GetRootVisual(), kFlightDepth);
    mClickable = false;
    // Kept for FlyFromPanel, which aims at the target, and FlyAround, which plays the final state.
    mFlightTarget = target;
    mFinalState = finalState;
    GVObject::SetState(GetRootVisual(), "begin_fly", -1);
}

void GHintFirefly::FlyFromPanel()
{
    GVObject* root = GetRootVisual();
    AimFireflyFlight(FireflyAnimator(root, "fly_from_panel", 0),
                     FlightDistance(FireflyWorldOf(root), mFlightTarget), mFlightTarget);
    GVObject::SetState(root, "fly_from_panel", -1);
}

void GHintFirefly::FlyAround()
{
    GVObject* root = GetRootVisual();
    // Each call adds an OnUsed command on the caller's final state, which need not be one
    // registered in RegisterStateCommands.
    if (root) root->GetStates().AddEndStateNotify(mFinalState, std::make_unique<GOnUsedCommand>(this));
    GVObject::SetState(root, mFinalState, -1);
}

void GHintFirefly::OpenClose()
{
    mClickable = false;
    GVObject::SetState(GetRootVisual(), "open_close", -1);
}

void GHintFirefly::OnUsed()
{
    // Only hidden: the visual stays attached to the game object and its manager.
    GVObject::SetVisible(GetRootVisual(), false);
    mMode = kSpent;
}

void GHintFirefly::OnPanelHover()
{
    // A clicked firefly keeps "clicked" while hovered, so the second click still uses it.
    if (GetVisualState() != str("clicked")) GVObject::SetState(GetRootVisual(), "selected", -1);
}

void GHintFirefly::OnPanelUnhover()
{
    // Leaving the firefly drops both "selected" and "clicked" back to "on_panel", so a pending
    // first click is undone.
    const str state = GetVisualState();
    if (state == str("selected") || state == str("clicked"))
        GVObject::SetState(GetRootVisual(), "on_panel", -1);
}
