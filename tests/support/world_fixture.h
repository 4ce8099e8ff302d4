#pragma once

// A fixture for the level world: the game fixture with the world's test content below its assets
// folder, the visual factory reading "xml/", a control window whose visual manager steps the screens
// (with panels and a hint system that write what they are asked into one journal), and the test
// level, which the fixture ticks and hands presses, releases and moves to as the control window does.

#include "game/flow/custom_cursor.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "support/game_fixture.h"
#include "support/test_level.h"

#include <memory>
#include <string>
#include <vector>

namespace KV50::Test
{

// "goal set a|b", "goal pending a|b", "goal update <0|1>", "goal reset".
class TRecordingGoalPanel final : public GGoalPanel
{
public:
    explicit TRecordingGoalPanel(std::vector<std::string>& journal_) : journal(journal_) {}
    void SetGoalTexts(const std::vector<str>& texts) override;
    void SetPendingTexts(const std::vector<str>& texts) override;
    void Update(bool animate) override;
    void ResetEntries() override;
    bool IsLoading() const override { return loading; }

    std::vector<std::string>& journal;
    std::vector<std::string> texts;
    bool loading = false;
};

// "text <key>", "goal follows <0|1>".
class TRecordingHintTextPanel final : public GHintTextPanel
{
public:
    explicit TRecordingHintTextPanel(std::vector<std::string>& journal_) : journal(journal_) {}
    void ShowText(const str& key) override;
    void SetGoalFollows(bool follows) override;

    std::vector<std::string>& journal;
};

class TFakeFindItemsPanel final : public GFindItemsPanel
{
public:
    bool HasEntries() const override { return entries; }
    bool entries = false;
};

// "firefly <screen> <0|1>" for every screen offered.
class TRecordingHintSystem final : public GHintSystem
{
public:
    explicit TRecordingHintSystem(std::vector<std::string>& journal_) : journal(journal_) {}
    str GetHintText() const override { return hint; }
    void SetHintText(const str& text) override { hint = text; }
    GNameId GetPointOfInterest() const override { return poi; }
    void SetPointOfInterest(GNameId id) override { poi = id; }
    void TrySetFireflyToScreen(GGameScreen* screen, bool appear) override;

    std::vector<std::string>& journal;
    str hint;
    GNameId poi;
};

class TWorldFixture : public TGameFixture
{
protected:
    TWorldFixture();
    ~TWorldFixture() override;

    // A new test level (the previous one goes first) loaded from the content; with `play` its first
    // tick runs, the hall is shown and a further tick lets it take input.
    TTestLevel& StartLevel(bool play = true);
    // Frames of 16 ms: the window manager's, the HUD's visual manager and the level tick.
    void Tick(int frames = 1);
    bool Press(int x, int y) { return level->OnMouseDown(TPoint{x, y}); }
    bool Release(int x, int y) { return level->OnMouseUp(TPoint{x, y}); }
    bool Move(int x, int y) { return level->OnMouseMove(TPoint{x, y}); }
    // A press and a release at the point.
    void Click(int x, int y);

    GGameObject* Object(const std::string& name) const { return level->Object(name); }
    GGameScreen* Screen(const std::string& name) const { return level->Screen(name); }
    // The level script's global "log" (each action writes its name and ";").
    std::string ActionLog() const;
    // The world's save of the level as XML text, and a fresh level restored from such a text at its
    // first tick.
    std::string SaveText() const;
    TTestLevel& RestoreOnFreshLevel(const std::string& text);
    std::vector<std::string> TakeJournal();

    std::vector<std::string> hud;
    std::unique_ptr<GGameCtrl> ctrl;
    TRecordingGoalPanel* goalPanel = nullptr;
    TRecordingHintTextPanel* hintPanel = nullptr;
    TFakeFindItemsPanel* findItems = nullptr;
    TRecordingHintSystem hints{hud};
    // The game cursor (a top-level window of the manager), with a state for each kind.
    TCustomCursor* cursor = nullptr;
    std::unique_ptr<TTestLevel> level;

private:
    str mSavedBasePath;
};

} // namespace KV50::Test
