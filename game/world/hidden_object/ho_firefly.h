#pragma once

// A hint firefly of the hidden-object search window: it waits in its place on the panel ("on_panel"),
// lights up under the pointer ("selected"), and when the window spends it flies to the point the
// window chose ("begin_fly", "fly_from_panel" at the hint system's speed, then the final state), after
// which it is spent and hidden. Its visual is "oh_mod/ho_firefly.xml", registered with the window's
// visual manager; the window owns the firefly. Main thread only.

#include "core/vector.h"
#include "game/world/hint_firefly.h"

#include <cstdint>
#include <memory>

class GIVManager;

class GHintFireflyHO : public GHintFirefly
{
public:
    enum : int32_t
    {
        kOnScreen = 0,
        kCaught = 1,
        kSpent = 2,
    };
    static constexpr const char* kDescription = "oh_mod/ho_firefly.xml";

    // A caught firefly ("on_panel") on the manager; its visual may be missing (then it is never hit).
    // The caller owns it.
    static GHintFireflyHO* Create(GIVManager* manager);
    // The pixels per millisecond every flight from the panel takes (1.0 until set).
    static float GetFlySpeed();
    static void SetFlySpeed(float speed);

    bool HitTest(KV50::TPoint point, bool click) override;
    // Selected once: "clicked"; the window decides the rest.
    void OnClick() override;
    void OnPanelHover() override;
    void OnPanelUnhover() override;
    // The search window's hover rules, the panel's own.
    void OnHover() { OnPanelHover(); }
    void OnUnhover() { OnPanelUnhover(); }
    // Flies to the point and ends in the state; not clickable from now on.
    void BeginFly(KV50::TVec2 target, const KV50::str& finalState);

    int32_t GetMode() const { return mMode; }
    bool IsClickable() const { return mClickable; }
    KV50::TVec2 GetFlightTarget() const { return mTarget; }
    const KV50::str& GetFinalState() const { return mFinalState; }

    // The state ends the flight is chained by.
    void OnBeginFlyEnd();
    void OnFlyFromPanelEnd();
    void OnUsed();

private:
    bool LoadVisual(GIVManager* manager);
    KV50::str CurrentState() const;

    int32_t mMode = kCaught;
    bool mClickable = true;
    KV50::TVec2 mTarget;
    KV50::str mFinalState;
};
