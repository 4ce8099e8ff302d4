#pragma once

// A firefly of the hint system: a game object the level owns, waiting on a screen until the player
// catches it, then seated in one of the right panel's five hint places until it is spent, when it
// flies to what it points at (or opens and closes where it sits) and goes out. Its flights are chained
// by the ends of its visual's states. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/world/game_object.h"

class GHintFirefly : public GGameObject
{
public:
    enum : int32_t
    {
        kOnScreen = 0,
        kCaught = 1,
        kSpent = 2,
    };

    // A new firefly named "hint_firefly_NN" (a number never used before in the run) with its visual;
    // a caught one (mode 1) shows "on_panel". The caller hands it to the level.
    static GHintFirefly* Create(int32_t mode);
    // The next name starts at "hint_firefly_00" again (tests).
    static void ResetNameCounter();
    // "hint_firefly_NN" with the run's next number: adventure and hidden-object fireflies share the
    // count, so a name is never used twice.
    static GNameId MakeName();

    // Loads "level_<n>/hint_firefly.xml" into the control window's manager and chains its states.
    virtual bool LoadConfig(GNameId id);
    void OnClick() override;
    bool OnDraggedClick(GGameObject* dragged) override;
    bool HitTest(KV50::TPoint point, bool click) override;
    bool IsAreaDropObject() const override { return true; }
    // The hint system's part of the saved game makes its fireflies again.
    bool IsSavedByLevel() const override { return false; }
    // Back in its place state where it waits, as the hint system placed it first, over the screen.
    void ApplyStartState() override;
    // Waiting on its screen it is drawn, and pressed, over everything of the screen (what is lifted off
    // it, as a thing carried, apart): a player catches it by its bright middle wherever its place lies.
    void RiseOverScreen();

    // The flight from the panel to the target, ending in the final state.
    void BeginFly(KV50::TVec2 target, const KV50::str& finalState);
    // Spent where it sits.
    void OpenClose();
    // The right panel's hover rules.
    virtual void OnPanelHover();
    virtual void OnPanelUnhover();

    // The end of "on_scene_clicked": off to the first free hint place, or back to its screen place
    // when another firefly took the last one meanwhile.
    void FlyToPanel();
    void FlyFromPanel();
    void FlyAround();
    void OnUsed();

    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    bool IsClickable() const { return mClickable; }
    void SetClickable(bool clickable) { mClickable = clickable; }
    const KV50::str& GetHintScreenName() const { return mHintScreenName; }
    void SetHintScreenName(const KV50::str& name) { mHintScreenName = name; }
    KV50::TVec2 GetFlightTarget() const { return mFlightTarget; }
    const KV50::str& GetFinalState() const { return mFinalState; }
    // The name of the visual's current state ("" without one).
    KV50::str GetVisualState() const;

protected:
    void RegisterStateCommands();

private:
    KV50::str mHintScreenName;
    int32_t mMode = kOnScreen;
    bool mClickable = true;
    KV50::TVec2 mFlightTarget;
    KV50::str mFinalState;
    // Where it waited on its screen before the click, for a catch that finds no free place.
    KV50::TVec2 mScreenPlace;
    float mScreenDepth = 0.0f;
};
