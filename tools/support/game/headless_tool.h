#pragma once

// The frame of a game tool that draws without a display: its log goes to a temporary folder and is
// echoed on standard error afterwards (without the time stamps), the program folder's assets are
// mounted, the JIT is off, the game's texts are read from its string table, and a device of the size is
// open while the work runs.

#include "game/flow/level.h"
#include "game/world/hud/game_ctrl.h"
#include "render/device/gl/gl_device.h"

#include <functional>
#include <memory>
#include <string>

namespace KV50
{

// The work's status; 1 when no device could be opened.
int RunHeadlessGameTool(const char* name, const std::string& programFolder, int width, int height,
                        const std::function<int(TGlDevice&)>& work);

// A level as the game builds it, for a tool: the game's classes registered, visuals read from
// "xml/", a HUD as the control window, and the level "scripts/<set>/level_<number>.lua" loaded (not
// ticked yet). The level, the mediator and the loaded visuals go with it.
class THeadlessLevel
{
public:
    THeadlessLevel(const std::string& set, int number);
    ~THeadlessLevel();
    THeadlessLevel(const THeadlessLevel&) = delete;
    THeadlessLevel& operator=(const THeadlessLevel&) = delete;

    GLevel& Level() { return *mLevel; }
    GGameCtrl& Hud() { return mHud; }
    const std::string& Script() const { return mScript; }
    // The screen of that name with its visual; else null, and "<tool>: no <what> "<name>" in
    // <script>; its screens: ..." on standard error.
    GGameScreen* FindScreen(const char* tool, const char* what, const std::string& name) const;

private:
    GGameCtrl mHud;
    std::string mScript;
    std::unique_ptr<GLevel> mLevel;
};

} // namespace KV50
