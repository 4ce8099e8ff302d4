-- Asks before the game ends, wherever "Quit" is offered (the main menu, the in-game menu) and when the
-- window is asked to close. "Quit" ends the program; "Back" (or Escape) returns.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    name = "quit",
    Backdrop(),
    Window {
        -- Placed by hand on the middle of the screen: the dialog under it may be a swapped-in one, whose
        -- window is only as large as its panel.
        name = "quitpanel", x = 332, y = 294, w = 360, h = 180,
        Bitmap { name = "frame", image = "images/dialog_panel.png" },
        Text {
            name = "question", x = 20, y = 30, w = 320, h = 40, label = "quit_question",
            flags = kHAlignCenter, font = { "__DEFAULT", 24, ink },
        },
        PushButton("yes", "menu_quit", 30, 110, {
            command = function() PostMessage(CreateNamedMessage(kQuitNow, "quit")) end,
        }),
        PushButton("no", "dialog_back", 190, 110, { close = true, cancel = true }),
    },
}
