#pragma once

// The right panel of the in-game HUD, at the bottom right: the goal button, which opens the goal
// panel, and five hint places where caught fireflies sit. Its tree also holds the find-items hover
// text and the hint arrow. The control window owns it and hands it presses, releases and moves; the
// hint system seats fireflies in its places. Main thread only.

#include "core/vector.h"
#include "game/flow/name_registry.h"
#include "ui/window.h"

#include <array>
#include <memory>

class GGoalPanel;
class GHintFirefly;
class GIVManager;
class GVControlContainer;
class GVObject;

class GRightPanel
{
public:
    static constexpr int kPlaces = 5;

    GRightPanel();
    ~GRightPanel();
    GRightPanel(const GRightPanel&) = delete;
    GRightPanel& operator=(const GRightPanel&) = delete;

    // Builds the panel from "right_panel.xml" into the manager, the goal button into the container
    // (it opens the goal panel, whose new-goal blink it carries); a missing description is logged.
    void Load(GVControlContainer& controls, GIVManager* manager, GGoalPanel* goals);

    // A press (or a release) over a seated firefly clicks the first one under the point.
    bool OnMouseDown(KV50::TPoint point);
    bool OnMouseUp(KV50::TPoint point);
    // The last seated firefly under the pointer lights up; true when that changed to another one.
    bool OnMouseMove(KV50::TPoint point);
    // Whether one of the hint places lies under the point, a firefly seated there or not.
    bool IsOverPlace(KV50::TPoint point) const;
    // Whether a hint place with a firefly drawn on it lies under the point: one seated there (also while
    // it flies in), or the one just spent from it while it still shows there (it grows or fades where it
    // sat before it flies off). A press there is the panel's even where no firefly takes it.
    bool IsOverDrawnPlace(KV50::TPoint point) const;

    // The hint system's seats: null when free.
    GHintFirefly* GetFirefly(int place) const;
    void SetFirefly(int place, GHintFirefly* firefly);
    bool HasFreeFireflyPlace() const;
    // The first place without a firefly, -1 when all hold one.
    int FirstFreePlace() const;
    // Where the first free place is on the screen (the panel's position plus the place's offset).
    KV50::TVec2 GetFreePlacePosition() const;
    void ClearHovered() { mHovered = nullptr; }
    // The local position of a hint place ((0, 0) for one the description lacks).
    KV50::TVec2 GetPlacePosition(int place) const;

    GVObject* GetRoot() const { return mRoot.get(); }
    GHintFirefly* GetHovered() const { return mHovered; }

private:
    bool ClickFirefly(KV50::TPoint point);
    // Whether the place's press area takes the point.
    bool IsOverPlace(int place, KV50::TPoint point) const;

    std::unique_ptr<GVObject> mRoot;
    std::array<GHintFirefly*, kPlaces> mFireflies{};
    // The firefly that left each place last, by name: the level may delete it meanwhile.
    std::array<GNameId, kPlaces> mLeft{};
    std::array<KV50::TVec2, kPlaces> mPlaces{};
    std::array<GVObject*, kPlaces> mPlaceVisuals{};
    GHintFirefly* mHovered = nullptr;
};
