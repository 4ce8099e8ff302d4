#pragma once

// A fixture for the in-game HUD: the game fixture with the HUD's content and the HUD level below its
// assets folder, the renderer started on a device (the recording device unless the test brings its
// own), the game session, and a modal "game" made from the window script as the game makes it, with
// the game window and the control window; then the session's level 2 (its room shown), whose timer
// runs on the game modal's tasks. Events reach the control window through the window manager.

#include "game/flow/level.h"
#include "game/world/game_screen.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "render/device/recording/recording_device.h"
#include "render/device_test_support.h"
#include "support/game_fixture.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GIRenderer;

namespace KV50
{
class TRenderer;
}

namespace KV50::Test
{

// The HUD level's room: counts the right presses it gets.
class THudScreen final : public GGameScreen
{
public:
    bool OnRightButtonDown(TPoint point) override
    {
        rightPresses.push_back(point);
        return true;
    }
    std::vector<TPoint> rightPresses;
};

class THudFixture : public TGameFixture
{
protected:
    // With `device` null the recording device draws.
    explicit THudFixture(TDevice* device = nullptr);
    ~THudFixture() override;

    // Makes the modal "game"; with `start` the level starts afresh and plays its first ticks.
    void OpenGame(bool start = true);
    // The session's level 2 afresh, its room shown and input taken.
    void StartLevel();
    // The session's level goes (saving itself, as a level does).
    void ReleaseLevel();
    // The level's save as XML text; then the game closed and opened again (a new HUD) on a fresh
    // level that restores that text at its first tick.
    std::string SaveText() const;
    void RestoreInNewGame(const std::string& text);
    // Frames of 16 ms of the program: the window manager (the control window's timer) and the level.
    void Tick(int frames = 1);
    bool Press(int x, int y) { return Send(kEventMouseDown, x, y); }
    bool Release(int x, int y) { return Send(kEventMouseUp, x, y); }
    bool Move(int x, int y) { return Send(kEventMouseMove, x, y); }

    GItemPanel& Items() { return *ctrl->GetItemPanel(); }
    GGoalPanel& Goals() { return *ctrl->GetGoalPanel(); }
    GHintTextPanel& Hints() { return *ctrl->GetHintTextPanel(); }
    GGameObject* Object(const std::string& name) const { return level->Object(name.c_str()); }
    THudScreen& Room() const { return *static_cast<THudScreen*>(level->Screen("room_scr")); }
    // The name of the visual's current state ("" without one).
    static std::string StateOf(const GVObject* visual);
    // The world position of the object's visual.
    static TVec2 WorldOf(const GGameObject* object);

    test::TFakePlatform graphics;
    TRecordingDevice recording{1024, 768};
    TRenderer* renderer = nullptr;
    // Pictures by name; every other texture is the engine's own.
    std::map<std::string, TTexturePtr> named;
    GGameCtrl* ctrl = nullptr;
    // The session's level (null before one started).
    GLevel* level = nullptr;

private:
    class TProgram;
    std::unique_ptr<TProgram> mProgram;
    str mSavedBasePath;
    GIRenderer* mPreviousVisualRenderer = nullptr;
    TTextureCreators mSavedCreators;
};

} // namespace KV50::Test
