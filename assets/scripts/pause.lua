-- The game paused while the window is in the background; "Continue" (or Escape) goes on.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    name = "pause",
    Backdrop(),
    Window {
        name = "pausepanel", x = kCenter, y = kCenter, w = 360, h = 180,
        Bitmap { name = "frame", image = "images/dialog_panel.png" },
        Text {
            name = "paused", x = 20, y = 30, w = 320, h = 40, label = "pause_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 24, ink },
        },
        PushButton("continue", "pause_continue", 110, 110, { close = true, cancel = true, default = true }),
    },
}
