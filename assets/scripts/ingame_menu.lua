-- The menu the HUD's menu button opens over the game: back to the game (or Escape), to the main menu (the
-- level saves itself as it goes, so "Continue" brings the player back) or quit.

local ink = Color(226, 232, 244)
local PushButton = ReadFile("scripts/pushbutton.lua")

MakeDialog {
    name = "ingame_menu",
    Window {
        name = "ingamepanel", x = 332, y = 174, w = 360, h = 420,
        Bitmap { name = "frame", image = "images/menu_panel.png" },
        Text {
            name = "title", x = 20, y = 24, w = 320, h = 40, label = "ingame_title",
            flags = kHAlignCenter, font = { "__DEFAULT", 26, ink },
        },
        PushButton("back", "ingame_back", 110, 110, { close = true, cancel = true, default = true }),
        PushButton("tomenu", "ingame_main_menu", 110, 170, { command = function()
            CloseWindow()
            GoMainMenu()
        end }),
        PushButton("quitgame", "menu_quit", 110, 300, { command = function()
            CloseWindow()
            PostMessage(CreateNamedMessage(kQuitNow, "quit"))
        end }),
    },
}
