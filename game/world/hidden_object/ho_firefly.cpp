/*
 * Builds hint fireflies for the hidden-object window and runs each flight as a chain of visual
 * states. "begin_fly" ends in OnBeginFlyEnd, which aims and plays "fly_from_panel"; that ends in
 * OnFlyFromPanelEnd, which plays the final state, and that ends in OnUsed. Each link is a
 * GFireflyStateEnd that calls a member through a pointer. sFlySpeed is shared by every firefly.
 */
#include "game/world/hidden_object/ho_firefly.h"

#include "core/str_format.h"
#include "game/flow/name_registry.h"
#include "game/visual/animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"

#include <cmath>

using namespace KV50;

namespace
{

float sFlySpeed = 1.0f;

// Runs one step of the flight when a state of the firefly's visual ends.
class GFireflyStateEnd final : public GIVONotificationCommand
{
public:
    using TStep = void (GHintFireflyHO::*)();
    GFireflyStateEnd(GHintFireflyHO* firefly, TStep step) : mFirefly(firefly), mStep(step) {}
    bool Execute() override
    {
        (mFirefly->*mStep)();
        return false;
    }

private:
    GHintFireflyHO* mFirefly;
    TStep mStep;
};

} // namespace

GHintFireflyHO* GHintFireflyHO::Create(GIVManager* manager)
{
    auto* firefly = new GHintFireflyHO();
    firefly->SetNameId(MakeName());
    firefly->LoadVisual(manager);
    firefly->mMode = kCaught;
    firefly->SetVisualState("on_panel");
    return firefly;
}

bool GHintFireflyHO::LoadVisual(GIVManager* manager)
{
    std::unique_ptr<GVObject> visual = GQWVFactory::Instance().Load(kDescription, false);
    if (!visual) return false;
    // Released from the unique_ptr and attached under the firefly's name id, so the unique_ptr no
    // longer frees it.
    GVObject* root = visual.release();
    Attach(GetNameId(), root);
    if (manager) GVObject::AttachToManager(root, manager);
    GVObject::SetState(root, "normal", -1);
    SetDisableFlags(0);
    return true;
}

float GHintFireflyHO::GetFlySpeed()
{
    return sFlySpeed;
}

void GHintFireflyHO::SetFlySpeed(float speed)
{
    // Zero or negative speeds fall back to 1.0, which keeps the division in OnBeginFlyEnd finite.
    sFlySpeed = speed > 0.0f ? speed : 1.0f;
}

str GHintFireflyHO::CurrentState() const
{
    const GVStateData* state = GetRootVisual() ? GetRootVisual()->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName() : str();
}

bool GHintFireflyHO::HitTest(TPoint point, bool click)
{
    // Never hit once a flight has begun, since BeginFly clears mClickable.
    return mClickable && GGameObject::HitTest(point, click);
}

void GHintFireflyHO::OnClick()
{
    if (CurrentState() != str("clicked")) SetVisualState("clicked");
}

void GHintFireflyHO::OnPanelHover()
{
    if (CurrentState() != str("clicked")) SetVisualState("selected");
}

void GHintFireflyHO::OnPanelUnhover()
{
    const str state = CurrentState();
    // Only "selected" and "clicked" return to "on_panel"; the flight states are left alone.
    if (state == str("selected") || state == str("clicked")) SetVisualState("on_panel");
}

void GHintFireflyHO::BeginFly(TVec2 target, const str& finalState)
{
    GVObject* visual = GetRootVisual();
    mTarget = target;
    mFinalState = finalState;
    mClickable = false;
    // Without a visual the target is stored but no flight starts.
    if (!visual) return;
    GVObject::SetDepth(visual, 1000.0f);
    visual->GetStates().AddEndStateNotify(
        "begin_fly", std::make_unique<GFireflyStateEnd>(this, &GHintFireflyHO::OnBeginFlyEnd));
    GVObject::SetState(visual, "begin_fly", -1);
}

void GHintFireflyHO::OnBeginFlyEnd()
{
    GVObject* visual = GetRootVisual();
    GVStateData* fly = visual ? visual->GetStates().FindState("fly_from_panel") : nullptr;
    // Without "fly_from_panel" the flight goes straight to the final state.
    if (!fly) return OnFlyFromPanelEnd();
    // The flight time is the distance divided by the speed. A target 180 px across and 240 px down
    // is 300 px away, which at 1.5 px/ms gives 200 before FlightTime.
    const float dx = mTarget.x - visual->GetWorld().delta_x;
    const float dy = mTarget.y - visual->GetWorld().delta_y;
    // Only a GVAnimFunc at animator index 0 is aimed.
    if (auto* flight = TypeCast<GVAnimFunc>(fly->GetAnimator(0)))
        AimFlight(flight, FlightTime(std::sqrt(dx * dx + dy * dy) / sFlySpeed), mTarget);
    visual->GetStates().AddEndStateNotify(
        "fly_from_panel", std::make_unique<GFireflyStateEnd>(this, &GHintFireflyHO::OnFlyFromPanelEnd));
    GVObject::SetState(visual, "fly_from_panel", -1);
}

void GHintFireflyHO::OnFlyFromPanelEnd()
{
    GVObject* visual = GetRootVisual();
    // If the end notification for mFinalState cannot be added, OnUsed runs at once, so the firefly
    // is still spent.
    if (visual && visual->GetStates().AddEndStateNotify(
                      mFinalState, std::make_unique<GFireflyStateEnd>(this, &GHintFireflyHO::OnUsed)))
        GVObject::SetState(visual, mFinalState, -1);
    else
        OnUsed();
}

void GHintFireflyHO::OnUsed()
{
    GVObject::SetVisible(GetRootVisual(), false);
    mMode = kSpent;
}
