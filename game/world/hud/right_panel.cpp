/*
 * Loads the right-hand HUD panel from its description, gives its goal button to the goal panel and
 * records each hint place's position and visual. Fireflies are seated in places through
 * SetFirefly. Presses and releases go to the first firefly hit, and moves keep track of which one
 * is hovered, sending it hover and unhover calls. When a place is emptied, the name of the firefly
 * that left is kept, so IsOverDrawnPlace still counts the place while that object stays visible
 * with its middle inside it.
 */
#include "game/world/hud/right_panel.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_firefly.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/world_level.h"

using namespace KV50;

namespace
{

constexpr const char* kRightDescription = "right_panel.xml";

} // namespace

GRightPanel::GRightPanel() = default;

GRightPanel::~GRightPanel() = default;

void GRightPanel::Load(GVControlContainer& controls, GIVManager* manager, GGoalPanel* goals)
{
    mRoot = GQWVFactory::Instance().Load(kRightDescription, true);
    if (!mRoot)
    {
        LogLine(str("HUD: ") + kRightDescription +
                " does not load; the goal button and hint places are left out");
        return;
    }
    if (manager) GVObject::AttachToManager(mRoot.get(), manager);
    // The root is anchored at (1024, 768). Place positions stay local to it, which is why
    // GetFreePlacePosition adds the root's world position.
    GVObject::SetPositionXY(mRoot.get(), 1024.0f, 768.0f);
    GVObject::SetState(mRoot.get(), "normal", -1);
    if (GVObject* goal = GVObject::FindChild(mRoot.get(), "goal_btn"))
    {
        auto button = std::make_unique<GVButton>();
        button->Init(goal, std::make_unique<GOpenGoalPanelCommand>(goals, false), true);
        // The button is added even when goals is null; only the goal panel's link to the button
        // and its "new_goal" effect is skipped.
        if (goals) goals->SetGoalButton(button.get(), goal->GetEffects().FindEffect("new_goal"));
        controls.AddControl(std::move(button));
    }
    else
        LogLine(str("HUD: ") + kRightDescription + " has no object \"goal_btn\"");
    // A hint place missing from the description is skipped without a log.
    for (int i = 0; i < kPlaces; ++i)
        if (GVObject* place = GVObject::FindChild(mRoot.get(), FormatPattern("hint_place_%i", i)))
        {
            mPlaces[size_t(i)] = TVec2(place->GetLocal().delta_x, place->GetLocal().delta_y);
            mPlaceVisuals[size_t(i)] = place;
        }
}

bool GRightPanel::ClickFirefly(TPoint point)
{
    // Both the press and the release click the first firefly hit, in place order.
    for (GHintFirefly* firefly : mFireflies)
        if (firefly && firefly->HitTest(point, true))
        {
            firefly->OnClick();
            return true;
        }
    return false;
}

bool GRightPanel::OnMouseDown(TPoint point)
{
    return ClickFirefly(point);
}

bool GRightPanel::OnMouseUp(TPoint point)
{
    return ClickFirefly(point);
}

bool GRightPanel::OnMouseMove(TPoint point)
{
    GHintFirefly* under = nullptr;
    // Unlike ClickFirefly, the last firefly hit wins when several overlap.
    for (GHintFirefly* firefly : mFireflies)
        if (firefly && firefly->HitTest(point, true)) under = firefly;
    if (!under)
    {
        if (mHovered) mHovered->OnPanelUnhover();
        mHovered = nullptr;
        return false;
    }
    // An unchanged hover returns false, so only a change of hovered firefly counts as taken.
    if (under == mHovered) return false;
    if (mHovered) mHovered->OnPanelUnhover();
    mHovered = under;
    mHovered->OnPanelHover();
    return true;
}

bool GRightPanel::IsOverPlace(int place, TPoint point) const
{
    // There is no range check; callers pass a place from 0 to kPlaces - 1.
    GVObject* visual = mPlaceVisuals[size_t(place)];
    return visual && visual->HitTestXY(float(point.x), float(point.y));
}

bool GRightPanel::IsOverPlace(TPoint point) const
{
    for (int place = 0; place < kPlaces; ++place)
        if (IsOverPlace(place, point)) return true;
    return false;
}

bool GRightPanel::IsOverDrawnPlace(TPoint point) const
{
    GIWorldLevel* level = CurrentWorldLevel();
    for (int place = 0; place < kPlaces; ++place)
    {
        if (!IsOverPlace(place, point)) continue;
        // A seated firefly counts wherever it is drawn.
        if (mFireflies[size_t(place)]) return true;
        GGameObject* left =
            level && !mLeft[size_t(place)].IsNull() ? level->FindObject(mLeft[size_t(place)]) : nullptr;
        const GVObject* visual = left ? left->GetRootVisual() : nullptr;
        // The object that left must still exist in the level, be visible and not be fully
        // transparent.
        if (!visual || !visual->GetWorld().visible || visual->GetWorld().alpha <= 0.0f) continue;
        // Still where it sat: its middle inside the place.
        if (IsOverPlace(place, TPoint{int(visual->GetWorld().delta_x), int(visual->GetWorld().delta_y)}))
            return true;
    }
    return false;
}

GHintFirefly* GRightPanel::GetFirefly(int place) const
{
    return place >= 0 && place < kPlaces ? mFireflies[size_t(place)] : nullptr;
}

void GRightPanel::SetFirefly(int place, GHintFirefly* firefly)
{
    if (place < 0 || place >= kPlaces) return;
    GHintFirefly*& seated = mFireflies[size_t(place)];
    // The hover is dropped so it never points at a firefly that is leaving this place.
    if (mHovered && seated == mHovered) mHovered = nullptr;
    // Only emptying a place remembers the leaving firefly's name; replacing it with another
    // firefly keeps the earlier name.
    if (seated && !firefly) mLeft[size_t(place)] = seated->GetNameId();
    seated = firefly;
}

bool GRightPanel::HasFreeFireflyPlace() const
{
    for (GHintFirefly* firefly : mFireflies)
        if (!firefly) return true;
    return false;
}

int GRightPanel::FirstFreePlace() const
{
    for (int place = 0; place < kPlaces; ++place)
        if (!mFireflies[size_t(place)]) return place;
    return -1;
}

TVec2 GRightPanel::GetFreePlacePosition() const
{
    // With no free place, FirstFreePlace gives -1 and GetPlacePosition gives a default TVec2, so
    // the result is the root's own position.
    const TVec2 place = GetPlacePosition(FirstFreePlace());
    const TVec2 origin = mRoot ? TVec2(mRoot->GetWorld().delta_x, mRoot->GetWorld().delta_y) : TVec2();
    return TVec2(origin.x + place.x, origin.y + place.y);
}

TVec2 GRightPanel::GetPlacePosition(int place) const
{
    return place >= 0 && place < kPlaces ? mPlaces[size_t(place)] : TVec2();
}
