-- Asks before the current player goes, and the saved game with the player. Each button closes it and
-- DoModal answers the button's name: "yes" for "Delete", "no" for "Back" (or Escape).

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    name = "player_delete",
    Backdrop(),
    Window {
        -- Placed by hand on the middle of the screen, as the quit dialog is.
        name = "deletepanel", x = 332, y = 294, w = 360, h = 180,
        Bitmap { name = "frame", image = "images/dialog_panel.png" },
        Text {
            name = "question", x = 20, y = 16, w = 320, h = 80, label = "",
            flags = kHAlignCenter + kVAlignCenter, font = { "__DEFAULT", 22, ink }, shrink = 11,
        },
        PushButton("yes", "player_delete", 30, 110, { close = true }),
        PushButton("no", "dialog_back", 190, 110, { close = true, cancel = true }),
    },
}
SetLabel("question", GetString("player_delete_question", GetCurrentUserName()))
