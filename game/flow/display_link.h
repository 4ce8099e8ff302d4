#pragma once

// What the game asks of the display: the full-screen and stretch ("letterbox") modes, each change of
// which the device may refuse, the dialog-box mode and bringing the main window to the front (around
// movies). The program shell installs its platform's display; without one the game runs in a window
// that refuses every change.

class GIDisplayLink
{
public:
    virtual ~GIDisplayLink() = default;

    virtual bool IsFullScreen() = 0;
    // Switches between full screen and window; false when refused (nothing changed).
    virtual bool ApplyDisplayMode(bool fullScreen) = 0;
    virtual bool GetStretchMode() = 0;
    // False when refused (nothing changed).
    virtual bool SetStretchMode(bool stretch) = 0;
    // Resolution and modes at start-up.
    virtual void SetDisplayMode(int width, int height, bool fullScreen, bool stretch, int antialiasing) = 0;
    // Windows laid over the view show over a full-screen device while it is on.
    virtual void SetDialogBoxMode(bool on) = 0;
    // Brings the program's main window to the front and makes it the active one.
    virtual void ActivateMainWindow() = 0;
};

// Installs the display (null: none); the caller keeps it alive while installed.
void SetDisplayLink(GIDisplayLink* link);
GIDisplayLink& GetDisplayLink();
