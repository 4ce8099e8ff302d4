#pragma once

// The in-game control window: the head-up display of a level. It owns the HUD's panels and draws
// every HUD visual, and the visuals of the level's screens, through a visual-object manager of its
// own; it routes the level's mouse and key events. Other parts reach it through the mediator, which
// answers null while there is none (hidden-object mode has none). Main thread only.

#include "game/visual/control_container.h"
#include "game/visual/visual_manager.h"
#include "ui/window.h"

#include <memory>

class GFindItemsPanel;
class GGoalPanel;
class GHintTextPanel;
class GItemPanel;
class GVObject;

class GGameCtrl : public KV50::TWindow
{
public:
    GGameCtrl();
    // The mediator forgets it; the panels go before the visual manager.
    ~GGameCtrl() override;

    static KV50::TClassToken ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Every HUD visual, and the root visual of every screen of the level, is attached to it.
    GVManager& GetVisualManager() { return mVisualManager; }
    GVControlContainer& GetControls() { return mControls; }

    GFindItemsPanel* GetFindItemsPanel() const { return mFindItemsPanel.get(); }
    GHintTextPanel* GetHintTextPanel() const { return mHintTextPanel.get(); }
    GGoalPanel* GetGoalPanel() const { return mGoalPanel.get(); }
    GItemPanel* GetItemPanel() const { return mItemPanel.get(); }
    // The HUD's panels, made by the HUD's set-up; each replaces the one held before.
    void SetFindItemsPanel(std::unique_ptr<GFindItemsPanel> panel);
    void SetHintTextPanel(std::unique_ptr<GHintTextPanel> panel);
    void SetGoalPanel(std::unique_ptr<GGoalPanel> panel);
    void SetItemPanel(std::unique_ptr<GItemPanel> panel);
    // The right panel's root visual (held by the HUD's visual manager), or null.
    GVObject* GetRightPanelVisual() const { return mRightPanelVisual; }
    void SetRightPanelVisual(GVObject* visual) { mRightPanelVisual = visual; }

    // While set (a screen scrolls, the cursor animates) presses and keys are swallowed.
    bool IsBusy() const { return mBusy; }
    void SetBusy(bool busy) { mBusy = busy; }
    // Set for good once a screen transition started: every event is swallowed.
    bool IsLeaving() const { return mLeaving; }
    void SetLeaving() { mLeaving = true; }

private:
    GVManager mVisualManager;
    std::unique_ptr<GFindItemsPanel> mFindItemsPanel;
    std::unique_ptr<GHintTextPanel> mHintTextPanel;
    std::unique_ptr<GGoalPanel> mGoalPanel;
    std::unique_ptr<GItemPanel> mItemPanel;
    GVObject* mRightPanelVisual = nullptr;
    GVControlContainer mControls;
    bool mBusy = false;
    bool mLeaving = false;
};
