-- Asks before the game ends (a close request of the window opens it too). "Quit" ends the program;
-- "Back" (or Escape) returns.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")

MakeDialog {
    name = "quit",
    Window {
        name = "quitpanel", x = kCenter, y = kCenter, w = 360, h = 180,
        Bitmap { name = "frame", image = "images/menu_panel.png" },
        Text {
            name = "question", x = 20, y = 30, w = 320, h = 40, label = "Quit the game?",
            flags = kHAlignCenter, font = { "__DEFAULT", 24, ink },
        },
        PushButton("yes", "Quit", 30, 110, {
            command = function() PostMessage(CreateNamedMessage(kQuitNow, "quit")) end,
        }),
        PushButton("no", "Back", 190, 110, { close = true, cancel = true }),
    },
}
