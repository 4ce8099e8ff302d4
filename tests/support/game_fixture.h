#pragma once

// A fixture for the game's flow: the window system of TWindowFixture (manager, screen, window script,
// virtual time, the log) with a temporary tree as the file layer, the settings the preferences need,
// a display that can refuse, and a sound manager without output. Options, session and mediator made
// during a test are gone after it.

#include "game/flow/display_link.h"
#include "support/window_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TSoundManager;
}

namespace KV50::Test
{

// Remembers the modes it is set to; refuses changes while asked to.
class TFakeDisplay final : public GIDisplayLink
{
public:
    bool IsFullScreen() override { return fullScreen; }
    bool ApplyDisplayMode(bool on) override;
    bool GetStretchMode() override { return stretch; }
    bool SetStretchMode(bool on) override;
    void SetDisplayMode(int width, int height, bool on, bool stretchOn, int antialiasing) override;
    void SetDialogBoxMode(bool on) override { calls.push_back(std::string("dialogbox ") + (on ? "1" : "0")); }
    void ActivateMainWindow() override { calls.push_back("activate"); }

    bool fullScreen = false;
    bool stretch = false;
    bool refuse = false;
    // "mode <w>x<h> <full> <stretch>", "apply <full>", "stretch <on>" (refused ones end in " refused"),
    // "dialogbox <on>", "activate".
    std::vector<std::string> calls;
};

class TGameFixture : public TWindowFixture
{
protected:
    TGameFixture();
    ~TGameFixture() override;

    // Writes a file below the assets folder and scans the folder again.
    void WriteAsset(const std::string& name, const std::string& bytes);
    void RemoveAsset(const std::string& name);
    // Runs Lua text in the window script; a Lua expression evaluated there and converted with tostring.
    void Run(const std::string& lua);
    std::string Eval(const std::string& expression);
    // Runs the window manager's frames of 16 ms of virtual time.
    void RunFrames(int frames);

    TFakeDisplay display;
    std::unique_ptr<TSoundManager> sound;
};

} // namespace KV50::Test
