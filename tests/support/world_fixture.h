#pragma once

// A fixture for the level world: the game fixture with the world's test content below its assets
// folder, the visual factory reading "xml/", the game options (a preferences database) and a session,
// a control window whose visual manager steps the screens (with panels, an inventory and a hint system
// that write what they are asked into one journal), and the session's level, which
// the fixture ticks and hands presses, releases and moves to as the control window does.

#include "game/flow/custom_cursor.h"
#include "game/flow/level.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "support/game_fixture.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TLuaTable;
}

class GGameSession;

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
    // "goal_panel" with the texts joined by '|' as "texts".
    void SaveState(TiXmlElement* root) const override;
    bool LoadState(const TiXmlElement* root) override;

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

// The inventory: taken objects leave their screen, hidden, in `items`; "take <name> <state>" in the
// journal. Taking into the hand makes the object the level's dragged one.
class TFakeItemPanel final : public GItemPanel
{
public:
    explicit TFakeItemPanel(std::vector<std::string>& journal_) : journal(journal_) {}
    bool TakeObject(GGameObject* object, const str& state) override;
    bool TakeObjectWithState(GGameObject* object, const str& state) override;
    bool TakeItemToItem(GGameObject* piece, GNameId target) override;
    bool Take(GGameObject* object) override;
    bool HasItem(GNameId id) const override;
    bool RemoveItem(GGameObject* object) override;
    void ClearDrag() override { ++dragResets; }
    void ResetDrag() override { ++dragResets; }
    // The carried object's name into `putBack`, and the hand empty; false with nothing carried.
    bool PutBack() override;
    bool IsOpened() const override { return opened; }
    bool SetOpened(bool open) override;
    void ResetSlots() override {}
    // "item_panel" with "visible" and a child per item.
    void SaveState(TiXmlElement* root) const override;
    bool LoadState(const TiXmlElement* root) override;
    void SaveDragObject(TiXmlElement*) const override {}
    bool LoadDragObject(const TiXmlElement*) override { return true; }

    std::vector<std::string>& journal;
    std::vector<GNameId> items;
    bool opened = false;
    int dragResets = 0;
    std::vector<std::string> putBack;
};

// A wrong-drag handler ("TRecordingWrongDrag") that never reacts but writes every reason it is asked
// about into `Reasons()`.
class TRecordingWrongDrag final : public GWrongDragHandler
{
public:
    bool Handle(GGameObject* dragged, GGameObject* target, int reason, uint8_t& result) override;
    static std::vector<int>& Reasons();
};

class TWorldFixture : public TGameFixture
{
protected:
    TWorldFixture();
    ~TWorldFixture() override;

    // The session's level 1 afresh (no saved game) from the content; with `play` its first tick
    // runs, the hall is shown and a further tick lets it take input.
    GLevel& StartLevel(bool play = true);
    // The session's level of that number, loaded without a saved game (no tick yet), with its timer
    // and the scene manager's on the program's tasks.
    GLevel& LoadLevel(int number);
    // The same, with whatever saved game the profile holds.
    GLevel& StartSessionLevel(int number);
    // Frames of 16 ms: the window manager's, the HUD's visual manager and the level tick.
    void Tick(int frames = 1);
    bool Press(int x, int y) { return level->OnMouseDown(TPoint{x, y}); }
    bool Release(int x, int y) { return level->OnMouseUp(TPoint{x, y}); }
    bool Move(int x, int y) { return level->OnMouseMove(TPoint{x, y}); }
    // A press and a release at the point.
    void Click(int x, int y);

    GGameObject* Object(const std::string& name) const { return level->Object(name.c_str()); }
    GGameScreen* Screen(const std::string& name) const { return level->Screen(name.c_str()); }
    // The level script's global "log" (each action writes its name and ";").
    std::string ActionLog() const;
    // Runs Lua text in the level script.
    void RunLevelLua(const std::string& lua);
    // The level script's "level_hints" becomes the table (Lua text) and configures the hint system.
    void ConfigureHints(const std::string& table);
    // The level's saved game as XML text, and a fresh level restored from such a text at its first
    // tick (the text stored as the profile's saved game).
    std::string SaveText() const;
    GLevel& RestoreOnFreshLevel(const std::string& text);
    // A fresh level restored from a saved game of tests/data, the log cleared first: the saved values
    // it refused (TLogCapture::RefusedSavedValues).
    std::vector<std::string> RestoreRefusing(const std::string& testData);
    std::vector<std::string> TakeJournal();
    // The reasons the wrong-drag handler was asked about, and the last.
    const std::vector<int>& WrongDrops() const { return TRecordingWrongDrag::Reasons(); }
    int LastDropReason() const { return WrongDrops().empty() ? 0 : WrongDrops().back(); }

    std::vector<std::string> hud;
    std::unique_ptr<GGameCtrl> ctrl;
    TRecordingGoalPanel* goalPanel = nullptr;
    TRecordingHintTextPanel* hintPanel = nullptr;
    // The control window's own find-items row and the game's hint system (with the right panel's
    // hint places and the row's scroll buttons from "right_panel.xml").
    GFindItemsPanel* findItems = nullptr;
    TFakeItemPanel* items = nullptr;
    GHintSystem& hints = GHintSystem::Instance();
    // The game cursor (a top-level window of the manager), with a state for each kind.
    TCustomCursor* cursor = nullptr;
    GGameSession* session = nullptr;
    GLevel* level = nullptr;

private:
    str mSavedBasePath;
};

} // namespace KV50::Test
