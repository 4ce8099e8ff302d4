#pragma once

// The in-game control window: the head-up display of a level. It owns the HUD's panels (inventory,
// right panel, goal panel, find-items panel, hint text), the hint arrow and the mist smoke, draws
// every HUD visual and the visuals of the level's screens through a visual-object manager of its
// own, steps them by a fixed 16 ms on its window timer, and receives every mouse and key event of the
// level and routes it, in a fixed order, to the tutorial, the HUD buttons, the inventory, the right
// panel and then the level. Other parts reach it through the mediator, which answers null while there
// is none (hidden-object mode has none). Main thread only.

#include "game/visual/control_container.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/visual_manager.h"
#include "ui/window.h"

#include <memory>

class GFindItemsPanel;
class GIWorldLevel;
class GGoalPanel;
class GHintTextPanel;
class GItemPanel;
class GRightPanel;

class GGameCtrl : public KV50::TWindow
{
public:
    // The panels exist from here on; they load in PostChildrenInit.
    GGameCtrl();
    // The mediator forgets it; the panels go before the visual manager.
    ~GGameCtrl() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Takes the keyboard focus and its modal window's focus.
    void Init(const KV50::TWindowStyle& style) override;
    // The HUD, then the 16 ms timer.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // Registers with the mediator, loads the panels, binds the hint arrow and starts the mist smoke.
    void LoadHud();
    void Draw() override;
    // The HUD step: 16 ms whatever time passed.
    bool OnTimer() override;
    bool OnMouseDown(KV50::TPoint point) override;
    // Only a right press does anything: the current screen's right-button operation, in a level with
    // a tutorial that shows nothing.
    bool OnMouseButton(KV50::TPoint point, int code) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool OnMouseLeave() override { return true; }
    // Handled (so nothing else sees them) exactly while busy or leaving.
    bool OnKeyDown(int8_t key, int modifiers) override;
    bool OnKeyUp(int8_t key) override;
    // Escape closes what is in front: a shown tip, else the close-up (only when it may close: else
    // nothing happens, as with its close box), else it opens the in-game menu. Swallowed while busy,
    // leaving or fading to a swap of screens; other characters as the keys.
    bool OnChar(const KV50::str& character) override;

    // Every HUD visual, and the root visual of every screen of the level, is attached to it.
    GVManager& GetVisualManager() { return mVisualManager; }
    GVControlContainer& GetControls() { return mControls; }
    GHintArrow& GetHintArrow() { return mHintArrow; }
    GVObject* GetMistSmoke() const { return mMistSmoke.get(); }

    GItemPanel* GetItemPanel() const { return mItemPanel.get(); }
    GRightPanel* GetRightPanel() const { return mRightPanel.get(); }
    GFindItemsPanel* GetFindItemsPanel() const { return mFindItemsPanel.get(); }
    GHintTextPanel* GetHintTextPanel() const { return mHintTextPanel.get(); }
    GGoalPanel* GetGoalPanel() const { return mGoalPanel.get(); }
    // Panels made elsewhere (doubles in tests); each replaces the one held.
    void SetHintTextPanel(std::unique_ptr<GHintTextPanel> panel);
    void SetGoalPanel(std::unique_ptr<GGoalPanel> panel);
    void SetItemPanel(std::unique_ptr<GItemPanel> panel);

    // While set (a screen scrolls, the cursor animates) presses and keys are swallowed.
    bool IsBusy() const { return mBusy; }
    void SetBusy(bool busy) { mBusy = busy; }
    // Set for good once a screen transition started: every event is swallowed.
    bool IsLeaving() const { return mLeaving; }
    void SetLeaving() { mLeaving = true; }

private:
    // The HUD's places that take no press themselves but keep it from what lies behind: a firefly place
    // with a firefly drawn on it, and over a close-up any firefly place, the shown goal list and the
    // entries of the find list's row.
    bool IsOverHud(GIWorldLevel* level, KV50::TPoint point) const;
    // A press (or release) on the right panel's fireflies; true when the panel keeps it.
    bool ClickRightPanel(GIWorldLevel* level, KV50::TPoint point, bool down);

    GVManager mVisualManager;
    std::unique_ptr<GVObject> mMistSmoke;
    std::unique_ptr<GItemPanel> mItemPanel;
    std::unique_ptr<GRightPanel> mRightPanel;
    std::unique_ptr<GGoalPanel> mGoalPanel;
    std::unique_ptr<GFindItemsPanel> mFindItemsPanel;
    std::unique_ptr<GHintTextPanel> mHintTextPanel;
    GHintArrow mHintArrow;
    GVControlContainer mControls;
    bool mBusy = false;
    bool mLeaving = false;
};
