-- The menu the HUD's menu button opens over the game: back to the game (or Escape), to the main menu (the
-- level saves itself as it goes, so "Continue" brings the player back) or quit, once asked.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")
local ButtonColumn = ReadFile("scripts/button_column.lua")
local Backdrop = ReadFile("scripts/backdrop.lua")

MakeDialog {
    name = "ingame_menu",
    Backdrop(),
    Window {
        name = "ingamepanel", x = 332, y = 174, w = 360, h = 420,
        Bitmap { name = "frame", image = "images/menu_panel.png" },
        Text {
            name = "title", x = 20, y = 24, w = 320, h = 40, label = "ingame_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 26, ink },
        },
        -- Wide buttons: "Back to the game" would fill the plain one from edge to edge.
        PushButton("back", "ingame_back", 70, 150, { wide = true, close = true, cancel = true, default = true }),
        PushButton("tomenu", "ingame_main_menu", 70, 210, { wide = true, command = function()
            CloseWindow()
            GoMainMenu()
        end }),
        -- Asks first, as everywhere: the question takes the panel's place, and "Back" brings it again.
        PushButton("quitgame", "menu_quit", 70, 280, { wide = true, command = function()
            SetWindowVisible("ingamepanel", false)
            DoModal("scripts/quit.lua")
            SetWindowVisible("ingamepanel", true)
        end }),
    },
}
-- Under the title, "Quit" a little apart from the others, as in the main menu; a button hidden here
-- would leave no gap.
local LayOutColumn = ButtonColumn {
    x = 70, top = 150, step = 60, apart = { quitgame = 10 },
    "back", "tomenu", "quitgame",
}
LayOutColumn {}
