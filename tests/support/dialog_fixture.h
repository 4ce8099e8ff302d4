#pragma once

// Dialogs scripted in Lua for tests: the window fixture with the real window script in place of the
// recording one, a temporary assets folder for dialog files and fonts, "nojit" on (as the game runs),
// and helpers that run Lua in the script, start dialog coroutines, run frames of virtual time and
// type and click as a player would.

#include "support/window_fixture.h"

#include <string>

namespace KV50::Test
{

class TDialogFixture : public TWindowFixture
{
protected:
    TDialogFixture();
    ~TDialogFixture() override;

    // Writes a file below the assets folder and scans the folder again.
    void WriteAsset(const std::string& name, const std::string& bytes);
    // Runs Lua text in the window script.
    void Run(const std::string& code);
    // A Lua expression evaluated in the window script and converted with tostring.
    std::string Eval(const std::string& expression);
    // Runs the Lua text as the body of a dialog coroutine, up to its first wait.
    void StartDialog(const std::string& body);
    // Frames of 16 ms: the window manager's update (the script's coroutine among the main tasks).
    void Frames(int count = 1);
    // A press and a release at the point.
    void Click(int x, int y);
    // One character event per code point of the UTF-8 text.
    void Type(const std::string& text);

    TWindowScript* windowScript = nullptr;
};

} // namespace KV50::Test
